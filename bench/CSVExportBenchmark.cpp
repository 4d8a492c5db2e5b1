// Exports a generated table of 1,000,000 rows (an integer key, a real, a short text, a
// text with commas and quotes now and then, and a NULL every seventh row) to CSV through
// the table export, and compares the time with the sqlite3 shell writing the same table
// with -csv -header and lines ending in CR LF as the export's do, the least a CSV export
// of it costs. Paired rounds, A B A B (which side runs first alternates), printing each
// pair's ratio and the median with its range. The two files are then compared byte for
// byte, and where they differ the benchmark says how large each is, how many lines differ
// and shows the first of them. What the shell cannot be told: it quotes every text that
// holds a blank ("name 1"), the export only a text that holds the separator, a quote or
// a line break, so the shell writes two bytes more for each such text.
// Run it from a Release tree (TABULO_BUILD_TYPE=Release, build dir build-rel).
//
// Usage: bench_CSVExportBenchmark [rows]   (default 1000000)

#include "BenchmarkSupport.h"
#include "SQLTableManager.h"
#include "SQLiteConnection.h"
#include "SQLiteTable.h"
#include "SQLiteTableExporter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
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

    const QString exported = folder + QStringLiteral("/t.csv");
    const QString shellFile = dir.filePath(QStringLiteral("shell.csv"));
    auto runExport = [&]() -> double {
        QElapsedTimer timer;
        timer.start();
        const auto result =
            SQLiteTableExporter::exportTables(*database, tables, {true}, folder, {SQLiteTableExporter::Format::CSV});
        return result.errors.isEmpty() ? double(timer.nsecsElapsed()) / 1e6 : -1;
    };
    auto runShell = [&]() -> double {
        QProcess process;
        process.setStandardOutputFile(shellFile);
        QElapsedTimer timer;
        timer.start();
        // Lines end in CR LF, as the export writes them.
        process.start(shell, {QStringLiteral("-csv"), QStringLiteral("-header"), QStringLiteral("-newline"),
                              QStringLiteral("\r\n"), path, QStringLiteral("SELECT * FROM t")});
        if (!process.waitForFinished(-1) || process.exitCode() != 0)
            return -1;
        return double(timer.nsecsElapsed()) / 1e6;
    };

    std::vector<double> ours;
    std::vector<double> theirs;
    std::vector<double> ratios;
    for (int round = 0; round < Rounds; ++round) {
        const bool exportFirst = round % 2 == 0;
        const double first = exportFirst ? runExport() : runShell();
        const double second = exportFirst ? runShell() : runExport();
        const double export_ = exportFirst ? first : second;
        const double shellTime = exportFirst ? second : first;
        if (export_ < 0 || shellTime < 0) {
            std::fprintf(stderr, "a run failed (export %.1f ms, shell %.1f ms)\n", export_, shellTime);
            return 1;
        }
        ours.push_back(export_);
        theirs.push_back(shellTime);
        ratios.push_back(export_ / shellTime);
        std::printf("round %d: export %.1f ms, sqlite3 -csv %.1f ms: %.2fx\n", round + 1, export_, shellTime,
                    ratios.back());
    }
    std::printf("CSV export of %lld rows\n", rows);
    std::printf("table export:       %8.1f ms (%.1f-%.1f)\n", median(ours), *std::min_element(ours.begin(), ours.end()),
                *std::max_element(ours.begin(), ours.end()));
    std::printf("sqlite3 -csv:       %8.1f ms (%.1f-%.1f)\n", median(theirs),
                *std::min_element(theirs.begin(), theirs.end()), *std::max_element(theirs.begin(), theirs.end()));
    std::printf("ratio export/shell: %8.2fx (paired; %.2f-%.2f)\n", median(ratios),
                *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()));

    // What each wrote.
    QFile ourFile(exported);
    QFile theirFile(shellFile);
    if (!ourFile.open(QIODevice::ReadOnly) || !theirFile.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray ourBytes = ourFile.readAll();
    const QByteArray theirBytes = theirFile.readAll();
    if (ourBytes == theirBytes) {
        std::printf("output: byte-equal (%lld bytes)\n", qint64(ourBytes.size()));
        return 0;
    }
    const QList<QByteArray> ourLines = ourBytes.split('\n');
    const QList<QByteArray> theirLines = theirBytes.split('\n');
    qsizetype differing = 0;
    qsizetype firstDifference = -1;
    for (qsizetype i = 0; i < std::min(ourLines.size(), theirLines.size()); ++i) {
        if (ourLines.at(i) != theirLines.at(i)) {
            ++differing;
            if (firstDifference < 0)
                firstDifference = i;
        }
    }
    std::printf("output differs: export %lld bytes, shell %lld bytes; %lld of %lld lines differ\n",
                qint64(ourBytes.size()), qint64(theirBytes.size()), qint64(differing), qint64(ourLines.size()));
    if (firstDifference >= 0) {
        auto shown = [](QByteArray line) { return line.replace("\r", "\\r"); };
        std::printf("  first at line %lld:\n    export: %s\n    shell:  %s\n", qint64(firstDifference + 1),
                    shown(ourLines.at(firstDifference)).constData(), shown(theirLines.at(firstDifference)).constData());
    }
    return 0;
}
