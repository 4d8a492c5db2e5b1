// File > Save of a document after a bulk change, as the window's command runs it, against
// what the system needs to write the same bytes: `cp` of the working copy to a new file
// followed by `sync` of that file. Paired rounds (the save and the copy alternating which
// goes first); each round starts from a clean page cache (a `sync` outside the timing) with
// the working copy read once into it. Two files, of about 205 MB and 1 GB (a table of
// 300-byte rows beside twenty small tables), each with two changes:
// - every 10th row of the table changed (10% of the rows, most of the table's pages);
// - the first 2,000 rows deleted and the file vacuumed, which moves every page.
// Each change is saved twice: with the version the save keeps (the blocks of the working
// copy the change replaced) and without one (the versions given no share of the free
// space), so that the writing itself shows apart from the version.
// For every save, the longest wait of the window's event loop is printed too: the
// longest gap between ticks of a 5 ms timer on the window's thread while the save ran
// (aim: under 100 ms).
//
// Usage: bench_BulkSaveBenchmark [rounds] [--small-only]   (default 3 rounds)
// Run from a Release tree (TABULO_BUILD_TYPE=Release, build dir build-rel). The files are
// made in a temporary folder that is removed at the end.

#include "BenchmarkSupport.h"
#include "SQLiteDocumentSaver.h"
#include "SQLiteVersionStore.h"
#include "SQLiteWorkingCopy.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <vector>

namespace {

using BenchmarkSupport::commandSeconds;
using BenchmarkSupport::medianRange;
using BenchmarkSupport::warm;

struct Row
{
    QByteArray action;
    std::vector<double> times;
    std::vector<double> floors;
    std::vector<double> ratios;
    std::vector<double> gaps;
};

void printRow(const Row& row, const char* aim)
{
    if (row.times.empty()) {
        std::printf("%s: not measured\n", row.action.constData());
        return;
    }
    std::printf("%s: %s s; cp + sync: %s s; ratio %sx (aim: %s); longest event-loop wait %s ms\n",
                row.action.constData(), medianRange(row.times).constData(), medianRange(row.floors).constData(),
                medianRange(row.ratios, 1, 2).constData(), aim, medianRange(row.gaps, 1000, 0).constData());
}

// File > Save of `document`, until it is saved: seconds, and the longest gap between the
// ticks of a 5 ms timer of the window's thread meanwhile. Negative when it did not save.
double saveSeconds(SQLiteDocument& document, double* longestGap)
{
    QElapsedTimer ticks;
    double gap = 0;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        gap = std::max(gap, double(ticks.nsecsElapsed()) / 1e9);
        ticks.restart();
    });
    QElapsedTimer clock;
    clock.start();
    ticks.start();
    timer.start();
    document.saveDocument();
    const bool saved = BenchmarkSupport::waitUntil(
        [&] { return !document.isDocumentEdited() && !document.saver()->isSaving(); }, 600000);
    const double elapsed = double(clock.nsecsElapsed()) / 1e9;
    gap = std::max(gap, double(ticks.nsecsElapsed()) / 1e9);
    timer.stop();
    *longestGap = gap;
    return saved ? elapsed : -1;
}

// cp of the working copy to a new file and sync of it, from a warm working copy.
double copySeconds(const QString& workingCopy, const QString& target)
{
    QFile::remove(target);
    ::sync();
    warm(workingCopy);
    const double cp = commandSeconds(QStringLiteral("cp"), {workingCopy, target});
    const double sync = commandSeconds(QStringLiteral("sync"), {target});
    QFile::remove(target);
    return cp < 0 || sync < 0 ? -1 : cp + sync;
}

bool change(SQLiteDocument& document, const QString& sql)
{
    VTError error;
    if (!document.database()->executeBatch(sql, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error.localizedDescription()));
        return false;
    }
    document.updateChangeCount(VTDocument::ChangeDone);
    return true;
}

