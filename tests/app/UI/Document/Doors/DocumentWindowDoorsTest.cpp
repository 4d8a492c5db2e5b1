// Every door of a document window on a copy of a real database: each item of the menu
// bar, the toolbar, the buttons under the tree, the tree's context menus, the query
// tab's buttons and favourites menu, and the context menus of the editors and grids is
// triggered as a user triggers it and must reach its feature, or be disabled for the
// reason the table gives.

#include "ActionWalk.h"
#include "AppDelegate.h"
#include "CompareDatabaseWindowController.h"
#include "CustomDocumentController.h"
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
#include "VTOutlineView.h"
#include "VTPopover.h"
#include "VTResultSetViewController.h"
#include "VTResultsTableView.h"
#include "VTSyntaxHighlighter.h"
#include "VTTextView.h"
#include "VTUserDefaults.h"
#include "VersionBrowserWindowController.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFile>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

using TestSupport::ActionDoor;
using TestSupport::ActionWalk;
using TestSupport::DialogWatcher;
using TestSupport::DoorExpectation;
using TestSupport::pumpEvents;
using TestSupport::pumpUntil;

namespace {

// Takes the addresses the desktop would open.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    // Addresses in the order they were opened. The Show Logs row empties the list first and then
    // compares it whole with a single address, so a second address opened by the same door fails
    // that row too.
    QList<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened << url; }
};

// Reads the first column of the first row. A failed query or an empty result gives an invalid
// QVariant, whose toInt() is 0, so the callers that compare a row count with `genres` (25 or more)
// simply see no match.
QVariant scalar(SQLiteConnection& database, const QString& sql)
{
    auto cursor = database.executeQuery(sql);
    return cursor && cursor->next() ? cursor->value(0) : QVariant();
}

// Opens a connection of its own on the file, so the Save rows check what has reached the file and
// not what the document's connection sees. A file that cannot be opened gives an invalid QVariant,
// as an empty result does.
QVariant scalarAt(const QString& path, const QString& sql)
{
    auto database = SQLiteConnection::databaseWithPath(path);
    if (!database->open())
        return {};
    // Taken before close(), since the value can no longer be read through this connection
    // afterwards.
    const QVariant value = scalar(*database, sql);
    database->close();
    return value;
}

// Whether a dialog whose class, name or title holds `text` was seen.
bool saw(const DialogWatcher& dialogs, const QString& text)
{
    // contains() with an empty string is true for whatever it is asked of, so an empty `text`
    // matches the first dialog seen and still gives false when none was seen. The Export and
    // Delete Row rows rely on this to mean "some dialog came up".
    for (const QString& seen : dialogs.seen())
        if (seen.contains(text))
            return true;
    return false;
}

