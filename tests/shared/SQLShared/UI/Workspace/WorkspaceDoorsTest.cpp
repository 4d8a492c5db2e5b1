// Every door of a workspace window in the test host, on a copy of a real database served
// by the test engine: each item of the menu bar, the toolbar buttons, the tab bar's and
// the tree's context menus, and the query tab's buttons, favourites and context menus is
// triggered as a user triggers it and must reach its feature, or be disabled for the
// reason the table gives.

#include "ActionWalk.h"
#include "DatabaseConnectionDetails.h"
#include "DatabaseTreeModel.h"
#include "DatabaseTreeViewController.h"
#include "EditorMenuRows.h"
#include "Document.h"
#include "LogRecorder.h"
#include "MainTabBar.h"
#include "MainTabViewController.h"
#include "NewConnectionWindowController.h"
#include "QueryTabQueryLoading.h"
#include "QueryTabResultsViewController.h"
#include "QueryTabViewController.h"
#include "SQLDocument.h"
#include "TabModel.h"
#include "TabuloAppStateHelper.h"
#include "TestEngineDataFolder.h"
#include "TestSupport.h"
#include "UrlRecorder.h"
#include "VTDatabaseTreeEntry.h"
#include "VTOutlineView.h"
#include "VTPopover.h"
#include "VTResultSetViewController.h"
#include "VTResultsTableView.h"
#include "VTSyntaxHighlighter.h"
#include "VTTextView.h"
#include "VTUserDefaults.h"
#include "WorkspaceTestHost.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFile>
#include <QMainWindow>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

using TestSupport::ActionDoor;
using TestSupport::ActionWalk;
using TestSupport::DialogWatcher;
using TestSupport::disabledDoor;
using TestSupport::DoorExpectation;
using TestSupport::opensDialog;
using TestSupport::reachingDoor;
using TestSupport::pumpEvents;
using TestSupport::pumpUntil;

namespace {


// A popover of the kind shown now, if any.
bool popoverShown(const QString& objectName = QString())
{
    // Searching the application's widgets finds a popover without knowing its parent. An empty
    // name accepts a visible popover of whatever name.
    for (QWidget* widget : QApplication::allWidgets()) {
        auto* popover = qobject_cast<VTPopover*>(widget);
        if (popover && popover->isVisible() && (objectName.isEmpty() || popover->objectName() == objectName))
            return true;
    }
    return false;
}

// Serves as the clean-up step of the popover rows: a popover left open would make the next
// popoverShown check pass before its door did anything.
void closePopovers()
{
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* popover = qobject_cast<VTPopover*>(widget); popover && popover->isVisible())
            popover->close();
}

