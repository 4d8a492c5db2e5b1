// The UI-state saver: the first window frame, debounced saves of the workspace windows'
// state, and reopening recovery files as tabs (real files in the test's own data folder).

#include "Document.h"
#include "EventPump.h"
#include "LogRecorder.h"
#include "TabuloAppStateHelper.h"
#include "VTDocumentController.h"
#include "VTUserDefaults.h"
#include "ThreadClock.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMainWindow>
#include <QProcess>
#include <QRandomGenerator>
#include <QScreen>
#include <QSplitter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

using TestSupport::pumpEvents;
using TestSupport::pumpUntil;

namespace {

// Set only for the child process that UITestingLeavesRecoveryFilesAlone starts; without it
// UITestingChild skips itself.
const QString ChildEnvironment = QStringLiteral("TABULO_APPSTATE_CHILD");

VTUserDefaults& defaults()
{
    return VTUserDefaults::standardUserDefaults();
}

// Asked of the helper itself, so the tests write to the very folder that restoreUIState() reads.
QString recoveryFolder()
{
    return TabuloAppStateHelper::sharedInstance().recoverPathBaseDirectory();
}

// The folders are made first because opening a file for writing does not create them;
// "sub/two.json" needs that. A failed assertion leaves only this function, not the calling test.
void writeFileMakingFolders(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Writes the two keys a recovery file needs, both as strings. Tests for malformed files leave one
// out or give it another type.
QByteArray recoveryJSON(const QString& tabName, const QString& text)
{
    QJsonObject object;
    object.insert(QStringLiteral("tabName"), tabName);
    object.insert(QStringLiteral("fileContents"), text);
    return QJsonDocument(object).toJson();
}

// Empties the folder and keeps it (with its permissions).
void emptyFolder(const QString& path)
{
    QDir folder(path);
    // Hidden and system entries are listed too, so that leftovers such as broken links do not
    // reach the next test.
    for (const QFileInfo& entry : folder.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        // isDir() follows links, so a link to a folder has to be told apart: it is removed as a
        // link, while removing it recursively would empty the folder it points to.
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.filePath()).removeRecursively();
        else
            QFile::remove(entry.filePath());
    }
}

class AppStateHelperTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TabuloAppStateHelper::sharedInstance().saveStateNow(); // nothing left pending
        // The keys are removed after the save above, because saving can itself write the window
        // frame and the state.
        defaults().removeObjectForKey(TabuloAppStateHelper::AppStateKey);
        defaults().removeObjectForKey(TabuloAppStateHelper::LastWindowFrameKey);
        emptyFolder(recoveryFolder());
        emptyFolder(TabuloAppStateHelper::malformedRecoveryDirectory());
        // Returning true tells the helper that the text was taken over, which lets it delete the
        // recovery file.
        TabuloAppStateHelper::sharedInstance().setRecoveredTabOpener([this](const QString& name, const QString& text) {
            opened.append({name, text});
            return true;
        });
    }
    void TearDown() override
    {
        // The opener set in SetUp holds this fixture, so it is taken out before the fixture is
        // destroyed.
        TabuloAppStateHelper::sharedInstance().setRecoveredTabOpener({});
        for (VTDocument* document : VTDocumentController::sharedDocumentController().documents())
            document->close();
        // Lets events queued by the closing windows run before the next test starts.
        pumpEvents(10);
    }

    // Registers the document with the shared controller before its window is made and shown. The
    // caller does not delete it; TearDown closes every document the controller knows.
    Document* openWorkspace()
    {
        auto* document = new Document;
        VTDocumentController::sharedDocumentController().addDocument(document);
        document->makeWindowControllers();
        document->showWindows();
        return document;
    }

    // Name and text of each recovered tab, in the order the helper handed them over.
    QList<QPair<QString, QString>> opened;
};

