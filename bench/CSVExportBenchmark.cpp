// Exports a generated table of 1,000,000 rows (an integer key, a real, a short text, a
// text with commas and quotes now and then, and a NULL every seventh row) to CSV through
// the table export, and compares the time with the sqlite3 shell writing the same table
// with -csv, the least a CSV export of it costs. The medians of the rounds and their ratio
// are printed. Run it from a Release tree (TABULO_BUILD_TYPE=Release, build dir build-rel).
//
// Usage: bench_CSVExportBenchmark [rows]   (default 1000000)

#include "BenchmarkSupport.h"
#include "SQLTableManager.h"
#include "SQLiteConnection.h"
#include "SQLiteTable.h"
#include "SQLiteTableExporter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int Rounds = 5;

using BenchmarkSupport::median;

} // namespace

int main(int argc, char** argv)
{
    BenchmarkSupport::prepareApplicationSettings();
    QCoreApplication app(argc, argv);
    BenchmarkSupport::quietenApplication();
    const qint64 rows = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1000000;
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (shell.isEmpty()) {
        std::printf("CSV export: the sqlite3 shell is not installed; nothing to compare with.\n");
        return 0;
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("export.sqlite"));
    auto database = SQLiteConnection::databaseWithPath(path);
    VTError error;
    if (!database->open()
        || !database->executeBatch(
            QStringLiteral("CREATE TABLE t(id INTEGER PRIMARY KEY, amount REAL, name TEXT, note TEXT, maybe);"
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                           "INSERT INTO t SELECT i, i * 0.25, 'name ' || i, "
                           "CASE WHEN i % 10 = 0 THEN 'a, \"quoted\" note' ELSE 'plain note' END, "
                           "CASE WHEN i % 7 = 0 THEN NULL ELSE i % 100 END FROM n;")
                .arg(rows),
            &error)) {
        std::fprintf(stderr, "Could not make the table: %s\n", qPrintable(error.localizedDescription()));
        return 1;
    }
    const auto tables = SQLTableManager::tablesForDatabase(database.get(), nullptr, &error);
    const QString folder = dir.filePath(QStringLiteral("out"));
    QDir().mkpath(folder);

    std::vector<double> ours;
    std::vector<double> theirs;
    for (int round = 0; round < Rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        const auto result =
            SQLiteTableExporter::exportTables(*database, tables, {true}, folder, {SQLiteTableExporter::Format::CSV});
        ours.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (!result.errors.isEmpty()) {
            std::fprintf(stderr, "Export failed.\n");
            return 1;
        }

        QProcess process;
        process.setStandardOutputFile(dir.filePath(QStringLiteral("shell.csv")));
        timer.start();
        process.start(shell, {QStringLiteral("-csv"), QStringLiteral("-header"), path, QStringLiteral("SELECT * FROM t")});
        process.waitForFinished(-1);
        theirs.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::printf("CSV export of %lld rows (%lld bytes)\n", rows, QFileInfo(folder + QStringLiteral("/t.csv")).size());
    std::printf("table export:       %8.1f ms\n", median(ours));
    std::printf("sqlite3 -csv:       %8.1f ms\n", median(theirs));
    std::printf("ratio export/shell: %8.2f\n", median(ours) / median(theirs));
    return 0;
}
