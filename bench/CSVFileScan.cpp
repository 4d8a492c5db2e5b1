// Scans a generated 100 MB CSV file through the CSVFILE module, reading every
// column of every row, declared as UTF-8 and as CP1252, and compares the time with
// loading the same file into a temporary table with the sqlite3 shell's
// ".import --csv". Each paired round times all three; prints the medians of the
// times and of the rounds' ratios (scan / import).
//
// Usage: bench_CSVFileScan [megabytes] [rounds]   (defaults 100 and 5)

#include "BenchmarkSupport.h"
#include "SQLiteConnection.h"
#include "SQLiteResultCursor.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

namespace {

// Rows of five columns with quoted separators, doubled quotes and non-ASCII text,
// until the file reaches the size asked for.
bool writeFile(const QString& path, qint64 bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // Entries that hold a comma or a quote are already in CSV form, since they are appended as
    // they stand: "The ""Big"" Apple" in the file reads back as The "Big" Apple.
    static const char* const cities[] = {"Lisboa", "München", "Zürich", "\"Paris, France\"", "Oslo",
                                         "\"The \"\"Big\"\" Apple\"", "Kraków", "Rome"};
    // The fixed seed gives the same bytes on every run for a given size, so times of separate runs
    // compare.
    std::mt19937 random(42);
    QByteArray chunk;
    chunk.reserve(1 << 20);
    chunk += "id,name,city,amount,note\n";
    qint64 written = 0;
    // The size grows only when a chunk is written, so the file ends on a whole chunk at or just
    // past the size asked for: 100 MB takes 101 chunks, each slightly under 1 MiB.
    for (qint64 id = 1; written < bytes; ++id) {
        chunk += QByteArray::number(id);
        chunk += ",customer ";
        chunk += QByteArray::number(qulonglong(random() % 100000));
        chunk += ',';
        chunk += cities[random() % 8];
        chunk += ',';
        chunk += QByteArray::number(double(random() % 1000000) / 100.0, 'f', 2);
        chunk += ",\"note ";
        chunk += QByteArray(int(random() % 40), 'n');
        chunk += "\"\n";
        // The margin of 200 bytes exceeds the longest row, so a chunk stays below 1 MiB.
        if (chunk.size() >= (1 << 20) - 200) {
            if (file.write(chunk) != chunk.size())
                return false;
            written += chunk.size();
            chunk.clear();
        }
    }
    // After the loop has run the chunk is empty and this writes nothing; with a size of 0 it
    // writes the header alone.
    return file.write(chunk) == chunk.size();
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const qint64 megabytes = argc > 1 ? QByteArray(argv[1]).toLongLong() : 100;
    // Fewer than five rounds, or text that is no number (read as 0), become five.
    const int rounds = argc > 2 ? std::max(5, QByteArray(argv[2]).toInt()) : 5;
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (shell.isEmpty()) {
        std::printf("CSVFILE scan: the sqlite3 shell is not installed; nothing to compare with.\n");
        return 1;
    }

    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("data.csv"));
    if (!dir.isValid() || !writeFile(csv, megabytes * 1024 * 1024)) {
        std::printf("CSVFILE scan: could not write the CSV file.\n");
        return 1;
    }
    // The path goes into SQL as a string literal, so a single quote in it is doubled: it's becomes
    // 'it''s'.
    const QString csvLiteral = QLatin1Char('\'') + QString(csv).replace(QLatin1Char('\''), QStringLiteral("''")) +
                               QLatin1Char('\'');

    SQLiteConnection db(dir.filePath(QStringLiteral("scan.sqlite")));
    // SQLite keeps modules per connection, so this must come before the CREATE VIRTUAL TABLE
    // below.
    if (!db.open() || !db.registerCSVFileModule()) {
        std::printf("CSVFILE scan: could not open the database.\n");
        return 1;
    }
    // Set by each scan; the import checks its own count against the rows, so a scan has to run
    // first.
    qint64 rows = 0;
    qint64 characters = 0;
    auto scan = [&](const QString& encoding) {
        db.executeUpdate(QStringLiteral("DROP TABLE IF EXISTS t"));
        // Both arguments are put in by one call, so a %2 within the path is not taken for a
        // placeholder.
        if (!db.executeUpdate(QStringLiteral("CREATE VIRTUAL TABLE t USING CSVFILE(%1, '%2', ',')")
                                  .arg(csvLiteral, encoding)))
            return false;
        // The lengths make SQLite ask for each column's value; count(*) alone would need none.
        auto cursor = db.executeQuery(QStringLiteral("SELECT count(*), sum(length(id)) + sum(length(name)) + "
                                                     "sum(length(city)) + sum(length(amount)) + sum(length(note)) "
                                                     "FROM t"));
        if (!cursor || !cursor->next())
            return false;
        rows = cursor->value(0).toLongLong();
        // The last scan's figure is the one printed: the CP1252 one, where the two bytes of ü
        // count as two characters.
        characters = cursor->value(1).toLongLong();
        return true;
    };
    const QString importDatabase = dir.filePath(QStringLiteral("import.sqlite"));
    auto import = [&] {
        QProcess process;
        process.start(shell, {QStringLiteral("-bail"), importDatabase});
        process.write(QStringLiteral(".import --csv --schema temp \"%1\" imported\n"
                                     "SELECT count(*) FROM temp.imported;\n")
                          .arg(csv)
                          .toUtf8());
        // End of input makes the shell quit; without it the wait below, which has no time limit,
        // would not return.
        process.closeWriteChannel();
        // A run counts only if the shell found as many rows as the scan.
        return process.waitForFinished(-1) && process.exitCode() == 0 &&
               process.readAllStandardOutput().trimmed().toLongLong() == rows;
    };

    std::vector<double> utf8Times, cp1252Times, importTimes, utf8Ratios, cp1252Ratios;
    for (int round = 0; round < rounds; ++round) {
        const double scanUtf8 = BenchmarkSupport::milliseconds([&] { return scan(QStringLiteral("UTF-8")); });
        const double scanCp1252 = BenchmarkSupport::milliseconds([&] { return scan(QStringLiteral("CP1252")); });
        if (scanUtf8 < 0 || scanCp1252 < 0) {
            std::printf("CSVFILE scan failed: %s\n", qPrintable(db.lastErrorMessage()));
            return 1;
        }
        const double importTime = BenchmarkSupport::milliseconds(import);
        if (importTime < 0) {
            std::printf("sqlite3 shell import failed.\n");
            return 1;
        }
        QFile::remove(importDatabase);
        utf8Times.push_back(scanUtf8);
        cp1252Times.push_back(scanCp1252);
        importTimes.push_back(importTime);
        // Paired within the round, so a slow spell of the machine weighs on both sides: 300 ms
        // against 200 ms gives 1.50.
        utf8Ratios.push_back(scanUtf8 / importTime);
        cp1252Ratios.push_back(scanCp1252 / importTime);
    }
    using BenchmarkSupport::median;

    std::printf("CSV file: %lld MB, %lld rows, %lld characters in its values; %d paired rounds, medians\n",
                megabytes, rows, characters, rounds);
    std::printf("CSVFILE scan, UTF-8:  %9.1f ms\n", median(utf8Times));
    std::printf("CSVFILE scan, CP1252: %9.1f ms\n", median(cp1252Times));
    std::printf("sqlite3 .import --csv: %8.1f ms\n", median(importTimes));
    // Medians of the rounds' ratios, which can differ from the quotient of the medians printed
    // above.
    std::printf("ratio scan / import: UTF-8 %.2f, CP1252 %.2f\n", median(utf8Ratios), median(cp1252Ratios));
    return 0;
}