TEST_F(AppStateHelperTest, RectanglesRoundTripThroughTheirTextForm)
{
    EXPECT_EQ(TabuloAppStateHelper::stringFromRect(QRect(100, -20, 600, 400)), "{{100, -20}, {600, 400}}");
    bool ok = false;
    EXPECT_EQ(TabuloAppStateHelper::rectFromString("{{100, -20}, {600, 400}}", &ok), QRect(100, -20, 600, 400));
    EXPECT_TRUE(ok);
    // Fractions are cut off, not rounded: 1.5 becomes 1 and 300.9 becomes 300.
    EXPECT_EQ(TabuloAppStateHelper::rectFromString("{{1.5, 2}, {300.9, 40}}", &ok), QRect(1, 2, 300, 40));
    // Rejected are an empty text, a missing number, anything after the closing braces even on a
    // new line, a letter, and a negative width. The flag is reused between calls, so the parser
    // has to set it each time.
    for (const char* bad : {"", "{{1, 2}, {3}}", "{{1, 2}, {3, 4}}\nx", "{{a, 2}, {3, 4}}", "{{1, 2}, {-3, 4}}"}) {
        EXPECT_TRUE(TabuloAppStateHelper::rectFromString(bad, &ok).isNull()) << bad;
        EXPECT_FALSE(ok) << bad;
    }
}

// Width and height are raised separately and the position is kept: 900 by 300 becomes 900 by 400,
// and 500 by 700 becomes 600 by 700. A missing value and an unreadable one both give the default
// of 1270 by 650 at the origin.
TEST_F(AppStateHelperTest, TheFirstFrameIsTheSavedOneAtLeast600By400)
{
    struct Case
    {
        const char* saved;
        QRect frame;
    };
    const Case cases[] = {
        {nullptr, QRect(0, 0, 1270, 650)},
        {"{{100, 100}, {500, 300}}", QRect(100, 100, 600, 400)},
        {"{{10, 20}, {900, 300}}", QRect(10, 20, 900, 400)},
        {"{{10, 20}, {500, 700}}", QRect(10, 20, 600, 700)},
        {"not a frame", QRect(0, 0, 1270, 650)},
    };
    for (const Case& c : cases) {
        if (c.saved)
            defaults().setString(QString::fromUtf8(c.saved), TabuloAppStateHelper::LastWindowFrameKey);
        else
            defaults().removeObjectForKey(TabuloAppStateHelper::LastWindowFrameKey);
        EXPECT_EQ(TabuloAppStateHelper::sharedInstance().mainWindowSize(), c.frame) << (c.saved ? c.saved : "none");
    }
}

TEST_F(AppStateHelperTest, AWorkspaceWindowWithoutASavedFrameIsCentred)
{
    Document* document = openWorkspace();
    const QRect frame = document->window()->geometry();
    EXPECT_EQ(frame.size(), QSize(1270, 650));
    // The default frame starts at 0, 0, so the centring is a step of its own when the window
    // opens. It is measured on the available area, which leaves out panels and docks.
    EXPECT_EQ(frame.center(), document->window()->screen()->availableGeometry().center());
}

TEST_F(AppStateHelperTest, AWorkspaceWindowKeepsASavedFrame)
{
    // Stored before the document is opened, since the window takes its frame while opening.
    defaults().setString(QStringLiteral("{{100, 100}, {500, 300}}"), TabuloAppStateHelper::LastWindowFrameKey);
    Document* document = openWorkspace();
    EXPECT_EQ(document->window()->geometry(), QRect(100, 100, 600, 400));
}

