// The welcome window over the application's document controller, with real database
// files and real windows.
#include "AlertTestSupport.h"
#include "AppDelegate.h"
#include "CustomDocumentController.h"
#include "DialogWatcher.h"
#include "LoggedLines.h"
#include "MainWindowController.h"
#include "RecentFilesTableModel.h"
#include "SQLiteDocument.h"
#include "SQLiteResultCursor.h"
#include "SQLiteTestFiles.h"
#include "SQLiteUnsavedChanges.h"
#include "TestSupport.h"
#include "VTUserDefaults.h"
#include "VTDispatch.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include <gtest/gtest.h>

using TestSupport::pumpUntil;

namespace {

// Drives the welcome window through its list, buttons and panels, and through the delegate that
// shows it at launch, then checks which documents, alerts and windows result. The fixture owns a
// controller that must be the shared one, because the window and the delegate reach documents and
// recent files through it while the tests inspect the same object. A test usually notes recent
// files, shows the window, acts on it, and pumps events until a panel, an alert or a document
// appears. Recent files, defaults and pool work outlive a single window, so SetUp and TearDown
// clear or wait for them around each test.
class TestDocumentController : public CustomDocumentController
{
public:
    TestDocumentController()
    {
        setDocumentFactory([](const QString&) { return new SQLiteDocument; });
    }
};

// Looks through the widgets of the whole application, whatever their parent, and gives the first
// message box on screen, or null. With two boxes up, which one comes back is not defined, so a
// test answers one alert before it waits for the next.
QMessageBox* visibleAlert()
{
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            return box;
    return nullptr;
}

class WelcomeWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The fixture's controller is constructed before SetUp runs, and this proves that it is
        // the one the application code gets. Were it another, the window would open documents that
        // the checks on the controller never see.
        ASSERT_EQ(&VTDocumentController::sharedDocumentController(), &controller);
        // visibleAlert takes any message box for the one awaited, so a question unrelated to the
        // test must not come up. TearDown removes the key again.
        VTUserDefaults::standardUserDefaults().setBool(true, QStringLiteral("DoNotAskForFileAssociation"));
        controller.clearRecentDocuments();
    }
    void TearDown() override
    {
        // A QPointer turns null when its object is deleted, so this is harmless in tests that
        // never made the window or whose window is already gone.
        delete welcome;
        for (VTDocument* document : controller.documents()) {
            document->close();
            delete document;
        }
        // Work still on the pool may use files of the test's folder, which is deleted with the
        // fixture after TearDown, so it has to end first.
        VTDispatch::pool().waitForDone();
        controller.clearRecentDocuments();
        VTUserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("DoNotAskForFileAssociation"));
    }
    void showWelcome()
    {
        welcome = new MainWindowController;
        welcome->show();
        ASSERT_TRUE(pumpUntil([this] { return welcome->isVisible(); }));
    }
    // Notes `paths` as recent, the first newest.
    void noteRecent(const QStringList& paths)
    {
        // The file noted last counts as newest, so the list is walked backwards: for music.db and
        // films.sqlite, films.sqlite is noted first and music.db second, which puts music.db in
        // row 0.
        for (auto path = paths.crbegin(); path != paths.crend(); ++path)
            controller.noteNewRecentDocumentURL(*path);
    }
    // A text file of the given name, which is no database; empty when it was not written.
    QString writeNotes(const QString& name)
    {
        const QString path = dir.filePath(name);
        QFile notes(path);
        if (!notes.open(QIODevice::WriteOnly))
            return QString();
        // 33 bytes repeated 200 times make 6600 bytes, so the file is neither empty nor shorter
        // than an SQLite header; only its contents rule it out. The QFile flushes and closes when
        // the method returns.
        notes.write(QByteArray("These are notes, not a database.\n").repeated(200));
        return path;
    }
    // Compares paths as plain strings, so the caller must spell the path just as it was opened.
    // Gives null when no document has that path.
    SQLiteDocument* documentAt(const QString& path) const
    {
        for (VTDocument* document : controller.documents())
            if (document->filePath() == path)
                return qobject_cast<SQLiteDocument*>(document);
        return nullptr;
    }

    // Members are destroyed in reverse order, so the folder goes before the controller; documents
    // with files in that folder are closed earlier, in TearDown.
    TestDocumentController controller;
    QTemporaryDir dir;
    QPointer<MainWindowController> welcome;
};

} // namespace

