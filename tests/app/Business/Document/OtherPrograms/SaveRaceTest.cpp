// A seeded race between the document's saves and another program: in each round the
// document saves an edit while the other program does one thing to the same file at a
// random moment: a commit, a copy renamed over it, its removal, a switch of the journal
// mode, a VACUUM, a read held open, or a checkpoint. Then the document edits and saves
// once more, as it would on its own. The oracle: every row the other program committed is
// in the file at the end; every row of a save that said "saved" is there too, unless a
// later save was refused (the user is asked); a removed file is never made again without
// a question; the file is sound.
//
// TABULO_SAVE_RACE_ROUNDS, TABULO_SAVE_RACE_SEED and TABULO_SAVE_RACE_FIRST (the first
// round's number) set a longer run, or one round again (scripts/save-race.sh); without
// them a few rounds of a fixed seed run.

#include "SQLiteConnection.h"
#include "EventPump.h"
#include "SQLiteResultCursor.h"
#include "SQLiteTestFiles.h"
#include "SQLiteWorkingCopy.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <random>

#include <unistd.h>

// Named, not anonymous: the test program's files are compiled as one.
namespace SaveRace {

enum class Action
{
    Commit,
    RenameOver,
    Remove,
    SwitchMode,
    Vacuum,
    Hold,
    Checkpoint,
};

constexpr std::array<const char*, 7> ActionNames = {"commit", "rename", "delete", "mode", "vacuum", "hold",
                                                    "checkpoint"};

struct Round
{
    quint64 seed = 0;
    int number = 0;
    bool writeAheadLog = false;
    int rows = 0;
    Action action = Action::Commit;
    int delayUs = 0;
    int holdMs = 0;

    [[nodiscard]] std::string describe() const
    {
        return "seed " + std::to_string(seed) + " round " + std::to_string(number) + ": "
               + (writeAheadLog ? "wal" : "delete") + ", " + std::to_string(rows) + " rows, "
               + ActionNames[size_t(action)] + " after " + std::to_string(delayUs) + " us"
               + (action == Action::Hold ? " for " + std::to_string(holdMs) + " ms" : std::string());
    }
};

Round planRound(quint64 seed, int number)
{
    std::mt19937_64 random(seed * 1000003u + quint64(number));
    Round round;
    round.seed = seed;
    round.number = number;
    round.writeAheadLog = random() % 2 == 1;
    round.rows = 50 + int(random() % 3000);
    round.action = Action(random() % ActionNames.size());
    // Half the moments fall within the first milliseconds, where most saves are under way.
    round.delayUs = random() % 2 == 0 ? int(random() % 4000) : int(random() % 60000);
    round.holdMs = int(random() % 2500);
    return round;
}

QSet<qint64> rowsAt(const QString& path)
{
    QSet<qint64> rows;
    auto db = SQLiteConnection::databaseWithPath(path);
    if (!db->openReadOnly())
        return rows;
    auto cursor = db->executeQuery(QStringLiteral("SELECT a FROM t WHERE a < 0 OR a >= 1000000"));
    while (cursor && cursor->next())
        rows.insert(cursor->value(0).toLongLong());
    cursor.reset();
    db->close();
    return rows;
}

// Runs `sql` on `db`, trying again while the file is locked, for up to ten seconds.
bool runWhenFree(SQLiteConnection& db, const QString& sql)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        VTError error;
        if (db.executeBatch(sql, &error))
            return true;
        db.executeUpdate(QStringLiteral("ROLLBACK"));
        const qint64 primary = error.code() & 0xff;
        if ((primary != SQLiteConnection::ResultBusy && primary != SQLiteConnection::ResultLocked)
            || clock.elapsed() > 10000)
            return false;
        QThread::usleep(200);
    }
}

