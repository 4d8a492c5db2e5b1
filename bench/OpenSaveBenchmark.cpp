// Opening and saving a generated 200 MB database, each against what the system itself
// needs for the same bytes, in paired runs (the program's run, then its baseline's, one
// after the other each round) with the medians and their ratios printed, and each side's
// minimum, median and maximum:
//
// - open: the real program started on the file until its schema has loaded (its log line
//   "loadSchema took"), against `cp` of the file plus the start of a bare Qt Widgets
//   program (linked with Qt Widgets alone, bench/BareWindow) until its window is painted;
// - copy: the working-copy step of opening (the copy under SQLite's read lock, open, first
//   read) against `cp`;
// - save: saving the document's working copy into the user's file after a one-row change,
//   in place as File > Save does (both files compared page by page, the originals of the
//   few pages that differ journaled and flushed, then those pages written and flushed, as
//   one transaction under SQLite's locks; the save's version, the blocks the change
//   replaced, is kept within it), against `cp` of the working copy to a new file
//   followed by `sync` of the copied file; also printed: the save against `cp` over the
//   previous copy + `sync`. Each save
//   round starts from a clean page cache (a `sync` outside the timing), as saves minutes
//   apart would: otherwise the unflushed versions of earlier rounds throttle the next copy.
//
// Every timed step, the program's and the baseline's, starts with the file it copies read
// once into the page cache. Run from a Release tree (TABULO_BUILD_TYPE=Release, build dir
// build-rel). The program runs with its own configuration in a fresh HOME; nothing is
// tuned here.

#include "BenchmarkSupport.h"
#include "SQLiteConnection.h"
#include "SQLiteWorkingCopy.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstdio>
#include <csignal>
#include <unistd.h>
#include <vector>