// Each request restarts the two-second delay. With requests at about 0, 400 and 800 ms, the write
// is due near 2800 ms; if the first delay kept running, it would come only about 1200 ms after the
// last request and miss the lower bound.
TEST_F(AppStateHelperTest, BurstsOfSavesWriteOnceTwoSecondsAfterTheLast)
{
    Document* document = openWorkspace();
    LogRecorder log;
    auto& helper = TabuloAppStateHelper::sharedInstance();
    QElapsedTimer clock;
    clock.start();
    helper.saveState();
    pumpEvents(400);
    helper.saveState();
    pumpEvents(400);
    helper.saveState();
    const qint64 last = clock.elapsed();
    const TestSupport::ThreadClock sinceLast;
    ASSERT_TRUE(pumpUntil([&] { return defaults().hasStoredValue(TabuloAppStateHelper::AppStateKey); }));
    const qint64 written = clock.elapsed() - last;
    // Leaves 100 ms of room for a timer that fires slightly early.
    EXPECT_GE(written, 1900);
    // Late by the window thread's own time only, not by its waits for a processor.
    EXPECT_LE(sinceLast.ownMs(), 2600) << written << " ms on the wall clock";
    // Waits a little longer, so that a second write following closely would show up as a second
    // log message.
    pumpEvents(300);
    EXPECT_EQ(log.messagesContaining("Want to save state").size(), 1);

    const QVariantList states = defaults().arrayForKey(TabuloAppStateHelper::AppStateKey);
    // One open workspace makes one entry, and its values are compared with the live window. No
    // query tab was opened, so its tab list is empty.
    ASSERT_EQ(states.size(), 1);
    const QVariantMap state = states.first().toMap();
    EXPECT_EQ(state.value("WindowSize").toString(), TabuloAppStateHelper::stringFromRect(document->window()->geometry()));
    EXPECT_EQ(state.value("TreeViewPosition").toLongLong(), document->actualSplitView()->sizes().first());
    EXPECT_TRUE(state.value("Tabs").toList().isEmpty());
}

TEST_F(AppStateHelperTest, SaveNowWritesAtOnceAndCancelsThePendingSave)
{
    openWorkspace();
    LogRecorder log;
    auto& helper = TabuloAppStateHelper::sharedInstance();
    helper.saveState();
    helper.saveStateNow();
    EXPECT_TRUE(defaults().hasStoredValue(TabuloAppStateHelper::AppStateKey));
    // Longer than the two-second delay, so a save that was still pending would have run and logged
    // a second message.
    pumpEvents(2400);
    EXPECT_EQ(log.messagesContaining("Want to save state").size(), 1);
}

TEST_F(AppStateHelperTest, WithoutWorkspaceWindowsTheStateIsRemovedAndTheMainFrameStillWritten)
{
    // An old state is stored first, so the test sees it being removed and not just never written.
    defaults().setObject(QVariantList{QVariantMap{}}, TabuloAppStateHelper::AppStateKey);
    QMainWindow other;
    other.setGeometry(40, 50, 700, 500);
    other.show();
    QApplication::setActiveWindow(&other);
    // The frame expected below is that of the active window, here a plain one that is no
    // workspace. Activation may arrive only with later events, so the test waits for it.
    ASSERT_TRUE(pumpUntil([&] { return QApplication::activeWindow() == &other; }));
    LogRecorder log;
    TabuloAppStateHelper::sharedInstance().saveStateNow();
    EXPECT_FALSE(defaults().hasStoredValue(TabuloAppStateHelper::AppStateKey));
    EXPECT_EQ(log.messagesContaining("SavedState: No windows open. No state to store.").size(), 1);
    EXPECT_EQ(defaults().stringForKey(TabuloAppStateHelper::LastWindowFrameKey),
              TabuloAppStateHelper::stringFromRect(other.geometry()));
    EXPECT_EQ(log.messagesContaining("Saved window rect as: ").size(), 1);
}

TEST_F(AppStateHelperTest, TheRecoveryFolderIsPrivate)
{
    const QFileInfo folder(recoveryFolder());
    EXPECT_TRUE(folder.isDir());
    // Masks the six group and other permissions, none of which may be set; the owner's own are not
    // checked.
    EXPECT_EQ(folder.permissions() & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                      | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther),
              QFileDevice::Permissions());
    EXPECT_TRUE(recoveryFolder().endsWith("/Recovery"));
}

