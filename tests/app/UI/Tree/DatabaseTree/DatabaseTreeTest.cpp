/*
 * Runs the tree's view controller without a document window or a database file: hand-made tables
 * go in, and rows, texts, selection and signals are checked. The fixture shows the view at a fixed
 * size and attaches a model tester, whose log has to be empty at the end. A test loads a schema
 * with fill(), finds rows by title with row(), and plays a whole reload with reloadAround(), where
 * storing has to come before the load and restoring after it. The delegate writes down each
 * selection it is told of, as a title or as "-" for none, so tests can also check that nobody was
 * told.
 */
#include "VTImageAndTextCell.h"
#include "OutlineHeaderCell.h"
#include "SQLiteDocument.h"
#include "SQLTableIndexColumn.h"
#include "TestSupport.h"
#include "TreeTestSupport.h"
#include "VTOutlineView.h"

#include <QLineEdit>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

using namespace TreeTestSupport;

namespace {

class DatabaseTreeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        tree = std::make_unique<SQLiteDatabaseTreeViewController>();
        // Set before the first schema goes in, so the delegate's record has no gap at the start.
        tree->setDelegate(&delegate);
        // The controller deletes a view that no window took.
        QWidget* view = tree->view();
        // A shown view with a known size gives the tests real row rectangles and a scroll bar with
        // a range.
        view->resize(300, 400);
        view->show();
        // In this mode a broken model rule is logged as a warning and the test runs on; TearDown
        // then turns a logged line into a failure.
        tester = std::make_unique<QAbstractItemModelTester>(tree->model(),
                                                            QAbstractItemModelTester::FailureReportingMode::Warning);
    }

    void TearDown() override
    {
        // The tester goes before the controller whose model it watches. The log is read in
        // between, so it covers all that the test did.
        tester.reset();
        EXPECT_EQ(ModelTesterLog::taken(), QStringList());
        tree.reset();
    }

    // The usual schema: three tables, a view and a system table.
    void fill(const QList<std::shared_ptr<SQLiteTable>>& tables)
    {
        // The arguments are the tables, the views and the system tables, in that order. Totals is
        // in every load made here, which is why it turns up in the expected rows of so many tests.
        tree->setTables(tables, {makeTable("Totals", {{"sum"}}, 4, true)}, {makeTable("sqlite_sequence", {{"name"}})});
    }

    // Makes new table objects on each call, so fill(shop()) a second time acts like a real reload:
    // same names, other objects. The counts 1, 25 and 0 cover singular, plural and none.
    QList<std::shared_ptr<SQLiteTable>> shop()
    {
        return {makeTable("Customers", {{"id", true}, {"name"}}, 1),
                makeTable("Orders", {{"id", true}, {"total"}, {"customer"}}, 25), makeTable("Products", {{"id", true}}, 0)};
    }

    // Looks the row up afresh on each call. An index from before a fill() must not be used after
    // it, since the model reset makes it invalid. `table` picks one of several columns with the
    // same title.
    QModelIndex row(const QString& title, const QString& table = QString()) { return rowTitled(*tree, title, table); }

    // The document's sequence around a reload, `between` standing for the reload.
    void reloadAround(const std::function<void()>& between)
    {
        // Selection and scroll position have to be stored while the old rows are still there. The
        // scroll position is restored last, so it has the final word over any scrolling that
        // selecting a row causes.
        tree->storeScrollPosition();
        tree->storeSelection();
        between();
        tree->reloadData();
        tree->restoreSelection();
        tree->restoreScrollPosition();
    }

    // Members are destroyed in reverse order, so the preferences, the log and the delegate outlive
    // the controller and the tester that are declared after them.
    TreePreferences preferences;
    ModelTesterLog modelTesterLog;
    RecordingDelegate delegate;
    std::unique_ptr<SQLiteDatabaseTreeViewController> tree;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

} // namespace

