#pragma once
// For kill tests: the child is this test program itself, run with one test selected and
// an environment variable naming what it works on. It reports each step done as a line
// "<word> <number>" on its standard output and works on until it is killed.

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QThread>

#include <functional>

namespace KilledChild {

// The environment of a child told `value` in `variable`, with folders of its own made in
// `folder`: "tmp" as its temporary folder, so that what it leaves there can be counted;
// "run" as its runtime folder, outside "tmp" (without XDG_RUNTIME_DIR Qt would make one in
// the temporary folder); "home" as its home, for the settings that a killed child
// cannot remove.
inline QProcessEnvironment environment(const QString& variable, const QString& value, const QString& folder)
{
    const QString tmp = folder + QStringLiteral("/tmp");
    const QString runtime = folder + QStringLiteral("/run");
    const QString home = folder + QStringLiteral("/home");
    for (const QString& made : {tmp, runtime, home})
        QDir().mkpath(made);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(variable, value);
    environment.insert(QStringLiteral("TMPDIR"), tmp);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("HOME"), home);
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        environment.remove(QString::fromLatin1(name));
    return environment;
}

struct Run
{
    // The number of the last step the child reported, -1 for none.
    qint64 lastReported = -1;
    // The child still ran when it was killed (it neither failed nor ended on its own).
    bool killedWhileRunning = false;
    // What it wrote on its standard error, for a message.
    QByteArray errors;
};

// Starts the child running `test` (a gtest filter), lets it report `steps` steps, then
// waits `pauseMicroseconds(millisecondsOfTheLastStep)` more and kills it.
inline Run runAndKill(const QString& test, const QProcessEnvironment& environment, const QByteArray& word, int steps,
                      const std::function<unsigned long(qint64)>& pauseMicroseconds)
{
    Run run;
    QProcess child;
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + test});
    if (!child.waitForStarted())
        return run;
    const QByteArray start = word + ' ';
    QElapsedTimer sinceLastStep;
    sinceLastStep.start();
    qint64 lastStepMs = 0;
    int seen = 0;
    QByteArray pending;
    const auto readLines = [&] {
        pending += child.readAllStandardOutput();
        qsizetype newline;
        while ((newline = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(newline);
            pending.remove(0, newline + 1);
            if (line.startsWith(start)) {
                run.lastReported = line.mid(start.size()).toLongLong();
                ++seen;
                lastStepMs = sinceLastStep.restart();
            }
        }
    };
    while (seen < steps && child.state() == QProcess::Running) {
        child.waitForReadyRead(5000);
        readLines();
    }
    if (child.state() == QProcess::Running) {
        QThread::usleep(pauseMicroseconds(lastStepMs));
        run.killedWhileRunning = child.state() == QProcess::Running;
        child.kill();
    }
    child.waitForFinished();
    readLines();
    run.errors = child.readAllStandardError();
    return run;
}

// What the children left in `tmp` once their working folders are gone: SQLite names its
// own temporary files "etilqs_…" and unlinks them right after making them, so a kill
// between the two leaves one, which is SQLite's, not ours.
inline QStringList leftInTemporaryFolder(const QString& tmp)
{
    QStringList left = QDir(tmp).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    left.removeIf([](const QString& name) { return name.startsWith(QLatin1String("etilqs_")); });
    return left;
}

} // namespace KilledChild
