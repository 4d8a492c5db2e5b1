/*
 * Drives a document's table details pane through a real window and checks that the column grid and
 * the index, foreign key and trigger lists follow one table. A test opens a database, brings the
 * Schema tab forward and selects a table in the tree; the selection reaches the pane through the
 * event loop, so tests pump events until the pane reports that table. Edits go the long way round:
 * a sheet changes the schema, the schema is read again, and the pane receives a new table object.
 * Other cases cover keyboard switching, partial reloads, the closed lower half for Access files,
 * and timings on a very large schema.
 */
#include "DesignerTestSupport.h"
#include "ForeignKeyWindowController.h"
#include "GeneratedSchemaFiles.h"
#include "SQLiteForeignKeyColumnModel.h"
#include "SQLiteDatabaseTreeViewController.h"
#include "SQLiteDocumentWindow.h"
#include "SQLiteForeignKeyListModel.h"
#include "SQLiteForeignKeysViewController.h"
#include "SQLiteIndexDesignerViewController.h"
#include "SQLiteIndexListModel.h"
#include "SQLiteTableColumnDesignerViewController.h"
#include "SQLiteTableDetailsTabViewController.h"
#include "SQLiteTableTrigger.h"
#include "SQLiteTriggerListModel.h"
#include "SQLiteTriggersViewController.h"
#include "TriggerWindowController.h"
#include "VTIconTabBar.h"
#include "VTTextView.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <cstdio>

namespace {

// The fixture's schema gives child exactly one index, one foreign key and one trigger, so a list
// showing another count has the wrong table or stale rows.
class DetailsPaneTest : public DesignerTest
{
protected:
    void SetUp() override
    {
        DesignerTest::SetUp();
        openWith(QStringLiteral(
            "CREATE TABLE parent (id INTEGER PRIMARY KEY, name TEXT);"
            "CREATE TABLE child (id INTEGER PRIMARY KEY, pid INTEGER REFERENCES parent (id), note TEXT);"
            "CREATE INDEX child_note ON child (note);"
            "CREATE TRIGGER child_ai AFTER INSERT ON child BEGIN SELECT 1; END;"
            "INSERT INTO parent VALUES (1, 'p');"
            "INSERT INTO child VALUES (1, 1, 'n');"
            "CREATE VIEW v AS SELECT * FROM child;"));
        pane = doc->tableTabViewController();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests use pane
        // without checking it again.
        ASSERT_TRUE(pane);
        doc->onSchema();
        // The splitter and visibility checks need a laid-out window, so it gets a fixed size with
        // room for both halves, and the events are pumped to apply it.
        doc->windowForSheet()->resize(1100, 800);
        TestSupport::pumpEvents(20);
    }

    // Selects the table in the tree, as the user does.
    void selectInTree(const QString& name)
    {
        doc->databaseTreeViewController()->selectByTitle(name, 0);
        // Waits for the pane, not the tree, and compares the name as well, because a table
        // selected earlier would already make the pointer non-null.
        ASSERT_TRUE(TestSupport::pumpUntil([&] { return pane->table() && pane->table()->name() == name; }));
    }

    QStackedWidget* tabView() const { return pane->tabView(); }

    // Fetched from doc in SetUp and not deleted here.
    SQLiteTableDetailsTabViewController* pane = nullptr;
};

} // namespace

