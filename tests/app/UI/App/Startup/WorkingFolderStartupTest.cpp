#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// A working folder as the program makes it: its lock file, a working copy inside.
QString makeWorkingFolder(const QString& tmp, const QString& name)
{
    const QString folder = tmp + QLatin1Char('/') + name;
    QDir().mkpath(folder);
    for (const char* file : {".owner.lock", "9F1C2B4E-0000-4000-8000-000000000000.sqlite"}) {
        QFile f(folder + QLatin1Char('/') + QLatin1String(file));
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray(4096, 'x'));
    }
    return folder;
}

// The program's environment: a home and a temporary folder of the test's, no display.
QProcessEnvironment launchEnvironment(const QString& home, const QString& tmp)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TMPDIR"), tmp);
    return env;
}

} // namespace

// The working copy of a program that was killed is removed when the program starts again;
// that of a program still running stays.
TEST(Startup, LaunchRemovesTheWorkingFoldersOfKilledPrograms)
{
    QTemporaryDir home;
    QTemporaryDir tmp;
    const QString abandoned = makeWorkingFolder(tmp.path(), QStringLiteral("tabulo-Killed"));
    const QString living = makeWorkingFolder(tmp.path(), QStringLiteral("tabulo-Living"));
    // The running program holds its folder's lock.
    const int lock = ::open(QFile::encodeName(living + QStringLiteral("/.owner.lock")).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);

    const QProcessEnvironment env = launchEnvironment(home.path(), tmp.path());
    QProcess app;
    app.setProcessEnvironment(env);
    app.start(QStringLiteral(TABULO_BINARY), {});
    ASSERT_TRUE(app.waitForStarted(10000));
    for (int i = 0; i < 100 && QFileInfo::exists(abandoned); ++i)
        QThread::msleep(100);
    ::kill(pid_t(app.processId()), SIGTERM);
    ASSERT_TRUE(app.waitForFinished(10000));
    ::close(lock);

    EXPECT_FALSE(QFileInfo::exists(abandoned));
    EXPECT_TRUE(QFileInfo::exists(living + QStringLiteral("/9F1C2B4E-0000-4000-8000-000000000000.sqlite")));
}

// What a killed SQLite 2 upgrade (or save) left beside a file opened lately goes when the
// program starts again, even before that file is opened again.
TEST(Startup, LaunchRemovesWhatAKilledUpgradeLeftBesideARecentFile)
{
    QTemporaryDir home;
    QTemporaryDir tmp;
    QTemporaryDir files;
    const QString path = files.filePath(QStringLiteral("recent.db"));
    {
        QProcess make;
        make.start(QStringLiteral("sqlite3"), {path, QStringLiteral("CREATE TABLE t(a);")});
        if (!make.waitForStarted(10000))
            GTEST_SKIP() << "needs the sqlite3 shell";
        ASSERT_TRUE(make.waitForFinished(10000));
    }
    const QProcessEnvironment env = launchEnvironment(home.path(), tmp.path());
    const auto run = [&env](const QStringList& arguments, const std::function<bool()>& done) {
        QProcess app;
        app.setProcessEnvironment(env);
        app.start(QStringLiteral(TABULO_BINARY), arguments);
        if (!app.waitForStarted(10000))
            return false;
        for (int i = 0; i < 150 && !done(); ++i)
            QThread::msleep(100);
        ::kill(pid_t(app.processId()), SIGTERM);
        return app.waitForFinished(10000);
    };
    // Opened once: the file is among the recent ones.
    ASSERT_TRUE(run({path}, [&] {
        QThread::msleep(1500);
        return true;
    }));

    const QString left = files.filePath(QStringLiteral(".recent.db.upgrade-Ab3xZ9"));
    for (const QString& file : {left, left + QStringLiteral("-journal")}) {
        QFile made(file);
        ASSERT_TRUE(made.open(QIODevice::WriteOnly));
        made.write(QByteArray(512, 'x'));
    }
    ASSERT_TRUE(run({}, [&] { return !QFileInfo::exists(left) && !QFileInfo::exists(left + QStringLiteral("-journal")); }));
    EXPECT_FALSE(QFileInfo::exists(left));
    EXPECT_FALSE(QFileInfo::exists(left + QStringLiteral("-journal")));
    EXPECT_TRUE(QFileInfo::exists(path));
}
