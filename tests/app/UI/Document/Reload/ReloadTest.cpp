/*
 * Checks how a document notices that another program changed its SQLite file, and how it reloads.
 * The document works on a temporary copy: edits through its connection reach the user's file only
 * by a save, and outside writes reach the window only by a reload. A test opens the file with
 * short watch timings, changes it from outside and pumps events while the watcher, the reload and
 * any question take their course. Progress is followed through the reloading flag, the count of
 * schema loads and the tables the document knows. Before a further outside write, tests often wait
 * until the watch is armed again.
 */
#include "ApplicationPreferences.h"
#include "DocumentWindowFixture.h"
#include "EventPump.h"
#include "LoggedLines.h"
#include "ProgressWindowController.h"
#include "SQLiteDataViewController.h"
#include "SQLiteDatabaseTreeViewController.h"
#include "SQLiteDocumentSaver.h"
#include "SQLiteDocumentWindow.h"
#include "SQLiteFileWatcher.h"
#include "SQLiteResultCursor.h"
#include "SQLiteStuctureViewController.h"
#include "SQLiteTable.h"
#include "SQLiteTestFiles.h"
#include "VTTextView.h"
#include "ThreadClock.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

using TestSupport::pumpEvents;
using TestSupport::pumpUntil;

// Short enough for tests, long enough to tell the steps apart.
SQLiteFileWatcher::Timing testTiming()
{
    // The tests compute their waits and limits from these values, so they move together when one
    // is changed. The re-arm delay is longer than half of itself plus scheduling noise, which lets
    // a test look in the middle of the rest.
    SQLiteFileWatcher::Timing timing;
    timing.checkIntervalMs = 400;
    timing.rearmDelayMs = 600;
    timing.settleDelayMs = 20;
    timing.busyPollMs = 50;
    return timing;
}

// Matches the whole text and skips hidden boxes. The null result means "not yet" to callers that
// poll with pumpUntil.
QMessageBox* visibleAlert(const QString& text)
{
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible() && box->text() == text)
            return box;
    return nullptr;
}

// If no button has exactly this text nothing is clicked, and the caller notices only when its next
// wait runs out.
void press(QMessageBox* box, const QString& title)
{
    for (QAbstractButton* button : box->buttons())
        if (button->text() == title)
            button->click();
}

const QString UnsavedQuestion = QStringLiteral("The database was changed by another program.");

class ReloadTest : public DocumentWindowFixture<>
{
protected:
    void SetUp() override
    {
        DocumentWindowFixture::SetUp();
        ApplicationPreferences& preferences = ApplicationPreferences::sharedInstance();
        // The preferences are one instance shared by all tests of the process, so the values found
        // here are kept and put back in TearDown.
        m_autoReload = preferences.sqliteAutoReloadDatabase();
        m_rowCounts = preferences.enableTableRowCounts();
        preferences.setSqliteAutoReloadDatabase(true);
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("watched.sqlite"));
    }

    void TearDown() override
    {
        DocumentWindowFixture::TearDown();
        ApplicationPreferences::sharedInstance().setSqliteAutoReloadDatabase(m_autoReload);
        ApplicationPreferences::sharedInstance().setEnableTableRowCounts(m_rowCounts);
    }

    // Opens the file with the test's timing and waits until the watch is armed (when the
    // preference asks for a watch).
    void open(const QString& script = QStringLiteral("CREATE TABLE t (a); INSERT INTO t VALUES (1);"))
    {
        ASSERT_TRUE(SQLiteTestFiles::runScript(path, script));
        doc = new SQLiteDocument;
        // Timing, path and signal connection are set before the window is made, so that the first
        // watch uses the short timing and the first schema load is counted.
        doc->setFileWatchTiming(testTiming());
        doc->setFilePath(path);
        QObject::connect(doc, &SQLiteDocument::schemaLoaded, [this] { ++loads; });
        doc->makeWindowControllers();
        doc->showWindows();
        ASSERT_TRUE(pumpUntil([this] { return loads > 0; }));
        // With the preference off there is no watcher, and waiting for one would run into the
        // timeout.
        if (ApplicationPreferences::sharedInstance().sqliteAutoReloadDatabase()) {
            ASSERT_TRUE(pumpUntil([this] { return watching(); }));
        }
    }

    // The watcher is null while nothing is watched and after the document has closed, hence the
    // check before it is asked.
    bool watching() const { return doc->sqliteFileWatcher() && !doc->sqliteFileWatcher()->isPaused(); }

    // Another program changes the user's file.
    void writeOutside(const QString& sql)
    {
        ASSERT_TRUE(SQLiteTestFiles::runScript(path, sql)) << sql.toStdString();
    }

    // Asks the schema the document has loaded, not the file, so an outside table appears here only
    // after a reload.
    bool hasTable(const QString& name) const { return doc->tableFromTableName(name) != nullptr; }

    // The sheet is up only for part of a reload, so this has to be polled while the reload runs.
    static bool progressShown()
    {
        for (QWidget* widget : QApplication::allWidgets())
            if (auto* sheet = qobject_cast<ProgressWindowController*>(widget);
                sheet && sheet->isVisible() && sheet->labelString() == QStringLiteral("Reloading Database"))
                return true;
        return false;
    }

    QTemporaryDir dir;
    QString path;