// Holds one workspace connected to a writable copy of the database, with helpers that name tree
// rows, bring tabs into a known state and read results. The test's table of doors is written in
// terms of these helpers, so they look up rows and tabs afresh at each call.
class WorkspaceDoorsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VTUserDefaults::standardUserDefaults().removeObjectForKey(TabuloAppStateHelper::LastWindowFrameKey);
        QString copy;
        COPY_TEST_DATA(copy, QStringLiteral("Chinook_Sqlite.sqlite"), dir);
        database = folder.path() + QStringLiteral("/Chinook.db");
        ASSERT_TRUE(QFile::copy(copy, database));
        // QFile::copy carries the source's permissions over, so a read-only original would make
        // the later ALTER TABLE and CREATE TABLE statements fail.
        QFile::setPermissions(database, QFile::ReadOwner | QFile::WriteOwner);
        workspace = host.openQuietWorkspace();
        ASSERT_NE(workspace, nullptr);
        ASSERT_TRUE(WorkspaceTestHost::addRoot(workspace, WorkspaceTestHost::engineConnection(QStringLiteral("local"),
                                                                                             QStringLiteral("Chinook.db"))));
        tree = workspace->databaseTreeViewController();
        tabs = workspace->mainTabController();
        // The tree loads its rows after the root has been added. The helpers find rows by name, so
        // the database has to be visible before a test starts.
        ASSERT_TRUE(pumpUntil([&] { return rowOf(QStringLiteral("Chinook.db")) >= 0; }));
    }
    void TearDown() override
    {
        pumpEvents(20);
    }

    // -- The tree ----------------------------------------------------------------

    int rowOf(const QString& name) const
    {
        // Only rows currently shown in the outline are numbered, so -1 can mean that an entry does
        // not exist, is not loaded yet or sits under a collapsed parent. The first row with the
        // name wins.
        VTOutlineView* outline = tree->outlineView();
        for (int row = 0; row < outline->numberOfRows(); ++row)
            if (const auto entry = tree->model()->sharedEntry(outline->itemAtRow(row)); entry && entry->displayName() == name)
                return row;
        return -1;
    }
    // Returns at once when the child is already visible, and false when the parent row is not
    // shown. Otherwise it expands the parent and waits, because the children are loaded later.
    bool expandRow(const QString& name, const QString& child)
    {
        if (rowOf(child) >= 0)
            return true;
        const int row = rowOf(name);
        if (row < 0)
            return false;
        tree->outlineView()->expand(tree->outlineView()->itemAtRow(row));
        return pumpUntil([&] { return rowOf(child) >= 0; });
    }
    // The context menu of the row named `name` (of the empty space below the rows when
    // empty), as a right click opens it.
    QMenu* treeMenu(const QString& name)
    {
        VTOutlineView* outline = tree->outlineView();
        // Two pixels above the viewport's lower edge lies below the rows as long as they do not
        // fill the view. That is the empty space whose menu is wanted when no name is given.
        QPoint point(5, outline->viewport()->height() - 2);
        if (!name.isEmpty())
            point = outline->visualRect(outline->itemAtRow(rowOf(name))).center();
        // The event carries the point twice: in viewport coordinates, where the row is looked up,
        // and in screen coordinates.
        QContextMenuEvent event(QContextMenuEvent::Mouse, point, outline->viewport()->mapToGlobal(point));
        return tree->menuForEvent(&event);
    }

    // -- Tabs --------------------------------------------------------------------

    QueryTabViewController* selectedTab() const
    {
        // Null when no query tab is selected; tabWith uses that to decide whether it needs a new
        // one.
        return qobject_cast<QueryTabViewController*>(tabs->controllerForTabAtIndex(tabs->selectedIndex()));
    }
    // A new query tab on Chinook, its opening text in, holding `text` all selected.
    QueryTabViewController* newTabWith(const QString& text)
    {
        // The new tab takes its connection from the tree's selection, so the database row is
        // selected first.
        tree->outlineView()->selectRowIndexes({rowOf(QStringLiteral("Chinook.db"))}, false);
        workspace->onNewTab();
        QueryTabViewController* tab = selectedTab();
        EXPECT_TRUE(tab && pumpUntil([&] { return !tab->queryLoading()->isLoading(); }));
        // Set only after loading has ended, so that the tab's opening text cannot replace it.
        tab->doSetCurrentQuery(text);
        // The text is left selected because the case commands and "Add selected query as favorite"
        // work on the selection.
        tab->queryTextView()->selectAll();
        return tab;
    }
    // The selected query tab (a new one when none is) holding `text`, all of it selected.
    QueryTabViewController* tabWith(const QString& text)
    {
        // Reuses the selected tab, so a row that calls this does not change the number of tabs
        // unless no query tab is selected.
        QueryTabViewController* tab = selectedTab();
        if (!tab)
            return newTabWith(text);
        tab->doSetCurrentQuery(text);
        tab->queryTextView()->selectAll();
        return tab;
    }
    // An empty string without a query tab lets a check simply fail instead of following a null
    // pointer.
    QString selectedText() const { return selectedTab() ? selectedTab()->currentQuery() : QString(); }
    // Closes every tab, answering no question: nothing is kept.
    void closeAllTabs()
    {
        // Clearing the change count first marks the documents as unedited, so no question about
        // unsaved text can hold up the walk.
        for (int index = 0; index < tabs->numberOfTabs(); ++index)
            if (TabViewController* tab = tabs->controllerForTabAtIndex(index); tab && tab->document())
                tab->document()->updateChangeCount(VTDocument::ChangeCleared);
        tabs->discardAllTabs();
        pumpEvents(20);
    }
    void twoTabs()
    {
        // Leaves exactly two unedited tabs with the first one selected, so next goes to 1, and
        // closing the others leaves one without asking about changes.
        closeAllTabs();
        newTabWith(QStringLiteral("SELECT 1"))->document()->updateChangeCount(VTDocument::ChangeCleared);
        newTabWith(QStringLiteral("SELECT 2"))->document()->updateChangeCount(VTDocument::ChangeCleared);
        tabs->selectTabAtIndex(0);
    }
    // The rows of the selected tab's first result once no run goes on; -1 without one.
    int resultRows() const
    {
        // A running query gives -1 whatever an older grid still shows, so a wait for a row count
        // cannot end on the previous result during the run.
        QueryTabViewController* tab = selectedTab();
        if (!tab || tab->isRunning())
            return -1;
        const auto grids = tab->queryTabResultsViewController()->resultTableViews();
        // A grid without a model counts as no result, as does a tab without grids.
        return grids.isEmpty() || !grids.first()->model() ? -1 : grids.first()->model()->rowCount();
    }


    // The temporary directory and the engine's folder are declared before the host, so they are
    // destroyed after it and the files stay in place while its windows go.
    QTemporaryDir dir;
    TestEngineDataFolder folder;
    WorkspaceTestHost host;
    UrlRecorder urls{{QStringLiteral("file")}};
    QString database;
    // These three pointers are set in SetUp and not deleted by the fixture.
    Document* workspace = nullptr;
    DatabaseTreeViewController* tree = nullptr;
    MainTabViewController* tabs = nullptr;
};

} // namespace