TEST_F(WelcomeWindow, ListsTheRecentFilesThenTheSampleRowInTwoLines)
{
    // Neither file is created: the list shows the paths that were noted, and a missing file
    // matters only when it is opened.
    const QStringList recent{dir.filePath(QStringLiteral("music.db")), dir.filePath(QStringLiteral("films.sqlite"))};
    noteRecent(recent);
    showWelcome();
    EXPECT_EQ(welcome->windowTitle(), QStringLiteral("Tabulo for SQLite"));
    EXPECT_EQ(welcome->versionTextField()->text(), QStringLiteral("v1.0.0"));
    EXPECT_FALSE(welcome->imageView()->pixmap().isNull());

    const QAbstractItemModel* model = welcome->recentFilesTableView()->model();
    // Two recent files and the sample row, which comes last.
    ASSERT_EQ(model->rowCount(), 3);
    // Both lines of a row are one display string, parted by a carriage return and line feed, with
    // each line indented by two blanks.
    EXPECT_EQ(model->index(0, 0).data().toString(), QStringLiteral("  music.db\r\n  ") + recent.at(0));
    EXPECT_EQ(model->index(1, 0).data().toString(), QStringLiteral("  films.sqlite\r\n  ") + recent.at(1));
    EXPECT_EQ(model->index(2, 0).data().toString(),
              QStringLiteral("  Sakila Sample Database\r\n  Opens a new copy of the Sakila database"));

    // Asks the model afresh on each call, so the same row can be compared before and after it is
    // selected.
    const auto colours = [model](int row) {
        return std::pair(model->index(row, 0).data(RecentFilesTableModel::FirstLineColorRole).value<QColor>(),
                         model->index(row, 0).data(RecentFilesTableModel::SecondLineColorRole).value<QColor>());
    };
    EXPECT_EQ(colours(1), std::pair(QColor(Qt::black), QColor(Qt::gray)));
    // Making a row current also selects it in the view. The model's colours follow that selection,
    // and only the selected row may change.
    welcome->recentFilesTableView()->setCurrentIndex(model->index(1, 0));
    EXPECT_EQ(colours(1), std::pair(QColor(Qt::white), QColor(Qt::lightGray)));
    EXPECT_EQ(colours(0), std::pair(QColor(Qt::black), QColor(Qt::gray)));
}

TEST_F(WelcomeWindow, WithoutRecentFilesTheSampleRowAsksWhereToPutACopy)
{
    showWelcome();
    QListView* list = welcome->recentFilesTableView();
    ASSERT_EQ(list->model()->rowCount(), 1);
    // The rectangle is in viewport coordinates, which is why the click below goes to the viewport
    // and not to the list itself.
    const QRect row = list->visualRect(list->model()->index(0, 0));
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row.center());
    ASSERT_TRUE(pumpUntil([this] { return welcome->samplePanel() && welcome->samplePanel()->isVisible(); }));
    QFileDialog* panel = welcome->samplePanel();
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("Pick a location for the sample database"));
    EXPECT_EQ(panel->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(panel->defaultSuffix(), QStringLiteral("sqlite3"));
    EXPECT_EQ(panel->windowModality(), Qt::WindowModal);
    // This is the object name of the name field in Qt's own file dialog; a native panel would have
    // no such child.
    EXPECT_EQ(panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text(), QStringLiteral("Sakila.sqlite3"));
    panel->reject();
    EXPECT_TRUE(controller.documents().isEmpty());
    EXPECT_TRUE(welcome->isVisible());
}

