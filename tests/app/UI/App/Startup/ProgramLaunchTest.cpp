// The real program, started as a user's session starts it: the command line, the Open
// dialog of a launch without files, and termination signals while a dialog is open.
#include "TestSupport.h"
#include "EventPump.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A program with a home of its own, headless.
class Program
{
public:
    Program()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_home.path());
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        m_process.setProcessEnvironment(env);
    }

    ~Program()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    bool start(const QStringList& arguments)
    {
        m_process.start(QStringLiteral(TABULO_BINARY), arguments);
        return m_process.waitForStarted(10000);
    }

    // Waits until the program has written `text` to its log (the console copy of it).
    bool waitForLogLine(const QString& text, int timeoutMs = TestSupport::HangBoundMs)
    {
        QElapsedTimer timer;
        timer.start();
        while (!m_log.contains(text) && timer.elapsed() < timeoutMs) {
            m_process.waitForReadyRead(100);
            m_log += QString::fromUtf8(m_process.readAllStandardError());
            if (m_process.state() == QProcess::NotRunning)
                break;
        }
        return m_log.contains(text);
    }

    // Processor time the program has used so far, in seconds.
    double cpuSeconds() const
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(m_process.processId()));
        if (!stat.open(QIODevice::ReadOnly))
            return -1;
        const QString text = QString::fromLatin1(stat.readAll());
        // The fields after the command name (which may hold blanks) start at its ")".
        const QStringList fields = text.mid(text.lastIndexOf(QLatin1Char(')')) + 2).split(QLatin1Char(' '));
        return (fields.value(11).toDouble() + fields.value(12).toDouble()) / double(::sysconf(_SC_CLK_TCK));
    }

    void signal(int signalNumber) { ::kill(pid_t(m_process.processId()), signalNumber); }

    // Asks the program to end as a session's end does; whether it ended within 10 seconds.
    bool terminate()
    {
        signal(SIGTERM);
        return m_process.waitForFinished(10000);
    }

    QProcess& process() { return m_process; }
    QString home() const { return m_home.path(); }
    const QString& log() const { return m_log; }

    // Everything the program wrote to its standard error, up to its end: what it said about
    // an unclean end is there.
    QString finalLog()
    {
        m_log += QString::fromUtf8(m_process.readAllStandardError());
        return m_log;
    }

private:
    QTemporaryDir m_home;
    QProcess m_process;
    QString m_log;
};

} // namespace

TEST(CommandLine, HelpAndVersionPrintAndEnd)
{
    struct Case
    {
        QStringList arguments;
        QString printed;
    };
    const Case cases[] = {
        {{QStringLiteral("--help")}, QStringLiteral("Usage:")},
        {{QStringLiteral("-h")}, QStringLiteral("[files...]")},
        {{QStringLiteral("--version")}, QStringLiteral("Tabulo for SQLite 1.0.0")},
        {{QStringLiteral("-v")}, QStringLiteral("Tabulo for SQLite 1.0.0")},
        // Not taken for a file name even after one.
        {{QStringLiteral("some.db"), QStringLiteral("--version")}, QStringLiteral("Tabulo for SQLite 1.0.0")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        Program program;
        // Without a display: help and version need none.
        QProcessEnvironment env = program.process().processEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        program.process().setProcessEnvironment(env);
        ASSERT_TRUE(program.start(c.arguments));
        ASSERT_TRUE(program.process().waitForFinished(10000));
        EXPECT_EQ(program.process().exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.process().exitCode(), 0);
        const QString output = QString::fromUtf8(program.process().readAllStandardOutput());
        EXPECT_TRUE(output.contains(c.printed)) << output.toStdString();
    }
}

TEST(CommandLine, AFileNamedLikeAnOptionOpensAfterADoubleDash)
{
    QTemporaryDir dir;
    QString path;
    COPY_TEST_DATA(path, QStringLiteral("Chinook_Sqlite.sqlite"), dir);
    const QString dashed = dir.filePath(QStringLiteral("--version"));
    ASSERT_TRUE(QFile::rename(path, dashed));
    Program program;
    ASSERT_TRUE(program.start({QStringLiteral("--"), dashed}));
    EXPECT_TRUE(program.waitForLogLine(QStringLiteral("Want to read from URL"))) << program.log().toStdString();
    ASSERT_TRUE(program.terminate());
    EXPECT_EQ(program.process().exitCode(), 0) << program.finalLog().toStdString();
}

// An option the program does not know is named on standard error and ends the launch with
// a failure, before any window: the copy the named database started is removed with its
// working folder, and the work the launch started on other threads ends cleanly first.
TEST(CommandLine, AnUnknownOptionIsReportedAndEndsTheLaunchWithNothingLeft)
{
    QTemporaryDir dir;
    QString path;
    COPY_TEST_DATA(path, QStringLiteral("Chinook_Sqlite.sqlite"), dir);
    QTemporaryDir temporary;
    Program program;
    QProcessEnvironment env = program.process().processEnvironment();
    env.insert(QStringLiteral("TMPDIR"), temporary.path());
    program.process().setProcessEnvironment(env);
    ASSERT_TRUE(program.start({QStringLiteral("--no-such-option"), path}));
    ASSERT_TRUE(program.process().waitForFinished(10000));
    EXPECT_EQ(program.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.process().exitCode(), 1);
    const QString log = program.finalLog();
    EXPECT_TRUE(log.contains(QStringLiteral("Tabulo: Unknown option 'no-such-option'."))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("Document window painted"))) << log.toStdString();
    EXPECT_TRUE(QDir(temporary.path()).entryList({QStringLiteral("tabulo-*")}, QDir::Dirs).isEmpty());
}