TEST_F(DatabaseTreeTest, SectionsFollowTheSystemTablesPreferenceAndTheAccessFlag)
{
    struct Case
    {
        const char* name;
        bool systemTables;
        bool access;
        QStringList sections;
        QStringList rows;
    };
    // The Access flag wins over the preference: the third case has system tables switched on and
    // still shows neither them nor the views.
    const QList<Case> cases{
        {"system tables off", false, false, {"Tables", "Views"}, {"Tables", "Views", "  Totals"}},
        {"system tables on", true, false, {"Tables", "Views", "System Tables"},
         {"Tables", "Views", "  Totals", "System Tables", "  sqlite_sequence"}},
        {"converted Access file", true, true, {"Tables"}, {"Tables"}},
    };
    SQLiteDocument document;
    tree->setDocument(&document);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Preference and flag are both set before fill(), because the sections are checked as that
        // load leaves them.
        TreePreferences::prefs().setEnableSystemTables(c.systemTables);
        document.setIsMDB(c.access);
        // A database without tables still shows its sections, open and empty.
        fill({});
        QStringList sections;
        for (const auto& item : tree->sourceListItems())
            sections << item->title();
        EXPECT_EQ(sections, c.sections);
        EXPECT_EQ(shownRows(*tree), c.rows);
        // Sections can be neither selected nor dragged.
        const QModelIndex tables = row("Tables");
        EXPECT_FALSE(tables.flags() & Qt::ItemIsSelectable);
        EXPECT_FALSE(tables.flags() & Qt::ItemIsDragEnabled);
        EXPECT_EQ(tables.data(SQLiteDatabaseTreeModel::CellViewIdentifierRole), SQLiteDatabaseTreeModel::HeaderCell);
    }
    // `document` is a local and dies when this body ends, while the controller lives until
    // TearDown. It has to let go of the document first.
    tree->setDocument(nullptr);
}

TEST_F(DatabaseTreeTest, ColumnsShowOnlyWithTheirPreferenceWithKeyAndColumnImages)
{
    fill(shop());
    tree->outlineView()->expand(row("Orders"));
    EXPECT_EQ(shownRows(*tree), (QStringList{"Tables", "  Customers", "  Orders", "    id", "    total", "    customer",
                                             "  Products", "Views", "  Totals"}));
    const QModelIndex key = row("id", "Orders");
    const QModelIndex plain = row("total", "Orders");
    EXPECT_FALSE(key.data(Qt::DecorationRole).value<QIcon>().isNull());
    EXPECT_FALSE(plain.data(Qt::DecorationRole).value<QIcon>().isNull());
    // QIcon has no equality operator, so the cache keys tell whether the two images differ.
    EXPECT_NE(key.data(Qt::DecorationRole).value<QIcon>().cacheKey(),
              plain.data(Qt::DecorationRole).value<QIcon>().cacheKey());
    EXPECT_TRUE(key.flags() & Qt::ItemIsSelectable);

    TreePreferences::prefs().setDisplayColumnsInTreeView(false);
    fill(shop());
    EXPECT_EQ(shownRows(*tree), (QStringList{"Tables", "  Customers", "  Orders", "  Products", "Views", "  Totals"}));
    // hasChildren has to agree with rowCount, or the view would draw an expander on a table that
    // has nothing to open.
    EXPECT_FALSE(tree->model()->hasChildren(row("Orders")));
    EXPECT_EQ(tree->model()->rowCount(row("Orders")), 0);
}

// A large schema has tens of thousands of columns and a tree shows the few of the tables
// the user opens: the column items wait until then, and then stay the same items.
TEST_F(DatabaseTreeTest, ColumnItemsAreMadeOnlyForTheTablesWhoseColumnsAreShown)
{
    // The model tester would ask for every row.
    tester.reset();
    fill(shop());
    // Asking for a table's item makes that item but not the items of its columns, so the lookup
    // does not disturb what is being tested.
    const auto item = [this](const QString& title) { return tree->model()->itemForIndex(row(title)); };
    for (const char* table : {"Customers", "Orders", "Products"})
        EXPECT_TRUE(item(table)->hasChildrenToMake()) << table;
    EXPECT_TRUE(tree->model()->hasChildren(row("Orders")));
    EXPECT_EQ(tree->model()->rowCount(row("Orders")), 3);
    EXPECT_TRUE(item("Orders")->hasChildrenToMake()) << "counting the columns does not make them";

    tree->outlineView()->expand(row("Orders"));
    EXPECT_EQ(shownRows(*tree), (QStringList{"Tables", "  Customers", "  Orders", "    id", "    total", "    customer",
                                             "  Products", "Views", "  Totals"}));
    // Opening Orders makes the items of its own columns only; Customers, shown in the same
    // section, still waits.
    EXPECT_FALSE(item("Orders")->hasChildrenToMake());
    EXPECT_TRUE(item("Customers")->hasChildrenToMake());

    // A column row keeps its item through reloads, and the model finds its row by it.
    clickRow(*tree, row("total", "Orders"));
    // Holding the item keeps it alive, so the comparison after the reload cannot succeed by a new
    // item landing at the same address.
    const std::shared_ptr<SourceListItem> total = tree->currentlySelectedItem();
    ASSERT_NE(total, nullptr);
    // Nothing is loaded in between: reloadData alone has to keep the items, whereas a fill() would
    // bring new ones.
    reloadAround([] {});
    EXPECT_EQ(tree->currentlySelectedItem(), total);
    EXPECT_EQ(tree->model()->indexForItem(total.get()), row("total", "Orders"));
    EXPECT_EQ(tree->model()->parent(row("total", "Orders")), row("Orders"));
}