TEST_F(WelcomeWindow, TheSampleCopyReplacesAChosenFileAndOpens)
{
    const QString target = dir.filePath(QStringLiteral("Sakila.sqlite3"));
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("an older file");
    old.close();
    showWelcome();
    // With no recent files, the sample row is row 0.
    welcome->openAtIndex(0);
    ASSERT_TRUE(pumpUntil([this] { return welcome->samplePanel() && welcome->samplePanel()->isVisible(); }));
    QFileDialog* panel = welcome->samplePanel();
    panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(target);
    // The panel asks before it replaces a file; the answer is yes.
    bool asked = false;
    // Accepting the panel blocks in the question's own event loop, so the answer has to be
    // scheduled beforehand; the timer fires inside that loop and presses the button there.
    QTimer::singleShot(50, [&asked] {
        pumpUntil([] { return visibleAlert() != nullptr; });
        if (QMessageBox* question = visibleAlert()) {
            asked = true;
            question->button(QMessageBox::Yes) ? question->button(QMessageBox::Yes)->click()
                                               : question->buttons().first()->click();
        }
    });
    // QFileDialog declares accept() protected while QDialog has it public. The call is virtual, so
    // the file dialog's own version still runs, with its question about replacing.
    static_cast<QDialog*>(panel)->accept();
    EXPECT_TRUE(asked);

    SQLiteDocument* opened = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return (opened = documentAt(target)) != nullptr; }));
    // The window may be hidden or already deleted by now, and either counts as closed.
    ASSERT_TRUE(pumpUntil([this] { return !welcome || !welcome->isVisible(); })) << "closes once open";
    EXPECT_TRUE(opened->tableAndViewNames().contains(QStringLiteral("film")));
    EXPECT_TRUE(opened->tableAndViewNames().contains(QStringLiteral("sales_by_store")));
    QFile copy(target);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    // A database file starts with these 15 characters and a zero byte, so none of the 13 bytes of
    // the older file remain at its start.
    EXPECT_TRUE(copy.read(16).startsWith("SQLite format 3"));
}

// A recent file that no longer opens (gone, or no database now) makes no document window:
// the alert is the welcome window's, which stays, and the file leaves the list.
TEST_F(WelcomeWindow, ARecentFileThatNoLongerOpensAlertsOnTheWindowWhichStays)
{
    const QString text = writeNotes(QStringLiteral("notes.db"));
    ASSERT_FALSE(text.isEmpty());
    const QList<QPair<QString, QString>> cases{
        {dir.filePath(QStringLiteral("gone.db")), QStringLiteral("The file “gone.db” could not be found.")},
        {text, QStringLiteral("The file “notes.db” is not an SQLite database: its contents are of another kind, or "
                              "encrypted.")},
    };
    for (const auto& [path, message] : cases) {
        SCOPED_TRACE(path.toStdString());
        noteRecent({path});
        // The window of the first case is used again for the second, so its list must also pick up
        // a file noted while it is open.
        if (!welcome)
            showWelcome();
        // The previous case's file has left the list, so the one just noted is in row 0.
        welcome->recentFilesTableView()->setCurrentIndex(welcome->recentFilesTableView()->model()->index(0, 0));
        welcome->onOpen();
        EXPECT_FALSE(welcome->recentFilesTableView()->selectionModel()->hasSelection()) << "cleared after asking";
        EXPECT_TRUE(controller.documents().isEmpty()) << "no document was made";
        QMessageBox* alert = TestSupport::waitForAlert(welcome);
        ASSERT_NE(alert, nullptr) << "the alert is the welcome window's";
        EXPECT_EQ(alert->text(), message);
        EXPECT_EQ(alert->windowTitle(), QStringLiteral("Tabulo for SQLite"));
        EXPECT_EQ(alert->windowModality(), Qt::WindowModal);
        TestSupport::pressAlertButton(alert, QStringLiteral("OK"));
        // Gives a document or window that comes late the time to appear before the checks that
        // there is none.
        TestSupport::pumpEvents(100);
        EXPECT_TRUE(controller.documents().isEmpty());
        ASSERT_TRUE(welcome);
        EXPECT_TRUE(welcome->isVisible());
        EXPECT_FALSE(controller.recentDocumentURLs().contains(path));
        EXPECT_EQ(welcome->recentFilesTableView()->model()->rowCount(), 1) << "only the sample row is left";
    }
}

// Open Another Database… with a file that is no database: the alert is on the welcome
// window, the parent of the Open panel, and no document window appears.
TEST_F(WelcomeWindow, OpenAnotherDatabaseWithABadFileAlertsOnTheWindow)
{
    const QString text = writeNotes(QStringLiteral("notes.txt"));
    ASSERT_FALSE(text.isEmpty());
    showWelcome();
    QWidget* panelParent = nullptr;
    // Set before the click, since the panel is over by the time click() returns. Dialogs other
    // than file dialogs are left alone, so the alert stays up for the checks below.
    TestSupport::DialogWatcher watcher([&](QDialog* dialog) {
        if (qobject_cast<QFileDialog*>(dialog)) {
            panelParent = dialog->parentWidget();
            TestSupport::DialogWatcher::chooseFile(text)(dialog);
        }
    });
    welcome->openOtherButton()->click();
    EXPECT_EQ(panelParent, welcome.data());
    EXPECT_TRUE(controller.documents().isEmpty()) << "no document was made";
    QMessageBox* alert = TestSupport::waitForAlert(welcome);
    ASSERT_NE(alert, nullptr) << "the alert is the welcome window's";
    EXPECT_EQ(alert->text(), QStringLiteral("The file “notes.txt” is not an SQLite database: its contents are of "
                                            "another kind, or encrypted."));
    TestSupport::pressAlertButton(alert, QStringLiteral("OK"));
    TestSupport::pumpEvents(100);
    EXPECT_TRUE(controller.documents().isEmpty());
    EXPECT_TRUE(welcome->isVisible());
}