private:
    bool m_autoReload = false;
    bool m_rowCounts = false;
};

} // namespace

TEST_F(ReloadTest, AnOutsideWriteReloadsWithinOneInterval)
{
    open();
    // Kept to show that the reload moves to a new working copy and deletes this one.
    const QString oldCopy = doc->tempDatabasePath();
    const std::shared_ptr<SQLiteConnection> connection = doc->database();
    bool sheetSeen = false;
    writeOutside(QStringLiteral("CREATE TABLE FromOutside (x); INSERT INTO t VALUES (2);"));
    // The window thread's own time: a busy machine that keeps it waiting for a processor
    // delays the check without the watcher being late.
    const TestSupport::ThreadClock clock;
    ASSERT_TRUE(pumpUntil([this] { return doc->isReloading(); }));
    // With a check every 400 ms the limit is 600 ms of the window thread's own time.
    EXPECT_LE(clock.ownMs(), testTiming().checkIntervalMs + 200) << "noticed at the next check";
    ASSERT_TRUE(pumpUntil(
        [&] {
            sheetSeen = sheetSeen || progressShown();
            return !doc->isReloading();
        }));
    EXPECT_TRUE(sheetSeen);
    EXPECT_TRUE(hasTable(QStringLiteral("FromOutside")));
    // Everyone who holds the connection goes on with the new copy.
    EXPECT_EQ(doc->database(), connection);
    // One row comes from the opening script and one from the outside write.
    auto cursor = connection->executeQuery(QStringLiteral("SELECT count(*) FROM t"));
    ASSERT_TRUE(cursor && cursor->next());
    EXPECT_EQ(cursor->value(0).toInt(), 2);
    // Ends the read before the wait below, so that no statement of this test is left open on the
    // connection.
    cursor.reset();
    EXPECT_NE(doc->tempDatabasePath(), oldCopy);
    EXPECT_FALSE(QFile::exists(oldCopy));
    EXPECT_EQ(connection->databasePath(), doc->tempDatabasePath());
    // Re-armed, with the new state as its baseline: nothing more to report.
    ASSERT_TRUE(pumpUntil([this] { return watching(); }));
    const int loadsAfter = loads;
    // Three intervals, 1200 ms, give a watcher with an outdated baseline time to start another
    // load.
    pumpEvents(3 * testTiming().checkIntervalMs);
    EXPECT_EQ(loads, loadsAfter);
}