TEST_F(DatabaseTreeTest, IdentifiersNameSectionsTablesAndColumns)
{
    fill(shop());
    tree->outlineView()->expand(row("Orders"));
    // A view gets the same prefix as a table. A column's identifier leaves its table out: `id` of
    // Customers and `id` of Orders would both be "TableColumn-id", so it does not tell such
    // columns apart.
    EXPECT_EQ(row("Tables").data(SQLiteDatabaseTreeModel::IdentifierRole), "Tables");
    EXPECT_EQ(row("Orders").data(SQLiteDatabaseTreeModel::IdentifierRole), "Table-Orders");
    EXPECT_EQ(row("Totals").data(SQLiteDatabaseTreeModel::IdentifierRole), "Table-Totals");
    EXPECT_EQ(row("total", "Orders").data(SQLiteDatabaseTreeModel::IdentifierRole), "TableColumn-total");

    // Data of any other kind has no identifier and no children.
    auto other = SourceListItem::itemWithTitle("x", "x");
    other->setData(std::make_shared<SQLTableIndexColumn>());
    EXPECT_EQ(SQLiteDatabaseTreeViewController::identifierForSourceListItem(other.get()), QString());
    EXPECT_TRUE(tree->model()->childrenOfItem(other.get()).isEmpty());
}

TEST_F(DatabaseTreeTest, TheFilterNarrowsTheSectionsByTableName)
{
    fill({makeTable("Employees"), makeTable("Orders", {{"emp_id"}}), makeTable("TEMP_DATA")});
    // The text is matched anywhere in the name and without regard to case: "emp" is found at the
    // start of Employees and after the T of TEMP_DATA. Setting the text is enough to apply it.
    tree->tableSearchField()->setText(QStringLiteral("emp"));
    // A column emp_id does not keep Orders; the view Totals does not match.
    EXPECT_EQ(shownRows(*tree), (QStringList{"Tables", "  Employees", "  TEMP_DATA", "Views"}));
    // The filter stays through schema loads.
    fill({makeTable("Employees"), makeTable("Orders", {{"emp_id"}}), makeTable("TEMP_DATA")});
    EXPECT_EQ(shownRows(*tree), (QStringList{"Tables", "  Employees", "  TEMP_DATA", "Views"}));
    tree->tableSearchField()->clear();
    EXPECT_EQ(shownRows(*tree), (QStringList{"Tables", "  Employees", "  Orders", "  TEMP_DATA", "Views", "  Totals"}));
}

TEST_F(DatabaseTreeTest, FilteringKeepsAShownTableSelectedAndClearsEverythingElse)
{
    fill({makeTable("Employees"), makeTable("Orders", {{"emp_id"}}), makeTable("TEMP_DATA")});
    clickRow(*tree, row("TEMP_DATA"));
    ASSERT_EQ(delegate.heard, QStringList{"TEMP_DATA"});

    // Still shown (now at another row): it stays selected and nobody needs telling.
    tree->tableSearchField()->setText(QStringLiteral("temp"));
    // TEMP_DATA was at row 3, below Employees and Orders, and is now at row 1. The selection
    // follows the table, not the row number.
    EXPECT_EQ(tree->currentlySelectedItem()->title(), "TEMP_DATA");
    EXPECT_EQ(delegate.heard, QStringList{"TEMP_DATA"});

    // Filtered away: nothing is selected and the document hears it.
    tree->tableSearchField()->setText(QStringLiteral("employ"));
    EXPECT_EQ(tree->currentlySelectedItem(), nullptr);
    EXPECT_EQ(delegate.heard, (QStringList{"TEMP_DATA", "-"}));

    // With a column selected any change of the filter clears the selection.
    tree->tableSearchField()->clear();
    tree->outlineView()->expand(row("Orders"));
    clickRow(*tree, row("emp_id", "Orders"));
    // Emptied so that the record below holds only what the change of the filter causes.
    delegate.heard.clear();
    // Orders contains an "o" and stays in the tree, so the selection is not lost for want of its
    // table: a selected column is given up on any change of the filter.
    tree->tableSearchField()->setText(QStringLiteral("o"));
    EXPECT_EQ(tree->currentlySelectedItem(), nullptr);
    EXPECT_EQ(delegate.heard, QStringList{"-"});
}

