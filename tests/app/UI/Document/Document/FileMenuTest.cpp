// The File menu of a document window, each item triggered as a user triggers it, on real
// database files and real windows.
#include "AlertTestSupport.h"
#include "AppDelegate.h"
#include "ApplicationPreferences.h"
#include "CustomDocumentController.h"
#include "DialogWatcher.h"
#include "DocumentTestSupport.h"
#include "GeneralViewController.h"
#include "PreferencesWindowController.h"
#include "SQLiteDataViewController.h"
#include "SQLiteDatabaseTreeViewController.h"
#include "SQLiteDocumentWindow.h"
#include "SQLiteStuctureViewController.h"
#include "SQLiteTable.h"
#include "SQLiteTableDetailsTabViewController.h"
#include "SourceListItem.h"
#include "TestSupport.h"
#include "VTUserDefaults.h"
#include "VTDispatch.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <gtest/gtest.h>

#include <utility>

using namespace DocumentTestSupport;

namespace {

// Where "Save" and "Save As…" of the documents of these tests save (set per test), unless
// the real save panel is asked for.
QString nextSavePath;
// True only around one trigger, in the save panel test; left on, it would bring up a real panel in
// tests that expect the path above.
bool useTheSavePanel = false;

class FileMenuDocument : public SQLiteDocument
{
protected:
    QString askForSavePath() override
    {
        // The path is handed out once and leaves an empty string behind. After one save to
        // copy.sqlite, a second save without a new path gets an empty answer, which counts as
        // cancelled.
        return useTheSavePanel ? SQLiteDocument::askForSavePath() : std::exchange(nextSavePath, QString());
    }
};

// The application's controller, making documents that save where the test says.
class TestDocumentController : public CustomDocumentController
{
public:
    TestDocumentController()
    {
        // The factory ignores its argument, so new, opened and reopened documents alike are of the
        // test's class.
        setDocumentFactory([](const QString&) { return new FileMenuDocument; });
    }
};

// Answers the next file dialog by choosing `path` (empty: cancels it), and keeps what
// the dialog offered. Looks for one for a second.
struct OpenPanelAnswer
{
    QString path;
    // Set when a visible file dialog was found, whether it was then accepted or cancelled.
    bool shown = false;
    QStringList nameFilters;
    // 50 looks, 20 ms apart, make up the second. Zero means that the search is over, by success or
    // by running out.
    int triesLeft = 50;

    // Call this before the dialog opens: the code that opens it returns only once the dialog is
    // answered, so the answer has to come from a timer inside the dialog's own event loop. The
    // timer holds a pointer to this object, which must stay alive until the search ends.
    void arm()
    {
        QTimer::singleShot(20, [this] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* panel = qobject_cast<QFileDialog*>(widget);
                // Top-level widgets include hidden ones, so a dialog that was closed but not yet
                // deleted is passed over.
                if (!panel || !panel->isVisible())
                    continue;
                shown = true;
                // Ends the search, so that finish() returns at once after a dialog was answered.
                triesLeft = 0;
                nameFilters = panel->nameFilters();
                // The cast below is needed because accept() is protected in QFileDialog but public
                // in QDialog. The function is virtual, so the call still lands in the file
                // dialog's version.
                if (path.isEmpty()) {
                    panel->reject();
                } else {
                    // Typed as a user types it: the folder's listing may not be read yet.
                    if (auto* name = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                        name->setText(path);
                    // The dialog's own accept, which reads the typed name.
                    static_cast<QDialog*>(panel)->accept();
                }
                // Leaves without arming again: one object answers one dialog.
                return;
            }
            // Counts down first, so the last look leaves zero and sets no further timer.
            if (--triesLeft > 0)
                arm();
        });
    }
    // Lets the search run out before the answer goes away.
    void finish()
    {
        // Needed where no dialog is expected, since only a full second without one proves the
        // point, and before an object goes out of scope with a timer that may still be pending.
        pumpUntil([this] { return triesLeft <= 0; });
    }
};

SQLiteDocument* documentAt(const QString& path)
{
    // Paths are compared as plain strings, so the caller has to give the path in the form the
    // document keeps. Null means that no document has it, or that the one that does is of another
    // class.
    for (VTDocument* document : VTDocumentController::sharedDocumentController().documents())
        if (document->filePath() == path)
            return qobject_cast<SQLiteDocument*>(document);
    return nullptr;
}

bool waitForSchema(SQLiteDocument* document)
{
    // Only a load that ends after this call counts. Call it right after the step that starts the
    // load, with no events processed in between, or the signal may already have passed and the
    // wait runs out.
    bool loaded = false;
    // The connection ends with this call, so a later load never writes into its frame.
    QObject waiting;
    QObject::connect(document, &SQLiteDocument::schemaLoaded, &waiting, [&loaded] { loaded = true; });
    return pumpUntil([&] { return loaded; });
}

class FileMenuTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The menu items and documentAt() go through the shared controller, so the fixture's own
        // controller must be that one, or the tests would look at the wrong documents.
        ASSERT_EQ(&VTDocumentController::sharedDocumentController(), &controller);
        VTUserDefaults::standardUserDefaults().setBool(true, QStringLiteral("DoNotAskForFileAssociation"));
        // Starts from an empty list, so that tests can compare the whole of Open Recent.
        controller.clearRecentDocuments();
        COPY_TEST_DATA(path, QStringLiteral("Chinook_Sqlite.sqlite"), dir);
        VTError error;
        doc = qobject_cast<SQLiteDocument*>(controller.openDocumentWithContentsOfURL(path, false, &error));
        ASSERT_NE(doc, nullptr) << error.localizedDescription().toStdString();
        // The windows are made and shown by hand here, and the wait for the schema follows
        // directly, so that it is connected before the load ends.
        doc->makeWindowControllers();
        doc->showWindows();
        ASSERT_TRUE(waitForSchema(doc));
        window = doc->documentWindow();
        ASSERT_NE(window, nullptr);
    }

    void TearDown() override
    {
        for (VTDocument* document : controller.documents()) {
            // Closing comes before deleting. A document that a test has closed already is no
            // longer in the controller's list and is not touched here.
            document->close();
            delete document;
        }
        // Background work has to end before the members go, among them the controller and the
        // folder with the database files.
        VTDispatch::pool().waitForDone();
        VTUserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("DoNotAskForFileAssociation"));
    }

    QAction* item(const QString& action) const
    {
        // A missing item is recorded as a failure that names the action, and null is returned.
        QAction* found = window->menuItem(action);
        EXPECT_NE(found, nullptr) << action.toStdString();
        return found;
    }
    QMenu* openRecentMenu() const { return window->findChild<QMenu*>(QStringLiteral("openRecentMenu")); }
    // The items of Open Recent as the menu is about to show them.
    QStringList openRecentTitles() const
    {
        QStringList titles;
        QMenu* recent = openRecentMenu();
        if (!recent)
            return titles;
        // The menu is brought up to date on this signal, so it is sent by hand in place of opening
        // the menu. Entries fetched before it may be out of date. "Clear Menu" is among the titles
        // returned; separators are not.
        emit recent->aboutToShow();
        for (QAction* entry : recent->actions())
            if (!entry->isSeparator())
                titles << entry->text();
        return titles;
    }

    TestDocumentController controller;
    QTemporaryDir dir;
    QString path;
    // Not owned by the fixture: TearDown deletes the document through the controller's list.
    SQLiteDocument* doc = nullptr;
    SQLiteDocumentWindow* window = nullptr;
};

} // namespace

TEST_F(FileMenuTest, OffersTheStandardItemsOfADocumentProgram)
{
    QStringList titles;
    // Submenus count by their title, so Import and Export appear as one entry each.
    for (QAction* entry : window->menus().first()->actions())
        if (!entry->isSeparator())
            titles << entry->text();
    // The whole list is compared in order, so an item added, dropped or moved fails the test.
    EXPECT_EQ(titles, (QStringList{"New", "Open…", "Open Recent", "Save", "Save As…", "Revert to Saved", "Browse Versions…",
                                   "Load Extension…", "Reload Database", "Compare Database…", "Import", "Export", "Close",
                                   "About Tabulo for SQLite", "Preferences…", "Show Logs", "Send Feedback", "Quit"}));
    const QList<QPair<QString, QKeySequence>> shortcuts{
        {QStringLiteral("newDocument"), QKeySequence(QStringLiteral("Ctrl+N"))},
        {QStringLiteral("openDocument"), QKeySequence(QStringLiteral("Ctrl+O"))},
        {QStringLiteral("saveDocument"), QKeySequence(QStringLiteral("Ctrl+S"))},
        {QStringLiteral("saveDocumentAs"), QKeySequence(QStringLiteral("Ctrl+Shift+S"))},
        {QStringLiteral("performClose"), QKeySequence(QStringLiteral("Ctrl+W"))},
        {QStringLiteral("terminate"), QKeySequence(QStringLiteral("Ctrl+Q"))},
    };
    for (const auto& [action, shortcut] : shortcuts)
        EXPECT_EQ(item(action)->shortcut(), shortcut) << action.toStdString();
}

