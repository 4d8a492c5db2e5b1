/*
 * Runs SQLiteFileWatcher against real files in a temporary folder and checks which changes it
 * reports, and when. Each test fixes a baseline by building a watcher, alters a file through the
 * helpers, then calls the check by hand and looks at the paths the delegate gathered. The order
 * matters: a change made before the watcher is built becomes part of its baseline and goes
 * unreported. Reports add up over a test, so later expectations count the earlier ones too. One
 * test leaves the checking to the watcher's own timer instead.
 */
#include "EventPump.h"
#include "LoggedLines.h"
#include "SQLiteFileWatcher.h"
#include "SQLiteFileWatcherDelegate.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Keeps each reported path in order, repeats included, so that a test can tell a second report of
// the same file from none.
class Reports : public SQLiteFileWatcherDelegate
{
public:
    void sqliteFileWatcherHasDetectedChange(SQLiteFileWatcher&, const QString& path) override { paths << path; }
    QStringList paths;
};

// Appends, creating the file if it is absent. The file closes as the function returns, so in
// `write(...) && touch(...)` the bytes are flushed before the time is moved.
bool write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Append) && file.write(bytes) == bytes.size();
}

// Gives `path` the modification time of `model`, to the nanosecond.
bool copyModificationTime(const QString& model, const QString& path)
{
    struct stat attributes {};
    if (::stat(QFile::encodeName(model).constData(), &attributes) != 0)
        return false;
    // utimensat takes the access time first and the modification time second.
    const timespec times[2] = {attributes.st_atim, attributes.st_mtim};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

// Moves the file's modification time by a second, so that a write is seen even where the
// file system keeps coarse times.
bool touch(const QString& path, int seconds = 1)
{
    struct stat attributes {};
    if (::stat(QFile::encodeName(path).constData(), &attributes) != 0)
        return false;
    timespec times[2] = {attributes.st_atim, attributes.st_mtim};
    // Counts from the file's present time, not from the clock, so repeated calls add up: a file at
    // 100 s goes to 101 s, then to 102 s.
    times[1].tv_sec += seconds;
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

class FileWatcherTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        makeFiles(QStringLiteral("watched"));
    }

    // A database file with both companions, watched from now on by name.
    void makeFiles(const QString& name)
    {
        // Also redirects `path`, which makeWatcher() reads: call this before making the watcher
        // meant for these files.
        path = dir.filePath(name + QStringLiteral(".sqlite"));
        ASSERT_TRUE(write(path, "database"));
        ASSERT_TRUE(write(path + QStringLiteral("-wal"), "log"));
        ASSERT_TRUE(write(path + QStringLiteral("-shm"), "index"));
    }

    // A watcher whose own timer never fires during the test: checks are made by hand.
    std::unique_ptr<SQLiteFileWatcher> makeWatcher() { return std::make_unique<SQLiteFileWatcher>(path, &reports, 1000000); }

    QTemporaryDir dir;
    QString path;
    Reports reports;
};

} // namespace