TEST_F(DetailsPaneTest, TheTreeSelectionReachesAllFourViews)
{
    selectInTree(QStringLiteral("child"));
    const auto table = pane->table();
    // The comparison is by identity: the four controllers must share the pane's table object, not
    // hold equal ones.
    EXPECT_EQ(pane->tableDesignerViewController()->table(), table);
    EXPECT_EQ(pane->tableIndexDesignerViewController()->table(), table);
    EXPECT_EQ(pane->tableForeignKeyViewController()->table(), table);
    EXPECT_EQ(pane->tableTriggersViewController()->table(), table);
    for (SQLiteDocumentViewController* child :
         std::initializer_list<SQLiteDocumentViewController*>{pane->tableDesignerViewController(),
                                                              pane->tableIndexDesignerViewController(),
                                                              pane->tableForeignKeyViewController(),
                                                              pane->tableTriggersViewController()})
        EXPECT_EQ(child->document(), doc);
    // Three columns are id, pid and note. The single index is child_note: an INTEGER PRIMARY KEY
    // is the rowid in SQLite and adds no index of its own.
    EXPECT_EQ(pane->tableDesignerViewController()->gridModel()->rowCount(), 3);
    EXPECT_EQ(pane->tableIndexDesignerViewController()->model()->rowCount(), 1);
    EXPECT_EQ(pane->tableForeignKeyViewController()->model()->rowCount(), 1);
    EXPECT_EQ(pane->tableTriggersViewController()->model()->rowCount(), 1);
    // The views are the pane's: the grid above, the lists in the tab view below.
    EXPECT_TRUE(pane->view()->isAncestorOf(pane->tableDesignerViewController()->view()));
    // The widget order must match the tab bar's tags 0, 1 and 2, since a tag is used as the page
    // index.
    EXPECT_EQ(tabView()->widget(0), pane->tableIndexDesignerViewController()->view());
    EXPECT_EQ(tabView()->widget(1), pane->tableForeignKeyViewController()->view());
    EXPECT_EQ(tabView()->widget(2), pane->tableTriggersViewController()->view());
    EXPECT_TRUE(pane->tableDesignerViewController()->view()->isVisible());

    // Nothing selected: no table anywhere.
    doc->databaseTreeViewController()->deselectAll();
    ASSERT_TRUE(TestSupport::pumpUntil([this] { return !pane->table(); }));
    // Clearing is also asked for directly, with the pane already empty; all four controllers must
    // be without a table afterwards.
    pane->setTable(nullptr);
    EXPECT_FALSE(pane->tableDesignerViewController()->table());
    EXPECT_FALSE(pane->tableIndexDesignerViewController()->table());
    EXPECT_FALSE(pane->tableForeignKeyViewController()->table());
    EXPECT_FALSE(pane->tableTriggersViewController()->table());
    EXPECT_EQ(pane->tableTriggersViewController()->model()->rowCount(), 0);
}

TEST_F(DetailsPaneTest, KeysSwitchTheLists)
{
    selectInTree(QStringLiteral("child"));
    VTIconTabBar* bar = pane->tabBar();
    ASSERT_EQ(bar->items().size(), 3);
    const QStringList titles{QStringLiteral("Indexes"), QStringLiteral("Foreign Keys"), QStringLiteral("Triggers")};
    for (int index = 0; index < 3; ++index) {
        EXPECT_EQ(bar->items().at(index).tag, index);
        EXPECT_EQ(bar->items().at(index).toolTip, titles.at(index));
        EXPECT_FALSE(bar->items().at(index).image.isNull()) << index;
        // The digit is the index itself: index 0 gives Ctrl+0 and index 2 gives Ctrl+2.
        EXPECT_EQ(bar->items().at(index).keyEquivalent, QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_0 + index)));
    }
    QWidget* window = doc->windowForSheet();
    // Qt matches shortcuts against the active window and the focus widget, so both are set before
    // any key is sent.
    window->activateWindow();
    QWidget* focus = pane->tableDesignerViewController()->columnGridView();
    focus->setFocus();
    TestSupport::pumpEvents(20);

    struct Case
    {
        Qt::Key key;
        int shown;
    };
    // Ctrl+1 and Ctrl+2 also name the window's Schema and Data tabs: the pane answers first.
    const Case cases[] = {{Qt::Key_1, 1}, {Qt::Key_0, 0}, {Qt::Key_2, 2}};
    // The order 1, 0, 2 makes each press ask for a different list from the press before, so a key
    // that does nothing can't pass on the previous result.
    for (const Case& c : cases) {
        QTest::keyClick(focus, c.key, Qt::ControlModifier);
        TestSupport::pumpEvents(10);
        EXPECT_EQ(tabView()->currentIndex(), c.shown) << c.key;
        EXPECT_EQ(bar->selectedIndex(), c.shown) << c.key;
        // The window must stay on Schema; a move to another tab would mean that its own shortcut
        // had taken the key.
        EXPECT_EQ(doc->documentWindow()->tabView()->currentIndex(), int(SQLiteDocumentWindow::SchemaTab)) << c.key;
    }
    // There is no Ctrl+3 here: the window's Query tab takes it.
    QTest::keyClick(focus, Qt::Key_3, Qt::ControlModifier);
    TestSupport::pumpEvents(10);
    // The pane keeps Triggers, left from the last case, while the window moves to Query.
    EXPECT_EQ(tabView()->currentIndex(), 2);
    EXPECT_EQ(doc->documentWindow()->tabView()->currentIndex(), int(SQLiteDocumentWindow::QueryTab));

    // Out of sight, the window's own shortcut takes the key.
    QTest::keyClick(doc->documentWindow()->tabView()->currentWidget(), Qt::Key_2, Qt::ControlModifier);
    TestSupport::pumpEvents(10);
    EXPECT_EQ(doc->documentWindow()->tabView()->currentIndex(), int(SQLiteDocumentWindow::DataTab));
    // The same Ctrl+2 chose Triggers while the pane was showing. The list index was already 2, so
    // the window's move to Data is what shows who took the key.
    EXPECT_EQ(tabView()->currentIndex(), 2);
    // A click on the bar still switches the list while the Data tab covers the pane.
    bar->button(1)->click();
    EXPECT_EQ(tabView()->currentIndex(), 1);
}