TEST_F(FileMenuTest, NewMakesAnEmptyPrivateDatabaseThatSavesWhereTheUserChooses)
{
    item(QStringLiteral("newDocument"))->trigger();
    ASSERT_EQ(controller.documents().size(), 2);
    auto* untitled = qobject_cast<SQLiteDocument*>(controller.documents().last());
    ASSERT_NE(untitled, nullptr);
    // The database and the window of a new document may come only after the trigger returns, hence
    // the wait for both.
    ASSERT_TRUE(pumpUntil([&] { return untitled->database() != nullptr && untitled->documentWindow(); }));
    EXPECT_TRUE(untitled->filePath().isEmpty());
    EXPECT_EQ(untitled->displayName(), QStringLiteral("Untitled"));
    EXPECT_TRUE(untitled->tempDatabasePath().startsWith(SQLiteDocument::temporaryFolder()));
    EXPECT_EQ(scalar(*untitled->database(), QStringLiteral("SELECT count(*) FROM sqlite_schema")).toInt(), 0);
    EXPECT_TRUE(untitled->documentWindow()->isVisible());

    // The table exists only in the private database, so finding it later in the chosen file proves
    // that the content was saved, and not merely that a file was made.
    ASSERT_TRUE(untitled->database()->executeUpdate(QStringLiteral("CREATE TABLE made_here(x)")));
    const QString chosen = dir.filePath(QStringLiteral("new.sqlite"));
    nextSavePath = chosen;
    // Taken from the new document's own window; item() would look in the window of the fixture's
    // document and save that one.
    untitled->documentWindow()->menuItem(QStringLiteral("saveDocument"))->trigger();
    EXPECT_EQ(untitled->filePath(), chosen);
    EXPECT_EQ(scalarAt(chosen, QStringLiteral("SELECT count(*) FROM sqlite_schema WHERE name = 'made_here'")).toInt(), 1);
    EXPECT_TRUE(untitled->documentWindow()->windowTitle().startsWith(QStringLiteral("new.sqlite")));
}

TEST_F(FileMenuTest, OpenShowsTheOpenPanelForAnyFileAndOpensTheChoice)
{
    const QString other = dir.filePath(QStringLiteral("other.db"));
    ASSERT_TRUE(makeDatabase(other));
    OpenPanelAnswer answer;
    answer.path = other;
    answer.arm();
    item(QStringLiteral("openDocument"))->trigger();
    EXPECT_TRUE(answer.shown);
    // Asking Qt for its own text keeps the comparison right when Qt's strings are translated.
    EXPECT_EQ(answer.nameFilters, QStringList{QFileDialog::tr("All Files (*)")});
    SQLiteDocument* opened = documentAt(other);
    ASSERT_NE(opened, nullptr);
    EXPECT_NE(opened, doc);
    EXPECT_TRUE(waitForSchema(opened));
    // "t" is the one table in the file that makeDatabase builds.
    EXPECT_EQ(opened->tableAndViewNames(), QStringList{QStringLiteral("t")});

    // Cancelled: nothing more opens.
    OpenPanelAnswer cancel;
    cancel.arm();
    item(QStringLiteral("openDocument"))->trigger();
    EXPECT_TRUE(cancel.shown);
    // The two are the fixture's document and the one opened above.
    EXPECT_EQ(controller.documents().size(), 2);
}

TEST_F(FileMenuTest, OpenRecentListsTheFilesOpenedAndOpensThemAgain)
{
    const QString other = dir.filePath(QStringLiteral("other.db"));
    ASSERT_TRUE(makeDatabase(other));
    VTError error;
    VTDocument* second = controller.openDocumentWithContentsOfURL(other, false, &error);
    ASSERT_NE(second, nullptr);
    // Closed and deleted, so that choosing the entry has to open the file anew instead of finding
    // an open document.
    second->close();
    delete second;

    QMenu* recent = openRecentMenu();
    ASSERT_NE(recent, nullptr);
    // Newest first: other.db was opened after the fixture's file.
    EXPECT_EQ(openRecentTitles(), (QStringList{"other.db", "Chinook_Sqlite.sqlite", "Clear Menu"}));

    recent->actions().first()->trigger();
    SQLiteDocument* reopened = documentAt(QFileInfo(other).absoluteFilePath());
    ASSERT_NE(reopened, nullptr);
    EXPECT_TRUE(waitForSchema(reopened));

    // A file that is gone is not offered; Clear Menu empties the list.
    ASSERT_TRUE(QFile::remove(other));
    // The list is refreshed only on this signal, so the removed file shows its effect from here
    // on.
    emit recent->aboutToShow();
    EXPECT_EQ(recent->actions().first()->text(), QStringLiteral("Chinook_Sqlite.sqlite"));
    recent->findChild<QAction*>(QStringLiteral("clearRecentDocuments"))->trigger();
    EXPECT_TRUE(controller.recentDocumentURLs().isEmpty());
    emit recent->aboutToShow();
    // With no files left the menu has two actions, and the last one cannot be chosen.
    ASSERT_EQ(recent->actions().size(), 2);
    EXPECT_FALSE(recent->actions().last()->isEnabled());
}

