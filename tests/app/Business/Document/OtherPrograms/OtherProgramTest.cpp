// Another program writes the user's file while the document copies and saves it: none of
// its commits is ever lost or mixed with the document's. The other program is this test
// program run again as a child (one test selected, told its file in the environment),
// which writes through a connection of its own and reports each commit on its output.

#include "../../SQLite/SQLite/FaultInjectingFiles.h"
#include "EventPump.h"
#include "SQLiteConnection.h"
#include "SQLiteFileLayer.h"
#include "SQLiteResultCursor.h"
#include "SQLiteTestFiles.h"
#include "SQLiteWorkingCopy.h"
#include "WorkingCopyReload.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QVariant scalarOn(SQLiteConnection& db, const QString& sql)
{
    auto cursor = db.executeQuery(sql);
    return cursor && cursor->next() ? cursor->value(0) : QVariant();
}

QVariant scalarAt(const QString& path, const QString& sql)
{
    auto db = SQLiteConnection::databaseWithPath(path);
    if (!db->openReadOnly())
        return {};
    const QVariant value = scalarOn(*db, sql);
    db->close();
    return value;
}

// The other program: this test program with one child test selected.
class OtherProgram
{
public:
    OtherProgram(const QString& test, const QString& file, const QString& mode)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TABULO_OTHER_PROGRAM_FILE"), file);
        environment.insert(QStringLiteral("TABULO_OTHER_PROGRAM_MODE"), mode);
        m_stop = file + QStringLiteral(".stop");
        m_child.setProcessEnvironment(environment);
        m_child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + test});
    }
    ~OtherProgram()
    {
        if (m_child.state() != QProcess::NotRunning) {
            m_child.kill();
            m_child.waitForFinished();
        }
    }
    // Waits until the child reported `count` lines starting with `word`.
    bool waitFor(const QByteArray& word, int count, int timeoutMs = TestSupport::HangBoundMs)
    {
        QElapsedTimer waited;
        waited.start();
        while (reported(word).size() < count && waited.elapsed() < timeoutMs && m_child.state() != QProcess::NotRunning) {
            m_child.waitForReadyRead(100);
            m_output += m_child.readAllStandardOutput();
        }
        return reported(word).size() >= count;
    }
    // Tells the child to stop (it checks for a file beside the database) and waits for it.
    bool stop()
    {
        QFile marker(m_stop);
        marker.open(QIODevice::WriteOnly);
        marker.close();
        const bool ended = m_child.waitForFinished(30000) && m_child.exitStatus() == QProcess::NormalExit
            && m_child.exitCode() == 0;
        m_output += m_child.readAllStandardOutput();
        QFile::remove(m_stop);
        return ended;
    }
    // The numbers the child reported after `word`.
    [[nodiscard]] QList<qint64> reported(const QByteArray& word) const
    {
        QList<qint64> numbers;
        for (const QByteArray& line : m_output.split('\n'))
            if (line.startsWith(word + ' '))
                numbers << line.mid(word.size() + 1).toLongLong();
        return numbers;
    }
    // What the child said, for a failure's message.
    [[nodiscard]] std::string errors()
    {
        m_output += m_child.readAllStandardOutput();
        return (m_output + m_child.readAllStandardError()).right(4000).toStdString();
    }

private:
    QProcess m_child;
    QString m_stop;
    QByteArray m_output;
};

bool childShouldStop(const QString& file)
{
    return QFileInfo::exists(file + QStringLiteral(".stop"));
}

// What a file looks like now: its number, size and time; zeros when it is not there.
struct Look
{
    quint64 number = 0;
    qint64 size = 0;
    qint64 modified = 0;
    bool operator==(const Look&) const = default;
};

Look lookAt(const QString& path)
{
    struct stat about {};
    if (::stat(QFile::encodeName(path).constData(), &about) != 0)
        return {};
    return {quint64(about.st_ino), qint64(about.st_size),
            qint64(about.st_mtim.tv_sec) * 1000000000 + qint64(about.st_mtim.tv_nsec)};
}

// Runs `sql` until SQLite takes it, trying again at once while the file is locked: the
// commit lands as soon as the lock is free.
bool runAsSoonAsFree(SQLiteConnection& db, const QString& sql, const QVariantList& arguments = {})
{
    for (;;) {
        if (db.executeUpdate(sql, arguments))
            return true;
        if (!SQLiteConnection::isBusyError(db.lastError()))
            return false;
        QThread::usleep(50);
    }
}