// What another program changed shows in the tab in front once the reload ends, for the
// table selected in the tree before it.
TEST_F(ReloadTest, TheTabInFrontShowsTheOutsideChangeOfTheSelectedTable)
{
    open(QStringLiteral("CREATE TABLE t (a); INSERT INTO t VALUES (1); CREATE TABLE other (b);"));
    doc->databaseTreeViewController()->selectByTitle(QStringLiteral("t"), 0);
    ASSERT_NE(doc->structureViewController()->table(), nullptr);
    ASSERT_EQ(doc->structureViewController()->table()->name(), QStringLiteral("t"));

    const auto structureText = [this] { return doc->structureViewController()->structureTextView()->string(); };
    // Converts the text before the first space. Text that does not start with a number gives 0,
    // which matches neither count expected below.
    const auto shownRows = [this] {
        return doc->dataViewController()->recordCountTextField()->text().section(QLatin1Char(' '), 0, 0).toInt();
    };
    doc->onStructure();
    ASSERT_FALSE(structureText().contains(QLatin1String("fromoutside"), Qt::CaseInsensitive));
    writeOutside(QStringLiteral("ALTER TABLE t ADD COLUMN FromOutside TEXT;"));
    // The start is awaited before the end. Waiting only for the flag to be false would succeed at
    // once, before the watcher has noticed anything.
    ASSERT_TRUE(pumpUntil([this] { return doc->isReloading(); }));
    ASSERT_TRUE(pumpUntil([this] { return !doc->isReloading(); }));
    // No events are pumped after the reload ends, so the tab must already be up to date when the
    // flag drops.
    EXPECT_TRUE(structureText().contains(QLatin1String("FromOutside"))) << structureText().toStdString();
    // Compares pointers: a tab still holding the table object from before the reload would fail
    // even though the name is equal.
    EXPECT_EQ(doc->structureViewController()->table(), doc->tableFromTableName(QStringLiteral("t")))
        << "the tab holds the table of the new load";

    doc->onData();
    ASSERT_TRUE(pumpUntil([&] { return !doc->dataViewController()->isReading() && shownRows() == 1; }));
    // The second write waits for the re-armed watch, so that the reload that follows belongs to
    // this write alone.
    ASSERT_TRUE(pumpUntil([this] { return watching(); }));
    // Two values per row fit because the reload above brought in the added column. With the first
    // row this makes 3.
    writeOutside(QStringLiteral("INSERT INTO t VALUES (2, 'x'), (3, 'y');"));
    ASSERT_TRUE(pumpUntil([this] { return doc->isReloading(); }));
    ASSERT_TRUE(pumpUntil([this] { return !doc->isReloading(); }));
    EXPECT_TRUE(pumpUntil([&] { return !doc->dataViewController()->isReading() && shownRows() == 3; }))
        << shownRows();
}

// The user's file went away: the menu's reload cannot copy it, says so, and the window
// closes (its working copy with it).
TEST_F(ReloadTest, AReloadWhoseFileIsGoneAlertsAndCloses)
{
    open();
    const QString copy = doc->tempDatabasePath();
    ASSERT_TRUE(QFile::remove(path));
    QString failure;
    // The reported message is kept because the alert is then looked up by the same text.
    QObject::connect(doc, &SQLiteDocument::openingFailed, [&failure](const QString& message) { failure = message; });
    doc->onReloadDatabase();
    ASSERT_TRUE(pumpUntil([&] { return !failure.isEmpty(); }));
    EXPECT_FALSE(doc->isReloading());
    QMessageBox* alert = nullptr;
    // The assignment inside the condition keeps the box that ended the wait.
    ASSERT_TRUE(pumpUntil([&] { return (alert = visibleAlert(failure)) != nullptr; }));
    EXPECT_FALSE(doc->isClosed()) << "the window stays until the alert is read";
    alert->accept();
    ASSERT_TRUE(pumpUntil([this] { return doc->isClosed(); }));
    EXPECT_FALSE(QFile::exists(copy));
}

TEST_F(ReloadTest, AFileReplacedWithTheSameTimeIsNoticedByItsNumber)
{
    open();
    const QString replacement = dir.filePath(QStringLiteral("replacement.sqlite"));
    ASSERT_TRUE(QFile::copy(path, replacement));
    // Changes the replacement's modification time, which is why the times are copied only
    // afterwards.
    ASSERT_TRUE(SQLiteTestFiles::runScript(replacement, QStringLiteral("CREATE TABLE Replaced (x);")));
    struct stat original {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &original), 0);
    // utimensat expects the access time first and the modification time second, here with full
    // nanoseconds.
    const timespec times[2] = {original.st_atim, original.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(replacement).constData(), times, 0), 0);
    // A rename keeps the replacement's inode and times, so the path now leads to another file with
    // the old modification time.
    ASSERT_EQ(::rename(QFile::encodeName(replacement).constData(), QFile::encodeName(path).constData()), 0);
    // A precondition of the test: comparing modification times alone would find no change.
    ASSERT_EQ(SQLiteFileWatcher::lastModifyDateForFile(path),
              doc->sqliteFileWatcher()->baseline(path).modified);

    ASSERT_TRUE(pumpUntil([this] { return hasTable(QStringLiteral("Replaced")) && !doc->isReloading(); }));
}