// Started with only a file that does not open, the program shows its alert (no document
// window), and once it is answered the welcome window; the program goes on.
TEST_F(WelcomeWindow, ALaunchWithOnlyABadFileAlertsThenShowsTheWelcomeWindow)
{
    AppDelegate delegate;
    delegate.createMainWindowController();
    MainWindowController* shown = delegate.mainWindowController();
    ASSERT_NE(shown, nullptr);
    const QString missing = dir.filePath(QStringLiteral("missing.sqlite"));
    bool quitAsked = false;
    // The context object of the connection. Declared after the flag, it is destroyed first, so the
    // lambda cannot write to a flag that is gone.
    QObject watching;
    QObject::connect(qApp, &QGuiApplication::lastWindowClosed, &watching, [&quitAsked] { quitAsked = true; });

    // As the program starts: the files of the command line, then the welcome window a
    // second later unless a document is open.
    delegate.openFiles({missing});
    EXPECT_TRUE(controller.documents().isEmpty()) << "no document window for the file";
    QMessageBox* alert = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return (alert = visibleAlert()) != nullptr; }));
    EXPECT_EQ(alert->text(), QStringLiteral("The file “missing.sqlite” could not be found."));
    EXPECT_EQ(alert->windowTitle(), QStringLiteral("Tabulo for SQLite"));
    // Called by hand in place of the launch's one-second wait, at the moment when the alert is
    // still unanswered.
    delegate.displayMainWindowIfRequired();
    EXPECT_FALSE(shown->isVisible()) << "not while the alert is up";

    TestSupport::pressAlertButton(alert, QStringLiteral("OK"));
    // The test makes no second call to show the window: answering the alert must be enough to
    // bring it up.
    EXPECT_TRUE(pumpUntil([&] { return shown->isVisible(); }));
    EXPECT_FALSE(quitAsked) << "the program goes on";
    EXPECT_TRUE(controller.documents().isEmpty());
    shown->close();
}

TEST_F(WelcomeWindow, ARecentFileClosesTheWindowOnlyOnceItHasOpened)
{
    QString chinook;
    COPY_TEST_DATA(chinook, QStringLiteral("Chinook_Sqlite.sqlite"), dir);
    const QString path = dir.filePath(QStringLiteral("music.db"));
    ASSERT_TRUE(QFile::rename(chinook, path));
    noteRecent({path});
    showWelcome();
    QListView* list = welcome->recentFilesTableView();
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
    // The document exists as soon as the double click returns, while its schema is still to be
    // loaded.
    ASSERT_NE(documentAt(path), nullptr);
    EXPECT_TRUE(welcome->isVisible()) << "the database is not read yet";
    bool loaded = false;
    // Connected before the test pumps any events, so that the end of the load is not missed.
    QObject::connect(documentAt(path), &SQLiteDocument::schemaLoaded, [&loaded] { loaded = true; });
    ASSERT_TRUE(pumpUntil([&] { return loaded; }));
    EXPECT_TRUE(pumpUntil([this] { return !welcome->isVisible(); }));
}

TEST_F(WelcomeWindow, DoubleClickingBelowTheLastRowOnlyLogs)
{
    LoggedLines logged;
    showWelcome();
    QListView* list = welcome->recentFilesTableView();
    const QRect last = list->visualRect(list->model()->index(0, 0));
    // The click needs blank room inside the viewport, 20 pixels under the last row; outside it,
    // the test would prove nothing.
    ASSERT_LT(last.bottom() + 20, list->viewport()->height());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, QPoint(last.center().x(), last.bottom() + 20));
    TestSupport::pumpEvents(50);
    // An invalid model index has row and column -1. The filter drops unrelated log lines, and
    // exactly one line of this kind may remain.
    EXPECT_EQ(logged.lines().filter(QStringLiteral("Invalid selected")), QStringList{"Invalid selected (-1,-1)"});
    EXPECT_FALSE(welcome->samplePanel());
    EXPECT_TRUE(controller.documents().isEmpty());
}

