/*
 * Edits the structure of tables through an open document window and checks the file, the views and
 * the progress sheet afterwards. The fixture writes a small schema with a cascading child table
 * and opens it with foreign key enforcement on. Each edit is a block that copies the live table,
 * gives the copy a throwaway name, changes it and may fill in a column mapping. The document calls
 * the block on a later turn, so tests pump the event loop until a handler has run and only then
 * query the database. The schema has to be loaded again before table objects reflect an edit. The
 * last test runs a structural edit directly on a connection, with no window.
 */
#include "ApplicationPreferences.h"
#include "DocumentWindowFixture.h"
#include "EventPump.h"
#include "LoggedLines.h"
#include "ProgressWindowController.h"
#include "SQLiteResultCursor.h"
#include "SQLiteDataViewController.h"
#include "SQLiteDatabaseTreeViewController.h"
#include "SQLiteStuctureViewController.h"
#include "SQLiteTable.h"
#include "SQLiteTableColumn.h"
#include "SQLiteTestFiles.h"
#include "VTTextView.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QUuid>

#include <functional>

namespace {

// Both parents are named 'same', so a unique key on name must fail. The child rows point at
// parents 1, 2 and 2, so a cascading delete of the parents would empty the child table. The
// parents go in while child is still empty, so the trigger changes nothing and the notes stay 'x',
// 'y' and 'z'; a rebuild that fired it for the copied rows would turn them to upper case.
const QString Schema = QStringLiteral(
    "CREATE TABLE parent (id INTEGER PRIMARY KEY, name TEXT, size INTEGER);\n"
    "CREATE TABLE child (id INTEGER PRIMARY KEY, parent_id INTEGER REFERENCES parent (id) ON DELETE CASCADE, "
    "note TEXT);\n"
    "CREATE INDEX parent_size ON parent (size);\n"
    "CREATE TRIGGER parent_ai AFTER INSERT ON parent BEGIN UPDATE child SET note = upper(note) WHERE parent_id = NEW.id; END;\n"
    "INSERT INTO parent VALUES (1, 'same', 10), (2, 'same', 20);\n"
    "INSERT INTO child VALUES (1, 1, 'x'), (2, 2, 'y'), (3, 2, 'z');");

using ColumnMapping = SQLiteStructuralEdit::ColumnMapping;

// A change a designer makes to a working copy, and the mapping it hands back (none: the
// mapping is left unset).
struct Edit
{
    // Receives the renamed copy, not the document's live table.
    std::function<void(SQLiteTable&)> change;
    // Keyed by the old column name with the new one as the value, as in name to title. An added
    // column is keyed by its own name and has no value.
    std::optional<ColumnMapping> mapping;
};

// Compares names case-sensitively and gives -1 for an absent one. The edits pass the result
// straight on as an index, so they must name a column that exists at that point.
qsizetype columnIndex(const SQLiteTable& table, const QString& name)
{
    const auto columns = table.columns();
    for (qsizetype index = 0; index < columns.size(); ++index)
        if (columns.at(index)->name() == name)
            return index;
    return -1;
}

// Searches all widgets of the application, so it finds an alert whatever its parent is. Null means
// not shown yet, which lets a caller poll it while pumping events.
QMessageBox* visibleAlert(const QString& containing)
{
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible() && box->text().contains(containing))
            return box;
    return nullptr;
}

