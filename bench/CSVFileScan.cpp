// Scans a generated 100 MB CSV file through the CSVFILE module and compares the
// time with loading the same file into a temporary table with the sqlite3
// shell's ".import --csv". Prints both times and their ratio (scan / import).
//
// Usage: bench_CSVFileScan [megabytes]   (default 100)

#include "SQLiteConnection.h"
#include "SQLiteConnectionTestAccess.h"
#include "SQLiteResultCursor.h"
#include "csvfile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <random>

namespace {

// Rows of five columns with quoted separators, doubled quotes and non-ASCII text,
// until the file reaches the size asked for.
bool writeFile(const QString& path, qint64 bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    static const char* const cities[] = {"Lisboa", "München", "Zürich", "\"Paris, France\"", "Oslo",
                                         "\"The \"\"Big\"\" Apple\"", "Kraków", "Rome"};
    std::mt19937 random(42);
    QByteArray chunk;
    chunk.reserve(1 << 20);
    chunk += "id,name,city,amount,note\n";
    qint64 written = 0;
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
        if (chunk.size() >= (1 << 20) - 200) {
            if (file.write(chunk) != chunk.size())
                return false;
            written += chunk.size();
            chunk.clear();
        }
    }
    return file.write(chunk) == chunk.size();
}

// The best of three runs of a step, in milliseconds; negative when the step failed.
template <typename Step>
double bestOfThree(Step step)
{
    double best = -1;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer timer;
        timer.start();
        if (!step())
            return -1;
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        best = best < 0 ? ms : std::min(best, ms);
    }
    return best;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const qint64 megabytes = argc > 1 ? QByteArray(argv[1]).toLongLong() : 100;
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
    const QString csvLiteral = QLatin1Char('\'') + QString(csv).replace(QLatin1Char('\''), QStringLiteral("''")) +
                               QLatin1Char('\'');

    SQLiteConnection db(dir.filePath(QStringLiteral("scan.sqlite")));
    if (!db.open() || csvfile_register(SQLiteConnectionTestAccess::handle(db)) != SQLITE_OK) {
        std::printf("CSVFILE scan: could not open the database.\n");
        return 1;
    }
    qint64 rows = 0;
    qint64 characters = 0;
    auto scan = [&](const QString& encoding) {
        db.executeUpdate(QStringLiteral("DROP TABLE IF EXISTS t"));
        if (!db.executeUpdate(QStringLiteral("CREATE VIRTUAL TABLE t USING CSVFILE(%1, '%2', ',')")
                                  .arg(csvLiteral, encoding)))
            return false;
        auto cursor = db.executeQuery(QStringLiteral("SELECT count(*), sum(length(city)) FROM t"));
        if (!cursor || !cursor->next())
            return false;
        rows = cursor->value(0).toLongLong();
        characters = cursor->value(1).toLongLong();
        return true;
    };
    const double scanUtf8 = bestOfThree([&] { return scan(QStringLiteral("UTF-8")); });
    const double scanCp1252 = bestOfThree([&] { return scan(QStringLiteral("CP1252")); });
    if (scanUtf8 < 0 || scanCp1252 < 0) {
        std::printf("CSVFILE scan failed: %s\n", qPrintable(db.lastErrorMessage()));
        return 1;
    }

    const QString importDatabase = dir.filePath(QStringLiteral("import.sqlite"));
    const double import = bestOfThree([&] {
        QProcess process;
        process.start(shell, {QStringLiteral("-bail"), importDatabase});
        process.write(QStringLiteral(".import --csv --schema temp \"%1\" imported\n"
                                     "SELECT count(*) FROM temp.imported;\n")
                          .arg(csv)
                          .toUtf8());
        process.closeWriteChannel();
        return process.waitForFinished(-1) && process.exitCode() == 0 &&
               process.readAllStandardOutput().trimmed().toLongLong() == rows;
    });
    if (import < 0) {
        std::printf("sqlite3 shell import failed.\n");
        return 1;
    }

    std::printf("CSV file: %lld MB, %lld rows, %lld characters in the scanned column\n", megabytes, rows, characters);
    std::printf("CSVFILE scan, UTF-8:  %9.1f ms\n", scanUtf8);
    std::printf("CSVFILE scan, CP1252: %9.1f ms\n", scanCp1252);
    std::printf("sqlite3 .import --csv: %8.1f ms\n", import);
    std::printf("ratio scan / import: UTF-8 %.2f, CP1252 %.2f\n", scanUtf8 / import, scanCp1252 / import);
    return 0;
}