// A database named on the command line starts copying to its working copy while the
// program starts, and its document takes that copy over: one working copy is made, and no
// second copy of the file as opened (Browse Versions keeps it as the blocks the document
// changes, none yet). A database an option's value names is copied for nothing, and that
// copy goes once the files opened.
TEST(CommandLine, ANamedDatabaseIsCopiedOnceAndACopyNobodyOpensGoes)
{
    QTemporaryDir dir;
    QString path;
    COPY_TEST_DATA(path, QStringLiteral("Chinook_Sqlite.sqlite"), dir);
    const QString optionValue = dir.filePath(QStringLiteral("fusion"));
    ASSERT_TRUE(QFile::copy(path, optionValue));
    QTemporaryDir temporary;
    Program program;
    QProcessEnvironment env = program.process().processEnvironment();
    env.insert(QStringLiteral("TMPDIR"), temporary.path());
    program.process().setProcessEnvironment(env);
    program.process().setWorkingDirectory(dir.path());
    ASSERT_TRUE(program.start({QStringLiteral("-style"), QStringLiteral("fusion"), path}));
    ASSERT_TRUE(program.waitForLogLine(QStringLiteral("loadSchema took"))) << program.log().toStdString();
    EXPECT_TRUE(program.log().contains(QStringLiteral("copied from %1 since the launch").arg(path)))
        << program.log().toStdString();
    const QStringList folders = QDir(temporary.path()).entryList({QStringLiteral("tabulo-*")}, QDir::Dirs);
    ASSERT_EQ(folders.size(), 1);
    const QFileInfoList copies =
        QDir(temporary.filePath(folders.first())).entryInfoList({QStringLiteral("*.sqlite")}, QDir::Files);
    ASSERT_EQ(copies.size(), 1) << "one copy, of the file that opened";
    EXPECT_EQ(copies.first().size(), QFileInfo(path).size());
    const QFileInfoList kept =
        QDir(temporary.filePath(folders.first())).entryInfoList({QStringLiteral("*.version")}, QDir::Files);
    ASSERT_EQ(kept.size(), 1) << "the file as opened, of the file that opened";
    EXPECT_EQ(kept.first().size(), 0) << "nothing changed yet";
    ASSERT_TRUE(program.terminate());
}

