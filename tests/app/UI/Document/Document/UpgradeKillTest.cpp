// An upgrade of an SQLite 2 file killed at any moment leaves the user's file as it was or
// wholly upgraded, and what it left beside the file goes with the next opening of it. The
// child is this test program itself, run with TABULO_UPGRADE_FILE set: it upgrades that
// file once and waits to be killed.
#include "DocumentTestSupport.h"
#include "KilledChild.h"
#include "SQLite2Helper.h"
#include "SQLiteWorkingFolder.h"
#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdio>

using namespace DocumentTestSupport;

namespace {

constexpr int Customers = 10000;

// An SQLite 2 file of `Customers` rows with an index, written by our own export.
bool makeSQLite2File(const QString& path, const QString& scratch)
{
    if (!SQLiteTestFiles::runScript(
            scratch, QStringLiteral("CREATE TABLE customers(id INTEGER PRIMARY KEY, name TEXT, note TEXT);"
                                    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                                    "INSERT INTO customers SELECT i, 'Customer ' || i, printf('%.*c', 100 + i % 200, 'n') FROM n;"
                                    "CREATE INDEX customers_name ON customers(name);")
                         .arg(Customers)))
        return false;
    SQLiteConnection source(scratch);
    VTError error;
    return source.open() && SQLite2Helper::exportDatabase(source, path, &error);
}

// The file is the SQLite 2 original, byte for byte, or a sound SQLite 3 file with every
// row and the index.
::testing::AssertionResult isOriginalOrUpgraded(const QString& path, const QByteArray& original, bool* upgraded)
{
    const QByteArray now = TestSupport::fileContents(path);
    *upgraded = now != original;
    if (!*upgraded)
        return ::testing::AssertionSuccess();
    if (!now.startsWith("SQLite format 3"))
        return ::testing::AssertionFailure() << "neither the original nor an SQLite 3 file";
    auto db = SQLiteConnection::databaseWithPath(path);
    if (!db->open())
        return ::testing::AssertionFailure() << "cannot open";
    const QString integrity = scalar(*db, QStringLiteral("PRAGMA integrity_check")).toString();
    const qint64 rows = scalar(*db, QStringLiteral("SELECT count(*) FROM customers")).toLongLong();
    const qint64 indexes =
        scalar(*db, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'customers_name'")).toLongLong();
    db->close();
    if (integrity != QStringLiteral("ok") || rows != Customers || indexes != 1)
        return ::testing::AssertionFailure() << "integrity " << integrity.toStdString() << ", " << rows << " rows, "
                                             << indexes << " index";
    return ::testing::AssertionSuccess();
}

} // namespace

TEST(UpgradeKillChild, UpgradesOnce)
{
    const QString path = qEnvironmentVariable("TABULO_UPGRADE_FILE");
    if (path.isEmpty())
        GTEST_SKIP() << "runs only as the child of UpgradeKillTest";
    std::printf("upgrading 0\n");
    std::fflush(stdout);
    VTError error;
    ASSERT_TRUE(SQLite2Helper::upgradeDatabaseToV3(path, &error)) << error.localizedDescription().toStdString();
    std::printf("upgraded 1\n");
    std::fflush(stdout);
    for (;;)
        QThread::sleep(1);
}

TEST(UpgradeKillTest, AKilledUpgradeLeavesTheOldOrTheNewFileAndTheNextOpeningCleansUp)
{
    QTemporaryDir dir;
    const QString original = dir.filePath(QStringLiteral("original.sqlite2"));
    ASSERT_TRUE(makeSQLite2File(original, dir.filePath(QStringLiteral("source.sqlite"))));
    const QByteArray originalBytes = TestSupport::fileContents(original);
    // How long one upgrade takes here: the kills fall anywhere inside one.
    QElapsedTimer timer;
    {
        const QString measured = dir.filePath(QStringLiteral("measured.db"));
        ASSERT_TRUE(QFile::copy(original, measured));
        timer.start();
        VTError error;
        ASSERT_TRUE(SQLite2Helper::upgradeDatabaseToV3(measured, &error)) << error.localizedDescription().toStdString();
    }
    const qint64 upgradeMs = std::max<qint64>(timer.elapsed(), 1);

    const QString beside = dir.filePath(QStringLiteral("files"));
    ASSERT_TRUE(QDir().mkpath(beside));
    const QString path = beside + QStringLiteral("/user.db");
    const QString tmp = dir.filePath(QStringLiteral("tmp"));
    const QProcessEnvironment environment =
        KilledChild::environment(QStringLiteral("TABULO_UPGRADE_FILE"), path, dir.path());

    constexpr int Rounds = 6;
    QRandomGenerator random(20270323);
    int upgradedRounds = 0;
    for (int round = 0; round < Rounds; ++round) {
        SCOPED_TRACE(round);
        QFile::remove(path);
        ASSERT_TRUE(QFile::copy(original, path));
        // From just before the upgrade to a little after the time one takes.
        const auto pause = static_cast<unsigned long>(random.bounded(0, int(upgradeMs * 1200)));
        const KilledChild::Run run = KilledChild::runAndKill(QStringLiteral("UpgradeKillChild.UpgradesOnce"),
                                                             environment, "upgrading", 1,
                                                             [pause](qint64) { return pause; });
        ASSERT_TRUE(run.killedWhileRunning) << run.errors.toStdString();
        bool upgraded = false;
        ASSERT_TRUE(isOriginalOrUpgraded(path, originalBytes, &upgraded));
        upgradedRounds += upgraded ? 1 : 0;

        // The next opening: an upgrade the user agrees to again, or the upgraded file.
        {
            AlertAnswerer answerer;
            auto doc = openDocument(path);
            ASSERT_NE(doc->database(), nullptr);
            EXPECT_EQ(answerer.texts, upgraded ? QStringList() : QStringList{QStringLiteral("SQLite 2 Database")});
            EXPECT_EQ(scalar(*doc->database(), QStringLiteral("SELECT count(*) FROM customers")).toLongLong(), Customers);
            doc->close();
        }
        EXPECT_EQ(QDir(beside).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("user.db")});
    }
    std::printf("%d of %d kills came after the upgrade was in place; one upgrade takes %lld ms\n", upgradedRounds,
                Rounds, static_cast<long long>(upgradeMs));

    SQLiteWorkingFolder::removeAbandonedFolders(tmp);
    EXPECT_EQ(KilledChild::leftInTemporaryFolder(tmp), QStringList());
}
