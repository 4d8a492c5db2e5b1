// Schema load of generated databases of 100, 1,000 and 10,000 tables (6 columns, one
// index and 5 rows each, plus one view per ten tables) against a floor: one sqlite3
// shell process that reads sqlite_master and PRAGMA table_info of every table, output
// to /dev/null. The program's side is the document's path: a fresh connection opened on
// the file and the schema reader building the model (SQLTableManager::tablesForDatabase,
// system tables included). Each run pairs one floor run with one reader run; the
// medians of the runs and of the pairs' ratios are printed. When the platform allows a
// window (offscreen by default), the document's own schema load is timed as well, with
// row counting switched off so that only the load is measured.
//
// Memory: for the smallest and the largest size, a process of its own opens the file in
// a document window as the program does (rows counted), waits until every count is in
// and the window has settled, and reports how much its resident memory grew from just
// before the document was made. The largest size may hold at most twice what the
// smallest holds plus the schema's text (the bytes of sqlite_master's sql column).
//
// Usage: bench_SchemaLoadBenchmark [runs] [sizes...]   (default 5 runs; 100 1000 10000)
// Targets: at most 3x the floor at every size; 10,000 tables in under 2 s; memory as above.

#include "ApplicationPreferences.h"
#include "BenchmarkSupport.h"
#include "EventPump.h"
#include "SQLiteConnection.h"
#include "SQLiteResultCursor.h"
#include "SQLiteDocument.h"
#include "SQLiteTable.h"
#include "SQLTableManager.h"
#include "VTUserDefaults.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <spdlog/spdlog.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using BenchmarkSupport::median;
using TestSupport::pumpUntil;

namespace {

QString tableName(int i)
{
    return QStringLiteral("t%1").arg(i, 5, 10, QLatin1Char('0'));
}

bool generate(const QString& path, int tables)
{
    auto db = SQLiteConnection::databaseWithPath(path);
    if (!db->open())
        return false;
    QString script = QStringLiteral("BEGIN;");
    for (int i = 1; i <= tables; ++i) {
        const QString name = tableName(i);
        script += QStringLiteral("CREATE TABLE %1 (id INTEGER PRIMARY KEY, name TEXT NOT NULL, qty INTEGER DEFAULT 0, "
                                 "price REAL, note TEXT, created TEXT);"
                                 "CREATE INDEX %1_name ON %1 (name);"
                                 "INSERT INTO %1 (name, qty, price, note, created) "
                                 "SELECT 'item ' || value, value, value * 0.5, NULL, '2024-01-01' "
                                 "FROM (SELECT 1 AS value UNION ALL SELECT 2 UNION ALL SELECT 3 UNION ALL SELECT 4 "
                                 "UNION ALL SELECT 5);")
                      .arg(name);
        if (i % 10 == 0)
            script += QStringLiteral("CREATE VIEW v%1 AS SELECT id, name FROM %2 WHERE qty > 1;").arg(i).arg(name);
    }
    script += QStringLiteral("COMMIT;");
    VTError error;
    if (!db->executeBatch(script, &error)) {
        std::fprintf(stderr, "generation failed: %s\n", qPrintable(error.localizedDescription()));
        return false;
    }
    db->close();
    return true;
}

// Seconds for one shell process to run the floor script; negative when it cannot run.
double floorSeconds(const QString& path, const QString& scriptPath)
{
    QProcess shell;
    shell.setStandardInputFile(scriptPath);
    shell.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    shell.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), path});
    if (!shell.waitForFinished(600000) || shell.exitStatus() != QProcess::NormalExit || shell.exitCode() != 0)
        return -1;
    return double(timer.nsecsElapsed()) / 1e9;
}

// Seconds for a fresh connection to open the file and the reader to build the model;
// negative when the read fails or misses a table.
double readerSeconds(const QString& path, int expectedObjects)
{
    QElapsedTimer timer;
    timer.start();
    auto db = SQLiteConnection::databaseWithPath(path);
    if (!db->open())
        return -1;
    VTError error;
    QList<std::shared_ptr<SQLiteTable>> systemTables;
    const QList<std::shared_ptr<SQLiteTable>> tables = SQLTableManager::tablesForDatabase(db.get(), &systemTables, &error);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    if (error.isSet() || tables.size() != expectedObjects) {
        std::fprintf(stderr, "read %lld of %d objects: %s\n", static_cast<long long>(tables.size()), expectedObjects,
                     qPrintable(error.localizedDescription()));
        return -1;
    }
    return seconds;
}