namespace {

constexpr int Rounds = 7;
constexpr qint64 TargetBytes = 200LL * 1024 * 1024;

double seconds(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e9;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

using BenchmarkSupport::commandSeconds;
using BenchmarkSupport::warm;

bool makeDatabase(const QString& path)
{
    return BenchmarkSupport::createSizedDatabase(path, TargetBytes);
}

// Seconds from the start of a child until it writes a line holding `marker` to its
// standard error; negative when it does not. The child is then ended with SIGTERM.
double secondsUntilLine(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment,
                        const QByteArray& marker)
{
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setReadChannel(QProcess::StandardError);
    child.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    child.start(program, arguments);
    QByteArray seen;
    double elapsed = -1;
    while (child.waitForReadyRead(60000)) {
        seen += child.readAllStandardError();
        if (seen.contains(marker)) {
            elapsed = seconds(timer);
            break;
        }
    }
    ::kill(pid_t(child.processId()), SIGTERM);
    if (!child.waitForFinished(20000))
        child.kill();
    child.waitForFinished();
    return elapsed;
}

struct Series
{
    std::vector<double> program;
    std::vector<double> baseline;
    void print(const char* name, const char* baselineName) const
    {
        std::vector<double> ratios;
        for (size_t i = 0; i < program.size(); ++i)
            ratios.push_back(program[i] / baseline[i]);
        std::printf("%-6s program %.3f s, %s %.3f s: ratio of medians %.2fx (median of paired ratios %.2fx)\n", name,
                    median(program), baselineName, median(baseline), median(program) / median(baseline), median(ratios));
        const auto [fewest, most] = std::minmax_element(program.begin(), program.end());
        const auto [fewestBaseline, mostBaseline] = std::minmax_element(baseline.begin(), baseline.end());
        const auto [lowest, highest] = std::minmax_element(ratios.begin(), ratios.end());
        std::printf("       min/median/max: program %.3f/%.3f/%.3f s, %s %.3f/%.3f/%.3f s, paired ratio "
                    "%.2f/%.2f/%.2fx\n",
                    *fewest, median(program), *most, baselineName, *fewestBaseline, median(baseline), *mostBaseline,
                    *lowest, median(ratios), *highest);
    }
};

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    spdlog::set_level(spdlog::level::warn);

    QTemporaryDir dir;
    QTemporaryDir home;
    const QString database = dir.filePath(QStringLiteral("large.db"));
    std::printf("Generating the database...\n");
    std::fflush(stdout);
    if (!makeDatabase(database))
        return 1;
    std::printf("%s: %.1f MB, %d paired rounds\n", qPrintable(database), double(QFileInfo(database).size()) / 1e6, Rounds);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        environment.remove(QString::fromLatin1(name));
    const QString cpTarget = dir.filePath(QStringLiteral("cp-copy.db"));

    Series open;
    Series copy;
    Series save;
    for (int round = 0; round < Rounds; ++round) {
        // Open: the program against cp and a bare window.
        warm(database);
        const double program = secondsUntilLine(QStringLiteral(TABULO_BINARY), {database}, environment, "loadSchema took");
        warm(database);
        const double cp = commandSeconds(QStringLiteral("cp"), {database, cpTarget});
        QFile::remove(cpTarget);
        const double bare = secondsUntilLine(QStringLiteral(TABULO_BARE_WINDOW), {}, environment, "bare window painted");
        if (program < 0 || cp < 0 || bare < 0) {
            std::fprintf(stderr, "a run failed (program %.3f, cp %.3f, bare window %.3f)\n", program, cp, bare);
            return 1;
        }
        open.program.push_back(program);
        open.baseline.push_back(cp + bare);

        // The copy step against cp.
        warm(database);
        QElapsedTimer timer;
        timer.start();
        VTError error;
        const SQLiteWorkingCopy::Copy working = SQLiteWorkingCopy::open(database, &error);
        const double copied = seconds(timer);
        if (!working.database) {
            std::fprintf(stderr, "%s\n", qPrintable(error.localizedDescription()));
            return 1;
        }
        working.database->close();
        SQLiteWorkingCopy::removeFiles(working.path);
        warm(database);
        const double cpAgain = commandSeconds(QStringLiteral("cp"), {database, cpTarget});
        QFile::remove(cpTarget);
        copy.program.push_back(copied);
        copy.baseline.push_back(cpAgain);
    }

    // Save: the document's working copy after a one-row change each time, saved over the
    // user's file as the document saves it; the baseline copies over a file of its own.
    const QString saved = dir.filePath(QStringLiteral("saved.db"));
    QFile::copy(database, saved);
    QFile::copy(database, cpTarget);
    VTError error;
    SQLiteWorkingCopy working;
    working.install(SQLiteWorkingCopy::open(saved, &error));
    if (!working.database()) {
        std::fprintf(stderr, "%s\n", qPrintable(error.localizedDescription()));
        return 1;
    }
    Series overExisting;
    for (int round = 0; round < Rounds; ++round) {
        // Minutes between a user's saves let the kernel write back the last version's
        // pages; here every round starts from a clean page cache instead, outside the timing.
        ::sync();
        working.database()->executeUpdate(QStringLiteral("UPDATE t SET a = a + 1 WHERE id = ?"), {qint64(round * 1000 + 1)});
        warm(working.path());
        QElapsedTimer timer;
        timer.start();
        // In place, as File > Save and the automatic saves write the document's own file.
        if (!working.saveTo(saved, &error, true)) {
            std::fprintf(stderr, "%s\n", qPrintable(error.localizedDescription()));
            return 1;
        }
        const double program = seconds(timer);
        ::sync();
        // The baseline copies to a new file, as the save does; a copy over the previous
        // file would also pay for freeing that file's blocks, which the save leaves to a
        // pool thread.
        QFile::remove(cpTarget);
        ::sync();
        warm(working.path());
        const double cp = commandSeconds(QStringLiteral("cp"), {working.path(), cpTarget});
        const double sync = commandSeconds(QStringLiteral("sync"), {cpTarget});
        ::sync();
        warm(working.path());
        const double cpOver = commandSeconds(QStringLiteral("cp"), {working.path(), cpTarget});
        const double syncOver = commandSeconds(QStringLiteral("sync"), {cpTarget});
        save.program.push_back(program);
        save.baseline.push_back(cp + sync);
        overExisting.program.push_back(program);
        overExisting.baseline.push_back(cpOver + syncOver);
    }
    working.database()->close();
    SQLiteWorkingCopy::removeFiles(working.path());
    working.removeVersions();

    open.print("open", "cp + bare window");
    copy.print("copy", "cp");
    save.print("save", "cp + sync");
    std::printf("(save against cp over the previous copy + sync %.3f s: %.2fx)\n", median(overExisting.baseline),
                median(overExisting.program) / median(overExisting.baseline));
    return 0;
}