TEST_F(DatabaseTreeTest, ExpandedRowsSurviveTwoReloadsAndARenameForgetsThem)
{
    fill(shop());
    tree->outlineView()->expand(row("Orders"));
    // Expanded rows are remembered by identifier and not by index, which is what lets them outlast
    // a model reset.
    EXPECT_TRUE(tree->outlineViewExpandedEntries().contains("Table-Orders"));

    // One reload would not be enough: the second one shows that rows opened again by the first are
    // still remembered.
    reloadAround([&] { fill(shop()); });
    reloadAround([&] { fill(shop()); });
    EXPECT_TRUE(tree->outlineView()->isExpanded(row("Orders")));
    EXPECT_FALSE(tree->outlineView()->isExpanded(row("Customers")));
    // Remembered rows match ignoring case.
    fill({makeTable("ORDERS", {{"id"}})});
    EXPECT_TRUE(tree->outlineView()->isExpanded(row("ORDERS")));

    // The identifier holds the name: a renamed table starts closed.
    fill({makeTable("Purchases", {{"id"}})});
    EXPECT_FALSE(tree->outlineView()->isExpanded(row("Purchases")));
    tree->outlineView()->collapse(row("Tables"));
    EXPECT_TRUE(tree->outlineView()->isExpanded(row("Tables"))) << "sections stay open";
}

TEST_F(DatabaseTreeTest, DraggingTablesAndColumnsGivesTheirNamesInTreeOrder)
{
    fill(shop());
    tree->outlineView()->expand(row("Orders"));
    SQLiteDatabaseTreeModel* model = tree->model();
    // Only copying is offered, so a drop target cannot ask for the dragged rows to be moved out of
    // the tree.
    EXPECT_EQ(model->supportedDragActions(), Qt::CopyAction);
    // mimeData() hands over a new object that the caller owns, hence the unique_ptr. The indexes
    // go in as total, Orders, Tables, id; the text comes out in tree order, joined by commas and
    // without the section.
    const std::unique_ptr<QMimeData> dragged(
        model->mimeData({row("total", "Orders"), row("Orders"), row("Tables"), row("id", "Orders")}));
    ASSERT_NE(dragged, nullptr);
    EXPECT_EQ(dragged->text(), "Orders,id,total");
    // Nothing but sections: nothing to drag.
    EXPECT_EQ(model->mimeData({row("Tables"), row("Views")}), nullptr);
}