TEST_F(ReloadTest, StatementsPauseTheWatchWhichIsReArmedAfterTheLastOne)
{
    open();
    const std::shared_ptr<SQLiteConnection> connection = doc->database();
    // A statement on another thread, as the query tab runs one.
    std::atomic<bool> release{false};
    std::thread statement([&] {
        // Claims the connection as a running statement does and holds it until the test releases
        // it.
        ASSERT_TRUE(connection->tryClaimExecution());
        while (!release.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        connection->setIsExecutingStatement(false);
    });
    ASSERT_TRUE(pumpUntil([this] { return doc->sqliteFileWatcher()->isPaused(); }));
    // Written while the watch is paused. The change must be held back now and still be found once
    // the watch resumes.
    writeOutside(QStringLiteral("CREATE TABLE FromOutside (x);"));
    pumpEvents(3 * testTiming().checkIntervalMs);
    EXPECT_FALSE(doc->isReloading()) << "not reported while a statement runs";
    EXPECT_FALSE(hasTable(QStringLiteral("FromOutside")));

    release.store(true);
    // After the join the connection is surely marked idle, so the clocks below start with the rest
    // period.
    statement.join();
    QElapsedTimer clock;
    clock.start();
    const TestSupport::ThreadClock ownClock;
    // Half of the 600 ms rest, so the watch must still be paused.
    pumpEvents(testTiming().rearmDelayMs / 2);
    EXPECT_TRUE(doc->sqliteFileWatcher()->isPaused()) << "still resting";
    // The table counts too, since a quick reload could begin and end between two polls.
    ASSERT_TRUE(pumpUntil([this] { return doc->isReloading() || hasTable(QStringLiteral("FromOutside")); }));
    // Wall time gives the lower limit of 600 ms, while the thread's own time gives the upper one:
    // 600 + 400 + 300 = 1300 ms.
    EXPECT_GE(clock.elapsed(), testTiming().rearmDelayMs);
    // Late by the window thread's own time only (not by waits for a processor).
    EXPECT_LE(ownClock.ownMs(), testTiming().rearmDelayMs + testTiming().checkIntervalMs + 300);
    ASSERT_TRUE(pumpUntil([this] { return hasTable(QStringLiteral("FromOutside")) && !doc->isReloading(); }));
}

TEST_F(ReloadTest, ASecondRequestWhileOneRunsIsIgnored)
{
    open();
    writeOutside(QStringLiteral("CREATE TABLE FromOutside (x);"));
    const LoggedLines log(500);
    const int loadsBefore = loads;
    // No events are pumped between the two calls, so the second meets the first still in progress.
    doc->onReloadDatabase();
    doc->onReloadDatabase();
    EXPECT_TRUE(log.lines().contains(QStringLiteral("Already reloading database. Cannot start process again.")));
    ASSERT_TRUE(pumpUntil([this] { return !doc->isReloading(); }));
    // Leaves time for a second load, had the ignored request been queued instead of dropped.
    pumpEvents(200);
    EXPECT_EQ(loads, loadsBefore + 1);
    EXPECT_TRUE(hasTable(QStringLiteral("FromOutside")));
}

TEST_F(ReloadTest, WithUnsavedChangesTheUserChoosesToReloadOrToKeepThem)
{
    open();
    // Keeping comes first, so the second round starts with a document that is still edited and has
    // already declined one change.
    for (const QString& answer : {QStringLiteral("Keep My Changes"), QStringLiteral("Reload")}) {
        SCOPED_TRACE(answer.toStdString());
        const bool reload = answer == QStringLiteral("Reload");
        // Marks the document as edited without touching its data, which is enough to make the
        // watcher ask.
        doc->updateChangeCount(VTDocument::ChangeDone);
        const QString table = reload ? QStringLiteral("Second") : QStringLiteral("First");
        writeOutside(QStringLiteral("CREATE TABLE %1 (x);").arg(table));
        QMessageBox* question = nullptr;
        ASSERT_TRUE(pumpUntil([&] { return (question = visibleAlert(UnsavedQuestion)) != nullptr; }));
        EXPECT_TRUE(doc->isReloading()) << "a reload is pending while the user decides";
        const int loadsBefore = loads;
        press(question, answer);
        ASSERT_TRUE(pumpUntil([this] { return !doc->isReloading(); }));
        // Keeping leaves the table unknown, the document edited and the load count unchanged.
        // Reloading turns all three around.
        EXPECT_EQ(hasTable(table), reload);
        EXPECT_EQ(doc->isDocumentEdited(), !reload);
        EXPECT_EQ(loads, loadsBefore + (reload ? 1 : 0));
        // The change is not reported again.
        ASSERT_TRUE(pumpUntil([this] { return watching(); }));
        // Declining must also move the baseline, otherwise one of these two checks would ask
        // again.
        pumpEvents(2 * testTiming().checkIntervalMs);
        EXPECT_EQ(visibleAlert(UnsavedQuestion), nullptr);
        EXPECT_FALSE(doc->isReloading());
    }
}

// One outside change, one question, whichever part finds it first: the save (its
// question: Reload / Save As… / Replace / Cancel) or the watcher (Reload / Keep My
// Changes). The other part asks nothing on top of it, nor again once it is answered.
TEST_F(ReloadTest, OneOutsideChangeGetsOneQuestion)
{
    open();
    // One hour, so that no autosave interferes and the only saves are those the test requests.
    doc->setAutosaveDelay(3600 * 1000);
    const QString saverQuestion = SQLiteDocumentWindow::outsideChangeMessage(doc->displayName());
    // Counts message boxes of any text, so an unexpected third alert is caught as well.
    const auto alertsShown = [] {
        int shown = 0;
        for (QWidget* widget : QApplication::allWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
                ++shown;
        return shown;
    };
    int mostAtOnce = 0;
    // Looks every 20 ms and keeps the highest count, because a second box may be gone again by the
    // end of the wait.
    const auto watchFor = [&](int milliseconds) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < milliseconds) {
            pumpEvents(20);
            mostAtOnce = std::max(mostAtOnce, alertsShown());
        }
    };
    for (const bool saveFirst : {false, true}) {
        SCOPED_TRACE(saveFirst ? "the save finds it first" : "the watcher finds it first");
        mostAtOnce = 0;
        // A real edit together with the change mark gives the save something to write.
        ASSERT_TRUE(doc->database()->executeUpdate(QStringLiteral("INSERT INTO t VALUES (3)")));
        doc->updateChangeCount(VTDocument::ChangeDone);
        if (saveFirst) {
            // The watch waits while the save runs, as it does for a statement.
            doc->sqliteFileWatcher()->pauseWatching();
            writeOutside(QStringLiteral("INSERT INTO t VALUES (2);"));
            doc->saveDocument();
            ASSERT_TRUE(pumpUntil([&] { return visibleAlert(saverQuestion) != nullptr; }));
            // Resumed only once the save's question is up, so that the watcher now meets the same
            // change and has to stay quiet about it.
            doc->sqliteFileWatcher()->startWatching();
        } else {
            writeOutside(QStringLiteral("INSERT INTO t VALUES (4);"));
            ASSERT_TRUE(pumpUntil([&] { return visibleAlert(UnsavedQuestion) != nullptr; }));
            // A File > Save that comes meanwhile (from a script, a menu the sheet does not
            // cover) finds the change too.
            doc->saveDocument();
        }
        // Several of the watcher's checks while the question is up.
        watchFor(4 * testTiming().checkIntervalMs);
        EXPECT_EQ(mostAtOnce, 1);
        QMessageBox* shown = visibleAlert(saveFirst ? saverQuestion : UnsavedQuestion);
        ASSERT_NE(shown, nullptr);
        press(shown, saveFirst ? QStringLiteral("Cancel") : QStringLiteral("Keep My Changes"));
        ASSERT_TRUE(pumpUntil([this] { return !doc->isReloading(); }));
        // Starts a new count after the answer. The 1600 ms that follow cover the 600 ms rest and
        // at least two checks.
        mostAtOnce = 0;
        watchFor(4 * testTiming().checkIntervalMs);
        EXPECT_EQ(mostAtOnce, 0) << "the same change is asked about again";
    }
}

