// The first screen of the first table a session shows, with a blob column and without
// one: each run is a program of its own (a fresh session, nothing of libmagic's read
// yet), which opens a document of 1,000 rows, shows the table in the Data tab and times
// from choosing the table until the grid has painted a screen of rows. The blobs are of
// the kinds a table holds: PNG and JPEG heads, packed numbers, text, random bytes.
// Prints each run and the medians (min-max) of both, against the aim of 100 ms, with the
// processor time the window's thread spent meanwhile: what a loaded machine does not
// stretch, as it stretches the time on the clock.
//
// Usage: bench_BlobFirstScreenBenchmark [runs]   (default 6)
//        bench_BlobFirstScreenBenchmark --create <path>   (the database of the runs)
//        bench_BlobFirstScreenBenchmark --run <path> <table>   (one run: prints its times)
// One run under callgrind counts the instructions of the first screen alone:
//   valgrind --tool=callgrind --separate-threads=yes --collect-atstart=no \
//     --toggle-collect='*showFirstScreen*' bench_BlobFirstScreenBenchmark --run <path> <table>

#include "BenchmarkSupport.h"
#include "EventPump.h"
#include "SQLiteDataViewController.h"
#include "SQLiteDocument.h"
#include "VTResultSetTableModel.h"
#include "VTResultSetViewController.h"
#include "VTResultsTableView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>
#include <ctime>
#include <vector>

namespace {

constexpr int RowCount = 1000;

bool createTables(const QString& path)
{
    sqlite3* db = nullptr;
    if (sqlite3_open(path.toUtf8().constData(), &db) != SQLITE_OK)
        return false;
    sqlite3_exec(db, "CREATE TABLE with_blobs (id INTEGER PRIMARY KEY, name TEXT, amount REAL, picture BLOB);"
                     "CREATE TABLE without_blobs (id INTEGER PRIMARY KEY, name TEXT, amount REAL, note TEXT);"
                     "BEGIN;",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* blobs = nullptr;
    sqlite3_stmt* plain = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO with_blobs VALUES (?, ?, ?, ?)", -1, &blobs, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO without_blobs VALUES (?, ?, ?, ?)", -1, &plain, nullptr);
    QRandomGenerator random(20261217);
    for (int i = 1; i <= RowCount; ++i) {
        QByteArray blob;
        switch (i % 5) {
        case 0:
            blob = QByteArray::fromHex("89504E470D0A1A0A0000000D49484452000000100000001008060000001FF3FF61");
            break;
        case 1:
            blob = QByteArray::fromHex("FFD8FFE000104A46494600010101004800480000FFDB004300");
            break;
        case 2:
            blob = QByteArray::number(i).repeated(8);
            break;
        case 3:
            for (int k = 0; k < 16; ++k)
                blob.append(char(i >> (k % 4 * 8)));
            break;
        default:
            blob.resize(64 + i % 200);
            for (char& c : blob)
                c = char(random.bounded(256));
            break;
        }
        const QByteArray name = "name " + QByteArray::number(i);
        for (sqlite3_stmt* statement : {blobs, plain}) {
            sqlite3_bind_int(statement, 1, i);
            sqlite3_bind_text(statement, 2, name.constData(), int(name.size()), SQLITE_TRANSIENT);
            sqlite3_bind_double(statement, 3, i * 0.25);
            if (statement == blobs)
                sqlite3_bind_blob(statement, 4, blob.constData(), int(blob.size()), SQLITE_TRANSIENT);
            else
                sqlite3_bind_text(statement, 4, name.constData(), int(name.size()), SQLITE_TRANSIENT);
            sqlite3_step(statement);
            sqlite3_reset(statement);
        }
    }
    sqlite3_finalize(blobs);
    sqlite3_finalize(plain);
    sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return true;
}

double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

struct Times
{
    // On the clock, and the window's thread's processor time; -1 when not shown.
    double seconds = -1;
    double threadSeconds = -1;
};

// From choosing `table` until the grid has painted `screen` rows of it.
[[gnu::noinline]] Times showFirstScreen(SQLiteDataViewController& tab, const std::shared_ptr<SQLiteTable>& table, int screen)
{
    VTResultsTableView* view = tab.grid()->resultsTableView();
    Times times;
    QElapsedTimer timer;
    timer.start();
    const double threadStart = threadSeconds();
    tab.setTable(table);
    tab.reloadData(true);
    BenchmarkSupport::waitUntil(
        [&] {
            if (tab.grid()->model()->rowCount() < std::min(screen, RowCount))
                return false;
            view->viewport()->repaint();
            times.seconds = double(timer.nsecsElapsed()) / 1e9;
            times.threadSeconds = threadSeconds() - threadStart;
            return true;
        },
        60000);
    return times;
}

// One run: the first screen of `table` in a fresh document window.
Times firstScreen(const QString& path, const QString& table)
{
    SQLiteDocument document;
    if (!BenchmarkSupport::openDocumentWindow(document, path))
        return {};
    document.onData();
    TestSupport::pumpEvents(500);
    SQLiteDataViewController& tab = *document.dataViewController();
    VTResultsTableView* view = tab.grid()->resultsTableView();
    const int height = std::max(1, view->verticalHeader()->defaultSectionSize());
    const int screen = std::max(1, view->viewport()->height() / height + 1);
    tab.setTable(nullptr);
    tab.reloadData(false);
    QApplication::processEvents();
    const Times times = showFirstScreen(tab, document.tableFromTableName(table), screen);
    document.close();
    return times;
}

} // namespace