TEST_F(DatabaseTreeTest, RowCountTextsAndRowHeights)
{
    struct Case
    {
        const char* name;
        // Empty means not counted yet, which must read differently from a count of 0.
        std::optional<qint64> count;
        QString text;
    };
    // No document is set in this test, and an uncounted table then reads as still loading. Only a
    // count of exactly 1 takes the singular; 0 takes the plural.
    const QList<Case> cases{
        {"not counted yet", std::nullopt, "Loading rows"},
        {"one", 1, "1 row"},
        {"none", 0, "0 rows"},
        {"many", 25, "25 rows"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fill({makeTable("Orders", {{"id"}}, c.count)});
        const QModelIndex orders = row("Orders");
        EXPECT_EQ(orders.data(SQLiteDatabaseTreeModel::CellViewIdentifierRole), SQLiteDatabaseTreeModel::TableRowCell);
        EXPECT_EQ(orders.data(SQLiteDatabaseTreeModel::RowCountTextRole).value<VTMutableAttributedString>().string(),
                  c.text);
        EXPECT_EQ(orders.data(Qt::SizeHintRole).toSize().height(), 30);
        // The size hint is only what the model asks for; this checks that the view really lays the
        // row out at that height.
        EXPECT_EQ(tree->outlineView()->visualRect(orders).height(), 30);
    }

    // SQLite's own tables, whatever their case, are shown plainly in 22-point rows.
    fill({makeTable("sqlite_stat1", {{"tbl"}}, 3), makeTable("SQLITE_X", {{"a"}})});
    // Both were passed to fill() as ordinary tables, so it is the name that makes them plain and
    // not the section they are in.
    for (const char* name : {"sqlite_stat1", "SQLITE_X"}) {
        EXPECT_EQ(row(name).data(SQLiteDatabaseTreeModel::CellViewIdentifierRole), SQLiteDatabaseTreeModel::DataCell);
        EXPECT_EQ(tree->outlineView()->visualRect(row(name)).height(), 22);
    }
    // A plain row has its count inside the main text, on a second line and with a capital R,
    // unlike the "3 rows" form of the separate count text.
    EXPECT_EQ(row("sqlite_stat1").data(SQLiteDatabaseTreeModel::MainTextRole).value<VTMutableAttributedString>().string(),
              "sqlite_stat1\n3 Rows");

    // Counted rows are higher than the section rows: the view measures every row.
    EXPECT_FALSE(tree->outlineView()->uniformRowHeights());

    // Without counts every table is a plain row, and every row has the same height.
    TreePreferences::prefs().setEnableTableRowCounts(false);
    fill({makeTable("Orders", {{"id"}}, 1)});
    EXPECT_EQ(row("Orders").data(SQLiteDatabaseTreeModel::CellViewIdentifierRole), SQLiteDatabaseTreeModel::DataCell);
    EXPECT_EQ(row("Orders").data(SQLiteDatabaseTreeModel::MainTextRole).value<VTMutableAttributedString>().string(),
              "Orders\n1 Row");
    // With uniform heights Qt's tree view measures one row and uses the result for all of them.
    // That is right only because sections and tables are both 22 points high here.
    EXPECT_TRUE(tree->outlineView()->uniformRowHeights());
    EXPECT_EQ(tree->outlineView()->visualRect(row("Orders")).height(), 22);
    EXPECT_EQ(tree->outlineView()->visualRect(row("Tables")).height(), 22);
}

TEST_F(DatabaseTreeTest, ArrivingCountsChangeOnlyTheirRowsInOneBatch)
{
    // The list keeps the very objects the tree shows, so a count set on one of them later is the
    // count the tree reads. None has a count yet.
    const QList<std::shared_ptr<SQLiteTable>> tables{makeTable("Customers", {{"id", true}}),
                                                     makeTable("Orders", {{"id", true}, {"total"}}),
                                                     makeTable("Products", {{"id", true}})};
    fill(tables);
    tree->outlineView()->expand(row("Orders"));
    clickRow(*tree, row("Products"));
    // A copy taken after the click, to compare with at the end: arriving counts must not add to
    // it.
    const QStringList heard = delegate.heard;
    SQLiteDatabaseTreeModel* model = tree->model();
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    QSignalSpy layouts(model, &QAbstractItemModel::layoutChanged);
    QSignalSpy changes(model, &QAbstractItemModel::dataChanged);

    // The count is set before it is announced, since the call passes only the table and no number.
    tables.at(1)->setRowCount(25);
    tree->rowCountChanged(tables.at(1).get());
    tables.at(0)->setRowCount(1);
    tree->rowCountChanged(tables.at(0).get());
    // Counted again before its batch went out: still one change.
    tree->rowCountChanged(tables.at(1).get());
    // Not shown in this tree: nothing to change.
    const auto stranger = makeTable("Elsewhere");
    tree->rowCountChanged(stranger.get());
    EXPECT_EQ(changes.count(), 0) << "counts wait for their batch";

    // Waits for the first change and then pumps on, so that a second batch or a repeated change
    // would be counted too.
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return changes.count() > 0; }));
    TestSupport::pumpEvents(60);
    QStringList changed;
    for (const QList<QVariant>& change : std::as_const(changes)) {
        const auto first = change.at(0).value<QModelIndex>();
        EXPECT_EQ(first, change.at(1).value<QModelIndex>()) << "one row a change";
        changed << first.data().toString();
    }
    // A list, so order and repeats matter: Orders was announced first and comes first although
    // Customers is above it, and it appears once although it was announced twice.
    EXPECT_EQ(changed, (QStringList{"Orders", "Customers"}));
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(layouts.count(), 0);

    EXPECT_EQ(row("Orders").data(SQLiteDatabaseTreeModel::RowCountTextRole).value<VTMutableAttributedString>().string(),
              "25 rows");
    EXPECT_EQ(row("Customers").data(SQLiteDatabaseTreeModel::RowCountTextRole).value<VTMutableAttributedString>().string(),
              "1 row");
    EXPECT_TRUE(tree->outlineView()->isExpanded(row("Orders")));
    ASSERT_NE(tree->currentlySelectedItem(), nullptr);
    EXPECT_EQ(tree->currentlySelectedItem()->title(), "Products");
    EXPECT_EQ(delegate.heard, heard) << "the selection did not change";

    // A reload takes every count with it: a change still waiting is dropped.
    tables.at(2)->setRowCount(3);
    // Announced but not yet sent when the fill() below replaces the rows. The spy is cleared only
    // after that load, so a change counted later could only be the one that was waiting.
    tree->rowCountChanged(tables.at(2).get());
    fill(tables);
    changes.clear();
    TestSupport::pumpEvents(60);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(row("Products").data(SQLiteDatabaseTreeModel::RowCountTextRole).value<VTMutableAttributedString>().string(),
              "3 rows");
}