TEST_F(DetailsPaneTest, ReloadingShowsTheGridOnly)
{
    selectInTree(QStringLiteral("child"));
    // The spies are made after the selection, so the resets it causes are not counted.
    QSignalSpy grid(pane->tableDesignerViewController()->gridModel(), &QAbstractItemModel::modelReset);
    QSignalSpy indexes(pane->tableIndexDesignerViewController()->model(), &QAbstractItemModel::modelReset);
    QSignalSpy keys(pane->tableForeignKeyViewController()->model(), &QAbstractItemModel::modelReset);
    QSignalSpy triggers(pane->tableTriggersViewController()->model(), &QAbstractItemModel::modelReset);
    pane->reloadData();
    EXPECT_GE(grid.count(), 1);
    EXPECT_EQ(indexes.count(), 0);
    EXPECT_EQ(keys.count(), 0);
    EXPECT_EQ(triggers.count(), 0);
}

TEST_F(DetailsPaneTest, TheLowerHalfClosesForAConvertedAccessFile)
{
    QSplitter* split = pane->mainSplitView();
    ASSERT_EQ(split->count(), 2);
    EXPECT_GT(split->sizes().at(1), 0);
    pane->restoredFromVersions();
    EXPECT_GT(split->sizes().at(1), 0) << "not for other documents";

    // The same call now closes the lower half, so the flag on the document decides, not the call
    // alone.
    doc->setIsMDB(true);
    pane->restoredFromVersions();
    TestSupport::pumpEvents(10);
    EXPECT_EQ(split->sizes().at(1), 0);
    EXPECT_GT(split->sizes().at(0), 0);
    // No table was selected in this test, and closing the half must not bring one in.
    EXPECT_FALSE(pane->table());
    doc->setIsMDB(false);
}

TEST_F(DetailsPaneTest, AnEditInAListReachesTheOthersThroughTheTree)
{
    selectInTree(QStringLiteral("child"));
    SQLiteTriggersViewController* triggers = pane->tableTriggersViewController();
    // The list is brought forward first, so that its add button is clicked on the visible page.
    pane->tabBar()->selectItemAtIndex(SQLiteTableDetailsTabViewController::TriggersTab);
    triggers->segment(SQLiteTriggersViewController::AddSegment)->click();
    TriggerWindowController* sheet = triggers->triggerWindowController();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(TestSupport::pumpUntil([sheet] { return sheet->isVisible(); }));
    sheet->triggerQueryTextView()->setPlainText(
        QStringLiteral("CREATE TRIGGER Child_AU AFTER UPDATE ON child BEGIN SELECT 2; END"));
    sheet->onAccept();
    // Two rows are child_ai from the fixture and the new Child_AU.
    ASSERT_TRUE(TestSupport::pumpUntil([triggers] { return triggers->model()->rowCount() == 2; }));
    // The row count can be right before the tree has passed on the re-read table, so the events
    // run a little longer before the objects are compared.
    TestSupport::pumpEvents(50);
    // The schema read handed the pane the table anew; the new trigger is the selected row.
    EXPECT_EQ(pane->table(), live(QStringLiteral("child")));
    EXPECT_EQ(triggers->table(), pane->table());
    const QModelIndexList selected = triggers->triggerTableView()->selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(triggers->model()->objectValue(QStringLiteral("triggerName"), selected.first().row()),
              QStringLiteral("Child_AU"));
    // The rebuild kept the other parts of the table.
    EXPECT_EQ(pane->tableIndexDesignerViewController()->model()->rowCount(), 1);
    EXPECT_EQ(pane->tableForeignKeyViewController()->model()->rowCount(), 1);
    // Adding a trigger leaves the data alone: the one row from SetUp is still there.
    EXPECT_EQ(scalar("SELECT count(*) FROM child").toInt(), 1);
}

namespace {

class LargeSchemaPaneTest : public DesignerTest
{
protected:
    static constexpr int Tables = 10000;
    static constexpr int Views = 1000;
};

} // namespace