// The other program's side of one round: prepares, waits the round's moment, acts, and
// answers "done <committed row or 0> <removed 0/1>".
void actOnce(const QStringList& words)
{
    const Action action = Action(words.at(1).toInt());
    const QString file = words.at(2);
    const int delayUs = words.at(3).toInt();
    const int holdMs = words.at(4).toInt();
    const qint64 row = words.at(5).toLongLong();
    const QString copy = file + QStringLiteral(".copy");
    auto db = SQLiteConnection::databaseWithPath(file);
    bool ok = db->openExisting() && db->executeUpdate(QStringLiteral("PRAGMA busy_timeout = 0"));
    if (ok && action == Action::RenameOver) {
        // The copy a sync tool or an editor writes beside the file, with a commit of its own.
        ::unlink(QFile::encodeName(copy).constData());
        ok = runWhenFree(*db, QStringLiteral("VACUUM INTO '%1'").arg(copy));
        if (ok) {
            auto other = SQLiteConnection::databaseWithPath(copy);
            ok = other->openExisting() && other->executeUpdate(QStringLiteral("INSERT INTO t(a) VALUES (%1)").arg(row));
            other->close();
        }
    }
    std::printf("armed\n");
    std::fflush(stdout);
    QThread::usleep(ulong(delayUs));
    bool committed = false;
    bool removed = false;
    switch (action) {
    case Action::Commit:
        committed = ok = ok && runWhenFree(*db, QStringLiteral("INSERT INTO t(a) VALUES (%1)").arg(row));
        break;
    case Action::RenameOver:
        committed = ok = ok
                         && ::rename(QFile::encodeName(copy).constData(), QFile::encodeName(file).constData()) == 0;
        break;
    case Action::Remove:
        removed = ok = ::unlink(QFile::encodeName(file).constData()) == 0;
        break;
    case Action::SwitchMode: {
        auto cursor = db->executeQuery(QStringLiteral("PRAGMA journal_mode"));
        const bool wal = cursor && cursor->next() && cursor->value(0).toString() == QLatin1String("wal");
        cursor.reset();
        ok = ok && runWhenFree(*db, wal ? QStringLiteral("PRAGMA journal_mode = delete")
                                        : QStringLiteral("PRAGMA journal_mode = wal"));
        break;
    }
    case Action::Vacuum:
        ok = ok && runWhenFree(*db, QStringLiteral("VACUUM"));
        break;
    case Action::Hold:
        ok = ok && runWhenFree(*db, QStringLiteral("BEGIN; SELECT count(*) FROM t;"));
        QThread::msleep(ulong(holdMs));
        db->executeUpdate(QStringLiteral("COMMIT"));
        break;
    case Action::Checkpoint:
        ok = ok && runWhenFree(*db, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        break;
    }
    db->close();
    std::printf("done %lld %d %d\n", static_cast<long long>(committed ? row : 0), removed ? 1 : 0, ok ? 1 : 0);
    std::fflush(stdout);
}

// The other program, one process for every round, told each round's work on its input.
class RaceChild
{
public:
    RaceChild()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TABULO_SAVE_RACE_CHILD"), QStringLiteral("1"));
        m_child.setProcessEnvironment(environment);
        m_child.start(QCoreApplication::applicationFilePath(),
                      {QStringLiteral("--gtest_filter=SaveRaceChild.ActsWhenTold")});
    }
    ~RaceChild()
    {
        m_child.closeWriteChannel();
        if (!m_child.waitForFinished(10000)) {
            m_child.kill();
            m_child.waitForFinished();
        }
    }
    void tell(const QByteArray& line) { m_child.write(line + '\n'); m_child.waitForBytesWritten(); }
    // The next line starting with `word`, its words after it; empty when none came in time.
    QList<QByteArray> next(const QByteArray& word, int timeoutMs = TestSupport::HangBoundMs)
    {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            while (m_child.canReadLine()) {
                const QByteArray line = m_child.readLine().trimmed();
                if (line.startsWith(word + ' ') || line == word)
                    return line.split(' ');
            }
            if (clock.elapsed() > timeoutMs || m_child.state() == QProcess::NotRunning)
                return {};
            m_child.waitForReadyRead(50);
        }
    }
    std::string errors() { return m_child.readAllStandardError().right(4000).toStdString(); }

private:
    QProcess m_child;
};

struct Tally
{
    int rounds = 0;
    int lostSilently = 0;
    int questions = 0;
    int savesWritten = 0;
    int otherCommits = 0;
    std::string firstFailure;
};