// A program whose read spans a save in WAL mode keeps the save's log, and folds it in
// when it closes: the file's time moves and its log goes, but its pages are the save's.
// Neither the watcher nor the next save takes that for an outside change.
TEST_F(ReloadTest, ASavesLogFoldedInByAReaderIsNoOutsideChange)
{
    // WAL mode is stored in the database file, so it also applies to connections opened later.
    open(QStringLiteral("PRAGMA journal_mode=wal; CREATE TABLE t (a); INSERT INTO t VALUES (1);"));
    doc->setAutosaveDelay(3600 * 1000);
    auto reader = SQLiteConnection::databaseWithPath(path);
    ASSERT_TRUE(reader->openExisting());
    // BEGIN alone takes no read lock in SQLite. The SELECT below fixes the reader's snapshot,
    // which then lasts until COMMIT although the cursor is gone.
    ASSERT_TRUE(reader->executeUpdate(QStringLiteral("BEGIN")));
    {
        auto cursor = reader->executeQuery(QStringLiteral("SELECT count(*) FROM t"));
        ASSERT_TRUE(cursor && cursor->next());
    }
    ASSERT_TRUE(doc->database()->executeUpdate(QStringLiteral("INSERT INTO t VALUES (2)")));
    doc->updateChangeCount(VTDocument::ChangeDone);
    doc->saveDocument();
    // Both conditions are needed: a save that has not begun yet is not saving either, but the
    // document is still edited then.
    ASSERT_TRUE(pumpUntil([this] { return !doc->saver()->isSaving() && !doc->isDocumentEdited(); }));
    QFileInfo log(path + QStringLiteral("-wal"));
    ASSERT_GT(log.size(), 0) << "the read kept the save's log";

    // An edit waits unsaved while the reader folds the log in.
    ASSERT_TRUE(doc->database()->executeUpdate(QStringLiteral("INSERT INTO t VALUES (3)")));
    // With an unsaved edit, a false alarm would show up as a question and not just as a silent
    // reload.
    doc->updateChangeCount(VTDocument::ChangeDone);
    ASSERT_TRUE(reader->executeUpdate(QStringLiteral("COMMIT")));
    // The last connection to close a WAL database writes the log back into the file and removes
    // it.
    reader->close();
    // QFileInfo caches what it has read, so without the refresh the old size would be tested.
    log.refresh();
    ASSERT_FALSE(log.exists() && log.size() > 0) << "the reader's close folded the log in";
    const int loadsBefore = loads;
    pumpEvents(4 * testTiming().checkIntervalMs);
    EXPECT_EQ(visibleAlert(UnsavedQuestion), nullptr);
    // Covers the other form a false alarm could take, a reload without a question.
    EXPECT_EQ(loads, loadsBefore) << "nothing to read again";

    doc->saveDocument();
    ASSERT_TRUE(pumpUntil([this] { return !doc->saver()->isSaving(); }));
    EXPECT_FALSE(doc->isDocumentEdited());
    EXPECT_EQ(doc->saver()->stopped(), SQLiteDocumentSaver::Stop::None);
    EXPECT_EQ(visibleAlert(SQLiteDocumentWindow::outsideChangeMessage(doc->displayName())), nullptr);
    // Reads the user's file through a fresh connection, since the document's own connection would
    // show its working copy.
    auto check = SQLiteConnection::databaseWithPath(path);
    ASSERT_TRUE(check->openReadOnly());
    auto rows = check->executeQuery(QStringLiteral("SELECT count(*) FROM t WHERE a IN (2, 3)"));
    ASSERT_TRUE(rows && rows->next());
    // Value 2 comes from the first save and 3 from the second, so both must have arrived.
    EXPECT_EQ(rows->value(0).toInt(), 2);
    // The cursor is released before its connection is closed.
    rows.reset();
    check->close();
}