TEST_F(DatabaseTreeTest, ATableWhoseCountFailedIsNotLoadingForever)
{
    // The document is not counting anything: a table without a count shows none.
    SQLiteDocument document;
    tree->setDocument(&document);
    fill({makeTable("Broken", {{"id"}})});
    // The same table without a document would read "Loading rows". With a document that is not
    // counting it, the text is empty.
    EXPECT_EQ(row("Broken").data(SQLiteDatabaseTreeModel::RowCountTextRole).value<VTMutableAttributedString>().string(),
              QString());
    // The local document dies before TearDown destroys the controller, so it is taken away here.
    tree->setDocument(nullptr);
}

TEST_F(DatabaseTreeTest, TheSelectionIsRestoredByIdentityNotByRowNumber)
{
    fill({makeTable("Customers", {{"id", true}}), makeTable("Orders", {{"id", true}, {"total"}})});
    clickRow(*tree, row("Orders"));
    const int selectedAt = tree->selectedRow();

    // A table added above the selected one.
    reloadAround([&] {
        fill({makeTable("Accounts"), makeTable("Customers", {{"id", true}}), makeTable("Orders", {{"id", true}, {"total"}})});
    });
    ASSERT_NE(tree->currentlySelectedItem(), nullptr);
    EXPECT_EQ(tree->currentlySelectedItem()->title(), "Orders");
    // Accounts takes the place above Customers, so Orders moves down by one.
    EXPECT_EQ(tree->selectedRow(), selectedAt + 1);
    // The document hears of the new schema's table.
    EXPECT_EQ(delegate.lastItem, tree->currentlySelectedItem());
    // Heard once for the click and once for the restore: the title is the same but the load
    // brought another table object, and the document must not hold on to the old one.
    EXPECT_EQ(delegate.heard, (QStringList{"Orders", "Orders"}));

    // A column whose name other tables share comes back under its own table.
    tree->outlineView()->expand(row("Orders"));
    tree->outlineView()->expand(row("Customers"));
    // Customers has an `id` too, and so does Aardvarks in the next load. A search for the first
    // column called id would end up under the wrong table.
    clickRow(*tree, row("id", "Orders"));
    reloadAround([&] {
        fill({makeTable("Aardvarks", {{"id", true}}), makeTable("Accounts"), makeTable("Customers", {{"id", true}}),
              makeTable("Orders", {{"id", true}, {"total"}})});
    });
    ASSERT_NE(tree->currentlySelectedItem(), nullptr);
    EXPECT_EQ(rowTitled(*tree, "id", "Orders"), tree->outlineView()->itemAtRow(tree->selectedRow()));

    // A row count arriving redraws the rows and leaves the selection and the document alone.
    delegate.heard.clear();
    // Taken from the model's own item, so the count is set on the object that the tree is showing.
    const auto table = std::dynamic_pointer_cast<SQLiteTable>(tree->model()->itemForIndex(row("Orders"))->data());
    // No new schema is loaded, so the restored selection is the item selected before and the
    // delegate is not told again.
    reloadAround([&] { table->setRowCount(7); });
    EXPECT_EQ(row("Orders").data(SQLiteDatabaseTreeModel::RowCountTextRole).value<VTMutableAttributedString>().string(),
              "7 rows");
    EXPECT_EQ(delegate.heard, QStringList());

    // The selected table is gone: nothing is selected and the document hears it.
    reloadAround([&] { fill({makeTable("Customers", {{"id", true}})}); });
    // The selected row was the column id of Orders. Customers still has an id, yet it is not taken
    // as a substitute.
    EXPECT_EQ(tree->currentlySelectedItem(), nullptr);
    EXPECT_EQ(delegate.heard, QStringList{"-"});
}

