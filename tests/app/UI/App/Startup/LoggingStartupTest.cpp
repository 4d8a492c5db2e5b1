/*
 * Checks which log files the rolling sink deletes, continues or starts, and then that the real
 * program logs and tidies up in the same way. The sink judges files by the time in their name and
 * by their modification time, so touch() creates files with a chosen past time. The sink tests
 * call it directly or through an spdlog logger, while the last test starts the built program in a
 * temporary home folder and looks only at the files it leaves behind.
 */
#include "RollingLogFileSink.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>
#include <spdlog/logger.h>

#include <csignal>

namespace {

void touch(const QString& path, const QDateTime& modified)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("old line\n");
    // The text must reach the file before its time is set. Written later, on closing, it would
    // move the modification time back to the present.
    file.flush();
    file.setFileTime(modified, QFileDevice::FileModificationTime);
}

} // namespace

TEST(RollingLogFileSink, DeletesLogFilesSixOrMoreWholeDaysOld)
{
    QTemporaryDir dir;
    // The same moment dates the files and is passed to the deletion, so the ages are exact to the
    // second and the border can be tested.
    const QDateTime now = QDateTime::currentDateTime();
    struct Case
    {
        const char* name;
        qint64 ageSeconds;
        bool kept;
    };
    // The limit is 6 × 86400 = 518400 seconds: a file of exactly that age goes, and one 60 seconds
    // younger stays. The text file is far older but stays because of its ending.
    const Case cases[] = {
        {"six.log", 6 * 86400, false},
        {"almost-six.log", 6 * 86400 - 60, true},
        {"five.log", 5 * 86400, true},
        {"ten.log", 10 * 86400, false},
        {"old-but-not-a-log.txt", 30 * 86400, true},
    };
    for (const Case& c : cases)
        touch(dir.filePath(QString::fromLatin1(c.name)), now.addSecs(-c.ageSeconds));
    RollingLogFileSink::deleteLogFilesOlderThan(dir.path(), 6, now);
    for (const Case& c : cases)
        EXPECT_EQ(QFile::exists(dir.filePath(QString::fromLatin1(c.name))), c.kept) << c.name;
}

TEST(RollingLogFileSink, ContinuesTheCurrentFileRollsAfterItsPeriodAndKeepsSeven)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("Logs"));
    QDir().mkpath(folder);
    const QDateTime now = QDateTime::currentDateTime();
    // Nine files of earlier periods, 11 days apart.
    for (int i = 1; i <= 9; ++i) {
        // The files are 11, 22 and so on up to 99 days old, and each carries the same moment in
        // its name and as its modification time. Even the newest is too old to be continued.
        const QDateTime started = now.addSecs(-qint64(i) * 11 * 86400);
        touch(folder + QStringLiteral("/tabulo-") + started.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss")) + QStringLiteral(".log"),
              started);
    }
    RollingLogFileSink sink(folder);
    // Asked before anything is logged, yet the checks below already expect a new file and a
    // trimmed folder.
    const QString current = sink.currentFilePath();
    EXPECT_EQ(QFileInfo(current).lastModified().secsTo(now) < 60, true);
    // Nine old files and the new one make ten, so three must have been deleted.
    EXPECT_EQ(QDir(folder).entryList({QStringLiteral("*.log")}).size(), 7);
    EXPECT_EQ(QFileInfo(folder).permissions() & QFile::ReadOther, 0);

    // A file started 2 days ago is continued, not replaced.
    QTemporaryDir second;
    // The name must follow the sink's own pattern, as the start of the period is part of it.
    const QString recent = second.filePath(QStringLiteral("tabulo-") +
                                           now.addSecs(-2 * 86400).toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss")) +
                                           QStringLiteral(".log"));
    touch(recent, now.addSecs(-2 * 86400));
    RollingLogFileSink continued(second.path());
    EXPECT_EQ(continued.currentFilePath(), recent);
}

// A file still within its period but last written six days ago goes before the sink
// chooses where to write: the first line starts a new file instead of going to a file
// deleted after it was opened. Nothing is touched before the first line.
TEST(RollingLogFileSink, OldFilesGoBeforeTheFileIsChosen)
{
    QTemporaryDir dir;
    const QDateTime now = QDateTime::currentDateTime();
    // By its name the file was started 8 days ago, and touch() dates its last write 7 days back,
    // which is beyond the 6 days given to the sink below.
    const QString stale = dir.filePath(QStringLiteral("tabulo-") +
                                       now.addSecs(-8 * 86400).toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss")) +
                                       QStringLiteral(".log"));
    touch(stale, now.addSecs(-7 * 86400));
    auto sink = std::make_shared<RollingLogFileSink>(dir.path(), RollingLogFileSink::DefaultRollSeconds,
                                                     RollingLogFileSink::DefaultMaximumFiles, 6);
    // Creating the sink alone must not delete anything; the clean-up waits for the first line.
    EXPECT_TRUE(QFile::exists(stale));

    spdlog::logger logger("sink-test", sink);
    logger.info("first line");
    // Brings the line to disk, so that it can be read back while the sink still has the file open.
    logger.flush();
    EXPECT_FALSE(QFile::exists(stale));
    const QString current = sink->currentFilePath();
    EXPECT_NE(current, stale);
    QFile file(current);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("first line"));
}