// Nothing is read from a named pipe named on the command line while the program starts
// (a read would wait for a writer for ever): the launch goes on to the file's opening.
TEST(CommandLine, ANamedPipeDoesNotHoldTheLaunch)
{
    QTemporaryDir dir;
    const QString pipe = dir.filePath(QStringLiteral("pipe.db"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    Program program;
    ASSERT_TRUE(program.start({pipe}));
    EXPECT_TRUE(program.waitForLogLine(QStringLiteral("Want to read from URL"))) << program.log().toStdString();
    ASSERT_TRUE(program.terminate());
}

namespace {

struct DialogCase
{
    const char* name;
    // A test data file to open, or none.
    QString file;
    // The log line written just before the dialog shows.
    QString shownLine;
    // How much longer the dialog takes to show after that line.
    int showsWithinMs = 500;
};

void PrintTo(const DialogCase& c, std::ostream* os)
{
    *os << c.name;
}

// The program started on a copy of Chinook, its schema loaded.
class Launch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString path;
        COPY_TEST_DATA(path, QStringLiteral("Chinook_Sqlite.sqlite"), m_dir);
        ASSERT_TRUE(program.start({path}));
        ASSERT_TRUE(program.waitForLogLine(QStringLiteral("loadSchema took"))) << program.log().toStdString();
    }

    QTemporaryDir m_dir;
    Program program;
};

// Opening a database loads nothing of the features it has not used: SSH tunnels and the
// master password (libssh2, libcrypto), Access files (libmdb), XML imports (libxml2) and
// blob kinds (libmagic) load their libraries when first used. The window's icons need none
// of Qt's image readers (plugins for GIF, JPEG, ICO, SVG images).
TEST_F(Launch, AnOpenedDatabaseLoadsNoLibraryOfAFeatureNotUsedYet)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(program.process().processId()));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    ASSERT_TRUE(mapped.contains("libsqlite3.so"));
    for (const char* library : {"libssh2.so", "libcrypto.so", "libmdb.so", "libxml2.so", "libmagic.so", "/imageformats/"})
        EXPECT_FALSE(mapped.contains(library)) << library;
    ASSERT_TRUE(program.terminate());
}

// The editors' colour themes are read (and the user's copies of them made) when an editor
// first needs one: a window that shows a database's schema reads no theme file.
TEST_F(Launch, AWindowWithoutAnEditorReadsNoThemeFile)
{
    const QString dataFolder = QDir(program.home()).filePath(QStringLiteral(".local/share/Veltrano/Tabulo"));
    EXPECT_TRUE(QDir(dataFolder).exists(QStringLiteral("Logs"))) << "the program's data folder is where it is looked for";
    EXPECT_FALSE(QDir(dataFolder).exists(QStringLiteral("Themes")));
    ASSERT_TRUE(program.terminate());
}

class TerminationWithADialogOpen : public ::testing::TestWithParam<DialogCase>
{
};

} // namespace

// A signal that arrives while a modal dialog runs its own loop must still end the
// program, cleanly and without spinning. A program that ignores the signal never ends:
// the wait for the end has a bound only that reaches (a busy machine stretches a clean end
// well past the seconds it takes when idle); the time it took is printed.
TEST_P(TerminationWithADialogOpen, EndsWithStatusZero)
{
    const DialogCase& c = GetParam();
    QTemporaryDir dir;
    QStringList arguments;
    if (!c.file.isEmpty()) {
        QString path;
        COPY_TEST_DATA(path, c.file, dir);
        arguments << path;
    }
    Program program;
    ASSERT_TRUE(program.start(arguments));
    ASSERT_TRUE(program.waitForLogLine(c.shownLine)) << program.log().toStdString();
    QThread::msleep(c.showsWithinMs);

    // Idle while the dialog waits for the user: once what the start set going has ended, half
    // a second passes with less than a quarter of it on the processors. A loop that spins
    // never gets there. Under a sanitizer's slowdown the end of the start (the dialog's first
    // drawing, the question of the default application) can still fall in the first half
    // seconds, so a few are looked at.
    QList<double> used;
    while (used.size() < 20 && (used.isEmpty() || used.constLast() >= 0.25)) {
        const double before = program.cpuSeconds();
        QThread::msleep(500);
        used << program.cpuSeconds() - before;
    }
    EXPECT_LT(used.constLast(), 0.25) << "busy while the dialog waits: " << ::testing::PrintToString(used)
                                      << " s of processor time in successive half seconds";

    QElapsedTimer ending;
    ending.start();
    program.signal(SIGTERM);
    const bool ended = program.process().waitForFinished(TestSupport::HangBoundMs);
    if (!ended)
        ADD_FAILURE() << "still running " << ending.elapsed() << " ms after SIGTERM, " << program.cpuSeconds()
                      << " s of processor time";
    ASSERT_TRUE(ended);
    std::printf("measured: SIGTERM to the end with the dialog open: %lld ms\n", static_cast<long long>(ending.elapsed()));
    EXPECT_EQ(program.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.process().exitCode(), 0) << program.finalLog().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Dialogs, TerminationWithADialogOpen,
    ::testing::Values(DialogCase{"WelcomeWindowOfALaunchWithoutFiles", QString(),
                                 QStringLiteral("No document is open: showing the welcome window.")},
                      DialogCase{"SQLite2UpgradePrompt", QStringLiteral("legacy.sqlite2"),
                                 QStringLiteral("Is sqlite2 databse. should upgrade it.")},
                      // The alert of a file that does not open: closing it must not bring
                      // up the Open dialog that would stand in for the welcome window.
                      DialogCase{"AlertOfAFileThatDoesNotOpen", QStringLiteral("legacy.sqlite2.dump.sql"),
                                 QStringLiteral("Want to read from URL")},
                      // A sheet without a Cancel button, which refuses to be closed: it
                      // comes half a second after the first schema load.
                      DialogCase{"DefaultApplicationPrompt", QStringLiteral("Chinook_Sqlite.sqlite"),
                                 QStringLiteral("Want to load row counts"), 1500}),
    [](const ::testing::TestParamInfo<DialogCase>& info) { return std::string(info.param.name); });