bool measure(const QString& folder, qint64 bytes, const char* name, int rounds, std::vector<Row>& rows)
{
    const QString user = folder + QStringLiteral("/user.db");
    std::fprintf(stderr, "making the %s file\n", name);
    if (!BenchmarkSupport::createSizedDatabase(user, bytes))
        return false;
    std::fprintf(stderr, "%s: %.1f MB\n", name, double(QFileInfo(user).size()) / 1e6);
    SQLiteDocument document;
    if (!BenchmarkSupport::openDocumentWindow(document, user))
        return false;
    document.setAutosaveDelay(3600 * 1000); // only File > Save saves here
    const QString cpTarget = folder + QStringLiteral("/cp-copy.db");
    struct Change
    {
        const char* label;
        bool vacuum;
    };
    bool ok = true;
    for (const Change& kind : {Change{"every 10th row changed", false}, Change{"rows deleted and vacuumed", true}}) {
        for (const bool version : {true, false}) {
            Row row;
            row.action = QByteArray(name) + ", " + kind.label + ", File > Save "
                         + (version ? "with its version" : "without a version");
            // No room for a version: the save writes the file alone.
            SQLiteVersionStore::setSpaceReserve(version ? 64LL * 1024 * 1024 : (1LL << 60));
            for (int round = 0; ok && round < rounds; ++round) {
                static int step = 0;
                ++step;
                const QString sql =
                    kind.vacuum ? QStringLiteral("DELETE FROM t WHERE id IN (SELECT id FROM t ORDER BY id LIMIT 2000); VACUUM;")
                                : QStringLiteral("UPDATE t SET a = a + 1 WHERE id % 10 = %1").arg(step % 10);
                if (!change(document, sql)) {
                    ok = false;
                    break;
                }
                const bool copyFirst = round % 2 == 1;
                double floor = copyFirst ? copySeconds(document.tempDatabasePath(), cpTarget) : 0;
                ::sync();
                warm(document.tempDatabasePath());
                double gap = 0;
                const double time = saveSeconds(document, &gap);
                if (!copyFirst)
                    floor = copySeconds(document.tempDatabasePath(), cpTarget);
                if (time < 0 || floor < 0) {
                    std::fprintf(stderr, "a save or a copy failed\n");
                    ok = false;
                    break;
                }
                row.times.push_back(time);
                row.floors.push_back(floor);
                row.ratios.push_back(time / floor);
                row.gaps.push_back(gap);
                std::fprintf(stderr, "  %s: %.3f s against %.3f s, longest wait %.0f ms\n", row.action.constData(),
                             time, floor, gap * 1000);
            }
            rows.push_back(row);
        }
    }
    document.close();
    QApplication::processEvents();
    QFile::remove(user);
    return ok;
}

} // namespace

int main(int argc, char* argv[])
{
    BenchmarkSupport::prepareApplicationSettings();
    QApplication app(argc, argv);
    BenchmarkSupport::quietenApplication();
    int rounds = 3;
    bool smallOnly = false;
    for (int index = 1; index < argc; ++index) {
        if (QByteArray(argv[index]) == "--small-only")
            smallOnly = true;
        else
            rounds = std::max(1, QByteArray(argv[index]).toInt());
    }
    std::vector<Row> rows;
    bool ok = true;
    {
        QTemporaryDir dir;
        ok = measure(dir.path(), 205LL * 1000 * 1000, "205 MB", rounds, rows);
    }
    if (ok && !smallOnly) {
        QTemporaryDir dir;
        ok = measure(dir.path(), 1000LL * 1000 * 1000, "1 GB", rounds, rows);
    }
    std::printf("%d paired rounds; medians (min-max)\n", rounds);
    for (const Row& row : rows)
        printRow(row, row.action.contains("vacuumed") ? "at most 2x" : "at most 1.2x");
    return ok ? 0 : 1;
}