TEST_F(FileMenuTest, SaveAsWritesTheDatabaseElsewhereAndMakesThatTheDocumentsFile)
{
    ASSERT_TRUE(doc->database()->executeUpdate(QStringLiteral("CREATE TABLE saved_as(x)")));
    const QString chosen = dir.filePath(QStringLiteral("copy.sqlite"));
    nextSavePath = chosen;
    item(QStringLiteral("saveDocumentAs"))->trigger();
    EXPECT_EQ(doc->filePath(), chosen);
    EXPECT_EQ(scalarAt(chosen, QStringLiteral("SELECT count(*) FROM sqlite_schema WHERE name = 'saved_as'")).toInt(), 1);
    // The table was created through the open document, yet the first file does not have it:
    // changes stay out of the file until a save.
    EXPECT_EQ(scalarAt(path, QStringLiteral("SELECT count(*) FROM sqlite_schema WHERE name = 'saved_as'")).toInt(), 0)
        << "the first file is left as it was";
    EXPECT_TRUE(window->windowTitle().startsWith(QStringLiteral("copy.sqlite")));
    EXPECT_EQ(controller.recentDocumentURLs().value(0), chosen);

    // Cancelling the question saves nothing.
    nextSavePath.clear();
    // The path was cleared above, so the question comes back empty, as if cancelled, and the
    // document keeps the file it had.
    item(QStringLiteral("saveDocumentAs"))->trigger();
    EXPECT_EQ(doc->filePath(), chosen);
}

TEST_F(FileMenuTest, RevertToSavedAsksAndDropsTheUnsavedChanges)
{
    QAction* revert = item(QStringLiteral("revertDocumentToSaved"));
    // The item is enabled or disabled as the menu is about to show, so the signal comes before
    // each check.
    emit window->menus().first()->aboutToShow();
    EXPECT_FALSE(revert->isEnabled()) << "nothing to revert";

    ASSERT_TRUE(doc->database()->executeUpdate(QStringLiteral("CREATE TABLE unsaved(x)")));
    // The statement went straight to the connection, so the test marks the document as edited
    // itself.
    doc->updateChangeCountForced(VTDocument::ChangeDone);
    emit window->menus().first()->aboutToShow();
    ASSERT_TRUE(revert->isEnabled());

    // "Cancel" keeps the changes.
    revert->trigger();
    QMessageBox* box = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return (box = visibleAlert()) != nullptr; }));
    EXPECT_TRUE(box->text().contains(QStringLiteral("revert to the most recently saved version")));
    pressButton(box, QStringLiteral("Cancel"));
    // Gives a revert started by mistake time to show before the check.
    TestSupport::pumpEvents(50);
    EXPECT_TRUE(doc->isDocumentEdited());

    revert->trigger();
    ASSERT_TRUE(pumpUntil([&] { return (box = visibleAlert()) != nullptr; }));
    pressButton(box, QStringLiteral("Revert"));
    ASSERT_TRUE(waitForSchema(doc));
    EXPECT_FALSE(doc->isDocumentEdited());
    // Looks in the reopened database; the check below looks in the document's own list of tables,
    // which has to be read again as well.
    EXPECT_EQ(scalar(*doc->database(), QStringLiteral("SELECT count(*) FROM sqlite_schema WHERE name = 'unsaved'")).toInt(),
              0);
    EXPECT_EQ(doc->tableFromTableName(QStringLiteral("unsaved")), nullptr);
}

TEST_F(FileMenuTest, CloseClosesTheDocumentAndItsWindow)
{
    // Becomes null when the window is deleted, which a plain pointer could not tell.
    QPointer<SQLiteDocumentWindow> guard(window);
    item(QStringLiteral("performClose"))->trigger();
    ASSERT_TRUE(pumpUntil([&] { return doc->isClosed() && guard.isNull(); }));
    EXPECT_TRUE(controller.documents().isEmpty());
}

TEST_F(FileMenuTest, QuitClosesEveryDocumentAndEndsTheProgramUnlessTheUserKeepsOne)
{
    // An edited document that cannot save itself (another program changed its file) is
    // asked about; "Cancel" keeps it open and the program running.
    {
        // A second connection stands in for the other program. It is closed again before the
        // document is asked to quit, so only the changed file remains.
        auto other = SQLiteConnection::databaseWithPath(doc->filePath());
        ASSERT_TRUE(other->open());
        ASSERT_TRUE(other->executeUpdate(QStringLiteral("CREATE TABLE outside_change(x)")));
        other->close();
    }
    doc->updateChangeCountForced(VTDocument::ChangeDone);
    // Both timers are queued before the main loop starts and fire in this order. Should the quit
    // wait inside a loop of its own for the answer, the second timer still runs there.
    QTimer::singleShot(0, [this] { item(QStringLiteral("terminate"))->trigger(); });
    QTimer::singleShot(0, [] {
        pumpUntil([] { return visibleAlert() != nullptr; });
        if (QMessageBox* box = visibleAlert())
            pressButton(box, QStringLiteral("Cancel"));
        // Lets the cancelled quit run its course before the loop is ended by hand.
        TestSupport::pumpEvents(100);
        // 3 is the test's own code, told apart from the 0 of a real quit: getting it back shows
        // that the loop ran until the test stopped it.
        QCoreApplication::exit(3);
    });
    EXPECT_EQ(QCoreApplication::exec(), 3) << "still running";
    EXPECT_FALSE(doc->isClosed());

    // Nothing unsaved: every document closes and the main loop ends.
    doc->updateChangeCountForced(VTDocument::ChangeCleared);
    QTimer::singleShot(0, [this] { item(QStringLiteral("terminate"))->trigger(); });
    // A time limit: if the quit does not end the loop, exec() returns 3 after ten seconds and the
    // check fails instead of hanging.
    QTimer::singleShot(10000, [] { QCoreApplication::exit(3); });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_TRUE(doc->isClosed());
    EXPECT_TRUE(controller.documents().isEmpty());
}

