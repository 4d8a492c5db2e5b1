// Schema load of generated databases of 100, 1,000, 10,000 and 30,000 tables (6 columns,
// one index and 5 rows each, plus one view per ten tables) against a floor read in this
// process through SQLite's C interface as the program reads: a fresh connection runs the
// program's own statements (the listing of tables and views, then the columns of every
// table and view, the index lists, the index columns, the foreign keys and the triggers,
// each one statement over the whole schema) in a bare step loop that reads every value.
// The program's side is the document's path: a fresh connection opened on the file and
// the schema reader building the model (SQLTableManager::tablesForDatabase, system tables
// included). Each run pairs one floor run with one reader run; the medians of the runs
// and of the pairs' ratios (with their ranges) are printed, and the ratio at the largest
// size against the ratio at 10,000 tables. When the platform allows a window (offscreen
// by default), the document's own schema load is timed as well, with row counting
// switched off so that only the load is measured.
//
// Memory: for the smallest and the largest size, a process of its own opens the file in
// a document window as the program does (rows counted), waits until every count is in
// and the window has settled, and reports how much its resident memory grew from just
// before the document was made. The largest size may hold at most twice what the
// smallest holds plus the schema's text (the bytes of sqlite_master's sql column).
//
// Generating 30,000 tables takes minutes: SQLite looks its schema table through at every
// CREATE.
//
// Usage: bench_SchemaLoadBenchmark [runs] [sizes...]   (default 5 runs; 100 1000 10000 30000)
// With TABULO_BENCH_SCHEMA_DIR set, the generated files are kept in that folder and a file
// already there ("schema-<size>.sqlite") is used as it is.
// Targets: at most 3x the floor at every size; 10,000 tables in under 2 s; the ratio at
// 30,000 tables within 1.2x of the ratio at 10,000; memory as above.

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
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <sqlite3.h>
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

// The program's statements, as its schema catalog runs them for the main schema.
const char* const FloorStatements[] = {
    "SELECT name, type, sql, 'main' FROM sqlite_master WHERE type IN ('table','view') "
    "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' UNION ALL "
    "SELECT name, type, sql, 'temp' FROM sqlite_temp_master WHERE type IN ('table','view') "
    "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY 2 ASC, 1 ASC",
    "SELECT m.name, p.name, p.type, p.\"notnull\", p.dflt_value, p.pk, p.hidden "
    "FROM main.sqlite_master AS m, pragma_table_xinfo(m.name, 'main') AS p "
    "WHERE m.type = 'view' AND p.hidden <> 1",
    "SELECT m.name, p.name, p.type, p.\"notnull\", p.dflt_value, p.pk, p.hidden "
    "FROM main.sqlite_master AS m, pragma_table_xinfo(m.name, 'main') AS p "
    "WHERE m.type = 'table' AND m.rootpage > 0 AND p.hidden <> 1",
    "SELECT m.name, l.name, l.\"unique\", l.partial "
    "FROM main.sqlite_master AS m, pragma_index_list(m.name, 'main') AS l "
    "WHERE m.type = 'table' AND m.rootpage > 0 "
    "AND m.name IN (SELECT tbl_name FROM main.sqlite_master WHERE type = 'index' AND sql IS NOT NULL)",
    "SELECT m.name, m.sql, x.seqno, x.cid, x.name, x.\"desc\", x.coll "
    "FROM main.sqlite_master AS m, pragma_index_xinfo(m.name, 'main') AS x "
    "WHERE m.type = 'index' AND m.sql IS NOT NULL AND x.key = 1",
    "SELECT m.name, f.id, f.seq, f.\"table\", f.\"from\", f.\"to\", f.on_update, f.on_delete, f.\"match\" "
    "FROM main.sqlite_master AS m, pragma_foreign_key_list(m.name, 'main') AS f "
    "WHERE m.type = 'table' AND m.rootpage > 0 AND instr(lower(m.sql), 'references') > 0",
    "SELECT tbl_name, name, sql FROM main.sqlite_master WHERE type = 'trigger'",
};

