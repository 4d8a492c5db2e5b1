// The tree in a real document window, on real database files.
#include "DocumentWindowFixture.h"
#include "GeneratedSchemaFiles.h"
#include "SQLiteConnection.h"
#include "SQLiteDocument.h"
#include "SQLiteDataViewController.h"
#include "SQLiteDocumentWindow.h"
#include "SQLiteTableDetailsTabViewController.h"
#include "SQLiteTestFiles.h"
#include "TestSupport.h"
#include "TreeTestSupport.h"
#include "VTOutlineView.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace TreeTestSupport;

namespace {

// A test calls open() first. That sets `tree`, which is null until then, and returns once the row
// counts are in, so count texts can be compared straight away.
class DatabaseTreeDocumentTest : public DocumentWindowFixture<>
{
protected:
    // Opens `file` in its window and waits for the first schema load and its counts.
    void open(const QString& file)
    {
        openInWindow(file);
        // A failed ASSERT inside a helper leaves only that helper, so the failure is looked up
        // here before `doc` is used.
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(waitForCounts());
        tree = doc->databaseTreeViewController();
    }

    // Reads doc->tables() anew on each poll, so it works just as well after reloadSchema has put
    // other tables there. Without tables the loop falls through and the answer is true.
    bool waitForCounts()
    {
        return TestSupport::pumpUntil(
            [this] {
                for (const auto& table : doc->tables())
                    if (doc->isCountingRows(table.get()))
                        return false;
                return true;
            });
    }

    QString countText(const QString& table)
    {
        return rowTitled(*tree, table)
            .data(SQLiteDatabaseTreeModel::RowCountTextRole)
            .value<VTMutableAttributedString>()
            .string();
    }

    TreePreferences preferences;
    // Each test has its own fixture and so its own directory, removed with its files at the end:
    // two tests can both use shop.db.
    QTemporaryDir dir;
    // Borrowed from `doc` in open() and not deleted here.
    SQLiteDatabaseTreeViewController* tree = nullptr;
};

} // namespace

TEST_F(DatabaseTreeDocumentTest, ChinookListsItsElevenTablesWithCountsAndColumns)
{
    QString path;
    COPY_TEST_DATA(path, QStringLiteral("Chinook_Sqlite.sqlite"), dir);
    open(path);
    // Two leading spaces stand for one level of depth. Views is listed although it has no rows.
    const QStringList expected{"Tables",        "  Album",    "  Artist",   "  Customer", "  Employee", "  Genre",
                               "  Invoice",     "  InvoiceLine", "  MediaType", "  Playlist", "  PlaylistTrack",
                               "  Track",       "Views"};
    EXPECT_EQ(shownRows(*tree), expected);
    EXPECT_EQ(countText("Track"), "3503 rows");
    EXPECT_EQ(countText("Artist"), "275 rows");
    EXPECT_EQ(countText("MediaType"), "5 rows");

    tree->outlineView()->expand(rowTitled(*tree, "Track"));
    const QModelIndex trackId = rowTitled(*tree, "TrackId", "Track");
    ASSERT_TRUE(trackId.isValid());
    EXPECT_EQ(tree->model()->rowCount(rowTitled(*tree, "Track")), 9);
    EXPECT_EQ(trackId.data(SQLiteDatabaseTreeModel::IdentifierRole), "TableColumn-TrackId");
}

TEST_F(DatabaseTreeDocumentTest, SelectionChangesReachTheDocument)
{
    const QString path = dir.filePath(QStringLiteral("shop.db"));
    ASSERT_TRUE(SQLiteTestFiles::makeDatabase(path, QStringLiteral("delete"), 3));
    open(path);
    EXPECT_EQ(countText("t"), "3 rows");
    SQLiteTableDetailsTabViewController* schemaTab = doc->tableTabViewController();
    ASSERT_EQ(schemaTab->table(), nullptr);

    clickRow(*tree, rowTitled(*tree, "t"));
    ASSERT_NE(schemaTab->table(), nullptr);
    EXPECT_EQ(schemaTab->table()->name(), "t");
    // Compares the table objects, not their names: both tabs must hold the same one.
    EXPECT_EQ(doc->dataViewController()->table(), schemaTab->table());

    // A column stands for its table.
    tree->outlineView()->expand(rowTitled(*tree, "t"));
    clickRow(*tree, rowTitled(*tree, "a", "t"));
    EXPECT_EQ(schemaTab->table()->name(), "t");

    tree->deselectAll();
    EXPECT_EQ(schemaTab->table(), nullptr);
}