TEST_F(ReloadTest, TheWatchEndsWhenTheDocumentCloses)
{
    open();
    doc->close();
    EXPECT_EQ(doc->sqliteFileWatcher(), nullptr);
    // Logging is captured from after the close, so a watcher that lived on would give itself away
    // by its message.
    const LoggedLines log;
    writeOutside(QStringLiteral("CREATE TABLE FromOutside (x);"));
    pumpEvents(2 * testTiming().checkIntervalMs);
    EXPECT_TRUE(log.lines().filter(QStringLiteral("changed by another program")).isEmpty());
    EXPECT_FALSE(doc->isReloading());
}

TEST_F(ReloadTest, WithoutThePreferenceNothingIsWatched)
{
    // Set before open(), which reads the preference to decide whether to wait for a watch.
    ApplicationPreferences::sharedInstance().setSqliteAutoReloadDatabase(false);
    open();
    // 800 ms, longer than the delay after which a watch would be armed.
    pumpEvents(testTiming().rearmDelayMs + 200);
    EXPECT_EQ(doc->sqliteFileWatcher(), nullptr);
}

// Row counts and a query run on the document's connection from other threads while the
// document reloads again and again: no statement may ever meet a closed connection, and
// no read may be cut short.
TEST_F(ReloadTest, StatementsOfOtherThreadsNeverMeetAClosedConnectionDuringReloads)
{
    ApplicationPreferences::sharedInstance().setEnableTableRowCounts(true);
    QString script = QStringLiteral("CREATE TABLE t (a); ");
    constexpr int Tables = 12;
    constexpr int Rows = 300;
    // Builds t0 to t11 with 300 rows each. The first arg() fills every %1 with the table's index,
    // the second fills %2 with the row count.
    for (int index = 0; index < Tables; ++index)
        script += QStringLiteral("CREATE TABLE t%1 (a, b); WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 "
                                 "FROM c WHERE x < %2) INSERT INTO t%1 SELECT x, 'row ' || x FROM c; ")
                      .arg(index)
                      .arg(Rows);
    open(script);
    const std::shared_ptr<SQLiteConnection> connection = doc->database();

    std::atomic<bool> stop{false};
    std::atomic<int> notOpen{0};
    std::atomic<int> shortReads{0};
    std::atomic<int> reads{0};
    std::atomic<int> counts{0};
    // Counts only the error of a connection that is not open; other errors are left out. Both
    // threads call this, which works because it changes nothing but an atomic.
    const auto failed = [&](const VTError& error) {
        if (error.localizedDescription() == SQLiteConnection::notOpenError().localizedDescription())
            ++notOpen;
    };
    std::thread query([&] {
        while (!stop.load()) {
            auto cursor = connection->executeQuery(QStringLiteral("SELECT * FROM t0"));
            if (!cursor) {
                failed(connection->lastError());
            } else {
                // Read as a grid fills: in pieces, with pauses between them.
                int rows = 0;
                while (cursor->next())
                    if (++rows % 100 == 0)
                        std::this_thread::sleep_for(std::chrono::microseconds(300));
                // next() returns false at the end and on an error alike, so the error is asked for
                // first. Outside writes only add rows to t0, so fewer than 300 without an error
                // means a read cut short.
                if (cursor->stepError().isSet())
                    failed(cursor->stepError());
                else if (rows < Rows)
                    ++shortReads;
                else
                    ++reads;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    std::thread rowCounts([&] {
        // Goes round the twelve tables, from index 11 back to 0, until told to stop.
        for (int index = 0; !stop.load(); index = (index + 1) % Tables) {
            auto cursor = connection->executeQuery(QStringLiteral("SELECT count(*) FROM t%1").arg(index));
            if (!cursor) {
                failed(connection->lastError());
            } else if (cursor->next()) {
                if (cursor->value(0).toInt() < Rows)
                    ++shortReads;
                else
                    ++counts;
            } else if (cursor->stepError().isSet()) {
                failed(cursor->stepError());
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });

    const int loadsBefore = loads;
    for (int round = 1; round <= 5; ++round) {
        SCOPED_TRACE(round);
        writeOutside(QStringLiteral("INSERT INTO t0 VALUES (-%1, 'outside');").arg(round));
        // Called directly, without waiting for the watcher, so that the reloads follow each other
        // closely while both threads keep reading.
        doc->reloadDatabase();
        ASSERT_TRUE(pumpUntil([this] { return !doc->isReloading(); }));
        // The schema load's own row counts run on their queue meanwhile.
        pumpEvents(50);
    }
    // Both threads must end before the counters are judged and before the locals they refer to go
    // out of scope.
    stop.store(true);
    query.join();
    rowCounts.join();

    // Exactly one load per round: the watcher must not add a reload for a write that was already
    // read in.
    EXPECT_EQ(loads, loadsBefore + 5);
    EXPECT_EQ(notOpen.load(), 0);
    EXPECT_EQ(shortReads.load(), 0);
    // Without completed reads and counts, the zeros above would prove nothing.
    EXPECT_GT(reads.load(), 0);
    EXPECT_GT(counts.load(), 0);
    auto cursor = connection->executeQuery(QStringLiteral("SELECT count(*) FROM t0"));
    ASSERT_TRUE(cursor && cursor->next());
    // 300 original rows and one from each of the five rounds make 305.
    EXPECT_EQ(cursor->value(0).toInt(), Rows + 5);
}
