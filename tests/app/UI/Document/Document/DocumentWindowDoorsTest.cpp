// Every door of a document window on a copy of a real database: each item of the menu
// bar, the toolbar, the buttons under the tree, the tree's context menus, the query
// tab's buttons and favourites menu, and the context menus of the editors and grids is
// triggered as a user triggers it and must reach its feature, or be disabled for the
// reason the table gives.

#include "ActionWalk.h"
#include "AlertTestSupport.h"
#include "AppDelegate.h"
#include "ApplicationPreferences.h"
#include "CompareDatabaseWindowController.h"
#include "CustomDocumentController.h"
#include "DocumentTestSupport.h"
#include "EditorMenuRows.h"
#include "FakeFileBrowser.h"
#include "PreferencesWindowController.h"
#include "QueryTabResultsViewController.h"
#include "SQLiteConnection.h"
#include "SQLiteDataViewController.h"
#include "SQLiteDatabaseTreeViewController.h"
#include "SQLiteDocument.h"
#include "SQLiteDocumentWindow.h"
#include "SQLiteQueryViewController.h"
#include "SQLiteResultCursor.h"
#include "SQLiteSchemaFeedback.h"
#include "SQLiteStuctureViewController.h"
#include "SourceListItem.h"
#include "TestSupport.h"
#include "UrlRecorder.h"
#include "VTOutlineView.h"
#include "VTPopover.h"
#include "VTResultSetViewController.h"
#include "VTResultsTableView.h"
#include "VTSyntaxHighlighter.h"
#include "VTTextView.h"
#include "VTUserDefaults.h"
#include "VersionBrowserWindowController.h"
#include "VTDispatch.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QMainWindow>
#include <QMenuBar>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

#include <optional>

using DocumentTestSupport::scalarAt;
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

