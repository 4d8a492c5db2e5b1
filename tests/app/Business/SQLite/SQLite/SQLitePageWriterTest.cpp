// Writing a database over a file in place, page by page: the file must end as SQLite's
// online backup would leave it, with only the differing pages written, and a kill at any
// moment must leave the old file or a journal that SQLite rolls back to it.
#include "FaultInjectingFiles.h"
#include "SQLiteConnection.h"
#include "SQLiteDatabaseFile.h"
#include "SQLiteFileFingerprint.h"
#include "SQLiteFileSaver.h"
#include "SQLitePageWriter.h"
#include "SQLiteResultCursor.h"
#include "SQLiteTestFiles.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

namespace {

QVariant scalarAt(const QString& path, const QString& sql)
{
    auto db = SQLiteConnection::databaseWithPath(path);
    if (!db->openReadOnly())
        return {};
    QVariant value;
    {
        auto cursor = db->executeQuery(sql);
        if (cursor && cursor->next())
            value = cursor->value(0);
    }
    db->close();
    return value;
}

// A user's file of 3,000 rows (or `rows`) over a few hundred pages, in rollback-journal mode.
bool makeUserFile(const QString& path, int pageSize = 4096, const QString& journalMode = QStringLiteral("delete"),
                  int rows = 3000)
{
    return SQLiteTestFiles::runScript(
        path, QStringLiteral("PRAGMA page_size=%1; PRAGMA journal_mode=%2; "
                             "CREATE TABLE t(id INTEGER PRIMARY KEY, a INTEGER, b TEXT); CREATE INDEX t_a ON t(a); "
                             "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < %3) "
                             "INSERT INTO t SELECT x, x * 7, hex(randomblob(100)) FROM c;")
                  .arg(pageSize)
                  .arg(journalMode)
                  .arg(rows));
}

// 40,000 rows, about 11 MB: a change of every 10th row journals the originals of nearly
// every page, more than each of the writer's comparing threads gathers for the journal at
// a time.
constexpr int BulkRows = 40000;
const QString BulkChange = QStringLiteral("UPDATE t SET a = a + 1, b = lower(b) WHERE id % 10 = 0");

// The working copy: the user's file copied, then changed by `script`.
bool makeWorkingCopy(const QString& user, const QString& copy, const QString& script)
{
    QFile::remove(copy);
    return QFile::copy(user, copy) && SQLiteTestFiles::runScript(copy, script);
}

// Writes the database at `source` into the file at `target` through the page writer
// (or, with `backup`, through SQLite's online backup) and counts the pages written.
SQLitePageWriter::Outcome writeInto(const QString& source, const QString& target, qint64* pagesWritten = nullptr,
                                    bool backup = false, VTError* error = nullptr)
{
    const FaultInjectingFiles disk(target);
    auto from = SQLiteConnection::databaseWithPath(source);
    auto into = SQLiteConnection::databaseWithPath(target);
    if (!from->openExisting() || !into->openExisting())
        return SQLitePageWriter::Outcome::Failed;
    VTError own;
    SQLitePageWriter::Outcome outcome = SQLitePageWriter::Outcome::Failed;
    if (backup) {
        bool declined = false;
        if (from->backupInto(*into, {}, &declined, error ? error : &own))
            outcome = SQLitePageWriter::Outcome::Written;
    } else {
        outcome = SQLitePageWriter::write(*from, *into, {}, error ? error : &own);
    }
    into->close();
    from->close();
    if (pagesWritten)
        *pagesWritten = disk.pagesWritten();
    return outcome;
}

// A user's file and its changed working copy in a folder of their own, both open: `from`
// on the copy, `into` on the user's file, which held `before` when they opened.
struct OpenFiles
{
    QTemporaryDir dir;
    QString user = dir.filePath(QStringLiteral("user.db"));
    QString copy = dir.filePath(QStringLiteral("copy.db"));
    QByteArray before;
    std::shared_ptr<SQLiteConnection> from = SQLiteConnection::databaseWithPath(copy);
    std::shared_ptr<SQLiteConnection> into = SQLiteConnection::databaseWithPath(user);

