// The window's longest wait during each kind of background job of a document window (the
// rows of a table read into the Data tab, a JSON import through the mapping sheet, a MySQL
// export, a structural edit changing a column's type, which rebuilds the table), with the
// process pinned to one processor and then to two, printed beside the job's own time.
// Each round opens a fresh copy of the
// database in a window; a timer on the window's thread that should fire every 5 ms measures
// the gaps between its ticks. Aim: the window's longest wait under 100 ms on one core as on
// two, in a Release build.
//
// Usage: bench_BackgroundJobWaitsBenchmark [rows] [import records] [rounds]
//        (default 500000 rows, 50000 records, 3 rounds; medians with their ranges)

#include "BackgroundJobKinds.h"
#include "BenchmarkSupport.h"
#include "ProcessorPinning.h"
#include "VTDispatch.h"
#include "WindowWaitMeter.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

struct Figures
{
    std::vector<double> waits;
    std::vector<double> jobs;
};

QString range(std::vector<double> values)
{
    if (values.empty())
        return QStringLiteral("-");
    std::sort(values.begin(), values.end());
    return QStringLiteral("%1 (%2-%3)")
        .arg(values[values.size() / 2], 0, 'f', 0)
        .arg(values.front(), 0, 'f', 0)
        .arg(values.back(), 0, 'f', 0);
}

} // namespace

int main(int argc, char** argv)
{
    BenchmarkSupport::prepareApplicationSettings();
    QApplication app(argc, argv);
    BenchmarkSupport::quietenApplication();
    const int rows = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 500000;
    const int records = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 50000;
    const int rounds = std::max(1, argc > 3 ? QString::fromLocal8Bit(argv[3]).toInt() : 3);
    QTemporaryDir dir;
    const QString seed = dir.filePath(QStringLiteral("seed.sqlite"));
    if (!BackgroundJobKinds::makeDatabase(seed, rows)
        || !BackgroundJobKinds::writeImportFile(dir.filePath(QStringLiteral("import.json")), records)) {
        std::fprintf(stderr, "could not make the database\n");
        return 1;
    }
    std::printf("rows: %d, import records: %d, rounds: %d; milliseconds, median (min-max)\n", rows, records, rounds);
    std::printf("%-18s %6s %22s %22s\n", "job", "cores", "window's longest wait", "job");
    const std::vector<BackgroundJobKinds::Job> jobs = BackgroundJobKinds::jobs();
    bool failed = false;
    for (const int cores : {1, 2}) {
        const TestSupport::ProcessorPin pin(cores);
        std::vector<Figures> figures(jobs.size());
        for (int round = 0; round < rounds; ++round) {
            for (size_t j = 0; j < jobs.size(); ++j) {
                const QString path = dir.filePath(QStringLiteral("round.sqlite"));
                QFile::remove(path);
                QFile::copy(seed, path);
                SQLiteDocument document;
                if (!BenchmarkSupport::openDocumentWindow(document, path))
                    return 1;
                // The window's first paints after the load are the opening's, not the job's.
                BenchmarkSupport::waitUntil([] { return false; }, 500);
                std::optional<bool> succeeded;
                std::optional<WindowWaitMeter> meter;
                meter.emplace();
                QElapsedTimer clock;
                clock.start();
                jobs[j].run(document, dir.path(), [&](bool ok) { succeeded = ok; });
                BenchmarkSupport::waitUntil([&] { return succeeded.has_value(); }, 600000);
                const double jobMs = double(clock.nsecsElapsed()) / 1e6;
                const double waitMs = double(meter->longest());
                meter.reset();
                if (!succeeded.value_or(false)) {
                    std::fprintf(stderr, "%s failed\n", jobs[j].label);
                    failed = true;
                }
                figures[j].waits.push_back(waitMs);
                figures[j].jobs.push_back(jobMs);
                BenchmarkSupport::waitUntil([] { return false; }, 200);
                document.close();
                VTDispatch::pool().waitForDone();
            }
        }
        for (size_t j = 0; j < jobs.size(); ++j)
            std::printf("%-18s %6d %22s %22s\n", jobs[j].label, pin.count(), qPrintable(range(figures[j].waits)),
                        qPrintable(range(figures[j].jobs)));
        std::fflush(stdout);
    }
    return failed ? 1 : 0;
}