// Opens one document on a temporary copy of the database and keeps what the rows of the table
// need: helpers that bring the window into a state, small readers of that state, and builders for
// expectations. SetUp waits for the schema before the test body runs, and TearDown deletes the
// documents while the controller, the delegate and the temporary folder still exist. The counters
// `loads` and `genres` are shared by several rows, so a helper that changes the data has to keep
// them in step.
class DocumentWindowDoorsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The fixture sets up and counts documents on its own member, while code elsewhere can ask
        // for the shared controller; the rows for New, Open Recent and Quit make sense when both
        // are the same object.
        ASSERT_EQ(&VTDocumentController::sharedDocumentController(), &controller);
        // Both settings are written before the document opens, so the run starts from known
        // values; TearDown removes the two keys again.
        VTUserDefaults::standardUserDefaults().setBool(true, QStringLiteral("DoNotAskForFileAssociation"));
        VTUserDefaults::standardUserDefaults().setBool(false, SQLiteSchemaFeedback::AllowKey);
        // The path is ignored: whatever the controller opens or creates becomes an SQLiteDocument,
        // which the qobject_cast below depends on.
        controller.setDocumentFactory([](const QString&) { return new SQLiteDocument; });
        // Starts the recent list empty, so the Open Recent rows do not depend on entries left by
        // an earlier run.
        controller.clearRecentDocuments();
        controller.setPreferencesHandler([this] { delegate.onPreferences(); });
        // Qt calls the slot by its name, hence the string "open" and the Q_OBJECT in UrlRecorder.
        // The handler is global and points at a member, so TearDown has to unset it before the
        // fixture goes away.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &urls, "open");
        // The rows insert into and save this file, so they work on a copy inside `dir`.
        COPY_TEST_DATA(path, QStringLiteral("Chinook_Sqlite.sqlite"), dir);
        VTError error;
        doc = qobject_cast<SQLiteDocument*>(controller.openDocumentWithContentsOfURL(path, false, &error));
        ASSERT_NE(doc, nullptr) << error.localizedDescription().toStdString();
        // Connected before the window controllers are made, so a load started by them is counted.
        // A counter instead of a flag lets a row tell a new load from an old one: with
        // `loadsBefore` 1, a reload is seen once `loads` is 2.
        QObject::connect(doc, &SQLiteDocument::schemaLoaded, [this] { ++loads; });
        doc->makeWindowControllers();
        doc->showWindows();
        // Keeps the event loop turning for up to 30 seconds until the first load is reported. The
        // rows look up tables in the tree, which has to be filled by then; on a timeout the
        // assertion fails and the test body is not run.
        ASSERT_TRUE(pumpUntil([this] { return loads > 0; }, 30000));
        window = doc->documentWindow();
        query = doc->queryViewController();
        tree = doc->databaseTreeViewController();
        ASSERT_TRUE(window && query && tree);
    }

    void TearDown() override
    {
        // Unset first, and also when SetUp stopped early, since gtest calls TearDown then as well.
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        for (VTDocument* document : controller.documents()) {
            document->close();
            delete document;
        }
        // Lets tasks still on the global pool finish before the members and the temporary folder
        // are destroyed.
        QThreadPool::globalInstance()->waitForDone();
        VTUserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("DoNotAskForFileAssociation"));
        VTUserDefaults::standardUserDefaults().removeObjectForKey(SQLiteSchemaFeedback::AllowKey);
    }

    // -- States the doors are tried in ---------------------------------------------

    // Selects the tree's row titled `title` (below the table `table` when given).
    void selectRow(const QString& title, const QString& table = QString())
    {
        VTOutlineView* outline = tree->outlineView();
        // A column's row is listed once its table is expanded, so this pass has to be over before
        // the search below. The row count is read again on each turn because expanding adds rows.
        if (!table.isEmpty()) {
            for (int row = 0; row < outline->numberOfRows(); ++row)
                if (outline->itemAtRow(row).data().toString() == table)
                    outline->expand(outline->itemAtRow(row));
        }
        for (int row = 0; row < outline->numberOfRows(); ++row) {
            const QModelIndex index = outline->itemAtRow(row);
            // The parent's title tells equal names apart: "Name" with table "Genre" skips a "Name"
            // column below another table. Without `table`, the first row with the title wins,
            // whatever its level.
            if (index.data().toString() == title && (table.isEmpty() || index.parent().data().toString() == table)) {
                outline->selectRowIndexes({row}, false);
                return;
            }
        }
        // A non-fatal failure: the test goes on with the selection it had before, so failures of
        // later rows may follow from this one.
        ADD_FAILURE() << "no row " << title.toStdString();
    }

    // The Query tab in front with `text` in its editor, all of it selected.
    void queryWith(const QString& text)
    {
        // The tab comes to the front first, then the text is set, then selected. The rows for
        // Uppercase and Lowercase compare the whole text, so the selection has to cover all of it.
        doc->onQuery();
        query->doSetCurrentQuery(text);
        query->queryTextView()->selectAll();
    }

    // Runs `sql` through the document's Execute command and waits until the query controller
    // reports the end. False means that no end was reported within 20 seconds; true says nothing
    // about whether the statement succeeded.
    bool run(const QString& sql)
    {
        queryWith(sql);
        bool finished = false;
        // Context object of the connection below. It is declared after `finished` and so destroyed
        // before it, which cuts the connection: a signal that arrives after a timeout cannot write
        // to a variable that is gone.
        QObject ended;
        // Connected before onExecute(), so a run that ends at once is not missed.
        QObject::connect(query, &SQLiteQueryViewController::executionFinished, &ended, [&] { finished = true; });
        doc->onExecute();
        return pumpUntil([&] { return finished; }, 20000);
    }

    // Inserts one genre through the document's own connection and marks the document as changed by
    // hand. `genres` is raised before it is used: the first call inserts GenreId 26 and leaves
    // `genres` at 26, so the number is both a fresh key and the row count the Save rows expect.
    void edit()
    {
        ASSERT_TRUE(doc->database()->executeUpdate(
            QStringLiteral("INSERT INTO Genre(GenreId, Name) VALUES (%1, 'Walk')").arg(++genres)));
        doc->updateChangeCount(VTDocument::ChangeDone);
    }

    int visibleTab() const { return window->tabView()->currentIndex(); }
    // The rows of the query tab's first result once no run goes on; -1 without one.
    int resultRows() const
    {
        // -1 keeps "no result yet" apart from a result without rows, and it is also returned
        // during a run, so a row that polls this does not take the grid of an unfinished run for
        // its answer.
        const auto grids = query->queryTabResultsViewController()->resultTableViews();
        if (query->isRunning() || grids.isEmpty() || !grids.first()->model())
            return -1;
        return grids.first()->model()->rowCount();
    }
    qsizetype documentCount() const { return controller.documents().size(); }
    // Closes the documents opened after the one under test.
    void closeOthers()
    {
        // Used as the `after` step of rows that open a document. Deletion is put off to the event
        // loop with deleteLater(), as events for the closed document may still be waiting while
        // the walk goes on; TearDown, at the end, deletes directly.
        for (VTDocument* document : controller.documents())
            if (document != doc) {
                document->close();
                document->deleteLater();
            }
    }

    // -- Expectations shared by many rows ------------------------------------------

    static DoorExpectation dialog(const QString& key, const QString& shown, std::function<void()> before = {})
    {
        // The row passes when a dialog matching `shown` was seen; an empty `shown` accepts
        // whichever dialog appears. `shown` is captured by value because the row is used long
        // after this call returns.
        DoorExpectation row;
        row.key = key;
        row.before = std::move(before);
        row.reached = [shown](const DialogWatcher& dialogs) { return saw(dialogs, shown); };
        return row;
    }
    static DoorExpectation disabled(const QString& key, const QString& reason, std::function<void()> before = {})
    {
        // Such a row has no `reached` check: it states that the door is disabled, and `reason` is
        // the explanation kept with it.
        DoorExpectation row;
        row.key = key;
        row.disabledReason = reason;
        row.before = std::move(before);
        return row;
    }
    static DoorExpectation reaches(const QString& key, std::function<void()> before, std::function<bool()> reached,
                                   std::function<void()> after = {})
    {
        DoorExpectation row;
        row.key = key;
        row.before = std::move(before);
        // Wraps a check that does not care about dialogs in the signature the table uses. The
        // function is moved into the lambda, so what it captured by reference must live until the
        // walk is over.
        row.reached = [reached = std::move(reached)](const DialogWatcher&) { return reached(); };
        row.after = std::move(after);
        return row;
    }

    // Rows for the four tabs, used for the toolbar and for the View menu, with `location` as the
    // start of the key. The position of a title in the list is the tab index it is checked
    // against, so the order must be that of the tab view.
    QList<DoorExpectation> tabRows(const QString& location)
    {
        QList<DoorExpectation> rows;
        const QStringList titles{"Schema", "Data", "Query", "Structure"};
        for (int tab = 0; tab < titles.size(); ++tab) {
            // Starts from a tab other than the target, or the check would pass without the door
            // doing anything: Schema (0) starts from tab 1, and Data, Query and Structure start
            // from tab 0.
            const int other = tab == 0 ? 1 : 0;
            rows << reaches(location + titles.at(tab), [this, other] { window->tabView()->setCurrentIndex(other); },
                            [this, tab] { return visibleTab() == tab; });
        }
        return rows;
    }

    // The rows of a grid's context menu with a row of Genre selected.
    QList<DoorExpectation> gridRows(const QString& location, const std::function<void()>& selectCell)
    {
        QList<DoorExpectation> rows;
        // These titles are plain ASCII and go through fromLatin1(). Titles with "…" belong in the
        // group below, where the literal is converted as UTF-8.
        for (const char* title : {"Copy as CSV", "Copy as TSV", "Copy as CSV with Headers", "Copy as TSV with Headers",
                                  "Copy as SQL Inserts", "Copy as SQL Batch Insert"}) {
            rows << reaches(location + QString::fromLatin1(title),
                            [selectCell] {
                                // A marker that no copy produces. Without it the text left by Copy
                                // as CSV, which also holds "Rock", would let the Copy as TSV row
                                // pass even if nothing was copied.
                                QApplication::clipboard()->setText(QStringLiteral("(before)"));
                                selectCell();
                            },
                            [] {
                                const QString copied = QApplication::clipboard()->text();
                                return copied != QStringLiteral("(before)") && copied.contains(QStringLiteral("Rock"));
                            });
        }
        // `selectCell` runs again for each of these rows, so none depends on the selection the
        // previous one left. Delete Row names no dialog and accepts whichever one appears.
        rows << dialog(location + "Export to CSV…", "QFileDialog", selectCell)
             << dialog(location + "Export to XML…", "QFileDialog", selectCell)
             << dialog(location + "Export to JSON…", "QFileDialog", selectCell)
             << dialog(location + "Edit Row…", "EditRowWindowController", selectCell)
             << dialog(location + "Insert Row…", "EditRowWindowController", selectCell)
             << dialog(location + "Delete Row", "", selectCell);
        return rows;
    }

    // Declared first and therefore destroyed last among the members; its documents have been
    // closed and deleted in TearDown by then.
    CustomDocumentController controller;
    AppDelegate delegate;
    UrlRecorder urls;
    // Holds the copy of the database and the file written by Save As; both are removed with the
    // folder when the fixture is destroyed.
    QTemporaryDir dir;
    // Stays the path of the first copy. After the Save As row the document's own filePath() is a
    // different one.
    QString path;
    // This pointer and the three below are set in SetUp and not deleted through these members; the
    // document is deleted through the controller's list.
    SQLiteDocument* doc = nullptr;
    SQLiteDocumentWindow* window = nullptr;
    SQLiteQueryViewController* query = nullptr;
    SQLiteDatabaseTreeViewController* tree = nullptr;
    int loads = 0;
    // Number of rows in Genre and at the same time its highest GenreId. It starts at the 25 rows
    // of the copy and is raised by edit().
    int genres = 25;
};

} // namespace