TEST_F(AppStateHelperTest, RecoveryFilesReopenAsTabsAndAreDeleted)
{
    const QString untitled = QDir(recoveryFolder()).filePath("one.json");
    // Lies in a subfolder, so the search has to go down into folders too.
    const QString recovered = QDir(recoveryFolder()).filePath("sub/two.json");
    writeFileMakingFolders(untitled, recoveryJSON("Untitled 2.sql", "select 1"));
    writeFileMakingFolders(recovered, recoveryJSON("Recovered - Untitled 2.sql", "select 2"));
    LogRecorder log;
    TabuloAppStateHelper::sharedInstance().restoreUIState();

    // The order in which files are found is not fixed, so the pairs are sorted by name and then by
    // text before comparing.
    std::sort(opened.begin(), opened.end());
    // The prefix is added once only: "Untitled 2.sql" gains it, while the name that already has it
    // stays as it is.
    const QList<QPair<QString, QString>> expected{{"Recovered - Untitled 2.sql", "select 1"},
                                                  {"Recovered - Untitled 2.sql", "select 2"}};
    EXPECT_EQ(opened, expected);
    EXPECT_FALSE(QFile::exists(untitled));
    EXPECT_FALSE(QFile::exists(recovered));
    EXPECT_EQ(log.messagesContaining("Started restoring UIState.").size(), 1);
    EXPECT_EQ(log.messagesContaining("Finished restoring UIState.").size(), 1);
}

TEST_F(AppStateHelperTest, UnreadableRecoveryFilesAreMovedAsideAndLinksLeftAlone)
{
    struct Case
    {
        const char* name;
        QByteArray bytes;
    };
    // Each entry fails at a different point: no JSON at all, JSON that is no object, a missing
    // name, a name that is a number, JSON cut off in the middle, and no bytes.
    const Case malformed[] = {
        {"not-json", "select 1"},
        {"array", "[1, 2]"},
        {"no-name", R"({"fileContents": "x"})"},
        {"number-name", R"({"tabName": 3, "fileContents": "x"})"},
        {"truncated", R"({"tabName": "a", "fileCon)"},
        {"empty", ""},
    };
    for (const Case& c : malformed)
        writeFileMakingFolders(QDir(recoveryFolder()).filePath(c.name), c.bytes);
    // Too big to be a tab's text.
    writeFileMakingFolders(QDir(recoveryFolder()).filePath("huge"), QByteArray(TabuloAppStateHelper::MaximumRecoveryFileSize + 1, ' '));

    QTemporaryDir outside;
    const QString target = outside.filePath("keep.json");
    writeFileMakingFolders(target, recoveryJSON("Outside", "secret"));
    // The target is a well-formed recovery file, so it would open as a tab if the link were
    // followed.
    ASSERT_TRUE(QFile::link(target, QDir(recoveryFolder()).filePath("link.json")));

    TabuloAppStateHelper::sharedInstance().restoreUIState();
    EXPECT_TRUE(opened.isEmpty());
    for (const Case& c : malformed)
        EXPECT_FALSE(QFile::exists(QDir(recoveryFolder()).filePath(c.name))) << c.name;
    // Six malformed files and the oversized one make 7; the link is not among them.
    EXPECT_EQ(QDir(TabuloAppStateHelper::malformedRecoveryDirectory()).entryList(QDir::Files).size(), 7);
    EXPECT_TRUE(QFile::exists(target));
    // Checks the link itself, while the line above checks that its target was not deleted or
    // moved.
    EXPECT_TRUE(QFileInfo(QDir(recoveryFolder()).filePath("link.json")).isSymLink());

    // A second start finds nothing more to open.
    TabuloAppStateHelper::sharedInstance().restoreUIState();
    EXPECT_TRUE(opened.isEmpty());
}

// The opener refuses the text here, so the file must stay and a later start can offer it again.
TEST_F(AppStateHelperTest, AFileWhoseTabCouldNotTakeTheTextStays)
{
    const QString path = QDir(recoveryFolder()).filePath("one.json");
    writeFileMakingFolders(path, recoveryJSON("Untitled 1.sql", "select 1"));
    TabuloAppStateHelper::sharedInstance().setRecoveredTabOpener([](const QString&, const QString&) { return false; });
    TabuloAppStateHelper::sharedInstance().restoreUIState();
    EXPECT_TRUE(QFile::exists(path));
}

