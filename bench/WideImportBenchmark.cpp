// Imports generated JSON and XML files of the same number of cells spread over 50, 200
// and 800 columns, the way the document's import does it: the file read into rows (each
// record's names matched to columns ignoring case), the NULL rule, then every row bound
// into one prepared statement on a new table, in one transaction. A JSON record is an
// object of `columns` keys, an XML record an element with `columns` attributes; values
// are integers and short texts, the keys in a record's own order.
//
// The time of an import should follow the number of cells, not the number of columns:
// prints the medians of the rounds for every width and their ratio to the 50 columns'
// (the baseline).
//
// Usage: bench_WideImportBenchmark [cells] [rounds]   (defaults 1000000 and 3)

#include "BenchmarkSupport.h"
#include "DatabaseImportHelper.h"
#include "SQLTableManager.h"
#include "SQLiteConnection.h"
#include "SQLiteImportData.h"
#include "SQLiteImportInserter.h"
#include "SQLiteImportRowList.h"
#include "SQLiteJSONImportReader.h"
#include "SQLiteResultCursor.h"
#include "SQLiteTable.h"
#include "SQLiteXMLImportReader.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

namespace {

enum class Format { JSON, XML };

QByteArray columnName(int column)
{
    return "field_" + QByteArray::number(column);
}

// `records` records of `columns` values each; every record lists its names in an order of
// its own, with a name now and then spelt in other letters' case.
QByteArray makeFile(Format format, qint64 records, int columns)
{
    std::mt19937 random(7);
    std::vector<int> order(static_cast<size_t>(columns));
    for (int c = 0; c < columns; ++c)
        order[size_t(c)] = c;
    QByteArray bytes = format == Format::JSON ? "[\n" : "<?xml version=\"1.0\"?>\n<rows>\n";
    for (qint64 r = 0; r < records; ++r) {
        std::shuffle(order.begin(), order.end(), random);
        bytes += format == Format::JSON ? "{" : "<row";
        for (int i = 0; i < columns; ++i) {
            const int c = order[size_t(i)];
            QByteArray name = columnName(c);
            if (random() % 16 == 0)
                name = name.toUpper();
            const QByteArray value = c % 2 ? QByteArray::number(qulonglong(random() % 1000000))
                                           : "text " + QByteArray::number(qulonglong(random() % 1000));
            if (format == Format::JSON) {
                if (i > 0)
                    bytes += ',';
                bytes += '"' + name + "\":";
                bytes += c % 2 ? value : '"' + value + '"';
            } else {
                bytes += ' ' + name + "=\"" + value + '"';
            }
        }
        bytes += format == Format::JSON ? (r + 1 < records ? "},\n" : "}\n") : "/>\n";
    }
    bytes += format == Format::JSON ? "]\n" : "</rows>\n";
    return bytes;
}

// The document's import of `bytes` into a new table of `columns` columns in a new file.
bool import(Format format, const QByteArray& bytes, int columns, qint64 records, const QString& databasePath)
{
    VTError error;
    SQLiteImportData data;
    const bool read = format == Format::JSON ? SQLiteJSONImportReader::readData(bytes, &data, &error)
                                             : SQLiteXMLImportReader::readData(bytes, {}, &data, &error);
    if (!read || data.columnNames.size() != columns) {
        std::fprintf(stderr, "reading failed: %s\n", qPrintable(error.localizedDescription()));
        return false;
    }
    QFile::remove(databasePath);
    SQLiteConnection db(databasePath);
    QStringList definitions;
    for (int c = 0; c < columns; ++c)
        definitions << QString::fromLatin1(columnName(c));
    if (!db.open() || !db.executeUpdate(QStringLiteral("CREATE TABLE imported(%1)").arg(definitions.join(','))))
        return false;
    const auto tables = SQLTableManager::tablesForDatabase(&db, nullptr, &error);
    if (tables.isEmpty())
        return false;
    DatabaseImportHelper::ColumnMapping mapping;
    for (const QString& name : std::as_const(data.columnNames))
        mapping.append(name.toLower());
    const auto statement = SQLiteImportInserter::statementFor(*tables.first(), mapping);
    const SQLiteImportRowList rows(DatabaseImportHelper::processNullsInCSV(std::move(data.rows), columns));
    const bool ok = statement && SQLiteImportInserter::insertRows(db, *statement, rows, columns, [](double) {}, &error);
    qint64 count = -1;
    if (auto cursor = db.executeQuery(QStringLiteral("SELECT count(*) FROM imported")); cursor && cursor->next())
        count = cursor->value(0).toLongLong();
    db.close();
    if (!ok || count != records)
        std::fprintf(stderr, "inserting failed: %s\n", qPrintable(error.localizedDescription()));
    return ok && count == records;
}

} // namespace

int main(int argc, char* argv[])
{
    BenchmarkSupport::prepareApplicationSettings();
    QCoreApplication app(argc, argv);
    BenchmarkSupport::quietenApplication();
    const qint64 cells = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1000000;
    const int rounds = argc > 2 ? std::max(1, QByteArray(argv[2]).toInt()) : 3;
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const QString databasePath = dir.filePath(QStringLiteral("imported.sqlite"));
    const int widths[] = {50, 200, 800};

    std::printf("%lld cells a file, %d rounds, medians; ratio to 50 columns\n", cells, rounds);
    for (Format format : {Format::JSON, Format::XML}) {
        const char* name = format == Format::JSON ? "JSON" : "XML";
        double baseline = 0;
        for (int columns : widths) {
            const qint64 records = cells / columns;
            const QByteArray bytes = makeFile(format, records, columns);
            std::vector<double> times;
            for (int round = 0; round < rounds; ++round) {
                const double time = BenchmarkSupport::milliseconds(
                    [&] { return import(format, bytes, columns, records, databasePath); });
                if (time < 0) {
                    std::printf("%s import of %d columns failed.\n", name, columns);
                    return 1;
                }
                times.push_back(time);
            }
            const double median = BenchmarkSupport::median(times);
            if (columns == widths[0])
                baseline = median;
            std::printf("%-4s %4d columns x %7lld records (%5.1f MB): %9.1f ms  ratio %.2f\n", name, columns, records,
                        double(bytes.size()) / 1048576.0, median, median / baseline);
        }
    }
    return 0;
}