TEST_F(DatabaseTreeTest, RestoringFromAnotherThreadHappensOnTheMainThread)
{
    fill(shop());
    clickRow(*tree, row("Products"));
    reloadAround([&] { fill(shop()); });
    tree->storeSelection();
    fill(shop());
    tree->reloadData();
    // Shows that a load alone leaves nothing selected, so the selection seen at the end must come
    // from the worker's call.
    ASSERT_EQ(tree->currentlySelectedItem(), nullptr);
    std::unique_ptr<QThread> worker(QThread::create([this] { tree->restoreSelection(); }));
    worker->start();
    // The main thread is blocked here and handles no events, so a call passed on to it has to stay
    // in the queue. It also means that restoreSelection() must not wait for the main thread, or
    // both would hang.
    worker->wait();
    EXPECT_EQ(tree->currentlySelectedItem(), nullptr) << "nothing happens on the calling thread";
    // Pumping events lets the queued call run, now on the main thread.
    ASSERT_TRUE(TestSupport::pumpUntil([this] { return tree->currentlySelectedItem() != nullptr; }));
    EXPECT_EQ(tree->currentlySelectedItem()->title(), "Products");
}

TEST_F(DatabaseTreeTest, TheScrollPositionSurvivesAReload)
{
    QList<std::shared_ptr<SQLiteTable>> many;
    // Padded to two digits, from T00 to T59.
    for (int i = 0; i < 60; ++i)
        many << makeTable(QStringLiteral("T%1").arg(i, 2, 10, QLatin1Char('0')));
    fill(many);
    // Gives the view time to lay out its rows. A scroll bar limits its value to its range, so 500
    // would be cut down if set too early.
    TestSupport::pumpEvents(50);
    tree->outlineView()->verticalScrollBar()->setValue(500);
    // Makes sure the value was not limited: even at 22 points a row the tables need 1320 points in
    // a view 400 high, which leaves enough to scroll.
    ASSERT_EQ(tree->outlineView()->verticalScrollBar()->value(), 500);
    reloadAround([&] { fill(many); });
    EXPECT_EQ(tree->currentScrollPosition(), QPoint(0, 500));
    EXPECT_EQ(tree->outlineView()->verticalScrollBar()->value(), 500);
}

TEST_F(DatabaseTreeTest, SelectByTitleAndDeselect)
{
    fill(shop());
    // The title picks the row: 3 is passed along, but Orders is at row 2 and is still the one
    // selected.
    tree->selectByTitle(QStringLiteral("Orders"), 3);
    EXPECT_EQ(tree->currentlySelectedItem()->title(), "Orders");
    // Unlike the filter, this match minds the case. A title that is not found clears the
    // selection, and the delegate hears "-".
    tree->selectByTitle(QStringLiteral("orders"), 0);
    EXPECT_EQ(tree->currentlySelectedItem(), nullptr);
    tree->selectByTitle(QStringLiteral("Totals"), 0);
    tree->deselectAll();
    EXPECT_EQ(tree->selectedRow(), -1);
    EXPECT_EQ(delegate.heard, (QStringList{"Orders", "-", "Totals", "-"}));
}