TEST_F(WelcomeWindow, NewDatabaseOpensAnUntitledDocumentAndCloses)
{
    showWelcome();
    welcome->newDatabaseButton()->click();
    // Checked without pumping events: an untitled document has no file to wait for, so the window
    // closes within the click.
    EXPECT_EQ(controller.documents().size(), 1);
    EXPECT_FALSE(welcome->isVisible());
}

TEST_F(WelcomeWindow, TheDelegateShowsItOnlyWhileNoDocumentIsOpen)
{
    AppDelegate delegate;
    delegate.createMainWindowController();
    MainWindowController* shown = delegate.mainWindowController();
    ASSERT_NE(shown, nullptr);
    EXPECT_FALSE(shown->isVisible()) << "made at launch, shown a second later";
    delegate.displayMainWindowIfRequired();
    EXPECT_TRUE(shown->isVisible());
    // Closed first, so that the check after the new document shows whether the delegate would
    // bring it up again.
    shown->close();

    controller.newDocument();
    delegate.displayMainWindowIfRequired();
    EXPECT_FALSE(shown->isVisible());
}

// Changes an earlier run could not write were kept aside: the next start names the file
// once, over the welcome window, and then no more.
TEST_F(WelcomeWindow, ChangesKeptAsideByAnEarlierRunAreNamedOnce)
{
    const QString path = dir.filePath(QStringLiteral("user.db"));
    ASSERT_TRUE(SQLiteTestFiles::makeDatabase(path, QStringLiteral("delete"), 3));
    auto database = SQLiteConnection::databaseWithPath(path);
    ASSERT_TRUE(database->open());
    VTError error;
    const QString kept = SQLiteUnsavedChanges::keep(*database, QStringLiteral("user.db"), &error);
    database->close();
    ASSERT_FALSE(kept.isEmpty()) << error.localizedDescription().toStdString();
    // The mask picks out the bits that would open the file to others: mode 0600 gives 0 and
    // passes, 0644 leaves the read bits and fails. The folder is checked the same way below, for
    // reading and entering.
    EXPECT_EQ(QFileInfo(kept).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup), 0);
    EXPECT_EQ(QFileInfo(QFileInfo(kept).path()).permissions()
                  & (QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther),
              0);
    auto keptDatabase = SQLiteConnection::databaseWithPath(kept);
    // Opened read-only so that looking at the kept file cannot change it.
    ASSERT_TRUE(keptDatabase->openReadOnly());
    {
        // The inner scope ends the query's cursor before the connection is closed.
        auto rows = keptDatabase->executeQuery(QStringLiteral("SELECT count(*) FROM t"));
        ASSERT_TRUE(rows && rows->next());
        EXPECT_EQ(rows->value(0).toLongLong(), 3);
    }
    keptDatabase->close();

    AppDelegate delegate;
    delegate.createMainWindowController();
    // The window has to be up before the delegate tells of the file, as the alert is expected to
    // have it as parent.
    delegate.displayMainWindowIfRequired();
    delegate.tellOfUnsavedChanges();
    QMessageBox* alert = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return (alert = visibleAlert()) != nullptr; }));
    EXPECT_TRUE(alert->informativeText().contains(QDir::toNativeSeparators(kept))) << alert->informativeText().toStdString();
    EXPECT_EQ(alert->parentWidget(), delegate.mainWindowController());
    TestSupport::pressAlertButton(alert, QStringLiteral("OK"));
    ASSERT_TRUE(pumpUntil([] { return visibleAlert() == nullptr; }));

    delegate.tellOfUnsavedChanges();
    TestSupport::pumpEvents(50);
    EXPECT_EQ(visibleAlert(), nullptr) << "told once";
    EXPECT_TRUE(QFileInfo::exists(kept)) << "the file itself stays for the user";
    delegate.mainWindowController()->close();
    // The program leaves the kept file in place, and keep() was given no folder of the test's, so
    // the test removes it itself.
    QFile::remove(kept);
}