struct Mode
{
    const char* journalMode;
};

void PrintTo(const Mode& mode, std::ostream* os)
{
    *os << mode.journalMode;
}

class OtherProgramTest : public ::testing::TestWithParam<Mode>
{
protected:
    QString mode() const { return QString::fromLatin1(GetParam().journalMode); }
    QTemporaryDir dir;
};

} // namespace

// The writer: whenever a save is under way (its "-journal" is there, or the log moved),
// it inserts a row of its own as soon as the file is free again, and reports it.
TEST(OtherProgramChild, CommitsAsSoonAsEachSaveLetsGo)
{
    const QString file = qEnvironmentVariable("TABULO_OTHER_PROGRAM_FILE");
    if (file.isEmpty())
        GTEST_SKIP() << "runs only as the child of OtherProgramTest";
    const bool writeAheadLog = qEnvironmentVariable("TABULO_OTHER_PROGRAM_MODE") == QLatin1String("wal");
    auto db = SQLiteConnection::databaseWithPath(file);
    ASSERT_TRUE(db->openExisting());
    ASSERT_TRUE(db->executeUpdate(QStringLiteral("PRAGMA busy_timeout = 0")));
    // Its commit reaches the file within microseconds of taking the lock.
    ASSERT_TRUE(db->executeUpdate(QStringLiteral("PRAGMA synchronous = OFF")));
    const QString trigger = file + (writeAheadLog ? QStringLiteral("-wal") : QStringLiteral("-journal"));
    Look last = lookAt(trigger);
    qint64 committed = 0;
    std::printf("ready 1\n");
    std::fflush(stdout);
    while (!childShouldStop(file)) {
        const Look now = lookAt(trigger);
        const bool saving = writeAheadLog ? now != last && now.number != 0 : now.number != 0;
        if (!saving) {
            QThread::usleep(100);
            continue;
        }
        ++committed;
        ASSERT_TRUE(runAsSoonAsFree(*db, QStringLiteral("INSERT INTO t(a) VALUES (?)"), {-committed}))
            << db->lastErrorMessage().toStdString();
        std::printf("committed %lld\n", static_cast<long long>(committed));
        std::fflush(stdout);
        last = lookAt(trigger);
        // In rollback-journal mode the save's journal is gone once the row is in.
    }
    db->close();
}

