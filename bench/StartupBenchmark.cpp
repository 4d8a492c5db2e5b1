// Start-up: the real program started on a copy of the Chinook sample database until its
// document window is first painted (its log line "Document window painted") and until
// its schema has loaded ("loadSchema took"), against a bare Qt Widgets program (linked with
// Qt Widgets alone, bench/BareWindow) until its main window is first painted. Also the resident memory of each at that moment (VmRSS of
// the child, read when the line arrives). Paired rounds, program then baseline, printing
// each pair's ratios and the medians with their ranges. The program runs with its own
// configuration in a fresh HOME; nothing is tuned here.
//
// Usage: bench_StartupBenchmark [rounds]   (default 9)
// Aims: the window at most 1.5x the bare window's time and 2x its memory.

#include "BenchmarkSupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <unistd.h>
#include <vector>

namespace {

long residentKilobytes(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

struct Seen
{
    double seconds = -1;
    long residentKb = -1;
};

// From the start of a child until it writes each of `markers` to its standard error,
// with its resident memory when the first marker arrives. The child is then ended.
std::vector<Seen> until(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment,
                        const QList<QByteArray>& markers)
{
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setReadChannel(QProcess::StandardError);
    child.setStandardOutputFile(QProcess::nullDevice());
    std::vector<Seen> seen(size_t(markers.size()));
    QElapsedTimer timer;
    timer.start();
    child.start(program, arguments);
    QByteArray text;
    while (child.waitForReadyRead(60000)) {
        text += child.readAllStandardError();
        bool all = true;
        for (qsizetype i = 0; i < markers.size(); ++i) {
            if (seen[size_t(i)].seconds < 0 && text.contains(markers.at(i))) {
                seen[size_t(i)].seconds = double(timer.nsecsElapsed()) / 1e9;
                seen[size_t(i)].residentKb = residentKilobytes(child.processId());
            }
            all = all && seen[size_t(i)].seconds >= 0;
        }
        if (all)
            break;
    }
    ::kill(pid_t(child.processId()), SIGTERM);
    if (!child.waitForFinished(20000))
        child.kill();
    child.waitForFinished();
    return seen;
}

void printSeries(const char* name, const std::vector<double>& values, const char* unit)
{
    std::printf("  %-34s median %8.3f %s (%.3f-%.3f)\n", name, BenchmarkSupport::median(values), unit,
                *std::min_element(values.begin(), values.end()), *std::max_element(values.begin(), values.end()));
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(3, QByteArray(argv[1]).toInt()) : 9;

    const QString source = QDir(QStringLiteral(TABULO_SOURCE_DIR)).filePath(QStringLiteral("../shared/testdata/Chinook_Sqlite.sqlite"));
    QTemporaryDir dir;
    QTemporaryDir home;
    const QString database = dir.filePath(QStringLiteral("Chinook_Sqlite.sqlite"));
    if (!QFile::copy(source, database)) {
        std::fprintf(stderr, "no %s\n", qPrintable(source));
        return 1;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        environment.remove(QString::fromLatin1(name));

    // One unmeasured run of each: the libraries in the page cache, the program's first-run
    // settings written.
    until(QStringLiteral(TABULO_BINARY), {database}, environment, {"loadSchema took"});
    until(QStringLiteral(TABULO_BARE_WINDOW), {}, environment, {"bare window painted"});

    std::vector<double> window, schema, bare, timeRatios, memory, bareMemory, memoryRatios;
    for (int round = 0; round < rounds; ++round) {
        const std::vector<Seen> program = until(QStringLiteral(TABULO_BINARY), {database}, environment,
                                                {"Document window painted", "loadSchema took"});
        const std::vector<Seen> baseline = until(QStringLiteral(TABULO_BARE_WINDOW), {}, environment, {"bare window painted"});
        if (program[0].seconds < 0 || program[1].seconds < 0 || baseline[0].seconds < 0) {
            std::fprintf(stderr, "a run failed (window %.3f, schema %.3f, bare %.3f)\n", program[0].seconds,
                         program[1].seconds, baseline[0].seconds);
            return 1;
        }
        window.push_back(program[0].seconds);
        schema.push_back(program[1].seconds);
        bare.push_back(baseline[0].seconds);
        timeRatios.push_back(program[0].seconds / baseline[0].seconds);
        memory.push_back(double(program[0].residentKb) / 1024.0);
        bareMemory.push_back(double(baseline[0].residentKb) / 1024.0);
        memoryRatios.push_back(double(program[0].residentKb) / double(baseline[0].residentKb));
        std::printf("round %d: window %.3f s (schema %.3f s), bare %.3f s: %.2fx; %.1f MiB against %.1f MiB: %.2fx\n",
                    round + 1, program[0].seconds, program[1].seconds, baseline[0].seconds, timeRatios.back(),
                    memory.back(), bareMemory.back(), memoryRatios.back());
        std::fflush(stdout);
    }
    std::printf("start-up on Chinook, %d paired rounds:\n", rounds);
    printSeries("document window painted", window, "s");
    printSeries("schema loaded", schema, "s");
    printSeries("bare Qt window painted", bare, "s");
    printSeries("ratio window / bare", timeRatios, "x");
    printSeries("ratio schema / bare", std::vector<double>([&] {
                    std::vector<double> r;
                    for (size_t i = 0; i < schema.size(); ++i)
                        r.push_back(schema[i] / bare[i]);
                    return r;
                }()),
                "x");
    printSeries("resident at the window", memory, "MiB");
    printSeries("resident of the bare window", bareMemory, "MiB");
    printSeries("ratio resident / bare", memoryRatios, "x");
    std::printf("aims: window at most 1.5x the bare window's time, at most 2x its memory\n");
    return 0;
}