class StructuralEditTest : public DocumentWindowFixture<>
{
protected:
    void SetUp() override
    {
        DocumentWindowFixture::SetUp();
        ApplicationPreferences& preferences = ApplicationPreferences::sharedInstance();
        // The preferences object is shared by the whole process, so the old value is kept for
        // TearDown to put back.
        m_enforced = preferences.enforceForeignKeys();
        // Set before the document opens, so that its connection starts with enforcement on.
        preferences.setEnforceForeignKeys(true);
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("edits.sqlite"));
        ASSERT_TRUE(SQLiteTestFiles::runScript(path, Schema));
        openInWindow(path);
        // Without enforcement no delete could cascade, and the checks that child rows survive
        // would prove nothing.
        ASSERT_EQ(value(QStringLiteral("PRAGMA foreign_keys")).toInt(), 1);
    }

    void TearDown() override
    {
        // Each progress sheet ends on a later turn of the event loop: none may be left
        // showing once the document is gone, where the next test would find it.
        EXPECT_TRUE(TestSupport::pumpUntil([] { return visibleProgressTitle().isNull(); }));
        ApplicationPreferences::sharedInstance().setEnforceForeignKeys(m_enforced);
        DocumentWindowFixture::TearDown();
    }

    // First column of the first row, or an invalid QVariant when the query fails or has no rows.
    // toInt() turns that into 0, so an expected 0 would also match a failed query.
    QVariant value(const QString& sql) { return [&] {
            auto cursor = doc->database()->executeQuery(sql);
            return cursor && cursor->next() ? cursor->value(0) : QVariant();
        }(); }

    // One string for each row, its values joined by a bar, such as 1|same|10. A failed query gives
    // a single line with the error message, so it can't pass for an empty result.
    QStringList rows(const QString& sql)
    {
        QStringList result;
        auto cursor = doc->database()->executeQuery(sql);
        if (!cursor)
            return {QStringLiteral("<failed: %1>").arg(doc->database()->lastErrorMessage())};
        while (cursor->next()) {
            QStringList values;
            // SQL NULL arrives as an invalid value and is spelled out, which keeps it apart from
            // an empty string.
            for (int i = 0; i < cursor->columnCount(); ++i)
                values << (cursor->value(i).isValid() ? cursor->value(i).toString() : QStringLiteral("NULL"));
            result << values.join(QLatin1Char('|'));
        }
        return result;
    }

    // The schema and every row.
    QStringList dump()
    {
        // Each query is sorted, so a different storage order alone does not make two dumps differ.
        return rows(QStringLiteral("SELECT type, name, sql FROM sqlite_master ORDER BY name"))
            + rows(QStringLiteral("SELECT * FROM parent ORDER BY id"))
            + rows(QStringLiteral("SELECT * FROM child ORDER BY id"));
    }

    // Runs an edit of `table` through the document and waits for its outcome; true when
    // the success handler ran.
    bool update(const QString& table, const Edit& edit, QWidget* window = nullptr)
    {
        // Looked up on each call, so that after a schema reload the edit starts from the current
        // columns.
        const std::shared_ptr<SQLiteTable> live = doc->tableFromTableName(table);
        EXPECT_NE(live, nullptr);
        bool succeeded = false;
        bool failed = false;
        // Holds the table and the edit by value, since it is called only after updateTable has
        // returned.
        auto block = [live, edit](std::optional<ColumnMapping>* mapping) {
            EXPECT_FALSE(mapping->has_value()) << "the mapping starts unset";
            std::shared_ptr<SQLiteTable> copy = live->copyTable();
            // The copy must not share a name with a table in the schema. The name is temporary:
            // after the edit the table is found under its own name again.
            copy->setName(QUuid::createUuid().toString(QUuid::WithoutBraces));
            edit.change(*copy);
            *mapping = edit.mapping;
            return copy;
        };
        auto success = [&] {
            succeeded = true;
            // Noted here because the sheet is gone by the time update() returns.
            sheetTitleAtSuccess = visibleProgressTitle();
        };
        auto failure = [&] { failed = true; };
        if (window)
            doc->updateTable(live, block, window, success, failure);
        else
            doc->updateTable(live, block, success, failure);
        EXPECT_FALSE(succeeded || failed) << "the edit runs later";
        EXPECT_TRUE(TestSupport::pumpUntil([&] { return succeeded || failed; }));
        // The wait stops once either handler has run, so this catches both being called in the
        // same stretch of events.
        EXPECT_FALSE(succeeded && failed);
        // The sheet ends on a later turn of the event loop.
        EXPECT_TRUE(TestSupport::pumpUntil([] { return visibleProgressTitle().isNull(); }));
        return succeeded;
    }

    // More than one sheet can be visible at a time, when one edit's sheet is still ending as the
    // next edit runs.
    static QStringList visibleProgressTitles()
    {
        QStringList titles;
        for (QWidget* widget : QApplication::allWidgets())
            if (auto* sheet = qobject_cast<ProgressWindowController*>(widget); sheet && sheet->isVisible())
                titles << sheet->labelString();
        return titles;
    }

    // A null string means that no sheet is visible, and the waits test for that. The widgets come
    // in no set order, so with two sheets up the title may be that of either.
    static QString visibleProgressTitle()
    {
        const QStringList titles = visibleProgressTitles();
        return titles.isEmpty() ? QString() : titles.first();
    }

    void expectClean()
    {
        EXPECT_EQ(rows(QStringLiteral("PRAGMA integrity_check")), QStringList{QStringLiteral("ok")});
        EXPECT_EQ(rows(QStringLiteral("PRAGMA foreign_key_check")), QStringList());
        EXPECT_FALSE(doc->database()->inTransaction());
        EXPECT_EQ(value(QStringLiteral("PRAGMA foreign_keys")).toInt(), 1) << "enforcement stays on";
    }

    QTemporaryDir dir;
    QString path;
    // Written only when an edit succeeds, so after a failed one it still holds the earlier title.
    QString sheetTitleAtSuccess;