TEST_F(DatabaseTreeDocumentTest, AReloadWithATableAddedAboveKeepsTheSelectedTable)
{
    const QString path = dir.filePath(QStringLiteral("shop.db"));
    ASSERT_TRUE(SQLiteTestFiles::makeDatabase(path, QStringLiteral("delete"), 2));
    open(path);
    // The table is created after the first schema load, so it takes the reload below to bring it
    // into the tree.
    ASSERT_TRUE(doc->database()->executeUpdate(QStringLiteral("CREATE TABLE u (b)")));
    doc->reloadSchema(false);
    ASSERT_TRUE(waitForCounts());
    clickRow(*tree, rowTitled(*tree, "u"));
    ASSERT_EQ(doc->tableTabViewController()->table()->name(), "u");

    // "a" sorts above "t" and "u" in the schema: the rows move down by one.
    ASSERT_TRUE(doc->database()->executeUpdate(QStringLiteral("CREATE TABLE a (x)")));
    doc->reloadSchema(false);
    ASSERT_TRUE(waitForCounts());
    // Before this reload u was at row 2 (Tables, t, u), now it is at row 3. A selection restored
    // by row number would land on t.
    EXPECT_EQ(shownRows(*tree), (QStringList{"Tables", "  a", "  t", "  u", "Views"}));
    ASSERT_NE(tree->currentlySelectedItem(), nullptr);
    EXPECT_EQ(tree->currentlySelectedItem()->title(), "u");
    // The tabs show the table of the new schema.
    EXPECT_EQ(doc->tableTabViewController()->table(), doc->tableFromTableName(QStringLiteral("u")));
    EXPECT_EQ(countText("t"), "2 rows");
    EXPECT_EQ(countText("a"), "0 rows");
}

TEST_F(DatabaseTreeDocumentTest, CountsReachTheTreeAsChangesOfSingleRowsNeverAsAReset)
{
    const QString path = dir.filePath(QStringLiteral("many.db"));
    // 40 tables and 4 views, which make the 44 changes expected below.
    ASSERT_TRUE(GeneratedSchemaFiles::makeDatabase(path, 40, 4));
    open(path);
    clickRow(*tree, rowTitled(*tree, "t00010"));
    tree->outlineView()->expand(rowTitled(*tree, "t00020"));

    SQLiteDatabaseTreeModel* model = tree->model();
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    QSignalSpy layouts(model, &QAbstractItemModel::layoutChanged);
    QSignalSpy changes(model, &QAbstractItemModel::dataChanged);
    // No events are pumped between this call and the check of the reset, so the reset has to
    // happen inside the call.
    doc->reloadSchema(false);
    // The new schema's items replace the old ones once; its counts only change rows.
    EXPECT_EQ(resets.count(), 1);
    // What the spies hold from here on comes from the counts. The layouts spy is not cleared, so
    // its zero further down covers the reload as well.
    resets.clear();
    changes.clear();
    ASSERT_TRUE(waitForCounts());
    // The document being done with counting does not mean that the last changes have reached the
    // tree. Pumping on also lets a repeated change show up.
    TestSupport::pumpEvents(60);

    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(layouts.count(), 0);
    // A set hides repeats. Only together with the 44 changes counted below does it show that each
    // name came exactly once.
    QSet<QString> counted;
    for (const QList<QVariant>& change : std::as_const(changes)) {
        // The first two arguments of dataChanged are the top left and bottom right index; when
        // they are equal the change covers a single row.
        const auto first = change.at(0).value<QModelIndex>();
        EXPECT_EQ(first, change.at(1).value<QModelIndex>()) << "one row a change";
        counted << first.data().toString();
    }
    EXPECT_EQ(changes.count(), 44) << "each table and view once";
    const QStringList names = doc->tableAndViewNames();
    EXPECT_EQ(counted, QSet<QString>(names.cbegin(), names.cend()));

    EXPECT_EQ(countText("t00007"), "5 rows");
    EXPECT_EQ(countText("v0003"), "5 rows");
    // The click and the expansion were made before the reload, so they have to outlast both its
    // reset and the row changes.
    ASSERT_NE(tree->currentlySelectedItem(), nullptr);
    EXPECT_EQ(tree->currentlySelectedItem()->title(), "t00010");
    EXPECT_TRUE(tree->outlineView()->isExpanded(rowTitled(*tree, "t00020")));
}