TEST_F(FileMenuTest, AboutShowsTheApplicationsTitleAndVersion)
{
    AppDelegate delegate;
    controller.setAboutHandler([&delegate](QWidget* parent) { delegate.onAbout(parent); });
    QString shown;
    // Queued before the trigger, which returns only after the About box is answered; the answer
    // therefore runs inside the box's event loop.
    QTimer::singleShot(0, [&shown] {
        pumpUntil([] { return visibleAlert() != nullptr; });
        if (QMessageBox* box = visibleAlert()) {
            // Title and text are joined into one string, so the checks below hold whichever of the
            // two carries the name and the version.
            shown = box->windowTitle() + QLatin1Char('\n') + box->text();
            box->accept();
        }
    });
    item(QStringLiteral("onAbout"))->trigger();
    EXPECT_TRUE(shown.contains(QStringLiteral("About Tabulo for SQLite"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Version ") + AppDelegate::bundleVersion())) << shown.toStdString();
}

// Started with no file and no welcome window, the program shows the Open dialog, and
// ends when it is cancelled with nothing open.
TEST(LaunchWithoutFiles, ShowsTheOpenDialogAndEndsWhenItIsCancelled)
{
    VTUserDefaults::standardUserDefaults().setBool(true, QStringLiteral("DoNotAskForFileAssociation"));
    TestDocumentController controller;
    ASSERT_EQ(&VTDocumentController::sharedDocumentController(), &controller);
    AppDelegate delegate;

    OpenPanelAnswer cancel;
    cancel.arm();
    // Run from inside the main loop, because cancelling has to end that loop and can do so only
    // while it runs.
    QTimer::singleShot(0, [&delegate] { delegate.displayMainWindowIfRequired(); });
    QTimer::singleShot(10000, [] { QCoreApplication::exit(3); });
    // 0 means that the program ended by itself on the cancel; 3 would come from the time limit
    // above.
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_TRUE(cancel.shown);
    EXPECT_EQ(cancel.nameFilters, QStringList{QFileDialog::tr("All Files (*)")});

    // A file chosen there opens, and the program goes on.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("chosen.db"));
    ASSERT_TRUE(makeDatabase(path));
    OpenPanelAnswer choose;
    choose.path = path;
    choose.arm();
    QTimer::singleShot(0, [&delegate] { delegate.displayMainWindowIfRequired(); });
    // Here the limit is the expected end: after one second the loop must still be running, so
    // exec() has to return 3, where 0 would mean that the program had quit.
    QTimer::singleShot(1000, [] { QCoreApplication::exit(3); });
    EXPECT_EQ(QCoreApplication::exec(), 3);
    EXPECT_TRUE(choose.shown);
    ASSERT_EQ(controller.documents().size(), 1);
    EXPECT_EQ(controller.documents().first()->filePath(), path);

    // With a document open, nothing is shown.
    OpenPanelAnswer none;
    none.arm();
    delegate.displayMainWindowIfRequired();
    // Looks for the whole second, so that a dialog that appeared late would be caught too.
    none.finish();
    EXPECT_FALSE(none.shown);

    // There is no fixture here, so the test closes and deletes its documents and waits for
    // background work itself, before the controller goes.
    for (VTDocument* document : controller.documents()) {
        document->close();
        delete document;
    }
    VTDispatch::pool().waitForDone();
    VTUserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("DoNotAskForFileAssociation"));
}

// A file that does not open is neither offered in Open Recent nor in the welcome window's
// list. No window is made for it: its alert goes on the window the open came from, names
// the file and says what is wrong, in a window as wide as its title.
TEST_F(FileMenuTest, AFileThatFailsToOpenAlertsOnTheWindowItCameFromAndIsNotRemembered)
{
    // Each line has 33 bytes, so 200 of them make 6600, well over the 100 bytes of an SQLite
    // header: the file is refused for its content and not for being short. The file is closed when
    // the lambda returns.
    const auto writeText = [this](const QString& name) {
        const QString text = dir.filePath(name);
        QFile file(text);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("These are notes, not a database.\n").repeated(200));
        return text;
    };
    const QString notes = writeText(QStringLiteral("notes.txt"));
    const QString broken = writeText(QStringLiteral("broken.db"));
    struct Case
    {
        QString path;
        QString message;
        bool fromThePanel; // else from Open Recent
    };
    const QList<Case> cases{
        {notes,
         QStringLiteral("The file “notes.txt” is not an SQLite database: its contents are of another kind, or "
                        "encrypted."),
         true},
        {broken,
         QStringLiteral("The file “broken.db” is not an SQLite database: its contents are of another kind, or "
                        "encrypted."),
         false},
    };
    // Counts hidden windows as well, so a document window that was made but never shown would also
    // be noticed.
    const auto documentWindows = [] {
        int count = 0;
        for (QWidget* widget : QApplication::topLevelWidgets())
            count += qobject_cast<SQLiteDocumentWindow*>(widget) != nullptr ? 1 : 0;
        return count;
    };
    const int windowsBefore = documentWindows();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        if (c.fromThePanel) {
            OpenPanelAnswer answer;
            answer.path = c.path;
            answer.arm();
            item(QStringLiteral("openDocument"))->trigger();
            // The timer must be done with the answer before the answer goes out of scope.
            answer.finish();
            EXPECT_TRUE(answer.shown);
        } else {
            // Entered by hand, as a file that never opened would not be in the list. This also
            // makes the check at the end of the loop meaningful: the failed open has to take the
            // entry out again.
            controller.noteNewRecentDocumentURL(c.path);
            ASSERT_TRUE(openRecentTitles().contains(QFileInfo(c.path).fileName()));
            QAction* entry = nullptr;
            // The entries are looked up after openRecentTitles() has refreshed the menu, so the
            // one found is current.
            for (QAction* candidate : openRecentMenu()->actions())
                if (candidate->text() == QFileInfo(c.path).fileName())
                    entry = candidate;
            ASSERT_NE(entry, nullptr);
            entry->trigger();
        }
        EXPECT_EQ(documentAt(QFileInfo(c.path).absoluteFilePath()), nullptr) << "no document was made";
        EXPECT_EQ(controller.documents().size(), 1);
        EXPECT_EQ(documentWindows(), windowsBefore) << "no window was made";
        // The trigger has returned by now with the alert still unanswered, which is why the
        // documents and windows could be counted first.
        QMessageBox* alert = TestSupport::waitForAlert(window);
        ASSERT_NE(alert, nullptr) << "the alert is on the window the open came from";
        EXPECT_EQ(alert->text(), c.message);
        EXPECT_EQ(alert->windowTitle(), QStringLiteral("Tabulo for SQLite"));
        EXPECT_EQ(alert->windowModality(), Qt::WindowModal);
        // The title bar has to hold the title as drawn in the alert's font plus the room its
        // controls take; a narrower window would cut the title short.
        EXPECT_GE(alert->width(), alert->fontMetrics().horizontalAdvance(alert->windowTitle())
                                      + CustomDocumentController::TitleBarControlsWidth);
        TestSupport::pressAlertButton(alert, QStringLiteral("OK"));
        EXPECT_TRUE(pumpUntil([&] { return !alert->isVisible(); }));
        EXPECT_FALSE(controller.recentDocumentURLs().contains(QFileInfo(c.path).absoluteFilePath()));
    }

    // The file that opened stays, alone, and its window too.
    EXPECT_FALSE(doc->isClosed());
    EXPECT_EQ(controller.recentDocumentURLs(), QStringList{QFileInfo(path).absoluteFilePath()});
    EXPECT_EQ(openRecentTitles(), (QStringList{"Chinook_Sqlite.sqlite", "Clear Menu"}));
}