private:
    bool m_enforced = false;
};

} // namespace

// The cases share one file and build on each other: title stays renamed in the later two, and the
// column that "add" makes is the one "drop" removes. Their order matters.
TEST_F(StructuralEditTest, RebuildsKeepRowsMapColumnsAndKeepTheChildrenOfACascadingParent)
{
    // Read once, before the first edit, and compared after each of the three.
    const QStringList children = rows(QStringLiteral("SELECT * FROM child ORDER BY id"));
    const struct
    {
        const char* name;
        Edit edit;
        // The names in table order, as group_concat joins them.
        QString columns;
        QStringList parentRows;
    } cases[] = {
        {"rename",
         {[](SQLiteTable& t) { t.columns().at(columnIndex(t, QStringLiteral("name")))->setName(QStringLiteral("title")); },
          ColumnMapping{{QStringLiteral("name"), QStringLiteral("title")}}},
         QStringLiteral("id,title,size"),
         {QStringLiteral("1|same|10"), QStringLiteral("2|same|20")}},
        {"add",
         {[](SQLiteTable& t) { t.addDefaultColumn(QStringLiteral("added")); },
          ColumnMapping{{QStringLiteral("added"), std::nullopt}}},
         QStringLiteral("id,title,size,added"),
         {QStringLiteral("1|same|10|NULL"), QStringLiteral("2|same|20|NULL")}},
        // The tree's column removal leaves the mapping unset.
        {"drop",
         {[](SQLiteTable& t) { t.removeColumnAtIndex(columnIndex(t, QStringLiteral("added"))); }, std::nullopt},
         QStringLiteral("id,title,size"),
         {QStringLiteral("1|same|10"), QStringLiteral("2|same|20")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(update(QStringLiteral("parent"), c.edit));
        // The title shown when the caller passes none.
        EXPECT_EQ(sheetTitleAtSuccess, QStringLiteral("Updating Schema"));
        EXPECT_EQ(rows(QStringLiteral("SELECT group_concat(name) FROM pragma_table_info('parent')")),
                  QStringList{c.columns});
        EXPECT_EQ(rows(QStringLiteral("SELECT * FROM parent ORDER BY id")), c.parentRows);
        // With enforcement on, SQLite deletes a table's rows before dropping it. All three child
        // rows refer to parent 1 or 2, so a cascade would leave none.
        EXPECT_EQ(rows(QStringLiteral("SELECT * FROM child ORDER BY id")), children)
            << "dropping the old parent did not cascade";
        // SQLite drops a table's indexes and triggers along with it, so both are present only if
        // the rebuild created them anew.
        EXPECT_EQ(value(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name IN ('parent_size', "
                                       "'parent_ai')"))
                      .toInt(),
                  2)
            << "the index and the trigger are made again";
        expectClean();
        EXPECT_TRUE(doc->isDocumentEdited());
        // The document leaves reading the schema again to the caller.
        doc->reloadSchema(false);
    }
}

// The failing edit and the working one use the same document, so a transaction or queue left stuck
// by the first would show in the second.
TEST_F(StructuralEditTest, AFailedRebuildChangesNothingShowsTheErrorAndAllowsTheNextEdit)
{
    const QStringList before = dump();
    QDialog designer(doc->documentWindow());
    designer.setWindowModality(Qt::WindowModal);
    designer.show();

    // Two rows share the name: the key cannot hold.
    const Edit unique{[](SQLiteTable& t) { t.columns().at(columnIndex(t, QStringLiteral("name")))->setIsIndividuallyUnique(true); },
                      std::nullopt};
    {
        const LoggedLines log;
        EXPECT_FALSE(update(QStringLiteral("parent"), unique, &designer));
        EXPECT_TRUE(log.lines().contains(QStringLiteral("Possible pk violation")));
    }
    QMessageBox* alert = nullptr;
    // The alert may appear after the failure handler has run, so it is waited for and not looked
    // up once.
    ASSERT_TRUE(TestSupport::pumpUntil([&] {
        alert = visibleAlert(QStringLiteral("UNIQUE constraint failed"));
        return alert != nullptr;
    }));
    EXPECT_EQ(alert->parentWidget(), &designer) << "shown on the window the caller gave";
    alert->accept();

    EXPECT_EQ(dump(), before);
    expectClean();
    EXPECT_FALSE(doc->isDocumentEdited());

    const Edit add{[](SQLiteTable& t) { t.addDefaultColumn(QStringLiteral("later")); },
                   ColumnMapping{{QStringLiteral("later"), std::nullopt}}};
    EXPECT_TRUE(update(QStringLiteral("parent"), add));
    // Both existing rows get NULL in the new column.
    EXPECT_EQ(value(QStringLiteral("SELECT count(*) FROM parent WHERE later IS NULL")).toInt(), 2);
    // A write through the same connection, from 10 to 5, shows that the rebuilt table accepts
    // changes.
    EXPECT_EQ(value(QStringLiteral("UPDATE parent SET size = 5 WHERE id = 1 RETURNING size")).toInt(), 5);
    expectClean();
}

// Both edits are requested before either has run, so the second has to wait its turn.
TEST_F(StructuralEditTest, EditsRunOneAfterAnotherInTheOrderAsked)
{
    QStringList order;
    const auto live = doc->tableFromTableName(QStringLiteral("child"));
    for (const QString& column : {QStringLiteral("first"), QStringLiteral("second")}) {
        // The lambdas copy the column name, because the loop's list is gone when they run.
        doc->updateTable(
            live,
            [this, column](std::optional<ColumnMapping>* mapping) {
                // Each edit sees the one before it.
                std::shared_ptr<SQLiteTable> copy = doc->tableFromTableName(QStringLiteral("child"))->copyTable();
                copy->setName(QUuid::createUuid().toString(QUuid::WithoutBraces));
                copy->addDefaultColumn(column);
                *mapping = ColumnMapping{{column, std::nullopt}};
                return copy;
            },
            [this, &order, column] {
                // The sheet of the edit before may still be ending.
                EXPECT_TRUE(visibleProgressTitles().contains(QStringLiteral("Adding %1").arg(column)));
                order << column;
                // The second block copies the table as last loaded. Without this reload its copy
                // would lack the column first, and the rebuild would lose it.
                doc->reloadSchema(false);
            },
            nullptr, QStringLiteral("Adding %1").arg(column));
    }
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return order.size() == 2; }));
    EXPECT_EQ(order, (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
    EXPECT_EQ(rows(QStringLiteral("SELECT group_concat(name) FROM pragma_table_info('child')")),
              QStringList{QStringLiteral("id,parent_id,note,first,second")});
    expectClean();
}

// The designer has no parent, so deleting the document does not delete it. The edit's sheet has to
// disappear although the window it was requested for stays open.
TEST_F(StructuralEditTest, ADocumentClosedRightAfterAnEditTakesTheEditsSheetWithIt)
{
    // A designer of its own, which outlives the document here.
    QDialog designer;
    designer.show();
    const auto live = doc->tableFromTableName(QStringLiteral("child"));
    bool succeeded = false;
    doc->updateTable(
        live,
        [this](std::optional<ColumnMapping>* mapping) {
            std::shared_ptr<SQLiteTable> copy = doc->tableFromTableName(QStringLiteral("child"))->copyTable();
            copy->setName(QUuid::createUuid().toString(QUuid::WithoutBraces));
            copy->addDefaultColumn(QStringLiteral("added"));
            *mapping = ColumnMapping{{QStringLiteral("added"), std::nullopt}};
            return copy;
        },
        &designer,
        [this, &succeeded] {
            succeeded = true;
            // The user closes the document on the next turn, before the sheet has ended.
            QMetaObject::invokeMethod(
                qApp,
                [this] {
                    // Queued on the application and not done directly in the success handler,
                    // which would delete the document while its own call is still on the stack.
                    doc->close();
                    delete doc;
                    // The wait below watches for this null.
                    doc = nullptr;
                },
                Qt::QueuedConnection);
        },
        nullptr, QStringLiteral("Adding added"));
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return succeeded && doc == nullptr; }));
    EXPECT_TRUE(TestSupport::pumpUntil([] { return visibleProgressTitle().isNull(); }))
        << "the sheet stayed: " << visibleProgressTitles().join(QLatin1Char(',')).toStdString();
}