// A folder that cannot be made (here under a file): the first line reports the failure,
// once, and every line after it is dropped without harm.
TEST(RollingLogFileSink, AFileThatCannotBeOpenedIsReportedOnceAndItsLinesDropped)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("not-a-folder"));
    touch(file, QDateTime::currentDateTime());
    // The path runs through a regular file, so the folder cannot be created, whatever rights the
    // user has.
    auto sink = std::make_shared<RollingLogFileSink>(file + QStringLiteral("/Logs"));
    spdlog::logger logger("sink-test", sink);
    QStringList failures;
    // spdlog catches what a sink throws and hands the message to this handler. Three lines with
    // one message therefore mean that the second and third did not throw.
    logger.set_error_handler([&failures](const std::string& message) { failures << QString::fromStdString(message); });
    for (int line = 0; line < 3; ++line)
        logger.info("line {}", line);
    logger.flush();
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures.first().contains(QStringLiteral("Failed opening file"))) << failures.first().toStdString();
    EXPECT_TRUE(sink->currentFilePath().isEmpty());
}

// Starts the real program with a fresh HOME, waits for its launch line and stops it
// with SIGTERM, as a user's session would.
TEST(Startup, LaunchWritesTheLaunchLineAndCleansOldLogs)
{
    QTemporaryDir home;
    // Has to be the folder the program works out from HOME, or the two old files below would not
    // be found by its clean-up.
    const QString logs = home.filePath(QStringLiteral(".local/share/Veltrano/Tabulo/Logs"));
    QDir().mkpath(logs);
    const QDateTime now = QDateTime::currentDateTime();
    // Five seconds past the limit. The program reads the clock later than this test, which only
    // makes the file older, while the other file has a whole day to spare.
    touch(logs + QStringLiteral("/stale.log"), now.addSecs(-6 * 86400 - 5));
    touch(logs + QStringLiteral("/recent.log"), now.addSecs(-5 * 86400));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    // When set, these variables take precedence over HOME and would lead the program to the real
    // user's folders.
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        env.remove(QString::fromLatin1(name));
    // Lets the program run without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess app;
    app.setProcessEnvironment(env);
    app.start(QStringLiteral(TABULO_BINARY), {});
    ASSERT_TRUE(app.waitForStarted(10000));

    QString logText;
    // Waits up to 100 × 100 ms, about ten seconds. The text is cleared and read anew each time,
    // because the file may still have been incomplete; the name pattern leaves out the two files
    // made above.
    for (int i = 0; i < 100 && !logText.contains(QStringLiteral("has launched.")); ++i) {
        QThread::msleep(100);
        logText.clear();
        for (const QFileInfo& f : QDir(logs).entryInfoList({QStringLiteral("tabulo-*.log")}, QDir::Files)) {
            QFile file(f.absoluteFilePath());
            if (file.open(QIODevice::ReadOnly))
                logText += QString::fromUtf8(file.readAll());
        }
    }
    ::kill(pid_t(app.processId()), SIGTERM);
    ASSERT_TRUE(app.waitForFinished(10000));
    // A process that SIGTERM simply kills is reported as crashed, so a normal exit with code 0
    // shows that the program ended itself in order.
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);

    EXPECT_TRUE(logText.contains(QStringLiteral("Application com.veltrano.tabulo v1.0.0 has launched."))) << logText.toStdString();
    // Ending the program saves the workspace's UI state at once, which makes the private
    // recovery folder.
    QString endText;
    // Read again after the exit, since the lines about closing were written after the wait above
    // had ended.
    for (const QFileInfo& f : QDir(logs).entryInfoList({QStringLiteral("tabulo-*.log")}, QDir::Files)) {
        QFile file(f.absoluteFilePath());
        if (file.open(QIODevice::ReadOnly))
            endText += QString::fromUtf8(file.readAll());
    }
    EXPECT_TRUE(endText.contains(QStringLiteral("Want to save state"))) << endText.toStdString();
    const QFileInfo recovery(home.filePath(QStringLiteral(".local/share/Veltrano/Tabulo/Recovery")));
    EXPECT_TRUE(recovery.isDir());
    // Tests chosen permission bits only: reading by the group, and reading or entering by others,
    // must be off.
    EXPECT_EQ(recovery.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther), 0);
    EXPECT_FALSE(QFile::exists(logs + QStringLiteral("/stale.log")));
    EXPECT_TRUE(QFile::exists(logs + QStringLiteral("/recent.log")));
    const auto files = QDir(logs).entryInfoList({QStringLiteral("tabulo-*.log")}, QDir::Files);
    // Exactly one file shows that start and end of the run went to the same log, and it makes
    // first() below valid.
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files.first().permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther), 0);
    EXPECT_EQ(QFileInfo(logs).permissions() & (QFile::ReadOther | QFile::ExeOther | QFile::ReadGroup), 0);
}