TEST_F(WorkspaceDoorsTest, EveryDoorOfTheWindowReachesItsFeature)
{
    // Created before the walk so that it records the message the Print row looks for.
    LogRecorder log;
    // Rows share these two variables: the step before a door stores the old state and the check
    // after it compares. That works because doors are walked one at a time.
    qsizetype tabsBefore = 0;
    bool toggleBefore = false;
    const QString savedPath = dir.filePath(QStringLiteral("saved.sql"));
    const QString savedAsPath = dir.filePath(QStringLiteral("saved-as.sql"));
    const QString scriptPath = dir.filePath(QStringLiteral("script.sql"));
    // The tab rows compare with the count taken just before the door, so they hold however many
    // tabs earlier doors left open.
    const auto countTabs = [&] { tabsBefore = tabs->numberOfTabs(); };
    const auto oneMoreTab = [&] { return tabs->numberOfTabs() == tabsBefore + 1; };
    const auto oneTabLess = [&] { return tabs->numberOfTabs() == tabsBefore - 1; };

    // A row names a door and says how to prepare it, how to tell that its feature was reached and,
    // where needed, how to clean up. The name has to match the one built during the walk, prefix
    // and title together.
    QList<DoorExpectation> table;
    // The toolbar.
    table << opensDialog("toolbar: connectButton", "NewConnectionWindowController")
          << reachingDoor("toolbar: newQueryButton", countTabs, oneMoreTab)
          << reachingDoor("toolbar: executeQueryButton", [&] { tabWith(QStringLiteral("SELECT * FROM Genre WHERE GenreId <= 1")); },
                     [&] { return resultRows() == 1; })
          << reachingDoor("toolbar: sidebarSegment", [&] { toggleBefore = workspace->isSideBarVisible(); },
                     [&] { return workspace->isSideBarVisible() != toggleBefore; },
                     [&] {
                         // Puts the sidebar back as it was, so later doors find the tree visible
                         // again. The change is not immediate, hence the wait.
                         workspace->onHideShowSidebar();
                         pumpUntil([&] { return workspace->isSideBarVisible() == toggleBefore; });
                     })
          << reachingDoor("toolbar: resultsSegment", [&] { toggleBefore = selectedTab()->areResultsVisible(); },
                     [&] { return selectedTab()->areResultsVisible() != toggleBefore; });

    // The menu bar.
    const QString file = QStringLiteral("menu: File > ");
    table << opensDialog(file + "Connect…", "NewConnectionWindowController")
          << reachingDoor(file + "New Tab", countTabs, oneMoreTab)
          << reachingDoor(file + "Save",
                     [&] {
                         // Typed with key events into an empty tab, so the document is really
                         // edited and, having no file yet, has to ask where to save.
                         newTabWith(QString());
                         QTest::keyClicks(selectedTab()->queryTextView(), QStringLiteral("SELECT 1;"));
                     },
                     [&] { return TestSupport::fileContents(savedPath) == "SELECT 1;" && !selectedTab()->document()->isDocumentEdited(); })
          << reachingDoor(file + "Save As…",
                     [&] {
                         // Continues in the tab that the Save row left selected. Its text "SELECT
                         // 1;" gains " -- again", so the second file must hold "SELECT 1; --
                         // again", and the tab must take that file's name.
                         selectedTab()->queryTextView()->moveCursor(QTextCursor::End);
                         QTest::keyClicks(selectedTab()->queryTextView(), QStringLiteral(" -- again"));
                     },
                     [&] { return TestSupport::fileContents(savedAsPath) == "SELECT 1; -- again" && selectedTab()->tabModel()->title() == "saved-as.sql"; })
          << reachingDoor(file + "Close Tab", countTabs, oneTabLess)
          << reachingDoor(file + "Print…", [&] { tabWith(QStringLiteral("SELECT 1")); },
                     [&] { return !log.messagesContaining(QStringLiteral("Print document")).isEmpty(); });
    // The answer is the path the file panel is given when the door opens it. Save and Save As get
    // different paths, so one cannot pass on the other's file.
    TestSupport::amend(table, file + "Save", [&](DoorExpectation& row) { row.answer = DialogWatcher::chooseFile(savedPath); });
    TestSupport::amend(table, file + "Save As…",
                       [&](DoorExpectation& row) { row.answer = DialogWatcher::chooseFile(savedAsPath); });
    const QString query = QStringLiteral("menu: Query > ");
    // The three ways to run a query ask for different row counts: 1 from the toolbar, 2 here and 3
    // from the tab's own button. A grid left by another door therefore does not satisfy the check.
    table << reachingDoor(query + "Run query", [&] { tabWith(QStringLiteral("SELECT * FROM Genre WHERE GenreId <= 2")); },
                     [&] { return resultRows() == 2; })
          << reachingDoor(query + "Format query", [&] { tabWith(QStringLiteral("select a,b from t where x=1")); },
                     [&] { return selectedText() != QStringLiteral("select a,b from t where x=1"); })
          << reachingDoor(query + "Comment/Uncomment", [&] { tabWith(QStringLiteral("SELECT 1")); },
                     [&] { return selectedText().startsWith(QStringLiteral("--")); })
          << reachingDoor(query + "Uppercase selected text", [&] { tabWith(QStringLiteral("select name")); },
                     [&] { return selectedText() == QStringLiteral("SELECT NAME"); })
          << reachingDoor(query + "Lowercase selected text", [&] { tabWith(QStringLiteral("SELECT NAME")); },
                     [&] { return selectedText() == QStringLiteral("select name"); })
          << opensDialog(query + "Go to Line…", "VTGoToLineWindowController", [&] { tabWith(QStringLiteral("a\nb")); })
          << reachingDoor(query + "History",
                          // The item waits, like the tab's button, for the last run's buttons to come back.
                          [&] { ASSERT_TRUE(pumpUntil([&] { return selectedTab() && selectedTab()->historyButton()->isEnabled(); })); },
                          [] { return popoverShown(); }, closePopovers)
          << reachingDoor(query + "Server and database…", {}, [] { return popoverShown(QStringLiteral("serverDatabasePopover")); },
                     closePopovers);
    const QString view = QStringLiteral("menu: View > ");
    // "Select previous tab" goes back to tab 0 of the two tabs made by the row before it, so it
    // has to wrap round and end at 1.
    table << reachingDoor(view + "Show or hide the database tree", [&] { toggleBefore = workspace->isSideBarVisible(); },
                     [&] { return workspace->isSideBarVisible() != toggleBefore; },
                     [&] {
                         workspace->onHideShowSidebar();
                         pumpUntil([&] { return workspace->isSideBarVisible() == toggleBefore; });
                     })
          << reachingDoor(view + "Show or hide the results", [&] { toggleBefore = selectedTab()->areResultsVisible(); },
                     [&] { return selectedTab()->areResultsVisible() != toggleBefore; })
          << reachingDoor(view + "Select next tab", [&] { twoTabs(); }, [&] { return tabs->selectedIndex() == 1; })
          << reachingDoor(view + "Select previous tab", [&] { tabs->selectTabAtIndex(0); },
                     [&] { return tabs->selectedIndex() == 1; });

    // The tab bar's menu.
    const QString tabMenu = QStringLiteral("tab menu: ");
    // The two rows that close several tabs build their own pair first. From two tabs, closing the
    // others must leave 1 and closing all must leave 0.
    table << reachingDoor(tabMenu + "New query tab", countTabs, oneMoreTab)
          << reachingDoor(tabMenu + "Close tab", countTabs, oneTabLess)
          << reachingDoor(tabMenu + "Close other tabs", [&] { twoTabs(); }, [&] { return tabs->numberOfTabs() == 1; })
          << reachingDoor(tabMenu + "Close all tabs", [&] { twoTabs(); }, [&] { return tabs->numberOfTabs() == 0; });

    // The tree's menus: a table, a database, the server, the empty space.
    const QString tableMenu = QStringLiteral("table menu: ");
    // The SELECT rows look for the quoted table name in the place each one writes to: a new tab, a
    // file or the clipboard. The clipboard is emptied first, so older text cannot pass for the
    // script.
    table << reachingDoor(tableMenu + "New query", countTabs, oneMoreTab)
          << reachingDoor(tableMenu + "SELECT > New query window", countTabs,
                     [&] { return oneMoreTab() && selectedText().contains(QStringLiteral("FROM \"Genre\"")); })
          << reachingDoor(tableMenu + "SELECT > File", {}, [&] { return TestSupport::fileContents(scriptPath).contains("FROM \"Genre\""); })
          << reachingDoor(tableMenu + "SELECT > Clipboard", [] { QApplication::clipboard()->clear(); },
                     [] { return QApplication::clipboard()->text().contains(QStringLiteral("FROM \"Genre\"")); })
          << opensDialog(tableMenu + "Import > From CSV", "QFileDialog")
          << reachingDoor(tableMenu + "Refresh",
                     [&] {
                         // The table is expanded before the column is added behind the tree's
                         // back. Mood can then become visible only if Refresh reads the columns
                         // again.
                         ASSERT_TRUE(expandRow(QStringLiteral("Genre"), QStringLiteral("GenreId")));
                         ASSERT_TRUE(folder.makeDatabase(QStringLiteral("Chinook.db"),
                                                         QStringLiteral("ALTER TABLE Genre ADD COLUMN Mood TEXT;")));
                     },
                     [&] { return rowOf(QStringLiteral("Mood")) >= 0; });
    TestSupport::amend(table, tableMenu + "SELECT > File",
                       [&](DoorExpectation& row) { row.answer = DialogWatcher::chooseFile(scriptPath); });
    const QString databaseMenu = QStringLiteral("database menu: ");
    // Besides the new tab itself, its connection is checked, since the menu was opened on a
    // particular database.
    table << reachingDoor(databaseMenu + "New query", countTabs,
                     [&] { return oneMoreTab() && selectedTab()->databaseConnectionDetails()->database() == "Chinook.db"; })
          << opensDialog(databaseMenu + "Import > From CSV", "QFileDialog")
          << reachingDoor(databaseMenu + "Refresh",
                     [&] {
                         // The table is created outside the workspace, so the tree learns of it
                         // only by refreshing.
                         ASSERT_TRUE(folder.makeDatabase(QStringLiteral("Chinook.db"), QStringLiteral("CREATE TABLE AddedLater(x);")));
                     },
                     [&] { return rowOf(QStringLiteral("AddedLater")) >= 0; });
    const QString serverMenu = QStringLiteral("server menu: ");
    // A new file in the engine's folder is a new database of the server, so refreshing there must
    // add a row for Later.db. Disconnect removes the last root and with it the rows the other tree
    // menus need.
    table << reachingDoor(serverMenu + "New query", countTabs, oneMoreTab)
          << reachingDoor(serverMenu + "Refresh", [&] { ASSERT_TRUE(folder.makeDatabase(QStringLiteral("Later.db"))); },
                     [&] { return rowOf(QStringLiteral("Later.db")) >= 0; })
          << reachingDoor(serverMenu + "Disconnect", {}, [&] { return workspace->allRootConnections().isEmpty(); });
    table << opensDialog("empty tree menu: Connect", "NewConnectionWindowController");

    // The query tab: its buttons, favourites, editor and result grid.
    table << reachingDoor("query button: Run", [&] { tabWith(QStringLiteral("SELECT * FROM Genre WHERE GenreId <= 3")); },
                     [&] { return resultRows() == 3; })
          << reachingDoor("query button: History",
                          // The tab's buttons come back a moment after the run before.
                          [&] { pumpUntil([&] { return selectedTab()->historyButton()->isEnabled(); }); },
                          [] { return popoverShown(); }, closePopovers)
          << reachingDoor("query button: server and database", {},
                     [] { return popoverShown(QStringLiteral("serverDatabasePopover")); }, closePopovers)
          << opensDialog("favorites menu: Add selected query as favorite", "Favorite", [&] { tabWith(QStringLiteral("SELECT 1")); })
          << opensDialog("favorites menu: Edit favorites...", "Favorite");
    const QString editorMenu = QStringLiteral("editor menu: ");
    // Looks up the editor at each call, because the selected tab changes while doors are walked
    // and a stored pointer would go stale.
    const auto editor = [&] { return selectedTab()->queryTextView(); };
    const auto editorText = [&](const QString& text, bool selectAll) {
        editor()->setPlainText(text);
        if (selectAll)
            editor()->selectAll();
    };
    // The rows for the editor's own context menu come from a shared helper, which gets the lookup
    // function and not a fixed editor.
    table << TestSupport::editorMenuRows(editorMenu, editor, true);
    const QString gridMenu = QStringLiteral("grid menu: ");
    // Opening the context menu at the first row's second cell makes that cell the one the grid's
    // commands apply to. It holds the genre name "Rock", which the copy rows look for.
    const auto selectCell = [&] {
        VTResultsTableView* grid = selectedTab()->queryTabResultsViewController()->resultSetViewControllers().first()->resultsTableView();
        grid->menuForEvent(grid->visualRect(grid->model()->index(0, 1)).center());
    };
    // The six copy formats differ in layout but all have to contain the cell's value, so one check
    // serves them all.
    for (const char* title : {"Copy as CSV", "Copy as TSV", "Copy as CSV with Headers", "Copy as TSV with Headers",
                              "Copy as SQL Inserts", "Copy as SQL Batch Insert"}) {
        table << reachingDoor(gridMenu + QString::fromLatin1(title),
                         [&] {
                             // Overwrites what the previous copy door left; otherwise its "Rock"
                             // would make this check pass without a copy.
                             QApplication::clipboard()->setText(QStringLiteral("(before)"));
                             selectCell();
                         },
                         [] { return QApplication::clipboard()->text().contains(QStringLiteral("Rock")); });
    }
    // The editing items are expected to be disabled, and their rows give the reason.
    table << opensDialog(gridMenu + "Export to CSV…", "QFileDialog", selectCell)
          << opensDialog(gridMenu + "Export to XML…", "QFileDialog", selectCell)
          << opensDialog(gridMenu + "Export to JSON…", "QFileDialog", selectCell)
          << disabledDoor(gridMenu + "Edit Row…", "the test engine's results are never editable")
          << disabledDoor(gridMenu + "Insert Row…", "the test engine's results are never editable")
          << disabledDoor(gridMenu + "Delete row", "the test engine's results are never editable");

    ActionWalk walk(table);
    // Passed along with the menu bar's doors, because the items' enabled state has to be brought
    // up to date after earlier doors have changed the tabs.
    const auto validate = [&] { workspace->validateMenuItems(); };

    // The toolbar: a tab on Chinook is open for the Run button and the results toggle.
    newTabWith(QStringLiteral("SELECT 1"));
    // Buttons are found by object name, and the same name forms the second half of the key in the
    // table.
    for (const char* name : {"connectButton", "newQueryButton", "executeQueryButton"}) {
        auto* button = workspace->mainToolbar()->findChild<QToolButton*>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        walk.walk(TestSupport::buttonDoor(QStringLiteral("toolbar: ") + QString::fromLatin1(name), button));
    }
    // Segment 0 toggles the sidebar and segment 1 the results.
    walk.walk(TestSupport::buttonDoor(QStringLiteral("toolbar: sidebarSegment"), workspace->sidebarSegment(0)));
    walk.walk(TestSupport::buttonDoor(QStringLiteral("toolbar: resultsSegment"), workspace->sidebarSegment(1)));

    // The menu bar, View last (it switches between two tabs).
    QList<ActionDoor> viewDoors;
    // View is set aside because its tab rows close the open tabs and replace them with a pair,
    // while the other menus still work on the tabs they find.
    for (QAction* top : workspace->menuBar()->actions()) {
        const QList<ActionDoor> doors = TestSupport::menuDoors(QStringLiteral("menu"), {top}, validate);
        if (top->text() == QStringLiteral("View"))
            viewDoors = doors;
        else
            walk.walk(doors);
    }
    walk.walk(viewDoors);

    // The tab bar's menu on the selected tab.
    const auto tabMenuDoors = [&](const QString& title) {
        // The menu is fetched anew to trigger the item and again to ask whether it is enabled,
        // since it belongs to the tab selected at that moment and earlier doors close tabs.
        return ActionDoor{tabMenu + title,
                          [&, title] {
                              QMenu* menu = tabs->menuForTabAtIndex(tabs->selectedIndex());
                              for (QAction* item : menu->actions())
                                  if (item->text() == title)
                                      item->trigger();
                          },
                          [&, title] {
                              QMenu* menu = tabs->menuForTabAtIndex(tabs->selectedIndex());
                              // Without a menu, or without an item of that title, the door counts
                              // as disabled.
                              for (QAction* item : menu ? menu->actions() : QList<QAction*>())
                                  if (item->text() == title)
                                      return item->isEnabled();
                              return false;
                          },
                          {}};
    };
    twoTabs();
    // The titles are collected before the walk, because its doors close the tab whose menu is read
    // here. Separators have no feature and are left out.
    QStringList tabTitles;
    for (QAction* item : tabs->menuForTabAtIndex(tabs->selectedIndex())->actions())
        if (!item->isSeparator())
            tabTitles << item->text();
    for (const QString& title : std::as_const(tabTitles))
        walk.walk(tabMenuDoors(title));

    // The query tab on Chinook.
    QueryTabViewController* tab = newTabWith(QStringLiteral("SELECT 1"));
    // The tab was opened afresh just before this, since "Close all tabs" in the tab bar's menu
    // leaves none.
    walk.walk(TestSupport::buttonDoor(QStringLiteral("query button: Run"), tab->executeButton()));
    walk.walk(TestSupport::buttonDoor(QStringLiteral("query button: History"), tab->historyButton()));
    walk.walk(TestSupport::buttonDoor(QStringLiteral("query button: server and database"), tab->serverAndDatabasePopupButton()));
    // Announces the menu as opening it would, so that its items are up to date before they are
    // read.
    emit tab->favoriteQueryMenu()->aboutToShow();
    walk.walk(TestSupport::menuDoors(QStringLiteral("favorites menu"), tab->favoriteQueryMenu()->actions()));
    tab = tabWith(QStringLiteral("SELECT * FROM Genre ORDER BY GenreId"));
    tab->onExecute();
    // Genre has 25 rows without a limit. The grid is looked up only after they have arrived,
    // because the result views belong to a finished run.
    ASSERT_TRUE(pumpUntil([&] { return resultRows() == 25; }));
    // The context menu has to be opened on a cell once before the actions are read from the grid.
    selectCell();
    VTResultsTableView* grid = tab->queryTabResultsViewController()->resultSetViewControllers().first()->resultsTableView();
    walk.walk(TestSupport::menuDoors(QStringLiteral("grid menu"), grid->menu()->actions()));
    // Sets up what the editor's items need: the typed characters give something to undo, the
    // selection something to cut or copy, and the clipboard something to paste. Typing comes after
    // setPlainText because that call clears the undo history.
    editorText(QStringLiteral("select 1"), false);
    editor()->setFocus();
    editor()->moveCursor(QTextCursor::End);
    QTest::keyClicks(editor(), QStringLiteral(" x"));
    editor()->selectAll();
    QApplication::clipboard()->setText(QStringLiteral("on the clipboard"));
    // A QPointer turns null if the menu is deleted during the walk, and deleting null does
    // nothing, so the delete below holds either way.
    const QPointer<QMenu> editorContext(editor()->menuForEvent(editor()->cursorRect().center()));
    walk.walk(TestSupport::menuDoors(QStringLiteral("editor menu"), editorContext->actions()));
    delete editorContext.data();

    // The tree: a table, its database, the server, then the empty space.
    ASSERT_TRUE(expandRow(QStringLiteral("Chinook.db"), QStringLiteral("Genre")));
    // The function passed along selects the row again, because steps such as newTabWith move the
    // selection to the database. The row is found by name, as refreshing can shift the row
    // numbers.
    walk.walk(TestSupport::menuDoors(QStringLiteral("table menu"), treeMenu(QStringLiteral("Genre"))->actions(),
                                     [&] { tree->outlineView()->selectRowIndexes({rowOf(QStringLiteral("Genre"))}, false); }));
    // The table's menu came first because the later tree menus can rearrange the rows; this one
    // still needs the database row in place.
    walk.walk(TestSupport::menuDoors(QStringLiteral("database menu"), treeMenu(QStringLiteral("Chinook.db"))->actions(),
                                     [&] { tree->outlineView()->selectRowIndexes({rowOf(QStringLiteral("Chinook.db"))}, false); }));
    // The server's row carries the host's address and not the connection's alias "local". This
    // menu comes after the table's and the database's because its Disconnect takes their rows
    // away.
    walk.walk(TestSupport::menuDoors(QStringLiteral("server menu"), treeMenu(QStringLiteral("127.0.0.1"))->actions(),
                                     [&] { tree->outlineView()->selectRowIndexes({rowOf(QStringLiteral("127.0.0.1"))}, false); }));
    // An empty name asks for the menu of the space below the rows; after Disconnect the connected
    // root is gone.
    walk.walk(TestSupport::menuDoors(QStringLiteral("empty tree menu"), treeMenu(QString())->actions()));

    // Checks the other direction: a row of the table that no door used is a failure, so an item
    // that disappears from a menu is noticed too.
    walk.expectEveryRowWalked();
    // The walk leaves edited tabs behind; clearing them here keeps questions about unsaved text
    // out of the teardown.
    closeAllTabs();
}