TEST_F(StructuralEditTest, TheStructureTabShowsTheRebuiltTable)
{
    // The tab shows the old table before the edit, so the new column can reach its text only
    // through an update.
    doc->structureViewController()->setTable(doc->tableFromTableName(QStringLiteral("parent")));
    doc->onStructure();
    const Edit add{[](SQLiteTable& t) { t.addDefaultColumn(QStringLiteral("shown")); },
                   ColumnMapping{{QStringLiteral("shown"), std::nullopt}}};
    const std::shared_ptr<SQLiteTable> live = doc->tableFromTableName(QStringLiteral("parent"));
    bool done = false;
    doc->updateTable(
        live,
        [live, add](std::optional<ColumnMapping>* mapping) {
            auto copy = live->copyTable();
            copy->setName(QUuid::createUuid().toString(QUuid::WithoutBraces));
            add.change(*copy);
            *mapping = add.mapping;
            return copy;
        },
        [this, &done] {
            // As the callers do: a new load, and the tab's table from it.
            doc->reloadSchema(false);
            // Has to follow the reload; before it, the look-up would still give the table without
            // the new column.
            doc->structureViewController()->setTable(doc->tableFromTableName(QStringLiteral("parent")));
            done = true;
        },
        nullptr);
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return done; }));
    EXPECT_TRUE(doc->structureViewController()->structureTextView()->string().contains(QLatin1String("shown")));
    // The data tab is not in front here, so it is only marked as needing a refresh.
    EXPECT_TRUE(doc->dataViewController()->requiresUpdate());
}