// The gap after a save: 50 saves of the document, each followed at once by a commit of the
// other program. Every row the other program committed is in the file at the end; a save
// that would have gone over one is refused (the user is then asked, and reloads here).
TEST_P(OtherProgramTest, ACommitRightAfterASaveIsNeverOverwritten)
{
    const QString file = dir.filePath(QStringLiteral("user.db"));
    ASSERT_TRUE(SQLiteTestFiles::runScript(
        file, QStringLiteral("PRAGMA journal_mode=%1; CREATE TABLE t(a); "
                             "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 2000) "
                             "INSERT INTO t SELECT x FROM c;")
                  .arg(mode())));
    OtherProgram writer(QStringLiteral("OtherProgramChild.CommitsAsSoonAsEachSaveLetsGo"), file, mode());
    ASSERT_TRUE(writer.waitFor("ready", 1)) << writer.errors();

    SQLiteWorkingCopy document;
    VTError error;
    document.install(SQLiteWorkingCopy::open(file, &error));
    ASSERT_NE(document.database(), nullptr) << error.localizedDescription().toStdString();
    int saved = 0;
    int refused = 0;
    for (int round = 1; round <= 50; ++round) {
        ASSERT_TRUE(document.database()->executeUpdate(QStringLiteral("INSERT INTO t(a) VALUES (?)"),
                                                       {100000 + round}));
        SQLiteWorkingCopy::Written::Outcome outcome = SQLiteWorkingCopy::Written::Failed;
        if (document.saveTo(file, &error, true, false, &outcome, false)) {
            ++saved;
        } else {
            ASSERT_EQ(outcome, SQLiteWorkingCopy::Written::Changed) << error.localizedDescription().toStdString();
            ++refused;
            // The user's answer here: reload the file, the other program's rows with it.
            ASSERT_TRUE(reloadWorkingCopy(document, file, &error)) << error.localizedDescription().toStdString();
        }
        QThread::msleep(20);
    }
    ASSERT_TRUE(writer.stop()) << writer.errors();
    document.database()->close();
    SQLiteWorkingCopy::removeFiles(document.path());

    const QList<qint64> committed = writer.reported("committed");
    auto db = SQLiteConnection::databaseWithPath(file);
    ASSERT_TRUE(db->openReadOnly());
    QSet<qint64> inFile;
    {
        auto rows = db->executeQuery(QStringLiteral("SELECT -a FROM t WHERE a < 0"));
        ASSERT_NE(rows, nullptr);
        while (rows->next())
            inFile.insert(rows->value(0).toLongLong());
    }
    EXPECT_EQ(scalarOn(*db, QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    db->close();
    int lost = 0;
    for (qint64 number : committed)
        lost += inFile.contains(number) ? 0 : 1;
    std::printf("[ figures ] %s: %d saves written, %d refused, %lld commits of the other program, %d lost\n",
                GetParam().journalMode, saved, refused, static_cast<long long>(committed.size()), lost);
    RecordProperty("saved", saved);
    RecordProperty("refused", refused);
    RecordProperty("committed", int(committed.size()));
    RecordProperty("lost", lost);
    EXPECT_GT(committed.size(), 0) << "the other program committed nothing: the test proves nothing";
    EXPECT_EQ(lost, 0);
}

// The writer of the invariant: two balances moved together and a counter kept equal to
// the rows of a log, one commit at a time, as fast as it can.
TEST(OtherProgramChild, KeepsAnInvariantInEveryCommit)
{
    const QString file = qEnvironmentVariable("TABULO_OTHER_PROGRAM_FILE");
    if (file.isEmpty())
        GTEST_SKIP() << "runs only as the child of OtherProgramTest";
    auto db = SQLiteConnection::databaseWithPath(file);
    ASSERT_TRUE(db->openExisting());
    ASSERT_TRUE(db->executeUpdate(QStringLiteral("PRAGMA busy_timeout = 0")));
    ASSERT_TRUE(db->executeUpdate(QStringLiteral("PRAGMA synchronous = OFF")));
    qint64 commits = 0;
    std::printf("ready 1\n");
    std::fflush(stdout);
    while (!childShouldStop(file)) {
        const int amount = int(commits % 7) + 1;
        VTError error;
        const QString commit = QStringLiteral("BEGIN IMMEDIATE; "
                                              "UPDATE account SET balance = balance - %1 WHERE id = 1; "
                                              "INSERT INTO log(note) VALUES (randomblob(200)); "
                                              "UPDATE account SET balance = balance + %1 WHERE id = 2; "
                                              "UPDATE counter SET n = n + 1; COMMIT;")
                                   .arg(amount);
        if (db->executeBatch(commit, &error)) {
            ++commits;
            // A few thousand commits a second: a log that grows without end would make
            // each opening slower than the last.
            QThread::usleep(200);
            continue;
        }
        db->executeUpdate(QStringLiteral("ROLLBACK"));
        // (A script's error carries SQLite's result code alone.)
        const qint64 primary = error.code() & 0xff;
        ASSERT_TRUE(primary == SQLiteConnection::ResultBusy || primary == SQLiteConnection::ResultLocked)
            << error.localizedDescription().toStdString();
        QThread::usleep(50);
    }
    std::printf("committed %lld\n", static_cast<long long>(commits));
    std::fflush(stdout);
    db->close();
}

// Opening while the writer keeps its invariant: every working copy is a state some commit
// left (the balances sum up, the counter counts the log), and no opening fails.
TEST_P(OtherProgramTest, EveryOpeningCopiesAStateACommitLeft)
{
    const QString file = dir.filePath(QStringLiteral("u.db"));
    // The two balances and the counter lie pages apart, with a few megabytes between them.
    ASSERT_TRUE(SQLiteTestFiles::runScript(
        file, QStringLiteral("PRAGMA journal_mode=%1; "
                             "CREATE TABLE account(id INTEGER PRIMARY KEY, balance INTEGER); "
                             "INSERT INTO account VALUES (1, 1000); "
                             "CREATE TABLE filler(x); "
                             "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 6000) "
                             "INSERT INTO filler SELECT randomblob(1000) FROM c; "
                             "INSERT INTO account VALUES (2, 0); "
                             "CREATE TABLE log(note); "
                             "CREATE TABLE counter(n); INSERT INTO counter VALUES (0);")
                  .arg(mode())));
    OtherProgram writer(QStringLiteral("OtherProgramChild.KeepsAnInvariantInEveryCommit"), file, mode());
    ASSERT_TRUE(writer.waitFor("ready", 1)) << writer.errors();
    QThread::msleep(100);

    int failed = 0;
    int broken = 0;
    QList<qint64> seenCounts;
    for (int opening = 0; opening < 20; ++opening) {
        VTError error;
        const SQLiteWorkingCopy::Copy copy = SQLiteWorkingCopy::open(file, &error);
        if (!copy.database) {
            ++failed;
            ADD_FAILURE() << "opening " << opening << " failed: " << error.localizedDescription().toStdString();
            continue;
        }
        const qint64 sum = scalarOn(*copy.database, QStringLiteral("SELECT sum(balance) FROM account")).toLongLong();
        const qint64 counter = scalarOn(*copy.database, QStringLiteral("SELECT n FROM counter")).toLongLong();
        const qint64 rows = scalarOn(*copy.database, QStringLiteral("SELECT count(*) FROM log")).toLongLong();
        const QString integrity = scalarOn(*copy.database, QStringLiteral("PRAGMA integrity_check")).toString();
        if (sum != 1000 || counter != rows || integrity != QLatin1String("ok")) {
            ++broken;
            ADD_FAILURE() << "opening " << opening << ": sum " << sum << ", counter " << counter << " with " << rows
                          << " rows, " << integrity.toStdString();
        }
        seenCounts << counter;
        copy.database->close();
        SQLiteWorkingCopy::removeFiles(copy.path);
        QThread::msleep(30);
    }
    ASSERT_TRUE(writer.stop()) << writer.errors();
    const QList<qint64> commits = writer.reported("committed");
    ASSERT_EQ(commits.size(), 1);
    std::printf("[ figures ] %s: 20 openings during %lld commits of the other program: %d failed, %d broke the "
                "invariant; counters seen %lld to %lld\n",
                GetParam().journalMode, static_cast<long long>(commits.constFirst()), failed, broken,
                static_cast<long long>(seenCounts.isEmpty() ? 0 : seenCounts.constFirst()),
                static_cast<long long>(seenCounts.isEmpty() ? 0 : seenCounts.constLast()));
    RecordProperty("failed", failed);
    RecordProperty("broken", broken);
    EXPECT_GT(commits.constFirst(), 20) << "the other program hardly wrote: the test proves little";
    EXPECT_EQ(scalarAt(file, QStringLiteral("SELECT sum(balance) FROM account")).toLongLong(), 1000);
}

INSTANTIATE_TEST_SUITE_P(JournalModes, OtherProgramTest, ::testing::Values(Mode{"delete"}, Mode{"wal"}));

namespace {

// A disk that takes its time: the first write into the file leaves a marker beside it
// (".writing") and waits until the file's name leads to another file, or to none (for at
// most ten seconds), so that another program's rename or removal lands in the middle of
// a save, after it began to write.
struct SlowFirstWrite : SQLiteFileLayer::Observer
{
    explicit SlowFirstWrite(const QString& path) : name(QFile::encodeName(path)), before(lookAt(path)) {}
    bool willWrite(qint64, qint64, const Reader&) override
    {
        if (!waited.exchange(true)) {
            QFile marker(QFile::decodeName(name) + QStringLiteral(".writing"));
            marker.open(QIODevice::WriteOnly);
            marker.close();
            QElapsedTimer clock;
            clock.start();
            while (lookAt(QFile::decodeName(name)).number == before.number && clock.elapsed() < TestSupport::HangBoundMs)
                QThread::msleep(5);
        }
        return true;
    }
    bool willTruncate(qint64, qint64, const Reader&) override { return true; }
    QByteArray name;
    Look before;
    std::atomic<bool> waited{false};
};

struct Replacement
{
    const char* journalMode;
    const char* action; // "rename" or "delete"
};

void PrintTo(const Replacement& replacement, std::ostream* os)
{
    *os << replacement.journalMode << "_" << replacement.action;
}

class ReplacedDuringASaveTest : public ::testing::TestWithParam<Replacement>
{
protected:
    QTemporaryDir dir;
};

} // namespace

// The other program as sync tools and editors are: it writes a copy of the file with a
// commit of its own, then, once a save has begun to write (its journal or its log is
// there, and the slow disk's marker), renames the copy over the file, or removes the file.
TEST(OtherProgramChild, ReplacesTheFileWhenASaveBegins)
{
    const QString file = qEnvironmentVariable("TABULO_OTHER_PROGRAM_FILE");
    if (file.isEmpty())
        GTEST_SKIP() << "runs only as the child of ReplacedDuringASaveTest";
    const QStringList mode = qEnvironmentVariable("TABULO_OTHER_PROGRAM_MODE").split(QLatin1Char(' '));
    ASSERT_EQ(mode.size(), 2);
    const bool writeAheadLog = mode.at(0) == QLatin1String("wal");
    const bool rename = mode.at(1) == QLatin1String("rename");
    const QString copy = file + QStringLiteral(".copy");
    if (rename) {
        ASSERT_TRUE(QFile::copy(file, copy));
        auto db = SQLiteConnection::databaseWithPath(copy);
        ASSERT_TRUE(db->openExisting());
        ASSERT_TRUE(db->executeUpdate(QStringLiteral("INSERT INTO t(a) VALUES (-1)")));
        db->close();
    }
    const QString trigger = file + (writeAheadLog ? QStringLiteral("-wal") : QStringLiteral("-journal"));
    const Look before = lookAt(trigger);
    std::printf("ready 1\n");
    std::fflush(stdout);
    for (;;) {
        const Look now = lookAt(trigger);
        if ((writeAheadLog ? now.size > 0 && now != before : now.number != 0)
            && QFileInfo::exists(file + QStringLiteral(".writing")))
            break;
        ASSERT_FALSE(childShouldStop(file)) << "no save began";
        QThread::usleep(100);
    }
    if (rename)
        ASSERT_EQ(::rename(QFile::encodeName(copy).constData(), QFile::encodeName(file).constData()), 0);
    else
        ASSERT_EQ(::unlink(QFile::encodeName(file).constData()), 0);
    std::printf("replaced 1\n");
    std::fflush(stdout);
}

// A file renamed over the document's file, or removed, in the middle of a save: the save
// went into a file no name reaches, and says so instead of "saved"; the other program's
// file keeps its commit, and the next save asks rather than writing over it (or making
// the removed file again).
TEST_P(ReplacedDuringASaveTest, TheSaveSaysItDidNotReachTheFileAndTheNextOneAsks)
{
    const QString file = dir.filePath(QStringLiteral("user.db"));
    const QString mode = QString::fromLatin1(GetParam().journalMode);
    ASSERT_TRUE(SQLiteTestFiles::runScript(
        file, QStringLiteral("PRAGMA journal_mode=%1; CREATE TABLE t(a); "
                             "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 500) "
                             "INSERT INTO t SELECT x FROM c;")
                  .arg(mode)));
    SQLiteWorkingCopy document;
    VTError error;
    document.install(SQLiteWorkingCopy::open(file, &error));
    ASSERT_NE(document.database(), nullptr) << error.localizedDescription().toStdString();
    ASSERT_TRUE(document.database()->executeUpdate(QStringLiteral("INSERT INTO t(a) VALUES (100000)")));

    OtherProgram other(QStringLiteral("OtherProgramChild.ReplacesTheFileWhenASaveBegins"), file,
                       mode + QLatin1Char(' ') + QString::fromLatin1(GetParam().action));
    ASSERT_TRUE(other.waitFor("ready", 1)) << other.errors();
    const auto slow = std::make_shared<SlowFirstWrite>(file);
    SQLiteFileLayer::setDefault(true);
    SQLiteFileLayer::observe(file, slow);
    SQLiteWorkingCopy::Written::Outcome outcome = SQLiteWorkingCopy::Written::Failed;
    const bool saved = document.saveTo(file, &error, true, false, &outcome, false);
    SQLiteFileLayer::forget(file);
    SQLiteFileLayer::setDefault(false);
    ASSERT_TRUE(other.waitFor("replaced", 1)) << other.errors();
    ASSERT_TRUE(slow->waited) << "the save wrote nothing into the file";

    EXPECT_FALSE(saved);
    EXPECT_EQ(outcome, SQLiteWorkingCopy::Written::Changed);
    const bool renamed = QLatin1String(GetParam().action) == QLatin1String("rename");
    EXPECT_TRUE(error.localizedDescription().contains(renamed ? QStringLiteral("another program replaced the file")
                                                              : QStringLiteral("another program removed the file")))
        << error.localizedDescription().toStdString();
    const auto check = [&] {
        if (!renamed) {
            EXPECT_FALSE(QFileInfo::exists(file)) << "the removed file was made again";
            return;
        }
        EXPECT_EQ(scalarAt(file, QStringLiteral("SELECT count(*) FROM t WHERE a = -1")).toInt(), 1);
        EXPECT_EQ(scalarAt(file, QStringLiteral("SELECT count(*) FROM t WHERE a = 100000")).toInt(), 0);
        EXPECT_EQ(scalarAt(file, QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    };
    check();
    // The next save, made as the document makes it, is refused: the user is asked.
    ASSERT_TRUE(document.database()->executeUpdate(QStringLiteral("INSERT INTO t(a) VALUES (100001)")));
    EXPECT_FALSE(document.saveTo(file, &error, true, false, &outcome, false));
    EXPECT_EQ(outcome, SQLiteWorkingCopy::Written::Changed);
    check();
    document.database()->close();
    SQLiteWorkingCopy::removeFiles(document.path());
}

INSTANTIATE_TEST_SUITE_P(JournalModes, ReplacedDuringASaveTest,
                         ::testing::Values(Replacement{"delete", "rename"}, Replacement{"delete", "delete"},
                                           Replacement{"wal", "rename"}, Replacement{"wal", "delete"}));

// A disk that fills while the file grows: the save fails and the file is rolled back to
// what it held. Once there is room again, the next save goes in: the failed one moved only
// the file's time, which is no change of another program.
TEST(FullDiskTest, AfterAFullDiskTheNextSaveGoesIn)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("full.db"));
    ASSERT_TRUE(SQLiteTestFiles::runScript(file, QStringLiteral("CREATE TABLE t(a); INSERT INTO t VALUES (1);")));
    QFile original(file);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray before = original.readAll();
    original.close();

    SQLiteWorkingCopy document;
    VTError error;
    document.install(SQLiteWorkingCopy::open(file, &error));
    ASSERT_NE(document.database(), nullptr) << error.localizedDescription().toStdString();
    // The file grows by a few hundred pages.
    ASSERT_TRUE(document.database()->executeUpdate(QStringLiteral(
        "INSERT INTO t WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 300) "
        "SELECT randomblob(4000) FROM c")));
    SQLiteWorkingCopy::Written::Outcome outcome = SQLiteWorkingCopy::Written::Saved;
    {
        FaultInjectingFiles disk(file);
        disk.failAfter(20);
        EXPECT_FALSE(document.saveTo(file, &error, true, false, &outcome, false));
        EXPECT_EQ(outcome, SQLiteWorkingCopy::Written::Failed) << error.localizedDescription().toStdString();
    }
    // Rolled back exactly.
    {
        QFile after(file);
        ASSERT_TRUE(after.open(QIODevice::ReadOnly));
        EXPECT_EQ(after.readAll(), before);
    }
    EXPECT_EQ(scalarAt(file, QStringLiteral("SELECT count(*) FROM t")).toInt(), 1);
    EXPECT_TRUE(document.saveTo(file, &error, true, false, &outcome, false))
        << error.localizedDescription().toStdString();
    EXPECT_EQ(scalarAt(file, QStringLiteral("SELECT count(*) FROM t")).toInt(), 301);
    EXPECT_EQ(scalarAt(file, QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    document.database()->close();
    SQLiteWorkingCopy::removeFiles(document.path());
}

// A file in write-ahead-log mode whose name leaves room for its "-wal" and "-shm" but not
// for a "-journal": it is saved in place like any other, never replaced by a rename, so a
// program that holds it open commits into the file the name leads to.
TEST(LongNameTest, AFileInWalModeHeldByAnotherConnectionIsNeverReplaced)
{
    for (const int bytes : {247, 250}) {
        SCOPED_TRACE(bytes);
        QTemporaryDir dir;
        const QString made = dir.filePath(QStringLiteral("made.db"));
        ASSERT_TRUE(SQLiteTestFiles::runScript(made, QStringLiteral("PRAGMA journal_mode=wal; CREATE TABLE t(a); "
                                                                    "INSERT INTO t VALUES (1);")));
        const QString file = dir.filePath(QString(bytes - 3, QLatin1Char('n')) + QStringLiteral(".db"));
        ASSERT_TRUE(QFile::rename(made, file));
        const Look before = lookAt(file);
        auto other = SQLiteConnection::databaseWithPath(file);
        ASSERT_TRUE(other->openExisting());
        ASSERT_EQ(scalarOn(*other, QStringLiteral("SELECT count(*) FROM t")).toInt(), 1);

        SQLiteWorkingCopy document;
        VTError error;
        document.install(SQLiteWorkingCopy::open(file, &error));
        ASSERT_NE(document.database(), nullptr) << error.localizedDescription().toStdString();
        ASSERT_TRUE(document.database()->executeUpdate(QStringLiteral("INSERT INTO t VALUES (2)")));
        ASSERT_TRUE(document.saveTo(file, &error, true, false, nullptr, false))
            << error.localizedDescription().toStdString();
        EXPECT_EQ(lookAt(file).number, before.number) << "the file was replaced";
        // The other program's next commit lands in the file the name leads to.
        ASSERT_TRUE(other->executeUpdate(QStringLiteral("INSERT INTO t VALUES (-1)")));
        other->close();
        EXPECT_EQ(scalarAt(file, QStringLiteral("SELECT count(*) FROM t WHERE a IN (2, -1)")).toInt(), 2);
        document.database()->close();
        SQLiteWorkingCopy::removeFiles(document.path());
    }
}

// A reader in WAL mode whose read spans a save keeps the save's log from being folded in,
// and folds it in itself when it closes last. That is no change of another program's: the
// next save goes in. A commit of the reader's before it closes still is one, and is asked
// about.
TEST(WalReaderTest, AReadAcrossASaveIsNoOutsideChangeACommitIs)
{
    for (const bool readerCommits : {false, true}) {
        SCOPED_TRACE(readerCommits ? "the reader commits" : "the reader only reads");
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("user.db"));
        ASSERT_TRUE(SQLiteTestFiles::runScript(
            file, QStringLiteral("PRAGMA journal_mode=wal; CREATE TABLE t(a); INSERT INTO t VALUES (1);")));
        SQLiteWorkingCopy document;
        VTError error;
        document.install(SQLiteWorkingCopy::open(file, &error));
        ASSERT_NE(document.database(), nullptr) << error.localizedDescription().toStdString();

        auto reader = SQLiteConnection::databaseWithPath(file);
        ASSERT_TRUE(reader->openExisting());
        ASSERT_TRUE(reader->executeUpdate(QStringLiteral("BEGIN")));
        ASSERT_EQ(scalarOn(*reader, QStringLiteral("SELECT count(*) FROM t")).toInt(), 1);
        ASSERT_TRUE(document.database()->executeUpdate(QStringLiteral("INSERT INTO t VALUES (2)")));
        ASSERT_TRUE(document.saveTo(file, &error, true, false, nullptr, false))
            << error.localizedDescription().toStdString();
        ASSERT_GT(lookAt(file + QStringLiteral("-wal")).size, 0) << "the read kept the log";
        ASSERT_TRUE(reader->executeUpdate(QStringLiteral("COMMIT")));
        if (readerCommits) {
            ASSERT_TRUE(reader->executeUpdate(QStringLiteral("INSERT INTO t VALUES (-1)")));
        }
        reader->close();
        ASSERT_EQ(lookAt(file + QStringLiteral("-wal")).size, 0) << "the reader's close folded the log in";

        ASSERT_TRUE(document.database()->executeUpdate(QStringLiteral("INSERT INTO t VALUES (3)")));
        SQLiteWorkingCopy::Written::Outcome outcome = SQLiteWorkingCopy::Written::Failed;
        const bool saved = document.saveTo(file, &error, true, false, &outcome, false);
        EXPECT_EQ(saved, !readerCommits) << error.localizedDescription().toStdString();
        EXPECT_EQ(outcome, readerCommits ? SQLiteWorkingCopy::Written::Changed : SQLiteWorkingCopy::Written::Saved);
        EXPECT_EQ(scalarAt(file, QStringLiteral("SELECT count(*) FROM t WHERE a = -1")).toInt(), readerCommits ? 1 : 0);
        EXPECT_EQ(scalarAt(file, QStringLiteral("SELECT count(*) FROM t WHERE a = 3")).toInt(), readerCommits ? 0 : 1);
        EXPECT_EQ(scalarAt(file, QStringLiteral("SELECT count(*) FROM t WHERE a = 2")).toInt(), 1);
        document.database()->close();
        SQLiteWorkingCopy::removeFiles(document.path());
    }
}