TEST_F(DatabaseTreeTest, DisplayTextsAndTheCellByCellPath)
{
    const auto orders = makeTable("Orders", {{"id", true}}, 25);
    const VTMutableAttributedString display = SQLiteDatabaseTreeViewController::displayForTable(*orders, true);
    EXPECT_EQ(display.string(), "Orders\n25 Rows");
    EXPECT_EQ(display.attributesAtIndex(0).foreground().color(), QColor::fromRgbF(0.9f, 0.9f, 0.9f));
    // Index 8 lies in the count line: "Orders" takes 0 to 5, the line break 6, and "25" starts at
    // 7. Name and count have different colours.
    EXPECT_EQ(display.attributesAtIndex(8).foreground().color(), QColor::fromRgb(180, 178, 178));
    EXPECT_EQ(SQLiteDatabaseTreeViewController::displayForTable(*makeTable("One", {}, 1), false).string(), "One\n1 Row");
    // Without a count there is no second line at all, not even one with 0.
    EXPECT_EQ(SQLiteDatabaseTreeViewController::displayForTable(*makeTable("New"), false).string(), "New");
    const VTMutableAttributedString column =
        SQLiteDatabaseTreeViewController::displayForTableColumn(*orders->columns().first(), false);
    EXPECT_EQ(column.string(), "id");
    EXPECT_EQ(column.attributesAtIndex(0).foreground().color(), QColor(Qt::black));

    fill({orders});
    const auto tableItem = tree->model()->itemForIndex(row("Orders"));
    const auto section = tree->model()->itemForIndex(row("Tables"));
    // The cast gives null for a cell of another class, so it checks which kind of cell a table
    // gets; the section below gets a header cell instead.
    auto* cell = qobject_cast<VTImageAndTextCell*>(tree->dataCellForTableColumn(tableItem.get()));
    ASSERT_NE(cell, nullptr);
    EXPECT_FALSE(cell->image().isNull());
    EXPECT_NE(qobject_cast<OutlineHeaderCell*>(tree->dataCellForTableColumn(section.get())), nullptr);
    // A section's value is plain text, while a table's value is an attributed string with its
    // count.
    EXPECT_EQ(tree->objectValueForTableColumn(section.get(), false).toString(), "Tables");
    EXPECT_EQ(tree->objectValueForTableColumn(tableItem.get(), false).value<VTMutableAttributedString>().string(),
              "Orders\n25 Rows");
}

TEST_F(DatabaseTreeTest, ATablesRowIsShownFilteredAndCountedBeforeItsItemIsMade)
{
    fill(shop());
    const std::shared_ptr<SourceListItem>& section = tree->tablesListItem();
    ASSERT_EQ(section->childCount(), 3);
    for (qsizetype child = 0; child < section->childCount(); ++child)
        EXPECT_EQ(section->madeChildAt(child), nullptr) << "row " << child << " made its item";

    const QModelIndex orders = row("Orders");
    ASSERT_TRUE(orders.isValid());
    EXPECT_EQ(orders.data(SQLiteDatabaseTreeModel::IdentifierRole).toString(), "Table-Orders");
    EXPECT_FALSE(orders.data(Qt::DecorationRole).value<QIcon>().isNull());
    EXPECT_EQ(orders.data(SQLiteDatabaseTreeModel::RowCountTextRole).value<VTMutableAttributedString>().string(),
              "25 rows");
    EXPECT_TRUE(tree->model()->flags(orders) & Qt::ItemIsSelectable);
    EXPECT_EQ(tree->model()->rowCount(orders), 3) << "its columns, counted without items";
    // Filtering has to work from the tables themselves; the loop after it shows that it made no
    // items, not even for the matching row.
    tree->tableSearchField()->setText(QStringLiteral("ord"));
    EXPECT_EQ(shownRows(*tree), (QStringList{"Tables", "  Orders", "Views"}));
    // The filter is emptied first, so the loop below goes over all three tables again.
    tree->tableSearchField()->setText(QString());
    for (qsizetype child = 0; child < section->childCount(); ++child)
        EXPECT_EQ(section->madeChildAt(child), nullptr);

    // Asked for, the item is made once, as the tree titles a table's item.
    const std::shared_ptr<SourceListItem> item = tree->model()->itemForIndex(row("Orders"));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->title(), "Orders");
    EXPECT_EQ(item->identifier(), "Orders");
    EXPECT_EQ(tree->model()->itemForIndex(row("Orders")), item);
    // Orders is the second table, child 1 of the section. Its neighbour Customers still has no
    // item, so items are made one at a time.
    EXPECT_EQ(section->madeChildAt(1), item);
    EXPECT_EQ(section->madeChildAt(0), nullptr);
    // The way back from item to index has to work too for an item that was made late.
    EXPECT_EQ(tree->model()->indexForItem(item.get()), row("Orders"));
}