// Opens the database copy in a real document window and supplies what the walk needs: helpers that
// bring the window into a given state, and builders for groups of expectation rows. SetUp goes
// through the shared document controller and waits for the first schema load, because the tree has
// nothing to select before it. The rows hold lambdas that capture the fixture, so they read its
// state when their door is tried, not when the table is built.
class DocumentWindowDoorsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The fixture's controller has to be the shared one, so that code asking for the shared
        // controller works on the documents of this test.
        ASSERT_EQ(&VTDocumentController::sharedDocumentController(), &controller);
        // Keeps the default-application question from appearing in the middle of the walk, where
        // it could be taken for the dialog of a door.
        VTUserDefaults::standardUserDefaults().setBool(true, QStringLiteral("DoNotAskForFileAssociation"));
        VTUserDefaults::standardUserDefaults().setBool(false, SQLiteSchemaFeedback::AllowKey);
        // The tree lists the columns too: their menu is a door of its own.
        columnsInTree = ApplicationPreferences::sharedInstance().displayColumnsInTreeView();
        // The old setting is kept in `columnsInTree` first, and TearDown writes it back.
        ApplicationPreferences::sharedInstance().setDisplayColumnsInTreeView(true);
        // Must be set before the document is opened below, which is when the controller needs it.
        controller.setDocumentFactory([](const QString&) { return new SQLiteDocument; });
        // Entries from earlier runs would otherwise show up in Open Recent beside the file opened
        // here.
        controller.clearRecentDocuments();
        // Routes the menu item to this fixture's delegate, whose window controller the Preferences
        // row inspects.
        controller.setPreferencesHandler([this] { delegate.onPreferences(); });
        COPY_TEST_DATA(path, QStringLiteral("Chinook_Sqlite.sqlite"), dir);
        VTError error;
        doc = qobject_cast<SQLiteDocument*>(controller.openDocumentWithContentsOfURL(path, false, &error));
        ASSERT_NE(doc, nullptr) << error.localizedDescription().toStdString();
        // Connected before the window is made and shown, so that a load started by either is
        // counted.
        QObject::connect(doc, &SQLiteDocument::schemaLoaded, [this] { ++loads; });
        doc->makeWindowControllers();
        doc->showWindows();
        ASSERT_TRUE(pumpUntil([this] { return loads > 0; }));
        window = doc->documentWindow();
        query = doc->queryViewController();
        tree = doc->databaseTreeViewController();
        ASSERT_TRUE(window && query && tree);
    }

    void TearDown() override
    {
        // Covers documents that doors opened as well as the one under test.
        for (VTDocument* document : controller.documents()) {
            document->close();
            delete document;
        }
        // Background work may outlast the documents, so it is waited for before the fixture's
        // members, the temporary directory among them, are destroyed.
        VTDispatch::pool().waitForDone();
        VTUserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("DoNotAskForFileAssociation"));
        VTUserDefaults::standardUserDefaults().removeObjectForKey(SQLiteSchemaFeedback::AllowKey);
        ApplicationPreferences::sharedInstance().setDisplayColumnsInTreeView(columnsInTree);
    }

    // -- States the doors are tried in ---------------------------------------------

    // Selects the tree's row titled `title` (below the table `table` when given).
    void selectRow(const QString& title, const QString& table = QString())
    {
        VTOutlineView* outline = tree->outlineView();
        const auto find = [&] {
            // The row count is read again on each pass, so the columns of a table expanded here
            // are visited in the same loop. For "Name" below "Genre", the loop expands Genre when
            // it meets it, then stops at the "Name" row whose parent is Genre; a "Name" column of
            // another table is passed over. Without a table, the first row with the title wins.
            for (int row = 0; row < outline->numberOfRows(); ++row) {
                const QModelIndex index = outline->itemAtRow(row);
                if (!table.isEmpty() && index.data().toString() == table && !outline->isExpanded(index))
                    outline->expand(index);
                if (index.data().toString() == title && (table.isEmpty() || index.parent().data().toString() == table))
                    return row;
            }
            return -1;
        };
        // A schema load that is still under way may fold the tree up again.
        int found = -1;
        // Searching again also expands the table again, and `found` keeps the row number of the
        // last search.
        pumpUntil([&] { return (found = find()) >= 0; });
        // The selection stays as it was and the caller carries on, so the doors tried next may
        // fail as well.
        if (found < 0) {
            ADD_FAILURE() << "no row " << title.toStdString();
            return;
        }
        outline->selectRowIndexes({found}, false);
    }

    // The Query tab in front with `text` in its editor, all of it selected.
    void queryWith(const QString& text)
    {
        // The tab comes to the front before the text is set. Selecting everything matters to the
        // doors that act on the selection, such as those changing its case.
        doc->onQuery();
        query->doSetCurrentQuery(text);
        query->queryTextView()->selectAll();
    }

    bool run(const QString& sql)
    {
        queryWith(sql);
        bool finished = false;
        // Context object of the connection. It is destroyed before `finished`, which the lambda
        // writes to, so a run that ends after the wait has given up cannot touch a dead local.
        QObject ended;
        QObject::connect(query, &SQLiteQueryViewController::executionFinished, &ended, [&] { finished = true; });
        // Started only after the signal is connected, so that even a very quick run is noticed.
        doc->onExecute();
        return pumpUntil([&] { return finished; });
    }

    void edit()
    {
        // The counter rises before its use: the first call inserts GenreId 26, the next 27. Keys
        // stay unique, and `genres` remains the row count that the Save rows expect in the file.
        ASSERT_TRUE(doc->database()->executeUpdate(
            QStringLiteral("INSERT INTO Genre(GenreId, Name) VALUES (%1, 'Walk')").arg(++genres)));
        // The insert goes straight to the connection, so the document is told here that it has
        // changed.
        doc->updateChangeCount(VTDocument::ChangeDone);
    }

    // Another program writes to the document's file: the document no longer saves over
    // it, and closing it edited asks.
    void changeOutside()
    {
        // The path is asked of the document, because after Save As it is no longer the one opened
        // in SetUp. The CREATE TABLE works once per file; a second call on the same file would
        // fail its assertion.
        auto other = SQLiteConnection::databaseWithPath(doc->filePath());
        ASSERT_TRUE(other->open());
        ASSERT_TRUE(other->executeUpdate(QStringLiteral("CREATE TABLE outside_change(x)")));
        other->close();
    }

    int visibleTab() const { return window->tabView()->currentIndex(); }
    // The rows of the query tab's first result once no run goes on; -1 without one.
    int resultRows() const
    {
        const auto grids = query->queryTabResultsViewController()->resultTableViews();
        // While a query runs, the grid may still hold the previous result. Answering -1 then keeps
        // a wait from ending on old rows.
        if (query->isRunning() || grids.isEmpty() || !grids.first()->model())
            return -1;
        return grids.first()->model()->rowCount();
    }
    qsizetype documentCount() const { return controller.documents().size(); }
    // Closes the documents opened after the one under test.
    void closeOthers()
    {
        // Deletion is left to the event loop, unlike in TearDown. The rows that count documents
        // take a fresh count before their door, so they don't depend on when it happens.
        for (VTDocument* document : controller.documents())
            if (document != doc) {
                document->close();
                document->deleteLater();
            }
    }

    // -- Expectations shared by many rows ------------------------------------------


    QList<DoorExpectation> tabRows(const QString& location)
    {
        QList<DoorExpectation> rows;
        const QStringList titles{"Schema", "Data", "Query", "Structure"};
        for (int tab = 0; tab < titles.size(); ++tab) {
            // Another tab is brought forward first, or the check would pass without the door doing
            // anything. Schema (0) starts from Data (1), the other three start from Schema. The
            // order of `titles` must match the tab indexes.
            const int other = tab == 0 ? 1 : 0;
            rows << reachingDoor(location + titles.at(tab), [this, other] { window->tabView()->setCurrentIndex(other); },
                            [this, tab] { return visibleTab() == tab; });
        }
        return rows;
    }

    // The rows of a grid's context menu with a row of Genre selected.
    QList<DoorExpectation> gridRows(const QString& location, const std::function<void()>& selectCell)
    {
        QList<DoorExpectation> rows;
        for (const char* title : {"Copy as CSV", "Copy as TSV", "Copy as CSV with Headers", "Copy as TSV with Headers",
                                  "Copy as SQL Inserts", "Copy as SQL Batch Insert"}) {
            // The marker text shows whether the door wrote to the clipboard at all, and "Rock",
            // the first genre, shows that it wrote the selected row. The callback is captured by
            // value because the rows outlive this call.
            rows << reachingDoor(location + QString::fromLatin1(title),
                            [selectCell] {
                                QApplication::clipboard()->setText(QStringLiteral("(before)"));
                                selectCell();
                            },
                            [] {
                                const QString copied = QApplication::clipboard()->text();
                                return copied != QStringLiteral("(before)") && copied.contains(QStringLiteral("Rock"));
                            });
        }
        rows << opensDialog(location + "Export to CSV…", "QFileDialog", selectCell)
             << opensDialog(location + "Export to XML…", "QFileDialog", selectCell)
             << opensDialog(location + "Export to JSON…", "QFileDialog", selectCell)
             << opensDialog(location + "Edit Row…", "EditRowWindowController", selectCell)
             << opensDialog(location + "Insert Row…", "EditRowWindowController", selectCell)
             << opensDialog(location + "Delete row", "", selectCell);
        return rows;
    }

    CustomDocumentController controller;
    AppDelegate delegate;
    UrlRecorder urls{{QStringLiteral("file")}};
    QTemporaryDir dir;
    QString path;
    // Deleted in TearDown by way of the controller's list; the three pointers below are obtained
    // from it and are not to be used after that.
    SQLiteDocument* doc = nullptr;
    SQLiteDocumentWindow* window = nullptr;
    SQLiteQueryViewController* query = nullptr;
    SQLiteDatabaseTreeViewController* tree = nullptr;
    // Number of schemaLoaded signals so far. Rows for reloading remember it and wait for a higher
    // value.
    int loads = 0;
    // The Genre table of the test database starts with 25 rows.
    int genres = 25;
    bool columnsInTree = false;
};

} // namespace