// One round; answers a failure's description, empty when the oracle holds.
std::string runRound(const Round& round, const QString& folder, RaceChild& child, Tally* tally)
{
    const QString file = QDir(folder).filePath(QStringLiteral("race-%1.db").arg(round.number));
    if (!SQLiteTestFiles::runScript(
            file, QStringLiteral("PRAGMA journal_mode=%1; CREATE TABLE t(a); "
                                 "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < %2) "
                                 "INSERT INTO t SELECT x FROM c;")
                      .arg(round.writeAheadLog ? QStringLiteral("wal") : QStringLiteral("delete"))
                      .arg(round.rows)))
        return "the file could not be made";
    SQLiteWorkingCopy document;
    VTError error;
    document.install(SQLiteWorkingCopy::open(file, &error));
    if (!document.database())
        return "the file could not be opened: " + error.localizedDescription().toStdString();
    const auto cleanUp = [&] {
        document.database()->close();
        SQLiteWorkingCopy::removeFiles(document.path());
        for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm"),
                                      QStringLiteral("-journal"), QStringLiteral(".copy")})
            QFile::remove(file + suffix);
    };
    const qint64 otherRow = -qint64(round.number) - 1;
    const qint64 firstRow = 1000000 + qint64(round.number) * 10;
    // The edit: a row and a bulk change, so that the save has pages to write.
    document.database()->executeUpdate(QStringLiteral("INSERT INTO t(a) VALUES (%1)").arg(firstRow));
    document.database()->executeUpdate(QStringLiteral("UPDATE t SET a = a + 0.5 WHERE a < 1000000 AND a > 0"));
    child.tell(QByteArray::number(int(round.action)).prepend("act ") + ' ' + QFile::encodeName(file) + ' '
               + QByteArray::number(round.delayUs) + ' ' + QByteArray::number(round.holdMs) + ' '
               + QByteArray::number(otherRow));
    if (child.next("armed").isEmpty()) {
        cleanUp();
        return "the other program did not answer: " + child.errors();
    }
    QSet<qint64> savedRows;
    bool asked = false;
    bool savedAfterRemoval = false;
    const auto save = [&](qint64 row, bool removedBefore) {
        SQLiteWorkingCopy::Written::Outcome outcome = SQLiteWorkingCopy::Written::Failed;
        QElapsedTimer clock;
        clock.start();
        // A busy file is tried again, as the document does.
        while (!document.saveTo(file, &error, true, false, &outcome, false)
               && outcome == SQLiteWorkingCopy::Written::FileBusy && clock.elapsed() < 10000)
            QThread::msleep(100);
        if (outcome == SQLiteWorkingCopy::Written::Saved) {
            savedRows.insert(row);
            ++tally->savesWritten;
            if (removedBefore)
                savedAfterRemoval = true;
        } else if (outcome == SQLiteWorkingCopy::Written::Changed) {
            asked = true;
        }
        return outcome;
    };
    const SQLiteWorkingCopy::Written::Outcome first = save(firstRow, false);
    const QList<QByteArray> done = child.next("done");
    if (done.size() != 4) {
        cleanUp();
        return "the other program did not finish: " + child.errors();
    }
    const qint64 committed = done.at(1).toLongLong();
    const bool removed = done.at(2) == "1";
    tally->otherCommits += committed != 0 ? 1 : 0;
    // The document goes on: another edit, saved on its own unless it was asked already.
    if (!asked) {
        document.database()->executeUpdate(QStringLiteral("INSERT INTO t(a) VALUES (%1)").arg(firstRow + 1));
        save(firstRow + 1, removed);
    }
    std::string failure;
    const bool exists = QFileInfo::exists(file);
    const QSet<qint64> inFile = exists ? rowsAt(file) : QSet<qint64>();
    if (committed != 0 && !inFile.contains(committed))
        failure = "the other program's committed row " + std::to_string(committed) + " is lost";
    for (qint64 row : std::as_const(savedRows))
        if (!asked && !inFile.contains(row))
            failure = "the saved row " + std::to_string(row) + " is lost without a question";
    if (savedAfterRemoval)
        failure = "the removed file was made again without a question";
    if (exists
        && SQLiteTestFiles::valueAt(file, QStringLiteral("PRAGMA integrity_check")).toString() != QLatin1String("ok"))
        failure = "the file is not sound";
    if (!failure.empty())
        failure += " (first save: " + std::to_string(int(first)) + ", " + error.localizedDescription().toStdString()
                   + ")";
    tally->questions += asked ? 1 : 0;
    ++tally->rounds;
    cleanUp();
    return failure;
}

Tally runRounds(quint64 seed, int firstRound, int rounds)
{
    QTemporaryDir dir;
    RaceChild child;
    Tally tally;
    for (int number = firstRound; number < firstRound + rounds; ++number) {
        const Round round = planRound(seed, number);
        const std::string failure = runRound(round, dir.path(), child, &tally);
        if (failure.empty())
            continue;
        ++tally.lostSilently;
        std::printf("[ failure ] %s: %s\n", round.describe().c_str(), failure.c_str());
        std::fflush(stdout);
        if (tally.firstFailure.empty())
            tally.firstFailure = round.describe() + ": " + failure;
    }
    return tally;
}

} // namespace SaveRace

using namespace SaveRace;

TEST(SaveRaceChild, ActsWhenTold)
{
    if (qEnvironmentVariable("TABULO_SAVE_RACE_CHILD").isEmpty())
        GTEST_SKIP() << "runs only as the child of SaveRaceTest";
    char line[8192];
    while (std::fgets(line, sizeof line, stdin)) {
        const QStringList words = QString::fromLocal8Bit(line).trimmed().split(QLatin1Char(' '));
        if (words.size() == 6 && words.at(0) == QLatin1String("act"))
            actOnce(words);
    }
}

TEST(SaveRaceTest, NoCommittedRowOfEitherSideIsLostWithoutAQuestion)
{
    const int rounds = qEnvironmentVariableIsSet("TABULO_SAVE_RACE_ROUNDS")
                           ? qEnvironmentVariableIntValue("TABULO_SAVE_RACE_ROUNDS")
                           : 14;
    const quint64 seed = qEnvironmentVariableIsSet("TABULO_SAVE_RACE_SEED")
                             ? qEnvironmentVariable("TABULO_SAVE_RACE_SEED").toULongLong()
                             : 104729;
    // One round alone, to replay a failure.
    const int firstRound = qEnvironmentVariableIntValue("TABULO_SAVE_RACE_FIRST");
    const Tally tally = runRounds(seed, firstRound, rounds);
    std::printf("[ figures ] seed %llu: %d rounds, %d saves written, %d commits of the other program, %d questions, "
                "%d rounds lost a row without a question\n",
                static_cast<unsigned long long>(seed), tally.rounds, tally.savesWritten, tally.otherCommits,
                tally.questions, tally.lostSilently);
    RecordProperty("rounds", tally.rounds);
    RecordProperty("lost", tally.lostSilently);
    EXPECT_EQ(tally.rounds, rounds);
    EXPECT_EQ(tally.lostSilently, 0) << "first: " << tally.firstFailure;
}