TEST_F(FileWatcherTest, TellsWrittenAndReplacedFilesButNotFilesThatComeOrGo)
{
    const struct
    {
        const char* name;
        std::function<bool(const QString& file)> change;
        bool modified;
        // Null where no log line is looked for; otherwise %1 becomes the watched path.
        const char* logged;
    } cases[] = {
        {"unchanged", [](const QString&) { return true; }, false, nullptr},
        {"written", [](const QString& file) { return write(file, "more") && touch(file); }, true,
         "File date has changed. Need to update. (%1)."},
        // Another file put in its place, with the very same modification time.
        {"replaced",
         [](const QString& file) {
             const QString other = file + QStringLiteral(".new");
             // Both files exist until the rename, so their file numbers must differ; with equal
             // times, only the number can give the replacement away.
             return write(other, "other bytes") && copyModificationTime(file, other)
                 && ::rename(QFile::encodeName(other).constData(), QFile::encodeName(file).constData()) == 0;
         },
         true, "File number has changed. Need to update. (%1)."},
        {"removed", [](const QString& file) { return QFile::remove(file); }, false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh files for each case, such as "removed.sqlite", so that one case's change cannot
        // reach the next.
        makeFiles(QString::fromUtf8(c.name));
        auto watcher = makeWatcher();
        const SQLiteFileWatcher::FileStats before = watcher->baseline(path);
        // Without both values the comparison below would have nothing to compare against, and the
        // "false" cases would prove nothing.
        ASSERT_TRUE(before.fileNumber && before.modified);
        ASSERT_TRUE(c.change(path));
        const LoggedLines log;
        EXPECT_EQ(watcher->isFileModified(path, before.modified, before.fileNumber), c.modified);
        if (c.logged) {
            EXPECT_TRUE(log.lines().contains(QString::fromUtf8(c.logged).arg(path)))
                << log.lines().join(QLatin1Char('\n')).toStdString();
        }
        // Shows that the number alone revealed the replacement.
        if (std::string(c.name) == "replaced") {
            EXPECT_EQ(SQLiteFileWatcher::lastModifyDateForFile(path), before.modified) << "the time did not move";
        }
    }
}

TEST_F(FileWatcherTest, AFileMissingAtTheBaselineIsNoChange)
{
    QFile::remove(path + QStringLiteral("-wal"));
    auto watcher = makeWatcher();
    EXPECT_FALSE(watcher->baseline(path + QStringLiteral("-wal")).fileNumber);
    // The log appears after the baseline: not noticed until the next baseline.
    ASSERT_TRUE(write(path + QStringLiteral("-wal"), "new log"));
    watcher->checkForModifyOrDelete();
    EXPECT_TRUE(reports.paths.isEmpty());
    // The new baseline includes the log, so the append that follows counts as a change.
    watcher->updateStats();
    ASSERT_TRUE(write(path + QStringLiteral("-wal"), "more") && touch(path + QStringLiteral("-wal")));
    watcher->checkForModifyOrDelete();
    EXPECT_EQ(reports.paths, QStringList{path + QStringLiteral("-wal")});
}

TEST_F(FileWatcherTest, ReportsTheFirstChangedFileAtEveryCheckUntilANewBaseline)
{
    auto watcher = makeWatcher();
    ASSERT_TRUE(touch(path + QStringLiteral("-shm")));
    watcher->checkForModifyOrDelete();
    EXPECT_EQ(reports.paths, QStringList{path + QStringLiteral("-shm")});
    // Two files now differ from the baseline, yet the check adds one report: the list grows from 1
    // to 2.
    ASSERT_TRUE(touch(path));
    watcher->checkForModifyOrDelete();
    EXPECT_EQ(reports.paths.last(), path) << "the database file is looked at first";
    EXPECT_EQ(reports.paths.size(), 2);
    watcher->updateStats();
    watcher->checkForModifyOrDelete();
    EXPECT_EQ(reports.paths.size(), 2);
}

TEST_F(FileWatcherTest, APausedOrStoppedWatcherTellsNothing)
{
    auto watcher = makeWatcher();
    ASSERT_TRUE(touch(path));
    watcher->pauseWatching();
    EXPECT_TRUE(watcher->isPaused());
    watcher->checkForModifyOrDelete();
    EXPECT_TRUE(reports.paths.isEmpty());
    // Resuming takes no new baseline: the touch made before the pause is still reported.
    watcher->startWatching();
    watcher->checkForModifyOrDelete();
    EXPECT_EQ(reports.paths.size(), 1);
    watcher->stopWatching();
    // Stopping is final. The file still differs from the baseline, so a revived watcher would add
    // a second report.
    watcher->startWatching();
    watcher->checkForModifyOrDelete();
    EXPECT_EQ(reports.paths.size(), 1);
    EXPECT_TRUE(watcher->isStopped());
}

TEST_F(FileWatcherTest, ChecksByItselfEveryInterval)
{
    SQLiteFileWatcher watcher(path, &reports, 50);
    // Leaves room for about three checks of an unchanged file, none of which may report.
    TestSupport::pumpEvents(150);
    EXPECT_TRUE(reports.paths.isEmpty());
    ASSERT_TRUE(touch(path));
    EXPECT_TRUE(TestSupport::pumpUntil([this] { return !reports.paths.isEmpty(); }));
}

TEST_F(FileWatcherTest, TheDefaultsAreTenSecondsAndARearmAfterTwoAndAHalf)
{
    const SQLiteFileWatcher::Timing timing;
    EXPECT_EQ(timing.checkIntervalMs, 10000);
    EXPECT_EQ(timing.rearmDelayMs, 2500);
    EXPECT_EQ(timing.settleDelayMs, 500);
    EXPECT_EQ(timing.busyPollMs, 1000);
}

// Watched through a symbolic link, the companions are those beside the file the link
// leads to, where SQLite keeps them: a write of another program into that log is seen.
TEST_F(FileWatcherTest, ThroughALinkTheLogBesideTheFileLinkedToIsWatched)
{
    // The link's name differs from the file's, so "link.sqlite-wal" does not exist; a watcher that
    // looked beside the link would miss the write.
    const QString link = dir.filePath(QStringLiteral("link.sqlite"));
    ASSERT_EQ(::symlink(QFile::encodeName(path).constData(), QFile::encodeName(link).constData()), 0);
    SQLiteFileWatcher watcher(link, &reports, 1000000);
    EXPECT_EQ(watcher.walFilePath(), path + QStringLiteral("-wal"));
    EXPECT_EQ(watcher.shmFilePath(), path + QStringLiteral("-shm"));
    ASSERT_TRUE(write(path + QStringLiteral("-wal"), "more") && touch(path + QStringLiteral("-wal")));
    watcher.checkForModifyOrDelete();
    EXPECT_EQ(reports.paths, QStringList{path + QStringLiteral("-wal")});
}