// Saving a new database asks where with the database file types offered and a name with
// ".sqlite" proposed; a name typed without an extension gets it.
TEST_F(FileMenuTest, TheSavePanelOfANewDatabaseProposesSqliteAndOffersTheDatabaseTypes)
{
    item(QStringLiteral("newDocument"))->trigger();
    // A new document is added at the end of the controller's list.
    auto* untitled = qobject_cast<SQLiteDocument*>(controller.documents().last());
    ASSERT_NE(untitled, doc);
    ASSERT_TRUE(pumpUntil([&] { return untitled->database() != nullptr && untitled->documentWindow(); }));
    ASSERT_TRUE(untitled->database()->executeUpdate(QStringLiteral("CREATE TABLE kept(x)")));

    QString proposed;
    QStringList offered;
    QString selectedType;
    const QString typed = dir.filePath(QStringLiteral("typed"));
    // Any dialog other than a file dialog is cancelled, so that an unexpected question cannot hold
    // up the test. What the panel offers is read before it is answered, while the proposed name
    // still stands in the field.
    TestSupport::DialogWatcher watcher([&](QDialog* dialog) {
        auto* panel = qobject_cast<QFileDialog*>(dialog);
        if (!panel) {
            TestSupport::DialogWatcher::cancel(dialog);
            return;
        }
        if (auto* name = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            proposed = name->text();
        offered = panel->nameFilters();
        selectedType = panel->selectedNameFilter();
        TestSupport::DialogWatcher::chooseFile(typed)(dialog);
    });
    // Turned on for this trigger alone, so that askForSavePath() goes on to the real panel.
    useTheSavePanel = true;
    untitled->documentWindow()->menuItem(QStringLiteral("saveDocument"))->trigger();
    useTheSavePanel = false;

    EXPECT_EQ(proposed, QStringLiteral("Untitled.sqlite"));
    EXPECT_EQ(offered, (QStringList{"SQLite databases (*.sqlite *.sqlite3 *.db3 *.db)", "All files (*)"}));
    EXPECT_EQ(selectedType, offered.value(0));
    // The name was typed as "typed", so the file has to be "typed.sqlite".
    EXPECT_EQ(untitled->filePath(), typed + QStringLiteral(".sqlite"));
    EXPECT_EQ(scalarAt(typed + QStringLiteral(".sqlite"),
                       QStringLiteral("SELECT count(*) FROM sqlite_schema WHERE name = 'kept'"))
                  .toInt(),
              1);
}

// Reading the database again (Revert to Saved, a preference change) keeps the user's
// place: the table selected in the tree and the tab in front.
TEST_F(FileMenuTest, RevertAndAPreferenceChangeKeepTheSelectedTableAndTheTabInFront)
{
    AppDelegate delegate;
    controller.setPreferencesHandler([&delegate] { delegate.onPreferences(); });
    SQLiteDatabaseTreeViewController* tree = doc->databaseTreeViewController();
    // The tab in front, the item selected in the tree and the table each tab shows (one of
    // the last load, or one left over from before it).
    const auto place = [&] {
        // Gives five strings: tab, selected item and the tables of three views. With Track
        // everywhere, the last four all read "Track"; a dash stands for nothing selected or no
        // table.
        const std::shared_ptr<SourceListItem> selected = tree->currentlySelectedItem();
        QStringList shown{QString::number(doc->visibleTabIndex()), selected ? selected->title() : QStringLiteral("-")};
        for (const std::shared_ptr<SQLiteTable>& table :
             {doc->tableTabViewController()->table(), doc->dataViewController()->table(),
              doc->structureViewController()->table()}) {
            // Compares the objects and not only the names. After a reload the document holds new
            // table objects, so a view that kept the old one has the right name but shows up as
            // "Track (stale)".
            shown << (!table                                         ? QStringLiteral("-")
                      : table == doc->tableFromTableName(table->name()) ? table->name()
                                                                        : table->name() + QStringLiteral(" (stale)"));
        }
        return shown;
    };
    // The user's place: Track selected, the tab `tab` in front.
    const auto goTo = [&](QAction* tab) {
        // The tab is triggered last, so it is the one in front whatever the selection did.
        tree->selectByTitle(QStringLiteral("Track"), 0);
        tab->trigger();
    };
    const auto expectedIn = [](int tab) {
        return QStringList{QString::number(tab), QStringLiteral("Track"), QStringLiteral("Track"),
                           QStringLiteral("Track"), QStringLiteral("Track")};
    };
    goTo(window->dataToolbarItem());
    const QStringList expected = expectedIn(SQLiteDocumentWindow::DataTab);
    ASSERT_EQ(place(), expected);

    // Revert to Saved.
    ASSERT_TRUE(doc->database()->executeUpdate(QStringLiteral("CREATE TABLE unsaved(x)")));
    doc->updateChangeCountForced(VTDocument::ChangeDone);
    emit window->menus().first()->aboutToShow();
    item(QStringLiteral("revertDocumentToSaved"))->trigger();
    QMessageBox* box = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return (box = visibleAlert()) != nullptr; }));
    pressButton(box, QStringLiteral("Revert"));
    ASSERT_TRUE(waitForSchema(doc));
    // Lets work that follows the schema signal, such as putting the selection back, finish before
    // the place is read.
    TestSupport::pumpEvents(50);
    EXPECT_EQ(doc->tableFromTableName(QStringLiteral("unsaved")), nullptr);
    EXPECT_EQ(place(), expected) << "after Revert to Saved";

    // Each switch of the General pane turned over in the preferences window, from the
    // File menu, and turned back.
    item(QStringLiteral("onPreferences"))->trigger();
    PreferencesWindowController* preferences = delegate.preferencesWindowController();
    ASSERT_NE(preferences, nullptr);
    GeneralViewController* general = preferences->generalViewController();
    const QList<QCheckBox*> switches{general->showLineNumbersButtonCell(),
                                     general->enableSyntaxHighlightingButtonCell(),
                                     general->enableTableRowCountsCell(),
                                     general->displayColumnsInTreeViewCell(),
                                     general->displayTimestampAsDateCell(),
                                     general->enableAutocomplete(),
                                     general->enableAutoClosingBracketsAndQuotes(),
                                     general->enableAutoDatabaseReload(),
                                     general->enableEnforceForeignKeys(),
                                     general->enableDisplaySystemTables()};
    preferences->onCancel();
    const QList<QPair<QAction*, int>> tabs{{window->dataToolbarItem(), SQLiteDocumentWindow::DataTab},
                                           {window->schemaToolbarItem(), SQLiteDocumentWindow::SchemaTab}};
    for (const auto& [tab, index] : tabs) {
        for (QCheckBox* toggled : switches) {
            // The second turn clicks the same switch again, so each preference ends as it began.
            // Two tabs, ten switches and two turns make 40 reloads.
            for (int turn = 0; turn < 2; ++turn) {
                SCOPED_TRACE(toggled->text().toStdString() + (turn == 0 ? " turned over" : " turned back") +
                             " on tab " + std::to_string(index));
                // The place is set anew each round, so that one failed round does not spoil those
                // after it.
                goTo(tab);
                ASSERT_EQ(place(), expectedIn(index));
                item(QStringLiteral("onPreferences"))->trigger();
                ASSERT_TRUE(pumpUntil([&] { return preferences->isVisible(); }));
                toggled->click();
                bool loaded = false;
                QObject waiting;
                // Connected before the button is clicked, because the load may end during the
                // click; waitForSchema() called afterwards could miss it.
                QObject::connect(doc, &SQLiteDocument::schemaLoaded, &waiting, [&loaded] { loaded = true; });
                preferences->acceptButton()->click();
                ASSERT_TRUE(pumpUntil([&] { return loaded; }));
                TestSupport::pumpEvents(50);
                EXPECT_EQ(place(), expectedIn(index)) << "after a preference change";
            }
        }
    }
}