// Builds the whole table of expectations first and then walks the window's doors group by group. A
// door finds its row by its key, the location joined with the item titles, as in "menu: File >
// Save", so renaming a menu item means renaming its row. The groups share one document, and some
// rows rely on what earlier doors left behind, which makes the order of the walks part of the
// test.
TEST_F(DocumentWindowDoorsTest, EveryDoorOfTheWindowReachesItsFeature)
{
    const QString savedAs = dir.filePath(QStringLiteral("saved-as.sqlite"));
    const QString logFolder = AppDelegate::logFolder();
    std::optional<FakeFileBrowser> browser;
    // These locals carry a value from a row's preparation to its check. The lambdas hold them by
    // reference, so they have to outlive the walk.
    bool feedbackBefore = false;
    bool resultsBefore = false;
    qsizetype documentsBefore = 0;
    int loadsBefore = 0;
    const auto queryText = [this] { return query->currentQuery(); };
    const auto countDocuments = [this, &documentsBefore] { documentsBefore = documentCount(); };

    QList<DoorExpectation> table = tabRows(QStringLiteral("toolbar: "));
    // The Execute rows expect 2, 25 and 3 rows in turn, so the result of an earlier door cannot
    // satisfy a later one.
    table << reachingDoor("toolbar: Execute", [this] { queryWith(QStringLiteral("SELECT * FROM Genre WHERE GenreId <= 2")); },
                     [this] { return resultRows() == 2; });

    // The buttons under the tree and the tree's menus, with Genre selected.
    table << opensDialog("button: +", "TableDesignerWindowController", [this] { selectRow(QStringLiteral("Genre")); });
    const QString tableMenu = QStringLiteral("table menu: ");
    // Rows without a preparation step use the Genre selection made just before this menu is
    // walked.
    table << opensDialog(tableMenu + "New table", "TableDesignerWindowController")
          << opensDialog(tableMenu + "Alter", "TableDesignerWindowController", [this] { selectRow(QStringLiteral("Genre")); })
          << opensDialog(tableMenu + "Rename", "RenameTableWindowController")
          << opensDialog(tableMenu + "Delete", "delete the table 'Genre'")
          << opensDialog(tableMenu + "New virtual table > From CSV", "Pick a CSV file")
          << opensDialog(tableMenu + "Import > CSV", "Import from CSV")
          << opensDialog(tableMenu + "Import > XML", "Import from XML")
          << opensDialog(tableMenu + "Import > JSON", "Import from JSON")
          << opensDialog(tableMenu + "Export > CSV", "")
          << opensDialog(tableMenu + "Export > XML", "")
          << opensDialog(tableMenu + "Export > JSON", "")
          << opensDialog(tableMenu + "Vacuum", "ProgressWindowController")
          << reachingDoor(tableMenu + "Refresh", [this, &loadsBefore] { loadsBefore = loads; },
                     [this, &loadsBefore] { return loads > loadsBefore; });
    const QString columnMenu = QStringLiteral("column menu: ");
    // Selects the column again before each door, since a dialog or a schema load may have moved
    // the selection.
    const auto selectColumn = [this] { selectRow(QStringLiteral("Name"), QStringLiteral("Genre")); };
    table << opensDialog(columnMenu + "Alter", "TableDesignerWindowController", selectColumn)
          << opensDialog(columnMenu + "Rename", "RenameTableWindowController", selectColumn)
          << opensDialog(columnMenu + "Delete", "delete the column 'Name'", selectColumn);

    // The query tab: its buttons, the favourites menu and the editor's context menu.
    table << reachingDoor("query button: Execute", [this] { queryWith(QStringLiteral("SELECT * FROM Genre ORDER BY GenreId")); },
                     [this] { return resultRows() == 25; })
          << reachingDoor("query button: History",
                          // The tab's buttons come back a moment after the run before.
                          [this] { pumpUntil([this] { return query->historyButton()->isEnabled(); }); },
                          [this] { return query->historyPopover() && query->historyPopover()->isVisible(); },
                     [this] { query->historyPopover()->close(); });
    table << opensDialog("favorites menu: Add selected query as favorite", "Favorite",
                    [this] { queryWith(QStringLiteral("SELECT 1")); })
          << opensDialog("favorites menu: Edit favorites...", "Favorite");
    VTTextView* editor = query->queryTextView();
    // setPlainText() clears the undo history, so text set this way leaves nothing to undo.
    const auto editorText = [editor](const QString& text, bool selectAll) {
        editor->setPlainText(text);
        if (selectAll)
            editor->selectAll();
    };
    table << TestSupport::editorMenuRows(QStringLiteral("editor menu: "), [editor] { return editor; }, true);

    // The context menu of the query's result (keyed rows of Genre).
    table << gridRows(QStringLiteral("query grid menu: "), [this] {
        VTResultsTableView* grid = query->queryTabResultsViewController()->resultSetViewControllers().first()->resultsTableView();
        // Row 0, column 1 is the Name of the first genre, Rock, which is the text the copy rows
        // look for. The grid is looked up when a door is tried, because it does not exist until a
        // query has run.
        grid->menuForEvent(grid->visualRect(grid->model()->index(0, 1)).center());
    });

    // The Structure tab's text, where nothing was typed.
    table << TestSupport::editorMenuRows(QStringLiteral("structure menu: "),
                                         [this] { return doc->structureViewController()->structureTextView(); }, false);

    // The menu bar.
    table << tabRows(QStringLiteral("menu: View > "));
    // Compares with the state just before the door, so the row holds whether the results were
    // shown or hidden.
    table << reachingDoor("menu: View > Hide Results", [&] { doc->onQuery(); resultsBefore = query->areResultsVisible(); },
                     [&] { return query->areResultsVisible() != resultsBefore; });
    const QString queryMenu = QStringLiteral("menu: Query > ");
    // The text rows below check the editor's content after the door. queryWith() gives each its
    // own starting text, so no row depends on the one before it.
    table << reachingDoor(queryMenu + "Execute Query", [this] { queryWith(QStringLiteral("SELECT * FROM Genre WHERE GenreId <= 3")); },
                     [this] { return resultRows() == 3; })
          << reachingDoor(queryMenu + "Comment / Uncomment SQL", [this] { queryWith(QStringLiteral("SELECT 1")); },
                     [&] { return queryText().startsWith(QStringLiteral("--")); })
          << reachingDoor(queryMenu + "Format Query", [this] { queryWith(QStringLiteral("select a,b from t where x=1")); },
                     [&] { return queryText() != QStringLiteral("select a,b from t where x=1"); })
          << reachingDoor(queryMenu + "Uppercase Selected Text", [this] { queryWith(QStringLiteral("select name from genre")); },
                     [&] { return queryText() == QStringLiteral("SELECT NAME FROM GENRE"); })
          << reachingDoor(queryMenu + "Lowercase Selected Text", [this] { queryWith(QStringLiteral("SELECT NAME FROM GENRE")); },
                     [&] { return queryText() == QStringLiteral("select name from genre"); })
          << opensDialog(queryMenu + "Go to Line…", "VTGoToLineWindowController", [this] { queryWith(QStringLiteral("a\nb\nc")); })
          << reachingDoor(queryMenu + "History", [this] { doc->onQuery(); },
                     [this] { return query->historyPopover() && query->historyPopover()->isVisible(); },
                     [this] { query->historyPopover()->close(); });

    const QString file = QStringLiteral("menu: File > ");
    // Cleaning up closes the extra document, which leaves the one under test as the only one for
    // the doors that follow.
    table << reachingDoor(file + "New", countDocuments, [&] { return documentCount() == documentsBefore + 1; },
                     [this] { closeOthers(); })
          << opensDialog(file + "Open…", "QFileDialog")
          << reachingDoor(file + "Open Recent > Chinook_Sqlite.sqlite", countDocuments,
                     [&] { return documentCount() == documentsBefore + 1; }, [this] { closeOthers(); })
          << reachingDoor(file + "Open Recent > Clear Menu", {}, [this] { return controller.recentDocumentURLs().isEmpty(); })
          << reachingDoor(file + "Save", [this] { edit(); },
                     [this] {
                         // Reads the file through a separate connection, so an insert known only
                         // to the document does not count as saved. The check uses the original
                         // path and therefore only holds while the document has not yet moved to
                         // another file through Save As.
                         return !doc->isDocumentEdited()
                                && scalarAt(path, QStringLiteral("SELECT count(*) FROM Genre")).toInt() == genres;
                     })
          << reachingDoor(file + "Save As…", [this] { edit(); },
                     [&] {
                         // Both parts are needed: the document has to adopt the new path, and the
                         // new file has to contain the inserted row.
                         return doc->filePath() == savedAs
                                && scalarAt(savedAs, QStringLiteral("SELECT count(*) FROM Genre")).toInt() == genres;
                     });
    // Supplies the answer for the file dialog. The row must already be in the table, and the table
    // must be finished before the walk is built from it.
    TestSupport::amend(table, file + "Save As…", [&](DoorExpectation& row) { row.answer = DialogWatcher::chooseFile(savedAs); });
    // Relies on the save doors having been walked before, since edit() leaves the document
    // changed.
    table << disabledDoor(file + "Revert to Saved", "nothing changed since the last save")
          << opensDialog(file + "Browse Versions…", "VersionBrowserWindowController")
          << opensDialog(file + "Load Extension…", "Load Extension")
          << reachingDoor(file + "Reload Database", [&] { loadsBefore = loads; }, [&] { return loads > loadsBefore; })
          << opensDialog(file + "Compare Database…", "Choose an SQLite Database to compare with.")
          << opensDialog(file + "Import > CSV…", "Import from CSV")
          << opensDialog(file + "Import > JSON…", "Import from JSON")
          << opensDialog(file + "Import > XML…", "Import from XML")
          << opensDialog(file + "Export > CSV…", "")
          << opensDialog(file + "Export > XML…", "")
          << opensDialog(file + "Export > JSON…", "")
          << opensDialog(file + "Export > MySQL…", "")
          << opensDialog(file + "Export > Objective-C…", "")
          << opensDialog(file + "Export > SQLite 2…", "")
          << opensDialog(file + "About Tabulo for SQLite", "QMessageBox")
          << reachingDoor(file + "Preferences…", {},
                     [this] { return delegate.preferencesWindowController() && delegate.preferencesWindowController()->isVisible(); },
                     [this] { delegate.preferencesWindowController()->close(); })
          << reachingDoor(file + "Show Logs", [&] { browser.emplace(0); },
                     [&] { return browser->opened() == QStringList{logFolder}; }, [&] { browser.reset(); })
          << reachingDoor(file + "Send Feedback", [&] { feedbackBefore = AppDelegate::allowsFeedback(); },
                     [&] {
                         // The setting and the check mark must change together: if feedback was
                         // off before, it must now be on and the item checked.
                         return AppDelegate::allowsFeedback() != feedbackBefore
                                && window->menuItem(QStringLiteral("onEnableFeedback"))->isChecked() == !feedbackBefore;
                     });
    // Closing an edited document whose file another program changed asks first (cancelled
    // here); Quit closes every document.
    table << opensDialog(file + "Close", "QMessageBox", [this] {
        // The edit alone is not the case wanted here; the outside change has to hit the same file
        // the edited document refers to.
        edit();
        changeOutside();
    })
          << reachingDoor(file + "Quit", [this] { doc->updateChangeCount(VTDocument::ChangeCleared); },
                     [this] { return doc->isClosed(); });

    ActionWalk walk(table);

    // The window's toolbar.
    QList<ActionDoor> doors = TestSupport::menuDoors(QStringLiteral("toolbar"), window->toolbar()->actions());
    walk.walk(doors);

    // Under the tree: the "+" segment and the action button, whose menu is the tree's
    // table menu.
    walk.walk(TestSupport::buttonDoor(QStringLiteral("button: +"), window->generalSegment(0)));
    // Since both are the same menu object, walking the tree's menu covers this button as well.
    EXPECT_EQ(window->menuPopupButton()->menu(), tree->tableMenu());
    selectRow(QStringLiteral("Genre"));
    // The menu is never popped up, so its aboutToShow signal is sent by hand to let its handlers
    // update the items for the current selection.
    walk.walk(TestSupport::menuDoors(QStringLiteral("table menu"), tree->tableMenu()->actions(),
                                     [this] { emit tree->tableMenu()->aboutToShow(); }));
    selectRow(QStringLiteral("Name"), QStringLiteral("Genre"));
    walk.walk(TestSupport::menuDoors(QStringLiteral("column menu"), tree->columnMenu()->actions(),
                                     [this] { emit tree->columnMenu()->aboutToShow(); }));

    // The query tab.
    doc->onQuery();
    walk.walk(TestSupport::buttonDoor(QStringLiteral("query button: Execute"), query->executeButton()));
    walk.walk(TestSupport::buttonDoor(QStringLiteral("query button: History"), query->historyButton()));
    queryWith(QStringLiteral("SELECT 1"));
    // Sent before actions() is read, so that items added or updated on opening are part of the
    // walk.
    emit query->favoriteQueryMenu()->aboutToShow();
    walk.walk(TestSupport::menuDoors(QStringLiteral("favorites menu"), query->favoriteQueryMenu()->actions()));
    // The menu offers what the editor's state allows when it opens: an edit to undo, a
    // selection to cut, copy or delete, text on the clipboard to paste.
    editorText(QStringLiteral("select 1"), false);
    editor->setFocus();
    editor->moveCursor(QTextCursor::End);
    // Typed through key events rather than set, which gives the editor an undoable step.
    QTest::keyClicks(editor, QStringLiteral(" x"));
    editor->selectAll();
    QApplication::clipboard()->setText(QStringLiteral("on the clipboard"));
    // The pointer turns null if the menu is destroyed during the walk, and the delete afterwards
    // then does nothing.
    const QPointer<QMenu> editorContext(editor->menuForEvent(editor->cursorRect().center()));
    walk.walk(TestSupport::menuDoors(QStringLiteral("editor menu"), editorContext->actions()));
    delete editorContext.data();

    // The grids: the query result of Genre, and the Data tab on Genre.
    ASSERT_TRUE(run(QStringLiteral("SELECT * FROM Genre ORDER BY GenreId")));
    VTResultSetViewController* resultGrid = query->queryTabResultsViewController()->resultSetViewControllers().first();
    // Asking for the menu at a cell comes first, as the next line reads the menu from the view.
    resultGrid->resultsTableView()->menuForEvent(
        resultGrid->resultsTableView()->visualRect(resultGrid->resultsTableView()->model()->index(0, 1)).center());
    walk.walk(TestSupport::menuDoors(QStringLiteral("query grid menu"), resultGrid->resultsTableView()->menu()->actions()));
    // The Data tab's grid has no context menu.
    selectRow(QStringLiteral("Genre"));
    doc->onData();
    EXPECT_EQ(doc->dataViewController()->grid()->resultsTableView()->menu(), nullptr);

    // The Structure tab.
    doc->onStructure();
    VTTextView* structure = doc->structureViewController()->structureTextView();
    // Selection and clipboard are prepared as for the editor, so an item that stays disabled is
    // not so for want of either.
    structure->selectAll();
    QApplication::clipboard()->setText(QStringLiteral("on the clipboard"));
    const QPointer<QMenu> structureContext(structure->menuForEvent(QPoint(5, 5)));
    walk.walk(TestSupport::menuDoors(QStringLiteral("structure menu"), structureContext->actions()));
    delete structureContext.data();

    // The menu bar: View, Query, then File, whose Close and Quit come last.
    const auto validate = [this] { doc->validateMenuItems(); };
    QList<ActionDoor> fileDoors;
    QList<ActionDoor> lastDoors;
    for (QAction* top : window->menuBar()->actions()) {
        // Passing one top-level menu at a time keeps its title in the keys, as in "menu: View >
        // Schema".
        const QList<ActionDoor> menuDoors = TestSupport::menuDoors(QStringLiteral("menu"), {top}, validate);
        if (top->text() != QStringLiteral("File")) {
            walk.walk(menuDoors);
            continue;
        }
        for (const ActionDoor& door : menuDoors) {
            // Whatever this submenu holds at this point is left out; recentDoor() handles its
            // items further down.
            if (door.key.startsWith(file + "Open Recent"))
                continue;
            if (door.key == file + "Close" || door.key == file + "Quit")
                lastDoors << door;
            else
                fileDoors << door;
        }
    }
    // Open Recent is filled as it opens: its items are found then.
    QMenu* recent = window->findChild<QMenu*>(QStringLiteral("openRecentMenu"));
    ASSERT_NE(recent, nullptr);
    // Makes a door that looks its item up by title each time it is used. The menu is refilled when
    // it opens, so a stored QAction pointer could already be deleted. Everything is captured by
    // value because the door outlives this call, and the key has to equal the one in the table.
    const auto recentDoor = [recent](const QString& title) {
        const auto item = [recent, title]() -> QAction* {
            emit recent->aboutToShow();
            for (QAction* action : recent->actions())
                if (action->text() == title)
                    return action;
            return nullptr;
        };
        return ActionDoor{QStringLiteral("menu: File > Open Recent > ") + title,
                          [item] {
                              // If no item has the title, nothing is triggered, and the row's own
                              // check then reports the failure.
                              if (QAction* action = item())
                                  action->trigger();
                          },
                          [item] { return item() && item()->isEnabled(); }, {}};
    };
    for (const ActionDoor& door : std::as_const(fileDoors)) {
        walk.walk(door);
        // The recent file is tried before Clear Menu, which would remove its item, and both come
        // before the save doors can alter the list.
        if (door.key == file + "Open…") {
            walk.walk(recentDoor(QStringLiteral("Chinook_Sqlite.sqlite")));
            walk.walk(recentDoor(QStringLiteral("Clear Menu")));
        }
    }
    // Close goes first, and cancelling its question keeps the document open. Quit really closes
    // it, so no door that needs the document can follow.
    walk.walk(lastDoors);
    // Has to come after the last walk, because Close and Quit have rows as well.
    walk.expectEveryRowWalked();
}


