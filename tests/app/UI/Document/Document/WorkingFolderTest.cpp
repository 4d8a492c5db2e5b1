// Working folders of programs that were killed are removed by the next program; those of
// live programs, and folders nobody can vouch for, are left alone. The children are this
// test program itself, run with TABULO_WORKING_COPY_CHILD set: each opens a document and
// waits to be killed.
#include "DocumentTestSupport.h"
#include "SQLiteWorkingFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdio>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace DocumentTestSupport;

TEST(WorkingFolderChild, OpensADocumentAndWaits)
{
    const QString path = qEnvironmentVariable("TABULO_WORKING_COPY_CHILD");
    if (path.isEmpty())
        GTEST_SKIP() << "runs only as the child of WorkingFolderTest";
    auto doc = openDocument(path);
    ASSERT_NE(doc->database(), nullptr);
    std::printf("copy %s\n", doc->tempDatabasePath().toLocal8Bit().constData());
    std::fflush(stdout);
    for (;;)
        QThread::sleep(1);
}

namespace {

// A child with a document open on `database`, its working folders in `tmp`; answers the
// path of its working copy.
QString startChild(QProcess& child, const QString& database, const QString& tmp)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TABULO_WORKING_COPY_CHILD"), database);
    environment.insert(QStringLiteral("TMPDIR"), tmp);
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=WorkingFolderChild.*")});
    QByteArray output;
    while (child.waitForReadyRead(10000)) {
        output += child.readAllStandardOutput();
        for (const QByteArray& line : output.split('\n'))
            if (line.startsWith("copy ") && output.contains(line + '\n'))
                return QString::fromLocal8Bit(line.mid(5));
    }
    return {};
}

} // namespace

TEST(WorkingFolderTest, OnlyFoldersWhoseProgramEndedAreRemoved)
{
    QTemporaryDir dir;
    const QString database = dir.filePath(QStringLiteral("user.db"));
    ASSERT_TRUE(makeDatabase(database, QStringLiteral("wal"), 100));
    const QString tmp = dir.filePath(QStringLiteral("tmp"));
    ASSERT_TRUE(QDir().mkpath(tmp));
    // A folder made by a program that kept no lock: nothing tells whether it still runs.
    const QString unlocked = tmp + QStringLiteral("/tabulo-Nolock");
    ASSERT_TRUE(QDir().mkpath(unlocked));

    QProcess killed;
    QProcess living;
    const QString killedCopy = startChild(killed, database, tmp);
    const QString livingCopy = startChild(living, database, tmp);
    ASSERT_FALSE(killedCopy.isEmpty()) << killed.readAllStandardError().toStdString();
    ASSERT_FALSE(livingCopy.isEmpty()) << living.readAllStandardError().toStdString();
    const QString killedFolder = QFileInfo(killedCopy).absolutePath();
    const QString livingFolder = QFileInfo(livingCopy).absolutePath();
    EXPECT_NE(killedFolder, livingFolder);
    killed.kill();
    killed.waitForFinished();
    ASSERT_TRUE(QFileInfo::exists(killedCopy)) << "a killed program cannot clean up after itself";

    EXPECT_EQ(SQLiteWorkingFolder::removeAbandonedFolders(tmp), 1);
    EXPECT_FALSE(QFileInfo::exists(killedFolder));
    EXPECT_TRUE(QFileInfo::exists(livingCopy));
    EXPECT_TRUE(QFileInfo::exists(unlocked));
    // A second look changes nothing while the other program lives.
    EXPECT_EQ(SQLiteWorkingFolder::removeAbandonedFolders(tmp), 0);
    EXPECT_TRUE(QFileInfo::exists(livingCopy));

    living.kill();
    living.waitForFinished();
    EXPECT_EQ(SQLiteWorkingFolder::removeAbandonedFolders(tmp), 1);
    EXPECT_FALSE(QFileInfo::exists(livingFolder));
    EXPECT_TRUE(QFileInfo::exists(unlocked));
}

TEST(WorkingFolderTest, ThisProgramsOwnFolderIsLockedAndPrivate)
{
    const QString folder = SQLiteWorkingFolder::path();
    ASSERT_FALSE(folder.isEmpty());
    EXPECT_EQ(QFileInfo(folder).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther), 0);
    SQLiteWorkingFolder::removeAbandonedFolders(QFileInfo(folder).absolutePath());
    EXPECT_TRUE(QFileInfo::exists(folder)) << "a live program's folder stays";
    const int lock = ::open(QFile::encodeName(folder + QLatin1Char('/') + SQLiteWorkingFolder::OwnerLockName).constData(),
                            O_RDONLY | O_CLOEXEC);
    ASSERT_GE(lock, 0);
    EXPECT_NE(::flock(lock, LOCK_EX | LOCK_NB), 0) << "held by this process for its whole life";
    ::close(lock);
}