namespace {

// One way of answering the question: the label becomes part of the test's name, the button is the
// text to press, and the flag says whether a document is expected to come of it.
struct UpgradeAnswer
{
    const char* label;
    const char* button;
    bool opens;
};

// GoogleTest finds this function by its name and the argument's type, and prints the label in
// place of the raw bytes of the struct.
void PrintTo(const UpgradeAnswer& answer, std::ostream* os)
{
    *os << answer.label;
}

// Takes over the fixture's setup, so a document with a window is already open: that is the window
// the open comes from.
class SQLite2OpeningTest : public FileMenuTest, public ::testing::WithParamInterface<UpgradeAnswer>
{
};

} // namespace

// The upgrade question of an SQLite 2 file comes before the file has a window: over the
// window the open came from, never over an empty document window.
TEST_P(SQLite2OpeningTest, TheUpgradeQuestionComesBeforeAnyDocumentWindow)
{
    const UpgradeAnswer& answer = GetParam();
    QTemporaryDir legacyDir;
    QString legacy;
    COPY_TEST_DATA(legacy, QStringLiteral("legacy.sqlite2"), legacyDir);
    const qsizetype documentsBefore = controller.documents().size();
    QString asked;
    // -1 tells "the question never came" apart from 0, "it came and no other document window was
    // there".
    int documentWindows = -1;
    QTimer answering;
    // The open below returns only after the question is answered, so a repeating timer watches for
    // it from within and presses the button. Boxes with another text are left alone.
    QObject::connect(&answering, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (!box || !box->isVisible() || box->text() != QStringLiteral("SQLite 2 Database"))
                continue;
            asked = box->text();
            documentWindows = 0;
            for (QWidget* other : QApplication::topLevelWidgets()) {
                // The fixture's own window is left out; what would count is a visible window made
                // for the file being opened.
                if (qobject_cast<SQLiteDocumentWindow*>(other) && other->isVisible() && other != window)
                    ++documentWindows;
            }
            for (QAbstractButton* button : box->buttons()) {
                // The button is found by its text, as a user would find it.
                if (button->text() == QLatin1String(answer.button))
                    button->click();
            }
        }
    });
    answering.start(20);
    VTError error;
    VTDocument* opened = controller.openDocumentWithContentsOfURL(legacy, true, &error);
    answering.stop();
    EXPECT_EQ(asked, QStringLiteral("SQLite 2 Database"));
    EXPECT_EQ(documentWindows, 0) << "no window of the file while the question shows";
    // Holds for both answers: a cancelled upgrade gives no document, but it is not reported as an
    // error.
    EXPECT_FALSE(error.isSet()) << error.localizedDescription().toStdString();
    if (!answer.opens) {
        EXPECT_EQ(opened, nullptr);
        EXPECT_EQ(controller.documents().size(), documentsBefore);
        // An SQLite 3 file begins with these words, so their absence shows that the cancelled
        // upgrade did not convert the file.
        EXPECT_FALSE(TestSupport::fileContents(legacy).startsWith("SQLite format 3"));
        return;
    }
    auto* document = qobject_cast<SQLiteDocument*>(opened);
    ASSERT_NE(document, nullptr);
    ASSERT_TRUE(waitForSchema(document));
    EXPECT_TRUE(document->tableFromTableName(QStringLiteral("customers")));
    // The upgraded database has taken the place of the old one under the same path.
    EXPECT_TRUE(TestSupport::fileContents(legacy).startsWith("SQLite format 3"));
}

// The last argument names each case by its label, so the results read ".../Upgrade" and
// ".../Cancel" instead of ".../0" and ".../1".
INSTANTIATE_TEST_SUITE_P(Answers, SQLite2OpeningTest,
                         ::testing::Values(UpgradeAnswer{"Upgrade", "Upgrade", true},
                                           UpgradeAnswer{"Cancel", "Cancel", false}),
                         [](const ::testing::TestParamInfo<UpgradeAnswer>& info) { return info.param.label; });
