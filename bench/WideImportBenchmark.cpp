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
//
// Memory: bench_WideImportBenchmark memory [rows ...]   (defaults 25000 and 100000)
// imports files of 200 keys a record from disk, as the document does (the file read as
// a stream into compact rows, then inserted), each in a process of its own, and prints
// the peak growth of the process's resident memory over the import against the file's
// size (the aim: at most 3 times the file).

#include "BenchmarkSupport.h"
#include "ProcessMemory.h"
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

#include "SQLiteImportRowStore.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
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

// Opens `db` and makes the table "imported" of `columns` columns in it; the statement
// that inserts the file's columns (`names`, in the file's order) into it.
std::optional<SQLiteImportInserter::Statement> newTable(SQLiteConnection& db, int columns, const QStringList& names,
                                                        VTError* error)
{
    QStringList definitions;
    for (int c = 0; c < columns; ++c)
        definitions << QString::fromLatin1(columnName(c));
    if (!db.open() || !db.executeUpdate(QStringLiteral("CREATE TABLE imported(%1)").arg(definitions.join(','))))
        return std::nullopt;
    const auto tables = SQLTableManager::tablesForDatabase(&db, nullptr, error);
    if (tables.isEmpty())
        return std::nullopt;
    DatabaseImportHelper::ColumnMapping mapping;
    for (const QString& name : names)
        mapping.append(name.toLower());
    return SQLiteImportInserter::statementFor(*tables.first(), mapping);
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
    const auto statement = newTable(db, columns, data.columnNames, &error);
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

// In the child: the document's import of the file at `path` into a new table; prints
// "<peak growth in bytes> <milliseconds>".
int importForMemory(Format format, const QString& path, int columns, qint64 records, const QString& databasePath)
{
    const qint64 before = TestSupport::memoryStatusKB("VmRSS");
    VTError error;
    SQLiteImportData data;
    bool ok = false;
    const double time = BenchmarkSupport::milliseconds([&] {
        const bool read = format == Format::JSON ? SQLiteJSONImportReader::readFile(path, &data, &error)
                                                 : SQLiteXMLImportReader::readFile(path, {}, &data, &error);
        if (!read || !data.storedRows || data.columnNames.size() != columns)
            return false;
        SQLiteConnection db(databasePath);
        const auto statement = newTable(db, columns, data.columnNames, &error);
        ok = statement
            && SQLiteImportInserter::insertRows(db, *statement, *data.storedRows, columns, [](double) {}, &error);
        db.close();
        return ok && data.storedRows->rowCount() == records;
    });
    const qint64 peak = TestSupport::memoryStatusKB("VmHWM");
    if (time < 0 || !ok || before < 0 || peak < 0) {
        std::fprintf(stderr, "import failed: %s\n", qPrintable(error.localizedDescription()));
        return 1;
    }
    std::printf("%lld %.1f\n", (peak - before) * 1024, time);
    return 0;
}

int memoryFigures(const QStringList& arguments)
{
    QList<qint64> rowCounts;
    for (const QString& argument : arguments)
        rowCounts << argument.toLongLong();
    if (rowCounts.isEmpty())
        rowCounts = {25000, 100000};
    constexpr int Columns = 200;
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    std::printf("peak growth of resident memory over an import from disk, %d keys a record; ratio to the file\n",
                Columns);
    for (Format format : {Format::JSON, Format::XML}) {
        const char* name = format == Format::JSON ? "JSON" : "XML";
        for (const qint64 records : std::as_const(rowCounts)) {
            const QString path = dir.filePath(QStringLiteral("rows.%1").arg(format == Format::JSON ? "json" : "xml"));
            qint64 size = 0;
            {
                const QByteArray bytes = makeFile(format, records, Columns);
                size = bytes.size();
                QFile file(path);
                if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != size)
                    return 1;
            }
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("memory-child"), QLatin1String(name), path, QString::number(Columns),
                         QString::number(records), dir.filePath(QStringLiteral("imported.sqlite"))});
            if (!child.waitForFinished(-1) || child.exitCode() != 0) {
                std::printf("%s import of %lld records failed.\n", name, records);
                return 1;
            }
            const QList<QByteArray> figures = child.readAllStandardOutput().trimmed().split(' ');
            const double growth = figures.value(0).toDouble();
            std::printf("%-4s %3d keys x %7lld records (%6.1f MB): peak growth %7.1f MB  ratio %.2f  (%.0f ms)\n", name,
                        Columns, records, double(size) / 1048576.0, growth / 1048576.0, growth / double(size),
                        figures.value(1).toDouble());
            QFile::remove(path);
            QFile::remove(dir.filePath(QStringLiteral("imported.sqlite")));
        }
    }
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    BenchmarkSupport::prepareApplicationSettings();
    QCoreApplication app(argc, argv);
    BenchmarkSupport::quietenApplication();
    const QStringList arguments = app.arguments().mid(1);
    if (arguments.value(0) == QLatin1String("memory-child") && arguments.size() == 6)
        return importForMemory(arguments.at(1) == QLatin1String("JSON") ? Format::JSON : Format::XML, arguments.at(2),
                               arguments.at(3).toInt(), arguments.at(4).toLongLong(), arguments.at(5));
    if (arguments.value(0) == QLatin1String("memory"))
        return memoryFigures(arguments.mid(1));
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
