// Versions are kept as the blocks each save changed: a hundred saves of a one-row change
// cost little whatever the size of the database, and every version offered comes back
// byte for byte, also after the working copy moved to a new file (a reload after another
// program's change).

#include "SQLiteConnection.h"
#include "SQLiteResultCursor.h"
#include "SQLiteTestFiles.h"
#include "SQLiteVersionStore.h"
#include "SQLiteWorkingCopy.h"
#include "WorkingCopyReload.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

QByteArray digestOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(&file);
    return hash.result();
}

// What the sqlite3 shell, another program, prints for `sql` on `path`.
QByteArray shell(const QString& path, const QString& sql)
{
    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"), {path, sql});
    if (!sqlite.waitForFinished(60000))
        return {};
    return sqlite.readAllStandardOutput().trimmed();
}

} // namespace

TEST(VersionBoundTest, AHundredSavesOfAOneRowChangeKeepFewBytesAndEachVersionRestoresExactly)
{
    // 8 MB unless TABULO_VERSION_BOUND_MB asks for more (1024 for the figure of a 1 GB
    // file); above 64 MB only some of the versions are put together again.
    const qint64 megabytes = std::max(1, qEnvironmentVariableIntValue("TABULO_VERSION_BOUND_MB"));
    const qint64 sizeMb = qEnvironmentVariableIsSet("TABULO_VERSION_BOUND_MB") ? megabytes : 8;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("big.db"));
    const qint64 rows = sizeMb * 1024 * 1024 / 1100;
    ASSERT_TRUE(SQLiteTestFiles::runScript(
        file, QStringLiteral("PRAGMA page_size = 4096; "
                             "CREATE TABLE t(id INTEGER PRIMARY KEY, v INTEGER, pad BLOB); "
                             "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < %1) "
                             "INSERT INTO t SELECT x, 0, randomblob(1000) FROM c;")
                  .arg(rows)));
    const qint64 fileBytes = QFileInfo(file).size();

    SQLiteWorkingCopy document;
    VTError error;
    document.install(SQLiteWorkingCopy::open(file, &error));
    ASSERT_NE(document.database(), nullptr) << error.localizedDescription().toStdString();
    // What each version must restore: the working copy as each save wrote it.
    QList<QByteArray> written{digestOf(document.path())};
    for (int save = 1; save <= 100; ++save) {
        const qint64 row = 1 + qint64(QRandomGenerator::global()->bounded(quint32(rows)));
        ASSERT_TRUE(document.database()->executeUpdate(QStringLiteral("UPDATE t SET v = v + 1 WHERE id = ?"), {row}));
        ASSERT_TRUE(document.saveTo(file, &error, true)) << error.localizedDescription().toStdString();
        written << digestOf(document.path());
    }
    ASSERT_EQ(document.versions().size(), 101);
    const qint64 versionBytes = document.versionStore()->bytes();
    std::printf("[ figures ] a %lld-byte file, 100 saves of a one-row change: the versions take %lld bytes (%.1f KB a "
                "save)\n",
                static_cast<long long>(fileBytes), static_cast<long long>(versionBytes), double(versionBytes) / 100 / 1024);
    RecordProperty("fileBytes", QString::number(fileBytes).toStdString());
    RecordProperty("versionBytes", QString::number(versionBytes).toStdString());
    EXPECT_LT(versionBytes, 100LL * 1024 * 1024);

    const bool everyVersion = sizeMb <= 64;
    const QList<qsizetype> sampled{0, 1, 50, 99, 100};
    const auto checkVersions = [&](const char* when) {
        int restoredExactly = 0;
        for (qsizetype index = 0; index < document.versions().size(); ++index) {
            if (!everyVersion && !sampled.contains(index))
                continue;
            const QString copy = dir.filePath(QStringLiteral("version.db"));
            ASSERT_TRUE(document.copyVersion(index, copy, &error)) << error.localizedDescription().toStdString();
            EXPECT_EQ(digestOf(copy), written.at(index)) << when << ": version " << index;
            restoredExactly += digestOf(copy) == written.at(index);
            QFile::remove(copy);
        }
        std::printf("[ figures ] %s: %d versions put together, each byte for byte as saved: %d\n", when,
                    everyVersion ? 101 : int(sampled.size()), restoredExactly);
    };
    checkVersions("after the saves");

    // Another program writes; the document reads the file again onto a new working copy.
    ASSERT_EQ(shell(file, QStringLiteral("UPDATE t SET v = -1 WHERE id <= 20; SELECT changes();")), QByteArray("20"));
    ASSERT_TRUE(reloadWorkingCopy(document, file, &error)) << error.localizedDescription().toStdString();
    ASSERT_EQ(document.versions().size(), 101);
    checkVersions("after a reload");

    // The file as opened, written back into the user's file, is what the other program
    // reads there.
    ASSERT_TRUE(document.restoreVersion(0, file, &error)) << error.localizedDescription().toStdString();
    EXPECT_EQ(shell(file, QStringLiteral("PRAGMA integrity_check")), QByteArray("ok"));
    EXPECT_EQ(shell(file, QStringLiteral("SELECT count(*), sum(v) FROM t")), QByteArray::number(rows) + "|0");
    document.database()->close();
    SQLiteWorkingCopy::removeFiles(document.path());
    document.removeVersions();
}