TEST_F(DocumentWindowDoorsTest, ShowLogsSaysWhereTheLogFolderIsWhenNoFileBrowserOpensIt)
{
    FakeFileBrowser browser(3);
    QWidget* sheetWindow = doc->windowForSheet();
    // The alert is expected on the window given here, so the wait below looks at that same window.
    AppDelegate::onLogs(sheetWindow);
    QMessageBox* alert = TestSupport::waitForAlert(sheetWindow);
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->text(), QStringLiteral("The log folder could not be shown."));
    // The message shows the path in the platform's notation, hence the conversion before
    // comparing.
    EXPECT_TRUE(alert->informativeText().contains(QDir::toNativeSeparators(AppDelegate::logFolder())))
        << alert->informativeText().toStdString();
    // The list must hold exactly one entry: the folder was requested once, even though showing it
    // failed.
    EXPECT_EQ(browser.opened(), QStringList{AppDelegate::logFolder()});
    // Dismisses the alert so that it is not still open when TearDown closes the document.
    alert->buttons().constFirst()->click();
}

// A file browser still busy when the program ends: the opener goes with the application
// instead of being left behind (the leak check of an AddressSanitizer tree names it).
TEST_F(DocumentWindowDoorsTest, ShowLogsLeavesNoOpenerBehindWhenTheProgramEndsFirst)
{
    FakeFileBrowser browser(0, 30);
    AppDelegate::onLogs(doc->windowForSheet());
    QProcess* opener = nullptr;
    ASSERT_TRUE(TestSupport::pumpUntil([&] {
        // Only direct children count, which is what proves that the application itself owns the
        // process; the last one is the most recently added.
        const QList<QProcess*> owned = qApp->findChildren<QProcess*>(Qt::FindDirectChildrenOnly);
        opener = owned.isEmpty() ? nullptr : owned.constLast();
        return opener && opener->state() == QProcess::Running;
    })) << "the opener runs, owned by the application";
    EXPECT_EQ(opener->program(), QStringLiteral("xdg-open"));
    // The process can be running before the fake has noted its argument, so this is waited for as
    // well.
    EXPECT_TRUE(TestSupport::pumpUntil([&] { return browser.opened() == QStringList{AppDelegate::logFolder()}; }));
}