// The document's own loadSchema, median of `runs` reloads after the first load; negative
// when the document does not open.
double documentSeconds(const QString& path, int runs, int expectedObjects)
{
    SQLiteDocument document;
    document.setFilePath(path);
    bool loaded = false;
    QObject::connect(&document, &SQLiteDocument::schemaLoaded, [&loaded] { loaded = true; });
    document.makeWindowControllers();
    if (!pumpUntil([&] { return loaded; }, 600000) || document.tables().size() != expectedObjects) {
        document.close();
        return -1;
    }
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        VTError error;
        if (!document.loadSchema(&error))
            break;
        times.push_back(double(timer.nsecsElapsed()) / 1e9);
        QApplication::processEvents();
    }
    document.close();
    return times.empty() ? -1 : median(times);
}

// What a process of its own holds for an open document: resident and heap kilobytes.
struct Footprint
{
    long residentKilobytes = -1;
    long heapKilobytes = -1;
};

// The bytes the allocator has handed out and not taken back, blocks of their own
// (mmapped) included.
long heapKilobytesInUse()
{
#if defined(__GLIBC__)
    const struct mallinfo2 info = mallinfo2();
    return long((info.uordblks + info.hblkhd) / 1024);
#else
    return -1;
#endif
}

// The child's side: opens `path` in a window, rows counted, and prints how much resident
// memory and heap the open document added. Answers the process's exit code.
int measureOpenDocument(const QString& path)
{
    ApplicationPreferences::sharedInstance().setEnableTableRowCounts(true);
    const long residentBefore = BenchmarkSupport::statusKilobytes("VmRSS:");
    const long heapBefore = heapKilobytesInUse();
    auto* document = new SQLiteDocument;
    document->setFilePath(path);
    bool loaded = false;
    QObject::connect(document, &SQLiteDocument::schemaLoaded, [&loaded] { loaded = true; });
    document->makeWindowControllers();
    document->showWindows();
    const auto countsDone = [document] {
        for (const auto& table : document->tables())
            if (document->isCountingRows(table.get()))
                return false;
        return true;
    };
    if (!pumpUntil([&] { return loaded; }, 600000) || !pumpUntil(countsDone, 600000))
        return 1;
    // The names derived on queues, the tree's rows shown, the timers of the opening run.
    TestSupport::pumpEvents(1000);
    std::printf("%ld %ld\n", BenchmarkSupport::statusKilobytes("VmRSS:") - residentBefore,
                heapKilobytesInUse() - heapBefore);
    std::fflush(stdout);
    // The process ends here: what the document holds is what was measured.
    std::_Exit(0);
}

// The median footprint of `runs` child processes opening `path`.
Footprint openDocumentFootprint(const QString& path, int runs)
{
    std::vector<double> resident;
    std::vector<double> heap;
    for (int run = 0; run < runs; ++run) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--open-document"), path});
        if (!child.waitForFinished(900000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
            return {};
        const QList<QByteArray> figures = child.readAllStandardOutput().trimmed().split(' ');
        if (figures.size() != 2)
            return {};
        resident.push_back(figures.at(0).toDouble());
        heap.push_back(figures.at(1).toDouble());
    }
    return {long(median(resident)), long(median(heap))};
}

// The bytes of the schema's text as stored.
qint64 schemaTextBytes(const QString& path)
{
    auto db = SQLiteConnection::databaseWithPath(path);
    if (!db->open())
        return -1;
    std::unique_ptr<SQLiteResultCursor> cursor =
        db->executeQuery(QStringLiteral("SELECT total(length(CAST(sql AS BLOB))) FROM sqlite_master"));
    return cursor && cursor->next() ? qint64(cursor->value(0).toDouble()) : -1;
}

} // namespace