int main(int argc, char* argv[])
{
    BenchmarkSupport::prepareApplicationSettings();
    QApplication app(argc, argv);
    BenchmarkSupport::quietenApplication();
    const QStringList arguments = app.arguments();
    if (arguments.size() == 4 && arguments.at(1) == QLatin1String("--run")) {
        const Times times = firstScreen(arguments.at(2), arguments.at(3));
        std::printf("%.6f %.6f\n", times.seconds, times.threadSeconds);
        return times.seconds < 0 ? 1 : 0;
    }
    if (arguments.size() == 3 && arguments.at(1) == QLatin1String("--create"))
        return createTables(arguments.at(2)) ? 0 : 1;
    const int runs = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 6;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("blobs.sqlite"));
    if (!createTables(path))
        return 1;
    std::vector<double> with;
    std::vector<double> without;
    std::vector<double> withThread;
    std::vector<double> withoutThread;
    // Alternating, so that a machine busy for a while weighs on both alike.
    for (int run = 0; run < 2 * runs; ++run) {
        const bool blobs = run % 2 == 0;
        QProcess child;
        child.start(app.applicationFilePath(),
                    {QStringLiteral("--run"), path, blobs ? QStringLiteral("with_blobs") : QStringLiteral("without_blobs")});
        if (!child.waitForFinished(120000) || child.exitCode() != 0) {
            std::fprintf(stderr, "run %d failed: %s\n", run, child.readAllStandardError().constData());
            return 1;
        }
        const QList<QByteArray> said = child.readAllStandardOutput().trimmed().split(' ');
        const double seconds = said.value(0).toDouble();
        const double thread = said.value(1).toDouble();
        (blobs ? with : without).push_back(seconds);
        (blobs ? withThread : withoutThread).push_back(thread);
        std::printf("run %d, %s a blob column: %.1f ms (window's thread busy %.1f ms)\n", run / 2 + 1,
                    blobs ? "with" : "without", seconds * 1000, thread * 1000);
    }
    using BenchmarkSupport::medianRange;
    std::printf("first screen of the first table of a session (%d runs each), median (min-max): with a blob column "
                "%s ms, without %s ms (aim: both under 100 ms)\n",
                runs, medianRange(with, 1000, 1).constData(), medianRange(without, 1000, 1).constData());
    std::printf("the window's thread's processor time meanwhile: with a blob column %s ms, without %s ms\n",
                medianRange(withThread, 1000, 1).constData(), medianRange(withoutThread, 1000, 1).constData());
    return 0;
}