// As a user sees it: the table chosen in the tree, the Structure tab in front, and a
// caller whose success handler only reads the schema again.
TEST_F(StructuralEditTest, TheTableSelectedInTheTreeShowsItsNewStructureAfterTheEdit)
{
    doc->databaseTreeViewController()->selectByTitle(QStringLiteral("parent"), 0);
    doc->onStructure();
    // The same view is read again after the edit, so the new text has to arrive in this widget.
    VTTextView* view = doc->structureViewController()->structureTextView();
    // Makes sure the tree selection reached the tab before the edit starts. The text is not the
    // file's own statement, which has no IF NOT EXISTS.
    ASSERT_TRUE(view->string().startsWith(QLatin1String("CREATE TABLE IF NOT EXISTS parent")));
    const std::shared_ptr<SQLiteTable> live = doc->tableFromTableName(QStringLiteral("parent"));
    bool done = false;
    doc->updateTable(
        live,
        [live](std::optional<ColumnMapping>* mapping) {
            auto copy = live->copyTable();
            copy->setName(QUuid::createUuid().toString(QUuid::WithoutBraces));
            copy->addDefaultColumn(QStringLiteral("fromTheDesigner"));
            *mapping = ColumnMapping{{QStringLiteral("fromTheDesigner"), std::nullopt}};
            return copy;
        },
        doc->documentWindow(),
        [this, &done] {
            EXPECT_EQ(visibleProgressTitle(), QStringLiteral("Adding a column"));
            // Unlike the test above, the handler does not set the tab's table; the selection in
            // the tree has to bring it up to date.
            doc->reloadSchema(false);
            done = true;
        },
        nullptr, QStringLiteral("Adding a column"));
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return done; }));
    EXPECT_TRUE(view->string().contains(QLatin1String("fromTheDesigner"))) << view->string().toStdString();
    // Compares the objects and not their names, so a tab still holding the table from before the
    // reload fails.
    EXPECT_EQ(doc->structureViewController()->table(), doc->tableFromTableName(QStringLiteral("parent")));
}

// The run is synchronous here: its result and error are read straight after the call, with no
// events pumped.
TEST(StructuralEdit, ABlockWithoutATableFailsWithoutTouchingTheDatabaseAndEnforcementIsMadeAgain)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    auto database = SQLiteConnection::databaseWithPath(folder.filePath(QStringLiteral("plain.sqlite")));
    ASSERT_TRUE(database->open());
    ASSERT_TRUE(database->executeUpdate(QStringLiteral("CREATE TABLE t (a)")));
    // The setting must match the argument even after a failure. With false first, the second run
    // starts with enforcement off and has to switch it on.
    for (const bool enforce : {false, true}) {
        SCOPED_TRACE(enforce);
        VTError error;
        EXPECT_FALSE(SQLiteStructuralEdit::run(
            *database, nullptr, [](std::optional<ColumnMapping>*) { return std::shared_ptr<SQLiteTable>(); }, enforce,
            &error));
        EXPECT_EQ(error.domain(), SQLiteStructuralEdit::ErrorDomain);
        EXPECT_EQ(error.code(), SQLiteStructuralEdit::NoEditedTableErrorCode);
        auto cursor = database->executeQuery(QStringLiteral("PRAGMA foreign_keys"));
        ASSERT_TRUE(cursor && cursor->next());
        EXPECT_EQ(cursor->value(0).toInt(), enforce ? 1 : 0);
    }
    // Closed before the temporary folder is removed at the end of the scope.
    database->close();
}