int main(int argc, char* argv[])
{
    BenchmarkSupport::prepareApplicationSettings();
    QApplication app(argc, argv);
    BenchmarkSupport::quietenApplication();
    if (argc == 3 && qstrcmp(argv[1], "--open-document") == 0)
        return measureOpenDocument(QString::fromLocal8Bit(argv[2]));
    VTUserDefaults::standardUserDefaults().setBool(false, ApplicationPreferences::EnableTableRowCountsKey);

    const int runs = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 5;
    QList<int> sizes;
    for (int i = 2; i < argc; ++i)
        sizes << QString::fromLocal8Bit(argv[i]).toInt();
    if (sizes.isEmpty())
        sizes = {100, 1000, 10000};

    QTemporaryDir dir;
    std::printf("%8s %12s %12s %8s %12s %8s\n", "tables", "floor (s)", "reader (s)", "ratio", "document (s)", "ratio");
    bool withinTargets = true;
    for (const int size : std::as_const(sizes)) {
        const QString path = dir.filePath(QStringLiteral("schema-%1.sqlite").arg(size));
        const QString scriptPath = dir.filePath(QStringLiteral("floor-%1.sql").arg(size));
        if (!generate(path, size))
            return 1;
        QFile script(scriptPath);
        if (!script.open(QIODevice::WriteOnly))
            return 1;
        script.write("SELECT * FROM sqlite_master;\n");
        for (int i = 1; i <= size; ++i)
            script.write(QStringLiteral("PRAGMA table_info(%1);\n").arg(tableName(i)).toUtf8());
        script.close();
        const int objects = size + size / 10;

        // One unmeasured pair brings the file into the page cache for both sides.
        if (floorSeconds(path, scriptPath) < 0) {
            std::fprintf(stderr, "the sqlite3 shell could not run (install Debian's sqlite3)\n");
            return 1;
        }
        if (readerSeconds(path, objects) < 0)
            return 1;
        std::vector<double> floors;
        std::vector<double> readers;
        std::vector<double> ratios;
        for (int run = 0; run < runs; ++run) {
            const double shell = floorSeconds(path, scriptPath);
            const double reader = readerSeconds(path, objects);
            if (shell <= 0 || reader < 0)
                return 1;
            floors.push_back(shell);
            readers.push_back(reader);
            ratios.push_back(reader / shell);
        }
        const double floor = median(floors);
        const double document = documentSeconds(path, runs, objects);
        const double ratio = median(ratios);
        std::printf("%8d %12.3f %12.3f %7.2fx %12.3f %7.2fx\n", size, floor, median(readers), ratio, document,
                    document > 0 ? document / floor : 0.0);
        std::fflush(stdout);
        withinTargets = withinTargets && ratio <= 3.0 && (size < 10000 || median(readers) < 2.0);
    }
    std::printf("reader within targets (at most 3x the floor; 10,000 tables under 2 s): %s\n",
                withinTargets ? "yes" : "no");

    // Memory of the open document, smallest size against largest.
    const int smallest = *std::min_element(sizes.cbegin(), sizes.cend());
    const int largest = *std::max_element(sizes.cbegin(), sizes.cend());
    if (smallest == largest)
        return 0;
    const auto pathOf = [&dir](int size) { return dir.filePath(QStringLiteral("schema-%1.sqlite").arg(size)); };
    const int memoryRuns = std::min(runs, 3);
    const Footprint small = openDocumentFootprint(pathOf(smallest), memoryRuns);
    const Footprint large = openDocumentFootprint(pathOf(largest), memoryRuns);
    const qint64 textBytes = schemaTextBytes(pathOf(largest));
    if (small.residentKilobytes < 0 || large.residentKilobytes < 0 || textBytes < 0) {
        std::fprintf(stderr, "the open-document measurement failed\n");
        return 1;
    }
    const double mib = 1024.0;
    const double bound = (2.0 * double(small.residentKilobytes) + double(textBytes) / 1024.0) / mib;
    std::printf("\n%8s %14s %12s\n", "tables", "resident (MiB)", "heap (MiB)");
    std::printf("%8d %14.1f %12.1f\n", smallest, small.residentKilobytes / mib, small.heapKilobytes / mib);
    std::printf("%8d %14.1f %12.1f\n", largest, large.residentKilobytes / mib, large.heapKilobytes / mib);
    std::printf("schema text of %d tables: %.1f MiB; bound 2 x %.1f + %.1f = %.1f MiB; ratio %.2fx of the bound\n",
                largest, double(textBytes) / (mib * mib), small.residentKilobytes / mib,
                double(textBytes) / (mib * mib), bound, large.residentKilobytes / mib / bound);
    std::printf("memory within target (at most twice the smallest plus the schema's text): %s\n",
                large.residentKilobytes / mib <= bound ? "yes" : "no");
    return 0;
}