TEST(Termination, ASecondSignalEndsTheProgramWhateverItIsDoing)
{
    Program program;
    ASSERT_TRUE(program.start({}));
    ASSERT_TRUE(program.waitForLogLine(QStringLiteral("No document is open: showing the welcome window.")));
    program.signal(SIGTERM);
    program.signal(SIGTERM);
    // A bound only a program that ignores the signals reaches.
    ASSERT_TRUE(program.process().waitForFinished(TestSupport::HangBoundMs));
    // Either the first signal's clean end or the second's default action came first.
    const bool clean = program.process().exitStatus() == QProcess::NormalExit && program.process().exitCode() == 0;
    const bool killed = program.process().exitStatus() == QProcess::CrashExit;
    EXPECT_TRUE(clean || killed);
}

// A launch on an X display where no D-Bus session bus runs (a bare window manager, a
// remote X session): the window comes, and no bus daemon is started for the program and
// left behind. libdbus would start one through dbus-launch, which records it under the
// user's home for the display.
TEST(SessionBus, WithoutABusTheWindowShowsAndNoBusIsStarted)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty())
        GTEST_SKIP() << "Xvfb is not installed (Debian's xvfb)";
    // An X server of the test's own; it names the display it took on its standard output.
    QProcess server;
    server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                        QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                        QStringLiteral("1024x768x24")});
    ASSERT_TRUE(server.waitForStarted(10000));
    const auto stopServer = qScopeGuard([&server] {
        server.terminate();
        if (!server.waitForFinished(5000))
            server.kill();
        server.waitForFinished(5000);
    });
    QByteArray display;
    QElapsedTimer timer;
    timer.start();
    while (!display.contains('\n') && timer.elapsed() < TestSupport::HangBoundMs && server.state() == QProcess::Running) {
        server.waitForReadyRead(100);
        display += server.readAllStandardOutput();
    }
    ASSERT_TRUE(display.contains('\n')) << "Xvfb named no display: " << server.readAllStandardError().toStdString();

    QTemporaryDir dir;
    QString path;
    COPY_TEST_DATA(path, QStringLiteral("Chinook_Sqlite.sqlite"), dir);
    QTemporaryDir runtimeFolder; // holds no bus socket
    Program program;
    QProcessEnvironment env = program.process().processEnvironment();
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder.path());
    env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":") + QString::fromLatin1(display.trimmed()));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    program.process().setProcessEnvironment(env);
    ASSERT_TRUE(program.start({path}));
    EXPECT_TRUE(program.waitForLogLine(QStringLiteral("Document window painted"))) << program.log().toStdString();
    ASSERT_TRUE(program.terminate());
    EXPECT_EQ(program.process().exitCode(), 0) << program.finalLog().toStdString();

    // A bus started for the program is recorded here; one found is stopped again.
    const QDir record(program.home() + QStringLiteral("/.dbus/session-bus"));
    const QStringList started = record.entryList(QDir::Files);
    for (const QString& name : started) {
        QFile file(record.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (line.startsWith("DBUS_SESSION_BUS_PID="))
                ::kill(pid_t(line.mid(int(std::strlen("DBUS_SESSION_BUS_PID="))).toLongLong()), SIGTERM);
        }
    }
    EXPECT_TRUE(started.isEmpty()) << "a D-Bus daemon was started: " << started.join(QLatin1Char(' ')).toStdString();
}