// Works in two halves. First the table of expectations is built, where nothing is triggered yet;
// then the doors are collected from the real menus, buttons and toolbar and walked one group after
// another. Door and row meet through their key, such as "menu: File > Save", so a retitled item
// needs its row changed as well. Many rows hold references to the locals below, which is sound
// because the walk ends inside this function.
TEST_F(DocumentWindowDoorsTest, EveryDoorOfTheWindowReachesItsFeature)
{
    const QString savedAs = dir.filePath(QStringLiteral("saved-as.sqlite"));
    const QString logFolder = AppDelegate::logFolder();
    // Scratch values shared by the rows: a row's `before` step stores the state and its `reached`
    // check compares with it. Sharing one variable between several rows works because the doors
    // are walked one at a time.
    bool feedbackBefore = false;
    bool debugBefore = false;
    bool resultsBefore = false;
    QString textBefore;
    qsizetype documentsBefore = 0;
    int loadsBefore = 0;
    const auto queryText = [this] { return query->currentQuery(); };
    const auto countDocuments = [this, &documentsBefore] { documentsBefore = documentCount(); };

    QList<DoorExpectation> table = tabRows(QStringLiteral("toolbar: "));
    // The Execute rows expect different counts, 2 here, 25 for the button and 3 for the menu, so a
    // result still showing from an earlier row cannot satisfy a later one.
    table << reaches("toolbar: Execute", [this] { queryWith(QStringLiteral("SELECT * FROM Genre WHERE GenreId <= 2")); },
                     [this] { return resultRows() == 2; });

    // The buttons under the tree and the tree's menus, with Genre selected.
    table << dialog("button: +", "TableDesignerWindowController", [this] { selectRow(QStringLiteral("Genre")); });
    const QString tableMenu = QStringLiteral("table menu: ");
    // Rows without a `before` step use the selection already made: Genre is selected just before
    // this menu is walked, which is why Delete must ask about 'Genre'.
    table << dialog(tableMenu + "New table", "TableDesignerWindowController")
          << dialog(tableMenu + "Alter", "TableDesignerWindowController", [this] { selectRow(QStringLiteral("Genre")); })
          << dialog(tableMenu + "Rename", "RenameTableWindowController")
          << dialog(tableMenu + "Delete", "delete the table 'Genre'")
          << dialog(tableMenu + "New virtual table > From CSV", "Pick a CSV file")
          << dialog(tableMenu + "Import > CSV", "Import from CSV")
          << dialog(tableMenu + "Import > XML", "Import from XML")
          << dialog(tableMenu + "Import > JSON", "Import from JSON")
          << dialog(tableMenu + "Export > CSV", "")
          << dialog(tableMenu + "Export > XML", "")
          << dialog(tableMenu + "Export > JSON", "")
          << dialog(tableMenu + "Vacuum", "ProgressWindowController")
          << reaches(tableMenu + "Refresh", [this, &loadsBefore] { loadsBefore = loads; },
                     [this, &loadsBefore] { return loads > loadsBefore; });
    const QString columnMenu = QStringLiteral("column menu: ");
    // The table is given too, since "Name" alone could match a column of another table. Rename and
    // Delete go on with this selection.
    table << dialog(columnMenu + "Alter", "TableDesignerWindowController",
                    [this] { selectRow(QStringLiteral("Name"), QStringLiteral("Genre")); })
          << dialog(columnMenu + "Rename", "RenameTableWindowController")
          << dialog(columnMenu + "Delete", "delete the column 'Name'");

    // The query tab: its buttons, the favourites menu and the editor's context menu.
    table << reaches("query button: Execute", [this] { queryWith(QStringLiteral("SELECT * FROM Genre ORDER BY GenreId")); },
                     [this] { return resultRows() == 25; })
          << reaches("query button: History", {}, [this] { return query->historyPopover() && query->historyPopover()->isVisible(); },
                     [this] { query->historyPopover()->close(); });
    table << dialog("favorites menu: Add current query as favorite", "Favorite",
                    [this] { queryWith(QStringLiteral("SELECT 1")); })
          << dialog("favorites menu: Edit favorites...", "Favorite");
    const QString editorMenu = QStringLiteral("editor menu: ");
    VTTextView* editor = query->queryTextView();
    // setPlainText() also clears the undo history, so the Undo row below does not use this helper
    // and merely records the text.
    const auto editorText = [editor](const QString& text, bool selectAll) {
        editor->setPlainText(text);
        if (selectAll)
            editor->selectAll();
    };
    table << reaches(editorMenu + "Undo", [&] { textBefore = editor->toPlainText(); },
                     [&] { return editor->toPlainText() != textBefore; })
          << disabled(editorMenu + "Redo", "nothing was undone when the menu opened")
          << reaches(editorMenu + "Cut", [&] { editorText(QStringLiteral("cut me"), true); },
                     [&] { return editor->toPlainText().isEmpty() && QApplication::clipboard()->text() == "cut me"; })
          << reaches(editorMenu + "Copy", [&] { editorText(QStringLiteral("copy me"), true); },
                     [] { return QApplication::clipboard()->text() == "copy me"; })
          << reaches(editorMenu + "Paste",
                     [&] {
                         // Emptied first, so the text must be exactly "pasted" afterwards and
                         // nothing old can remain around it.
                         editorText(QString(), false);
                         QApplication::clipboard()->setText(QStringLiteral("pasted"));
                     },
                     [&] { return editor->toPlainText() == "pasted"; })
          << reaches(editorMenu + "Delete", [&] { editorText(QStringLiteral("delete me"), true); },
                     [&] { return editor->toPlainText().isEmpty(); })
          << reaches(editorMenu + "Select All", [&] { editorText(QStringLiteral("all of it"), false); },
                     [&] { return editor->textCursor().selectedText() == "all of it"; })
          << reaches(editorMenu + "Format query", [&] { editorText(QStringLiteral("select a,b from t where x=1"), false); },
                     [&] { return editor->toPlainText() != QStringLiteral("select a,b from t where x=1"); }, {})
          << reaches(editorMenu + "Debug > Syntax highlight", [&] { debugBefore = editor->syntaxHighlighter()->isDebugEnabled(); },
                     [&] { return editor->syntaxHighlighter()->isDebugEnabled() != debugBefore; })
          << reaches(editorMenu + "Debug > Force re-highlight",
                     [&] {
                         // With the entries removed, finding some afterwards proves that the
                         // highlighter ran again; leftovers from an earlier pass would otherwise
                         // be enough.
                         editorText(QStringLiteral("select 1"), false);
                         editor->syntaxHighlighter()->setSyntaxHighlightEntries({});
                     },
                     [&] { return !editor->syntaxHighlighter()->syntaxHighlightEntries().isEmpty(); })
          << dialog(editorMenu + "Debug > Select range", "VTSelectTextRangeWindowController");
    // The Format query row waits for the formatter's process.
    for (DoorExpectation& row : table)
        if (row.key == editorMenu + "Format query")
            row.timeoutMs = 20000;

    // The grids' context menus: the query's result (keyed rows of Genre) and the Data tab.
    table << gridRows(QStringLiteral("query grid menu: "), [this] {
        // Looked up when the row runs and not while the table is built: the list of results may be
        // empty until a query has run, and first() needs an element.
        VTResultsTableView* grid = query->queryTabResultsViewController()->resultSetViewControllers().first()->resultsTableView();
        // Opens the menu over row 0, column 1, the Name cell of the first genre. That is the row
        // whose "Rock" the copy checks look for.
        grid->menuForEvent(grid->visualRect(grid->model()->index(0, 1)).center());
    });
    table << gridRows(QStringLiteral("data grid menu: "), [this] {
        VTResultsTableView* grid = doc->dataViewController()->grid()->resultsTableView();
        grid->menuForEvent(grid->visualRect(grid->model()->index(0, 1)).center());
    });

    // The Structure tab's read-only text.
    const QString structureMenu = QStringLiteral("structure menu: ");
    // The clipboard is cleared first because an earlier copy would otherwise do as an answer.
    // Select All begins with moveCursor(), which drops the selection, so a selection found
    // afterwards comes from the door.
    table          << reaches(structureMenu + "Copy",
                     [this] {
                         QApplication::clipboard()->clear();
                         doc->structureViewController()->structureTextView()->selectAll();
                     },
                     [] { return QApplication::clipboard()->text().contains(QStringLiteral("CREATE TABLE")); })
          << reaches(structureMenu + "Select All",
                     [this] { doc->structureViewController()->structureTextView()->moveCursor(QTextCursor::Start); },
                     [this] { return doc->structureViewController()->structureTextView()->textCursor().hasSelection(); })
          << disabled(structureMenu + "Format query", "the text is read-only")
          << reaches(structureMenu + "Debug > Syntax highlight",
                     [&] { debugBefore = doc->structureViewController()->structureTextView()->syntaxHighlighter()->isDebugEnabled(); },
                     [&] {
                         return doc->structureViewController()->structureTextView()->syntaxHighlighter()->isDebugEnabled()
                                != debugBefore;
                     })
          << reaches(structureMenu + "Debug > Force re-highlight",
                     [this] { doc->structureViewController()->structureTextView()->syntaxHighlighter()->setSyntaxHighlightEntries({}); },
                     [this] {
                         return !doc->structureViewController()->structureTextView()->syntaxHighlighter()->syntaxHighlightEntries().isEmpty();
                     })
          << dialog(structureMenu + "Debug > Select range", "VTSelectTextRangeWindowController");

    // The menu bar.
    table << tabRows(QStringLiteral("menu: View > "));
    // The state is read after onQuery(), so a change made by switching tabs is not taken for the
    // door's work. Either direction counts, as the check is for a difference and not for hidden
    // results.
    table << reaches("menu: View > Hide Results", [&] { doc->onQuery(); resultsBefore = query->areResultsVisible(); },
                     [&] { return query->areResultsVisible() != resultsBefore; });
    const QString queryMenu = QStringLiteral("menu: Query > ");
    // queryWith() puts a known text in place for these rows. Uppercase and Lowercase are compared
    // exactly, while Format Query must merely change the text, so its layout rules can change
    // without touching this row.
    table << reaches(queryMenu + "Execute Query", [this] { queryWith(QStringLiteral("SELECT * FROM Genre WHERE GenreId <= 3")); },
                     [this] { return resultRows() == 3; })
          << reaches(queryMenu + "Comment / Uncomment SQL", [this] { queryWith(QStringLiteral("SELECT 1")); },
                     [&] { return queryText().startsWith(QStringLiteral("--")); })
          << reaches(queryMenu + "Format Query", [this] { queryWith(QStringLiteral("select a,b from t where x=1")); },
                     [&] { return queryText() != QStringLiteral("select a,b from t where x=1"); })
          << reaches(queryMenu + "Uppercase Selected Text", [this] { queryWith(QStringLiteral("select name from genre")); },
                     [&] { return queryText() == QStringLiteral("SELECT NAME FROM GENRE"); })
          << reaches(queryMenu + "Lowercase Selected Text", [this] { queryWith(QStringLiteral("SELECT NAME FROM GENRE")); },
                     [&] { return queryText() == QStringLiteral("select name from genre"); })
          << dialog(queryMenu + "Go to Line…", "VTGoToLineWindowController", [this] { queryWith(QStringLiteral("a\nb\nc")); })
          << reaches(queryMenu + "History", [this] { doc->onQuery(); },
                     [this] { return query->historyPopover() && query->historyPopover()->isVisible(); },
                     [this] { query->historyPopover()->close(); });
    // Set by key once the rows exist. Keys are compared with case, so this "Format Query" is a
    // different row from the editor menu's "Format query", which has its own loop above.
    for (DoorExpectation& row : table)
        if (row.key == queryMenu + "Format Query")
            row.timeoutMs = 20000;

    const QString file = QStringLiteral("menu: File > ");
    // New and Open Recent must add exactly one document, and the others are closed again
    // afterwards so that the next row counts from one. The recent entry is expected to add one
    // although its file is already open here.
    table << reaches(file + "New", countDocuments, [&] { return documentCount() == documentsBefore + 1; },
                     [this] { closeOthers(); })
          << dialog(file + "Open…", "QFileDialog")
          << reaches(file + "Open Recent > Chinook_Sqlite.sqlite", countDocuments,
                     [&] { return documentCount() == documentsBefore + 1; }, [this] { closeOthers(); })
          << reaches(file + "Open Recent > Clear Menu", {}, [this] { return controller.recentDocumentURLs().isEmpty(); })
          << reaches(file + "Save", [this] { edit(); },
                     [this] {
                         // Both halves are needed: the document must no longer count as edited,
                         // and the file itself must hold the new row. After the first edit() that
                         // means 26 genres read through a separate connection.
                         return !doc->isDocumentEdited()
                                && scalarAt(path, QStringLiteral("SELECT count(*) FROM Genre")).toInt() == genres;
                     })
          << reaches(file + "Save As…", [this] { edit(); },
                     [&] {
                         // The document must have moved to the new path, and that file must
                         // contain the edit as well. If Save was walked before, edit() has now run
                         // twice and the count is 27.
                         return doc->filePath() == savedAs
                                && scalarAt(savedAs, QStringLiteral("SELECT count(*) FROM Genre")).toInt() == genres;
                     });
    // Gives the Save As dialog its file. last() is the Save As row just here, so this line must
    // stay directly behind it and before the next row is added.
    table.last().answer = DialogWatcher::chooseFile(savedAs);
    // Holds because the save rows before it leave the document unchanged; a row with edit()
    // between them and this one would enable the item.
    table << disabled(file + "Revert to Saved", "nothing changed since the last save")
          << dialog(file + "Browse Versions…", "VersionBrowserWindowController")
          << dialog(file + "Load Extension…", "Load Extension")
          << reaches(file + "Reload Database", [&] { loadsBefore = loads; }, [&] { return loads > loadsBefore; })
          << dialog(file + "Compare Database…", "Choose an SQLite Database to compare with.")
          << dialog(file + "Import > CSV…", "Import from CSV")
          << dialog(file + "Import > JSON…", "Import from JSON")
          << dialog(file + "Import > XML…", "Import from XML")
          << dialog(file + "Export > CSV…", "")
          << dialog(file + "Export > XML…", "")
          << dialog(file + "Export > JSON…", "")
          << dialog(file + "Export > MySQL…", "")
          << dialog(file + "Export > Objective-C…", "")
          << dialog(file + "Export > SQLite 2…", "")
          << dialog(file + "About Tabulo for SQLite", "QMessageBox")
          << reaches(file + "Preferences…", {},
                     [this] { return delegate.preferencesWindowController() && delegate.preferencesWindowController()->isVisible(); },
                     [this] { delegate.preferencesWindowController()->close(); })
          << reaches(file + "Show Logs", [this] { urls.opened.clear(); },
                     [&] { return urls.opened == QList<QUrl>{QUrl::fromLocalFile(logFolder)}; })
          << reaches(file + "Send Feedback", [&] { feedbackBefore = AppDelegate::allowsFeedback(); },
                     [&] {
                         // The setting and the tick on the menu item must change together. If
                         // feedback was off before, it has to be on now and the item checked.
                         return AppDelegate::allowsFeedback() != feedbackBefore
                                && window->menuItem(QStringLiteral("onEnableFeedback"))->isChecked() == !feedbackBefore;
                     });
    // Closing asks about unsaved changes first (cancelled here); Quit closes every document.
    table << dialog(file + "Close", "QMessageBox", [this] { edit(); })
          << reaches(file + "Quit", [this] { doc->updateChangeCount(VTDocument::ChangeCleared); },
                     [this] { return doc->isClosed(); });

    // Created once the table is complete; from here on the order of the calls decides in which
    // state each door is tried.
    ActionWalk walk(table);

    // The window's toolbar.
    QList<ActionDoor> doors = TestSupport::menuDoors(QStringLiteral("toolbar"), window->toolbar()->actions());
    walk.walk(doors);

    // Under the tree: the "+" segment and the action button, whose menu is the tree's
    // table menu.
    walk.walk(TestSupport::buttonDoor(QStringLiteral("button: +"), window->generalSegment(0)));
    // Both show the same menu object, so walking the tree's table menu below covers the button as
    // well.
    EXPECT_EQ(window->menuPopupButton()->menu(), tree->tableMenu());
    selectRow(QStringLiteral("Genre"));
    // The actions are triggered without popping the menu up. Emitting aboutToShow() by hand stands
    // in for that, so a menu that updates its items on opening can do so.
    walk.walk(TestSupport::menuDoors(QStringLiteral("table menu"), tree->tableMenu()->actions(),
                                     [this] { emit tree->tableMenu()->aboutToShow(); }));
    selectRow(QStringLiteral("Name"), QStringLiteral("Genre"));
    walk.walk(TestSupport::menuDoors(QStringLiteral("column menu"), tree->columnMenu()->actions(),
                                     [this] { emit tree->columnMenu()->aboutToShow(); }));

    // The query tab.
    doc->onQuery();
    walk.walk(TestSupport::buttonDoor(QStringLiteral("query button: Execute"), query->executeButton()));
    walk.walk(TestSupport::buttonDoor(QStringLiteral("query button: History"), query->historyButton()));
    // Emitted before actions() is read, so that items filled in on opening are part of the list.
    emit query->favoriteQueryMenu()->aboutToShow();
    walk.walk(TestSupport::menuDoors(QStringLiteral("favorites menu"), query->favoriteQueryMenu()->actions()));
    // The menu offers what the editor's state allows when it opens: an edit to undo, a
    // selection to cut, copy or delete, text on the clipboard to paste.
    editorText(QStringLiteral("select 1"), false);
    editor->setFocus();
    editor->moveCursor(QTextCursor::End);
    // Real key presses go on the undo stack, which setPlainText() does not provide: "select 1"
    // becomes "select 1 x", and Undo then has something to take back.
    QTest::keyClicks(editor, QStringLiteral(" x"));
    editor->selectAll();
    QApplication::clipboard()->setText(QStringLiteral("on the clipboard"));
    // Created after the typing, the selection and the clipboard text, since these decide what is
    // enabled. The caller owns this menu, and it must outlive the walk below because the doors use
    // its actions.
    std::unique_ptr<QMenu> editorContext(editor->menuForEvent(editor->cursorRect().center()));
    walk.walk(TestSupport::menuDoors(QStringLiteral("editor menu"), editorContext->actions()));

    // The grids: the query result of Genre, and the Data tab on Genre.
    ASSERT_TRUE(run(QStringLiteral("SELECT * FROM Genre ORDER BY GenreId")));
    // Fetched after the run has ended, when there is a first result to take. The rows for this
    // grid look it up again themselves.
    VTResultSetViewController* resultGrid = query->queryTabResultsViewController()->resultSetViewControllers().first();
    resultGrid->resultsTableView()->menuForEvent(
        resultGrid->resultsTableView()->visualRect(resultGrid->resultsTableView()->model()->index(0, 1)).center());
    walk.walk(TestSupport::menuDoors(QStringLiteral("query grid menu"), resultGrid->resultsTableView()->menu()->actions()));
    // Genre is selected before the Data tab opens, so that the tab shows the table whose rows the
    // grid checks expect.
    selectRow(QStringLiteral("Genre"));
    doc->onData();
    VTResultSetViewController* dataGrid = doc->dataViewController()->grid();
    // The cell at row 0, column 1 is used right below, and it exists only once the model is there
    // and has rows.
    ASSERT_TRUE(pumpUntil([&] { return dataGrid->resultsTableView()->model() && dataGrid->resultsTableView()->model()->rowCount() > 0; }, 20000));
    dataGrid->resultsTableView()->menuForEvent(
        dataGrid->resultsTableView()->visualRect(dataGrid->resultsTableView()->model()->index(0, 1)).center());
    walk.walk(TestSupport::menuDoors(QStringLiteral("data grid menu"), dataGrid->resultsTableView()->menu()->actions()));

    // The Structure tab.
    doc->onStructure();
    VTTextView* structure = doc->structureViewController()->structureTextView();
    // Read-only, it offers Copy with a selection.
    structure->selectAll();
    // Built after the selection for the same reason as the editor's menu, and kept in a pointer
    // that lives until its doors have been walked.
    std::unique_ptr<QMenu> structureContext(structure->menuForEvent(QPoint(5, 5)));
    walk.walk(TestSupport::menuDoors(QStringLiteral("structure menu"), structureContext->actions()));

    // The menu bar: View, Query, then File, whose Close and Quit come last.
    const auto validate = [this] { doc->validateMenuItems(); };
    // File doors are sorted into two lists, because Close and Quit act on the very document the
    // other doors need.
    QList<ActionDoor> fileDoors;
    QList<ActionDoor> lastDoors;
    for (QAction* top : window->menuBar()->actions()) {
        // `validate` lets the document refresh the enabled state of its menu items, as it depends
        // on what the doors before have done.
        const QList<ActionDoor> menuDoors = TestSupport::menuDoors(QStringLiteral("menu"), {top}, validate);
        if (top->text() != QStringLiteral("File")) {
            walk.walk(menuDoors);
            continue;
        }
        for (const ActionDoor& door : menuDoors) {
            // Leaves out the submenu and whatever it holds at this moment; its doors are made by
            // recentDoor below.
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
    // Makes a door that finds its item by title each time it is used. The menu may rebuild its
    // items on aboutToShow(), so a QAction pointer kept from an earlier opening could be stale.
    const auto recentDoor = [recent](const QString& title) {
        const auto item = [recent, title]() -> QAction* {
            emit recent->aboutToShow();
            for (QAction* action : recent->actions())
                if (action->text() == title)
                    return action;
            // With no such title the door counts as disabled and triggering it does nothing, so a
            // missing item shows up as a failed row and not as a crash.
            return nullptr;
        };
        return ActionDoor{QStringLiteral("menu: File > Open Recent > ") + title,
                          [item] {
                              if (QAction* action = item())
                                  action->trigger();
                          },
                          [item] { return item() && item()->isEnabled(); }, {}};
    };
    for (const ActionDoor& door : std::as_const(fileDoors)) {
        walk.walk(door);
        // The recent items are walked right after Open…, the file before Clear Menu, because
        // clearing empties the list the first door needs.
        if (door.key == file + "Open…") {
            walk.walk(recentDoor(QStringLiteral("Chinook_Sqlite.sqlite")));
            walk.walk(recentDoor(QStringLiteral("Clear Menu")));
        }
    }
    // Nothing that needs the document can follow, as Quit leaves it closed.
    walk.walk(lastDoors);
    // Catches the opposite gap: a row whose door was not found, for example because its menu item
    // was removed or retitled.
    walk.expectEveryRowWalked();
}

#include "DocumentWindowDoorsTest.moc"