    bool open(const QString& change)
    {
        if (!makeUserFile(user) || !makeWorkingCopy(user, copy, change))
            return false;
        before = TestSupport::fileContents(user);
        return from->openExisting() && into->openExisting();
    }
    void close()
    {
        into->close();
        from->close();
    }
};

qint64 pageCount(const QString& path)
{
    return QFileInfo(path).size() / 4096;
}

// Runs the kill test's child, which writes `copy` into `user` and dies as a kill would end
// it once `killAfter` pages are written (-1: when it is about to cut the file).
::testing::AssertionResult killWhileWriting(const QString& user, const QString& copy, qint64 killAfter)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TABULO_PAGE_WRITER_KILL_FILE"), user);
    environment.insert(QStringLiteral("TABULO_PAGE_WRITER_KILL_SOURCE"), copy);
    environment.insert(QStringLiteral("TABULO_PAGE_WRITER_KILL_AFTER"), QString::number(killAfter));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=SQLitePageWriterKillChild.DiesWhileWriting")});
    if (!child.waitForFinished(60000))
        return ::testing::AssertionFailure() << "the child did not end";
    if (child.exitStatus() != QProcess::CrashExit)
        return ::testing::AssertionFailure() << "the child was not killed: "
                                             << child.readAllStandardOutput().toStdString();
    return ::testing::AssertionSuccess();
}

} // namespace