TEST_F(LargeSchemaPaneTest, AKeyToAnotherTableOfTenThousand)
{
    const QString path = dir.filePath(QStringLiteral("large.db"));
    ASSERT_TRUE(GeneratedSchemaFiles::copyOfKeptDatabase(QStringLiteral(TABULO_TEST_KEPT_DIR), path, Tables, Views));
    openInWindow(path, 300000);
    // A failed ASSERT inside a helper returns only from that helper, so the test has to stop
    // itself here.
    ASSERT_FALSE(HasFatalFailure());
    SQLiteTableDetailsTabViewController* pane = doc->tableTabViewController();
    doc->onSchema();
    // Finding the row by its title walks the tree; the pane's part starts with the selection.
    doc->databaseTreeViewController()->selectByTitle(QStringLiteral("t05000"), 0);
    ASSERT_TRUE(TestSupport::pumpUntil([pane] { return pane->table() && pane->table()->name() == "t05000"; }));
    const auto item = doc->databaseTreeViewController()->currentlySelectedItem();
    // The selection is cleared and then set again through the document's handler, so the timed
    // call does the full work of a change without the tree search.
    doc->databaseTreeViewSelectedItemChanged(doc->databaseTreeViewController(), nullptr);
    QElapsedTimer clock;
    clock.start();
    doc->databaseTreeViewSelectedItemChanged(doc->databaseTreeViewController(), item);
    // restart() returns the elapsed time and starts again from zero, so the three spans follow
    // each other without a gap, checks and waits included.
    const qint64 selecting = clock.restart();
    ASSERT_EQ(pane->table()->name(), QStringLiteral("t05000"));
    EXPECT_EQ(pane->tableIndexDesignerViewController()->model()->rowCount(), 1);

    SQLiteForeignKeysViewController* keys = pane->tableForeignKeyViewController();
    pane->tabBar()->selectItemAtIndex(SQLiteTableDetailsTabViewController::ForeignKeysTab);
    keys->addForeignKey();
    ForeignKeyWindowController* sheet = keys->foreignKeyWindowController();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(TestSupport::pumpUntil([sheet] { return sheet->isVisible(); }));
    const qint64 opening = clock.restart();
    // Views are offered beside tables: 10000 + 1000 = 11000 entries.
    ASSERT_EQ(sheet->tableComboBox()->count(), Tables + Views);
    EXPECT_EQ(sheet->tableComboBox()->currentText(), QStringLiteral("t05000"));
    sheet->tableComboBox()->setCurrentIndex(sheet->tableComboBox()->findText(QStringLiteral("t00001")));
    // Setting the index in code does not emit QComboBox's activated signal, which reports a user's
    // choice, so the handler is called directly.
    sheet->onTargetTable();
    const qint64 choosing = clock.restart();
    sheet->model()->setObjectValue(0, QStringLiteral("targetColumn"), 0);
    sheet->onAccept();
    // The result is read from the database, not the list model. "table" is quoted because it is an
    // SQL keyword; that column holds the referenced table.
    ASSERT_TRUE(TestSupport::pumpUntil(
        [this] { return scalar("SELECT \"table\" FROM pragma_foreign_key_list('t05000')").toString() == "t00001"; }));
    // The times are printed and not checked, so a slow machine does not fail the test.
    std::printf("selecting %lld ms, opening the sheet %lld ms, choosing the target %lld ms\n", selecting, opening,
                choosing);
}

namespace {

// No SetUp of its own: the test opens its file itself, without the schema used by the pane tests
// above.
class AccessPaneTest : public DesignerTest
{
};

} // namespace

TEST_F(AccessPaneTest, AConvertedAccessFileShowsOnlyTheColumns)
{
    QString nwind;
    COPY_TEST_DATA(nwind, QStringLiteral("nwind.mdb"), dir);
    openInWindow(nwind);
    // Here opening the file sets the flag, where the earlier test sets it by hand.
    ASSERT_TRUE(doc->isMDB());
    SQLiteTableDetailsTabViewController* pane = doc->tableTabViewController();
    doc->onSchema();
    TestSupport::pumpEvents(20);
    // The lower half is already closed before any table is selected.
    EXPECT_EQ(pane->mainSplitView()->sizes().at(1), 0);
    EXPECT_GT(pane->mainSplitView()->sizes().at(0), 0);
    doc->databaseTreeViewController()->selectByTitle(QStringLiteral("Customers"), 0);
    ASSERT_TRUE(TestSupport::pumpUntil([pane] { return pane->table() && pane->table()->name() == "Customers"; }));
    EXPECT_GT(pane->tableDesignerViewController()->gridModel()->rowCount(), 0);
    EXPECT_EQ(pane->mainSplitView()->sizes().at(1), 0) << "a selection leaves it closed";
}
