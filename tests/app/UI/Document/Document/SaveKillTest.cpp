// A save interrupted by a kill at any moment leaves the user's file either as it was or
// as saved, and always sound. The child is this test program itself, run with
// TABULO_SAVE_LOOP_FILE set: it saves a changing document in a loop until it is killed,
// with File > Save's route or by letting the document save itself.
#include "DocumentTestSupport.h"
#include "KilledChild.h"
#include "SQLiteDocumentSaver.h"
#include "SQLiteFileSaver.h"
#include "SQLiteWorkingFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

using namespace DocumentTestSupport;

namespace {

constexpr int RowsPerStep = 40;
constexpr int StepsKept = 10;

// Every state the child ever saves passes this; so must whatever the kill left.
::testing::AssertionResult isSavedState(const QString& path, qint64* step)
{
    auto db = SQLiteConnection::databaseWithPath(path);
    if (!db->open())
        return ::testing::AssertionFailure() << "cannot open";
    const QString integrity = scalar(*db, QStringLiteral("PRAGMA integrity_check")).toString();
    if (integrity != QStringLiteral("ok"))
        return ::testing::AssertionFailure() << "integrity_check: " << integrity.toStdString();
    const qint64 n = scalar(*db, QStringLiteral("SELECT n FROM meta")).toLongLong();
    const qint64 rows = scalar(*db, QStringLiteral("SELECT count(*) FROM t")).toLongLong();
    const qint64 newest = scalar(*db, QStringLiteral("SELECT count(*) FROM t WHERE a = %1").arg(n)).toLongLong();
    const qint64 oldest = scalar(*db, QStringLiteral("SELECT min(a) FROM t")).toLongLong();
    db->close();
    *step = n;
    const qint64 expectedRows = RowsPerStep * std::min<qint64>(n + 1, StepsKept);
    if (rows != expectedRows || newest != RowsPerStep || oldest != std::max<qint64>(0, n - StepsKept + 1))
        return ::testing::AssertionFailure() << "step " << n << " has " << rows << " rows, " << newest
                                             << " of the newest, oldest " << oldest;
    return ::testing::AssertionSuccess();
}

bool makeLoopDatabase(const QString& path, const QString& journalMode)
{
    return SQLiteTestFiles::runScript(
        path, QStringLiteral("PRAGMA journal_mode=%1; CREATE TABLE meta(n INTEGER); INSERT INTO meta VALUES (0); "
                             "CREATE TABLE t(a INTEGER, b BLOB); "
                             "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < %2) "
                             "INSERT INTO t SELECT 0, randomblob(1500) FROM c;")
                  .arg(journalMode)
                  .arg(RowsPerStep));
}

struct KillCase
{
    const char* journalMode;
    // The child's saves are the document's own, after each change.
    bool automatic;
};

void PrintTo(const KillCase& value, std::ostream* os)
{
    *os << value.journalMode << (value.automatic ? ", automatic" : ", save");
}

// The change of one step of the child's loop.
QString stepChange(qint64 step)
{
    return QStringLiteral("BEGIN; DELETE FROM t WHERE a <= %1; "
                          "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < %2) "
                          "INSERT INTO t SELECT %3, randomblob(1500) FROM c; UPDATE meta SET n = %3; COMMIT;")
        .arg(step - StepsKept)
        .arg(RowsPerStep)
        .arg(step);
}

class SaveKillTest : public ::testing::TestWithParam<KillCase>
{
};

} // namespace

namespace {

// The child's loop over the file named in `variable`: each step changes the database,
// `save` saves it, and the step is reported.
void saveInALoop(const char* variable, const std::function<void(SQLiteDocument&)>& prepare,
                 const std::function<void(SQLiteDocument&)>& save)
{
    const QString path = qEnvironmentVariable(variable);
    if (path.isEmpty())
        GTEST_SKIP() << "runs only as the child of SaveKillTest";
    auto doc = openDocument(path);
    ASSERT_NE(doc->database(), nullptr);
    prepare(*doc);
    const qint64 first = scalar(*doc->database(), QStringLiteral("SELECT n FROM meta")).toLongLong() + 1;
    for (qint64 step = first;; ++step) {
        VTError error;
        ASSERT_TRUE(doc->database()->executeBatch(stepChange(step), &error)) << error.localizedDescription().toStdString();
        ASSERT_NO_FATAL_FAILURE(save(*doc));
        std::printf("saved %lld\n", static_cast<long long>(step));
        std::fflush(stdout);
    }
}

} // namespace