// Each change leaves the file byte for byte as SQLite's backup leaves a copy of it (page
// 1's change counter, schema cookie, page count and version included), writing only the
// pages that differ.
TEST(SQLitePageWriterTest, TheFileEndsAsTheBackupLeavesIt)
{
    struct Case
    {
        const char* label;
        const char* change;
        // At most this many pages written; 0: every page of the new file may be.
        qint64 mostPagesWritten;
    };
    const Case cases[] = {
        {"one row changed", "UPDATE t SET b = 'changed' WHERE id = 1500", 4},
        {"a table added", "CREATE TABLE added(x); INSERT INTO added VALUES (1)", 4},
        {"growth", "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 3000) "
                   "INSERT INTO t SELECT 3000 + x, x, hex(randomblob(100)) FROM c",
         0},
        {"shrink", "DELETE FROM t WHERE id > 300; VACUUM", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QTemporaryDir dir;
        const QString user = dir.filePath(QStringLiteral("user.db"));
        const QString copy = dir.filePath(QStringLiteral("copy.db"));
        const QString byBackup = dir.filePath(QStringLiteral("backup.db"));
        ASSERT_TRUE(makeUserFile(user));
        ASSERT_TRUE(makeWorkingCopy(user, copy, QString::fromLatin1(c.change)));
        ASSERT_TRUE(QFile::copy(user, byBackup));
        const qint64 pagesBefore = pageCount(user);

        qint64 written = 0;
        VTError error;
        ASSERT_EQ(writeInto(copy, user, &written, false, &error), SQLitePageWriter::Outcome::Written)
            << error.localizedDescription().toStdString();
        ASSERT_EQ(writeInto(copy, byBackup, nullptr, true, &error), SQLitePageWriter::Outcome::Written)
            << error.localizedDescription().toStdString();

        EXPECT_EQ(TestSupport::fileContents(user), TestSupport::fileContents(byBackup));
        EXPECT_EQ(scalarAt(user, QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        EXPECT_EQ(scalarAt(user, QStringLiteral("SELECT group_concat(id || b) FROM t")),
                  scalarAt(copy, QStringLiteral("SELECT group_concat(id || b) FROM t")));
        EXPECT_FALSE(QFileInfo::exists(user + QStringLiteral("-journal")));
        if (c.mostPagesWritten > 0) {
            EXPECT_GE(written, 1);
            EXPECT_LE(written, c.mostPagesWritten) << "of " << pagesBefore;
        } else {
            EXPECT_LE(written, std::max(pagesBefore, pageCount(user)));
        }
    }
}

// A reader that read the file before the save, and keeps its connection, sees the new
// rows after it: the change counter told it its cached pages are stale.
TEST(SQLitePageWriterTest, AReaderWithCachedPagesSeesTheNewRows)
{
    QTemporaryDir dir;
    const QString user = dir.filePath(QStringLiteral("user.db"));
    const QString copy = dir.filePath(QStringLiteral("copy.db"));
    ASSERT_TRUE(makeUserFile(user));
    ASSERT_TRUE(makeWorkingCopy(user, copy, QStringLiteral("UPDATE t SET b = 'new' WHERE id = 10")));
    auto reader = SQLiteConnection::databaseWithPath(user);
    ASSERT_TRUE(reader->openReadOnly());
    const auto readB = [&] {
        auto cursor = reader->executeQuery(QStringLiteral("SELECT b FROM t WHERE id = 10"));
        return cursor && cursor->next() ? cursor->value(0).toString() : QString();
    };
    ASSERT_NE(readB(), QStringLiteral("new"));

    ASSERT_EQ(writeInto(copy, user), SQLitePageWriter::Outcome::Written);
    EXPECT_EQ(readB(), QStringLiteral("new"));
    reader->close();
}

// Files the page writer does not take are left untouched by it; the saver then writes
// them through SQLite's backup, and the file reads as the working copy.
// A file in write-ahead-log mode is not the writer's: it goes through the backup. Where the
// working copy's page size or journal mode differs from the file's (the user changed it),
// every page is written, under the same journal and guard as a change of a few pages: the
// file takes the copy's page size and mode, and a rollback restores the old ones.
TEST(SQLitePageWriterTest, FilesItDoesNotTakeGoThroughTheBackup)
{
    struct Case
    {
        const char* label;
        int userPageSize;
        const char* userJournalMode;
        const char* copyChange;
        // Written whole by the page writer (else left to the backup).
        bool whole;
        int pageSize;
        int mode;
    };
    const Case cases[] = {
        {"the user's file in WAL mode", 4096, "wal", "UPDATE t SET b = 'x' WHERE id = 1", false, 4096, 2},
        {"the working copy in WAL mode", 4096, "delete", "PRAGMA journal_mode=wal; UPDATE t SET b = 'x' WHERE id = 1",
         true, 4096, 2},
        {"page sizes differ", 4096, "delete", "PRAGMA page_size=8192; VACUUM; UPDATE t SET b = 'x' WHERE id = 1", true,
         8192, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QTemporaryDir dir;
        const QString user = dir.filePath(QStringLiteral("user.db"));
        const QString copy = dir.filePath(QStringLiteral("copy.db"));
        ASSERT_TRUE(makeUserFile(user, c.userPageSize, QString::fromLatin1(c.userJournalMode)));
        ASSERT_TRUE(makeWorkingCopy(user, copy, QString::fromLatin1(c.copyChange)));
        // Checkpointed, as the document's working copy is before it is saved.
        ASSERT_TRUE(SQLiteTestFiles::runScript(copy, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")));
        const QByteArray before = TestSupport::fileContents(user);

        qint64 written = 0;
        if (!c.whole) {
            EXPECT_EQ(writeInto(copy, user, &written), SQLitePageWriter::Outcome::NotApplicable);
            EXPECT_EQ(written, 0);
            EXPECT_EQ(TestSupport::fileContents(user), before);
        } else {
            EXPECT_EQ(writeInto(copy, user, &written), SQLitePageWriter::Outcome::Written);
            EXPECT_GT(written, 0);
            const QByteArray header = TestSupport::fileContents(user).left(100);
            EXPECT_EQ(SQLiteDatabaseFile::pageSizeOf(header), c.pageSize);
            EXPECT_EQ(int(header.at(18)), c.mode);
            EXPECT_EQ(int(header.at(19)), c.mode);
            EXPECT_EQ(scalarAt(user, QStringLiteral("SELECT b FROM t WHERE id = 1")).toString(), QStringLiteral("x"));
            EXPECT_EQ(scalarAt(user, QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        }
        EXPECT_FALSE(QFileInfo::exists(user + QStringLiteral("-journal")));

        auto source = SQLiteConnection::databaseWithPath(copy);
        ASSERT_TRUE(source->openExisting());
        VTError error;
        EXPECT_EQ(SQLiteFileSaver::write(*source, user, SQLiteFileFingerprint::of(user), true, nullptr, &error),
                  SQLiteFileSaver::Outcome::Written)
            << error.localizedDescription().toStdString();
        source->close();
        EXPECT_EQ(scalarAt(user, QStringLiteral("SELECT b FROM t WHERE id = 1")).toString(), QStringLiteral("x"));
        EXPECT_EQ(scalarAt(user, QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    }
}

// The fingerprint is compared under the lock: a file another program changed is not
// written, and a journal already beside the file sends the write to the backup.
TEST(SQLitePageWriterTest, ADeclinedWriteOrAForeignJournalWritesNothing)
{
    OpenFiles files;
    ASSERT_TRUE(files.open(QStringLiteral("UPDATE t SET b = 'x' WHERE id = 1")));
    QByteArray seen;
    VTError error;
    SQLitePageWriter::Checks refusing;
    refusing.beforeWriting = [&](const QByteArray& header, const SQLiteDatabaseFile&) {
        seen = header;
        return false;
    };
    EXPECT_EQ(SQLitePageWriter::write(*files.from, *files.into, refusing, &error), SQLitePageWriter::Outcome::Declined);
    EXPECT_EQ(seen, files.before.left(100));
    // Asked again once the journal is written, before it counts: NO there writes nothing
    // either, and the journal goes.
    int asked = 0;
    SQLitePageWriter::Checks secondRefuses;
    secondRefuses.beforeWriting = [&](const QByteArray&, const SQLiteDatabaseFile&) { return ++asked == 1; };
    EXPECT_EQ(SQLitePageWriter::write(*files.from, *files.into, secondRefuses, &error),
              SQLitePageWriter::Outcome::Declined);
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(QFileInfo::exists(files.user + QStringLiteral("-journal")));

    // A journal that some other writer keeps (PERSIST mode leaves one with a zeroed header).
    const QString journal = files.user + QStringLiteral("-journal");
    ASSERT_TRUE(TestSupport::writeFile(journal, QByteArray(512, '\0')));
    EXPECT_EQ(SQLitePageWriter::write(*files.from, *files.into, {}, &error), SQLitePageWriter::Outcome::NotApplicable);
    EXPECT_EQ(TestSupport::fileContents(journal), QByteArray(512, '\0'));
    files.close();
    EXPECT_EQ(TestSupport::fileContents(files.user), files.before);
}

// A write that fails halfway (the disk refuses a page) is rolled back before the call
// returns: the file is the old one byte for byte and no journal stays.
TEST(SQLitePageWriterTest, AFailureHalfwayRollsBack)
{
    OpenFiles files;
    FaultInjectingFiles disk(files.user);
    ASSERT_TRUE(files.open(QStringLiteral("UPDATE t SET b = lower(b) WHERE id % 3 = 0; "
                                          "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 500) "
                                          "INSERT INTO t SELECT 3000 + x, x, hex(randomblob(100)) FROM c")));
    disk.failAfter(4);
    VTError error;
    EXPECT_EQ(SQLitePageWriter::write(*files.from, *files.into, {}, &error), SQLitePageWriter::Outcome::Failed);
    EXPECT_TRUE(error.isSet());
    EXPECT_GE(disk.pagesWritten(), 1) << "the failure came halfway, not before the first page";
    EXPECT_FALSE(QFileInfo::exists(files.user + QStringLiteral("-journal")));
    files.close();
    EXPECT_EQ(TestSupport::fileContents(files.user), files.before);
}

// The child of the kill test: writes the working copy named in the environment into the
// user's file and dies, as a kill would end it, once `TABULO_PAGE_WRITER_KILL_AFTER` pages
// are written (-1: when it is about to cut the file).
TEST(SQLitePageWriterKillChild, DiesWhileWriting)
{
    const QString user = qEnvironmentVariable("TABULO_PAGE_WRITER_KILL_FILE");
    if (user.isEmpty())
        GTEST_SKIP() << "runs only as the child of SQLitePageWriterTest";
    FaultInjectingFiles disk(user);
    const qint64 killAfter = qEnvironmentVariableIntValue("TABULO_PAGE_WRITER_KILL_AFTER");
    if (killAfter < 0)
        disk.killAtTruncation();
    else
        disk.killAfter(killAfter);
    auto from = SQLiteConnection::databaseWithPath(qEnvironmentVariable("TABULO_PAGE_WRITER_KILL_SOURCE"));
    auto into = SQLiteConnection::databaseWithPath(user);
    ASSERT_TRUE(from->openExisting());
    ASSERT_TRUE(into->openExisting());
    VTError error;
    SQLitePageWriter::write(*from, *into, {}, &error);
    FAIL() << "still alive after the write";
}

// A process killed after the journal is flushed and some pages are written leaves a hot
// journal; the sqlite3 shell rolls it back to the old file byte for byte. A shrink killed
// once the file is cut rolls back too: the journal holds the pages cut off.
TEST(SQLitePageWriterTest, AKillWhileWritingLeavesAJournalThatRollsBackToTheOldFile)
{
    // Scattered changes and growth: the kill lands between pages.
    const QString scattered = QStringLiteral("UPDATE t SET b = lower(b) WHERE id % 40 = 0; "
                                             "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 2000) "
                                             "INSERT INTO t SELECT 3000 + x, x, hex(randomblob(100)) FROM c");
    const QString shrink = QStringLiteral("DELETE FROM t WHERE id > 300; VACUUM");
    struct Case
    {
        QString change;
        // -1: the kill comes as the file is about to be cut; the cut is then made here.
        qint64 killAfter;
    };
    for (const Case& c : {Case{scattered, 1}, Case{scattered, 3}, Case{scattered, 40}, Case{shrink, -1}}) {
        SCOPED_TRACE(c.killAfter);
        QTemporaryDir dir;
        const QString user = dir.filePath(QStringLiteral("user.db"));
        const QString copy = dir.filePath(QStringLiteral("copy.db"));
        ASSERT_TRUE(makeUserFile(user));
        ASSERT_TRUE(makeWorkingCopy(user, copy, c.change));
        const QByteArray before = TestSupport::fileContents(user);
        ASSERT_TRUE(killWhileWriting(user, copy, c.killAfter));
        if (c.killAfter < 0) {
            ASSERT_TRUE(QFile::resize(user, QFileInfo(copy).size()));
        }

        // Some pages of the new state are in the file; the journal holds the old ones.
        const QString journal = user + QStringLiteral("-journal");
        const QByteArray journalBytes = TestSupport::fileContents(journal);
        ASSERT_GT(journalBytes.size(), 512);
        EXPECT_EQ(uchar(journalBytes[0]), 0xd9) << "a hot journal";
        EXPECT_NE(TestSupport::fileContents(user), before);

        QProcess sqlite;
        sqlite.start(QStringLiteral("sqlite3"), {user, QStringLiteral("PRAGMA integrity_check")});
        ASSERT_TRUE(sqlite.waitForFinished(30000)) << "the sqlite3 shell did not run";
        EXPECT_EQ(sqlite.readAllStandardOutput().trimmed(), QByteArray("ok"));
        EXPECT_FALSE(QFileInfo::exists(journal));
        EXPECT_EQ(TestSupport::fileContents(user), before);
    }
}

// A change of most pages, whose journal takes several of the writer's blocks: the file ends
// as SQLite's backup leaves it, and a kill once most pages are written leaves a journal
// whose every block rolls back (the sqlite3 shell) to the old file byte for byte.
TEST(SQLitePageWriterTest, ABulkChangeJournalsEveryPageAcrossBlocks)
{
    QTemporaryDir dir;
    const QString original = dir.filePath(QStringLiteral("original.db"));
    const QString copy = dir.filePath(QStringLiteral("copy.db"));
    ASSERT_TRUE(makeUserFile(original, 4096, QStringLiteral("delete"), BulkRows));
    ASSERT_TRUE(makeWorkingCopy(original, copy, BulkChange));
    const qint64 pages = pageCount(original);
    ASSERT_GT(pages * 4104, 16 * 2 * (256 << 10)) << "each slice's journal must take more than two blocks";

    const QString user = dir.filePath(QStringLiteral("user.db"));
    const QString byBackup = dir.filePath(QStringLiteral("backup.db"));
    ASSERT_TRUE(QFile::copy(original, user));
    ASSERT_TRUE(QFile::copy(original, byBackup));
    qint64 written = 0;
    VTError error;
    ASSERT_EQ(writeInto(copy, user, &written, false, &error), SQLitePageWriter::Outcome::Written)
        << error.localizedDescription().toStdString();
    ASSERT_EQ(writeInto(copy, byBackup, nullptr, true, &error), SQLitePageWriter::Outcome::Written);
    EXPECT_EQ(TestSupport::fileContents(user), TestSupport::fileContents(byBackup));
    EXPECT_GT(written, pages * 8 / 10);
    EXPECT_FALSE(QFileInfo::exists(user + QStringLiteral("-journal")));

    const QString killed = dir.filePath(QStringLiteral("killed.db"));
    ASSERT_TRUE(QFile::copy(original, killed));
    const QByteArray before = TestSupport::fileContents(killed);
    ASSERT_TRUE(killWhileWriting(killed, copy, written - 10));
    const QString journal = killed + QStringLiteral("-journal");
    EXPECT_GT(QFileInfo(journal).size(), 2 * (4 << 20));
    EXPECT_NE(TestSupport::fileContents(killed), before);

    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"), {killed, QStringLiteral("PRAGMA integrity_check")});
    ASSERT_TRUE(sqlite.waitForFinished(30000)) << "the sqlite3 shell did not run";
    EXPECT_EQ(sqlite.readAllStandardOutput().trimmed(), QByteArray("ok"));
    EXPECT_FALSE(QFileInfo::exists(journal));
    EXPECT_EQ(TestSupport::fileContents(killed), before);
}

// Another program in the middle of a write transaction (the sqlite3 shell, its journal
// made): the writer waits as SQLite waits, then gives up busy (no failure: a later try
// may succeed) without touching the file or the other program's journal, and the other
// program's commit stands.
TEST(SQLitePageWriterTest, AnotherWriterInTheMiddleOfATransactionKeepsItsWrite)
{
    OpenFiles files;
    ASSERT_TRUE(files.open(QStringLiteral("UPDATE t SET b = 'x' WHERE id = 1")));
    const QString journal = files.user + QStringLiteral("-journal");
    QProcess other;
    other.start(QStringLiteral("sqlite3"), {files.user});
    ASSERT_TRUE(other.waitForStarted(10000)) << "the sqlite3 shell did not run";
    other.write("BEGIN IMMEDIATE;\nINSERT INTO t VALUES (99999, 1, 'other');\n");
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return QFileInfo::exists(journal); }));

    VTError error;
    EXPECT_EQ(SQLitePageWriter::write(*files.from, *files.into, {}, &error), SQLitePageWriter::Outcome::Busy);
    EXPECT_EQ(error.code(), 5) << "SQLITE_BUSY: " << error.localizedDescription().toStdString();
    EXPECT_TRUE(QFileInfo::exists(journal)) << "the other program's journal stays";
    files.close();

    other.write("COMMIT;\n.quit\n");
    other.closeWriteChannel();
    ASSERT_TRUE(other.waitForFinished(10000));
    EXPECT_EQ(scalarAt(files.user, QStringLiteral("SELECT b FROM t WHERE id = 99999")).toString(),
              QStringLiteral("other"));
    EXPECT_NE(scalarAt(files.user, QStringLiteral("SELECT b FROM t WHERE id = 1")).toString(), QStringLiteral("x"));
    EXPECT_EQ(scalarAt(files.user, QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    EXPECT_FALSE(QFileInfo::exists(journal));
}