// Seconds for a fresh connection to run the floor's statements, every value read;
// negative when one fails.
double floorSeconds(const QString& path)
{
    QElapsedTimer timer;
    timer.start();
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return -1;
    }
    qint64 checksum = 0;
    bool failed = false;
    for (const char* sql : FloorStatements) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
            failed = true;
            break;
        }
        const int columns = sqlite3_column_count(statement);
        int step = SQLITE_ROW;
        while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
            for (int column = 0; column < columns; ++column) {
                if (sqlite3_column_type(statement, column) == SQLITE_INTEGER)
                    checksum += sqlite3_column_int64(statement, column);
                else
                    checksum += sqlite3_column_bytes16(statement, column);
            }
        }
        failed = failed || step != SQLITE_DONE;
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    if (failed)
        return -1;
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    return checksum == 42 ? seconds + 1e-12 : seconds;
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
        sizes = {100, 1000, 10000, 30000};

    QTemporaryDir dir;
    const QString keptFolder = qEnvironmentVariable("TABULO_BENCH_SCHEMA_DIR");
    std::printf("%8s %12s %12s %8s %15s %12s %8s\n", "tables", "floor (s)", "reader (s)", "ratio", "(range)",
                "document (s)", "ratio");
    bool withinTargets = true;
    double ratioAt10000 = 0;
    double ratioAtLargest = 0;
    int largestSize = 0;
    for (const int size : std::as_const(sizes)) {
        const QString path = QDir(keptFolder.isEmpty() ? dir.path() : keptFolder)
                                 .filePath(QStringLiteral("schema-%1.sqlite").arg(size));
        if (!QFileInfo::exists(path) && !generate(path, size))
            return 1;
        const int objects = size + size / 10;

        // One unmeasured pair brings the file into the page cache for both sides.
        if (floorSeconds(path) < 0 || readerSeconds(path, objects) < 0)
            return 1;
        std::vector<double> floors;
        std::vector<double> readers;
        std::vector<double> ratios;
        for (int run = 0; run < runs; ++run) {
            // A B A B: which side runs first alternates.
            const bool floorFirst = run % 2 == 0;
            const double first = floorFirst ? floorSeconds(path) : readerSeconds(path, objects);
            const double second = floorFirst ? readerSeconds(path, objects) : floorSeconds(path);
            const double floor = floorFirst ? first : second;
            const double reader = floorFirst ? second : first;
            if (floor <= 0 || reader < 0)
                return 1;
            floors.push_back(floor);
            readers.push_back(reader);
            ratios.push_back(reader / floor);
        }
        const double floor = median(floors);
        const double document = documentSeconds(path, runs, objects);
        const double ratio = median(ratios);
        std::printf("%8d %12.3f %12.3f %7.2fx %6.2f-%6.2fx %12.3f %7.2fx\n", size, floor, median(readers), ratio,
                    *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()),
                    document, document > 0 ? document / floor : 0.0);
        std::fflush(stdout);
        withinTargets = withinTargets && ratio <= 3.0 && (size != 10000 || median(readers) < 2.0);
        if (size == 10000)
            ratioAt10000 = ratio;
        if (size >= largestSize) {
            largestSize = size;
            ratioAtLargest = ratio;
        }
    }
    std::printf("reader within targets (at most 3x the floor; 10,000 tables under 2 s): %s\n",
                withinTargets ? "yes" : "no");
    if (ratioAt10000 > 0 && largestSize > 10000) {
        std::printf("ratio at %d tables against the ratio at 10,000: %.2fx (aim: at most 1.2x)\n", largestSize,
                    ratioAtLargest / ratioAt10000);
    }

    // Memory of the open document, smallest size against largest.
    const int smallest = *std::min_element(sizes.cbegin(), sizes.cend());
    const int largest = *std::max_element(sizes.cbegin(), sizes.cend());
    if (smallest == largest)
        return 0;
    const auto pathOf = [&dir, &keptFolder](int size) {
        return QDir(keptFolder.isEmpty() ? dir.path() : keptFolder).filePath(QStringLiteral("schema-%1.sqlite").arg(size));
    };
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