TEST(SaveKillChild, SavesInALoop)
{
    saveInALoop("TABULO_SAVE_LOOP_FILE", [](SQLiteDocument&) {}, [](SQLiteDocument& doc) {
        VTError error;
        ASSERT_TRUE(doc.save(&error)) << error.localizedDescription().toStdString();
    });
}

TEST(SaveKillChild, SavesItselfInALoop)
{
    saveInALoop("TABULO_AUTOSAVE_LOOP_FILE", [](SQLiteDocument& doc) { doc.setAutosaveDelay(0); },
                [](SQLiteDocument& doc) {
                    doc.updateChangeCount(VTDocument::ChangeDone);
                    // No save command: the document saves itself once the pause is over.
                    ASSERT_TRUE(pumpUntil([&] { return !doc.isDocumentEdited(); }));
                    ASSERT_EQ(doc.saver()->stopped(), SQLiteDocumentSaver::Stop::None);
                });
}

TEST_P(SaveKillTest, AKilledSaveLeavesTheOldOrTheNewFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("user.db"));
    ASSERT_TRUE(makeLoopDatabase(path, QString::fromLatin1(GetParam().journalMode)));
    // The child's working copies die with it; keep them out of the shared temporary folder.
    const QString tmp = dir.filePath(QStringLiteral("tmp"));
    const bool automatic = GetParam().automatic;
    const QProcessEnvironment environment = KilledChild::environment(
        automatic ? QStringLiteral("TABULO_AUTOSAVE_LOOP_FILE") : QStringLiteral("TABULO_SAVE_LOOP_FILE"), path,
        dir.path());

    constexpr int Rounds = 12;
    QRandomGenerator random(20261214);
    for (int round = 0; round < Rounds; ++round) {
        // Let it finish a few saves, then kill it somewhere inside the next ones.
        const int savesBeforeKill = int(random.bounded(1, 4));
        const unsigned long pause = random.bounded(0, 30000);
        const KilledChild::Run run = KilledChild::runAndKill(
            automatic ? QStringLiteral("SaveKillChild.SavesItselfInALoop") : QStringLiteral("SaveKillChild.SavesInALoop"),
            environment, "saved", savesBeforeKill,
            [pause](qint64) { return pause; });
        ASSERT_TRUE(run.killedWhileRunning) << run.errors.toStdString();

        qint64 step = -1;
        const ::testing::AssertionResult sound = isSavedState(path, &step);
        std::printf("round %d: %s\n", round, sound ? "sound, one saved state" : "corrupt or mixed");
        ASSERT_TRUE(sound) << "round " << round;
        // The file holds the last reported save or the one being made when the kill came.
        EXPECT_GE(step, run.lastReported) << "round " << round;
        EXPECT_LE(step, run.lastReported + 1) << "round " << round;
    }

    // Every killed child left its working folder; none of them lives on.
    EXPECT_EQ(QDir(tmp).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), Rounds);
    EXPECT_EQ(SQLiteWorkingFolder::removeAbandonedFolders(tmp), Rounds);
    EXPECT_EQ(KilledChild::leftInTemporaryFolder(tmp), QStringList());
    // Whatever a kill left beside the user's file goes with the next opening.
    auto doc = openDocument(path);
    ASSERT_NE(doc->database(), nullptr);
    doc->close();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).filter(SQLiteFileSaver::leftoverPrefix(path)),
              QStringList());
}

INSTANTIATE_TEST_SUITE_P(JournalModes, SaveKillTest,
                         ::testing::Values(KillCase{"delete", false}, KillCase{"wal", false}, KillCase{"delete", true},
                                           KillCase{"wal", true}));
