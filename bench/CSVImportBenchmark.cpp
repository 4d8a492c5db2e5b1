// Imports a generated CSV file of 1,000,000 rows and six columns (quoted fields with
// separators and doubled quotes, NULLs, integers, decimals, text) into a new table of a
// fresh database the way the document's CSV import does it (the shared reading steps to
// the file's UTF-8 copy and its counts, then the copy read again straight into one
// prepared statement with the NULL rule, in one transaction), and the same file with
// the sqlite3 shell's ".import --csv" into a fresh database. Each paired round times
// both; prints the medians of the times, the rows per second of both and the median of
// the rounds' ratios (ours / shell).
//
// Usage: bench_CSVImportBenchmark [rows] [rounds]   (defaults 1000000 and 3)

#include "BenchmarkSupport.h"
#include "DatabaseImportHelper.h"
#include "SQLTableManager.h"
#include "SQLiteCSVImportReader.h"
#include "SQLiteCSVImportRows.h"
#include "SQLiteConnection.h"
#include "SQLiteImportInserter.h"
#include "SQLiteResultCursor.h"
#include "SQLiteTable.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <random>
#include <vector>

namespace {

const QString Columns = QStringLiteral("id,name,city,amount,note,flag");

bool writeFile(const QString& path, qint64 rows)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    static const char* const cities[] = {"Lisboa", "München", "\"Paris, France\"", "NULL", "Oslo",
                                         "\"The \"\"Big\"\" Apple\"", "Kraków", "<null>"};
    std::mt19937 random(42);
    QByteArray chunk = Columns.toUtf8() + '\n';
    for (qint64 id = 1; id <= rows; ++id) {
        chunk += QByteArray::number(id);
        chunk += ",customer ";
        chunk += QByteArray::number(qulonglong(random() % 100000));
        chunk += ',';
        chunk += cities[random() % 8];
        chunk += ',';
        chunk += QByteArray::number(double(random() % 1000000) / 100.0, 'f', 2);
        chunk += ",\"note, ";
        chunk += QByteArray(int(random() % 30), 'n');
        chunk += "\",";
        chunk += random() % 5 == 0 ? "NULL" : QByteArray::number(qulonglong(random() % 2));
        chunk += '\n';
        if (chunk.size() >= (1 << 20)) {
            if (file.write(chunk) != chunk.size())
                return false;
            chunk.clear();
        }
    }
    return file.write(chunk) == chunk.size();
}

// Milliseconds of the import's steps in the last round: reading (the UTF-8 copy, the
// first record and the counts), inserting (the copy read again, bound and written).
double phases[2] = {};

// The document's import from the file to committed rows in a new table.
bool importLikeTheDocument(const QString& csv, const QString& databasePath, qint64 expectedRows)
{
    VTError error;
    QElapsedTimer phase;
    phase.start();
    SQLiteImportData data;
    if (!SQLiteCSVImportReader::readFile(csv, {0, QStringLiteral(","), true}, &data, &error) || !data.csvRows)
        return false;
    phases[0] = double(phase.nsecsElapsed()) / 1e6;
    phase.restart();
    SQLiteConnection db(databasePath);
    if (!db.open() || !db.executeUpdate(QStringLiteral("CREATE TABLE imported(id, name, city, amount, note, flag)")))
        return false;
    const auto tables = SQLTableManager::tablesForDatabase(&db, nullptr, &error);
    if (tables.isEmpty())
        return false;
    DatabaseImportHelper::ColumnMapping mapping;
    for (const QString& name : data.columnNames)
        mapping.append(name);
    const auto statement = SQLiteImportInserter::statementFor(*tables.first(), mapping);
    const bool ok = statement
        && SQLiteImportInserter::insertRows(db, *statement, *data.csvRows, data.columnNames.size(), [](double) {}, &error);
    data.csvRows.reset();
    phases[1] = double(phase.nsecsElapsed()) / 1e6;
    qint64 count = -1;
    if (auto cursor = db.executeQuery(QStringLiteral("SELECT count(*) FROM imported")); cursor && cursor->next())
        count = cursor->value(0).toLongLong();
    db.close();
    return ok && count == expectedRows;
}

} // namespace

int main(int argc, char* argv[])
{
    BenchmarkSupport::prepareApplicationSettings();
    QCoreApplication app(argc, argv);
    BenchmarkSupport::quietenApplication();
    const qint64 rowCount = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1000000;
    const int rounds = argc > 2 ? std::max(1, QByteArray(argv[2]).toInt()) : 3;
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (shell.isEmpty()) {
        std::printf("CSV import: the sqlite3 shell is not installed; nothing to compare with.\n");
        return 1;
    }
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("data.csv"));
    if (!dir.isValid() || !writeFile(csv, rowCount)) {
        std::printf("CSV import: could not write the CSV file.\n");
        return 1;
    }
    const QString ours = dir.filePath(QStringLiteral("ours.sqlite"));
    const QString theirs = dir.filePath(QStringLiteral("shell.sqlite"));
    auto shellImport = [&] {
        QProcess process;
        process.start(shell, {QStringLiteral("-bail"), theirs});
        process.write(QStringLiteral(".import --csv \"%1\" imported\nSELECT count(*) FROM imported;\n").arg(csv).toUtf8());
        process.closeWriteChannel();
        return process.waitForFinished(-1) && process.exitCode() == 0
            && process.readAllStandardOutput().trimmed().toLongLong() == rowCount;
    };

    std::vector<double> ourTimes, shellTimes, ratios;
    for (int round = 0; round < rounds; ++round) {
        QFile::remove(ours);
        QFile::remove(theirs);
        const double ourTime = BenchmarkSupport::milliseconds([&] { return importLikeTheDocument(csv, ours, rowCount); });
        const double shellTime = BenchmarkSupport::milliseconds(shellImport);
        if (ourTime < 0 || shellTime < 0) {
            std::printf("CSV import failed (%s).\n", ourTime < 0 ? "ours" : "sqlite3 shell");
            return 1;
        }
        ourTimes.push_back(ourTime);
        shellTimes.push_back(shellTime);
        ratios.push_back(ourTime / shellTime);
    }
    using BenchmarkSupport::median;
    const double ourMedian = median(ourTimes);
    const double shellMedian = median(shellTimes);
    std::printf("CSV file: %lld rows, 6 columns, %.1f MB; %d paired rounds, medians\n", rowCount,
                double(QFile(csv).size()) / 1048576.0, rounds);
    std::printf("document import:       %9.1f ms  %10.0f rows/s\n", ourMedian, double(rowCount) / ourMedian * 1000.0);
    std::printf("sqlite3 .import --csv: %9.1f ms  %10.0f rows/s\n", shellMedian,
                double(rowCount) / shellMedian * 1000.0);
    std::printf("ratio import / shell: %.2f\n", median(ratios));
    std::printf("steps of the last round: reading %.1f ms, inserting %.1f ms\n", phases[0], phases[1]);
    return 0;
}