// Recovery files are read from disk at every start: mutated files of every shape either
// reopen with exactly their text or are moved aside, and the folder ends empty.
TEST_F(AppStateHelperTest, MutatedRecoveryFilesReopenOrMoveAside)
{
    // The fixed seed makes the same 300 files on every run, so a failure can be repeated.
    QRandomGenerator random(20261214);
    // Quotes, a line break and a non-ASCII letter put escapes and a multi-byte character into the
    // JSON, so edits can hit those as well.
    const QByteArray seed = recoveryJSON("Untitled 3.sql", "select \"a\", 'b' -- ü\n");
    constexpr int Files = 300;
    for (int i = 0; i < Files; ++i) {
        QByteArray bytes = seed;
        // Gives 1 to 6 edits, since bounded(6) yields 0 to 5.
        const int edits = 1 + static_cast<int>(random.bounded(6));
        // Stops once the content is empty, because no position is left to pick; cutting at
        // position 0 leads there.
        for (int e = 0; e < edits && !bytes.isEmpty(); ++e) {
            const int at = static_cast<int>(random.bounded(bytes.size()));
            switch (random.bounded(4)) {
            case 0: bytes[at] = static_cast<char>(random.bounded(256)); break;
            case 1: bytes.remove(at, 1 + static_cast<int>(random.bounded(4))); break;
            case 2: bytes.insert(at, static_cast<char>(random.bounded(256))); break;
            default: bytes.truncate(at); break;
            }
        }
        writeFileMakingFolders(QDir(recoveryFolder()).filePath(QStringLiteral("f%1").arg(i)), bytes);
    }
    // Counted before the restore, which deletes or moves the files. A text that does not parse
    // gives an empty object, so both lookups fail and it counts as malformed.
    int expectedOpened = 0;
    for (int i = 0; i < Files; ++i) {
        QFile file(QDir(recoveryFolder()).filePath(QStringLiteral("f%1").arg(i)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
        if (object.value("tabName").isString() && object.value("fileContents").isString())
            ++expectedOpened;
    }
    TabuloAppStateHelper::sharedInstance().restoreUIState();
    EXPECT_EQ(opened.size(), expectedOpened);
    for (const auto& [name, text] : opened)
        EXPECT_TRUE(name.startsWith("Recovered - ")) << name.toStdString();
    EXPECT_TRUE(QDir(recoveryFolder()).entryList(QDir::Files).isEmpty());
    // Each of the 300 files must end in exactly one place: those not opened are all found in the
    // malformed folder.
    EXPECT_EQ(QDir(TabuloAppStateHelper::malformedRecoveryDirectory()).entryList(QDir::Files).size(), Files - expectedOpened);
}

// Runs in a child process started with IS_UI_TESTING among its arguments.
TEST_F(AppStateHelperTest, UITestingChild)
{
    // An ordinary run lacks the special argument, so the test would fail at the next check instead
    // of being skipped.
    if (!qEnvironmentVariableIsSet(qPrintable(ChildEnvironment)))
        GTEST_SKIP() << "runs only as the child of UITestingLeavesRecoveryFilesAlone";
    ASSERT_TRUE(QCoreApplication::arguments().contains(TabuloAppStateHelper::UITestingArgument));
    const QString path = QDir(recoveryFolder()).filePath("one.json");
    writeFileMakingFolders(path, recoveryJSON("Untitled 1.sql", "select 1"));
    // SetUp has already installed an opener that accepts everything, so an untouched file shows
    // that the restore did not even try.
    TabuloAppStateHelper::sharedInstance().restoreUIState();
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(QFile::exists(path));
}

// The argument has to be there when the program starts, so the check runs in a second process of
// the same test program, limited by the filter to that one test.
TEST_F(AppStateHelperTest, UITestingLeavesRecoveryFilesAlone)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(ChildEnvironment, QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=AppStateHelperTest.UITestingChild"), TabuloAppStateHelper::UITestingArgument});
    // Waits up to 30 seconds; if the assertion fails, the destructor of QProcess kills the child.
    ASSERT_TRUE(child.waitForFinished(30000));
    const QString output = QString::fromUtf8(child.readAllStandardOutput());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // The exit code alone would not do, as a skipped test also ends with 0. GoogleTest does not
    // count skipped tests as passed, so this line shows that the child really ran its checks.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

} // namespace
