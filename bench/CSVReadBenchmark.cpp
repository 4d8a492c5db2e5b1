// Reads a generated CSV file of about 100 MB (six columns: numbers, short texts, quoted
// texts with separators, doubled quotes and line breaks) through the import's reading
// steps (UTF-8 copy, stream reader, rows collected), and compares the time with the
// sqlite3 shell's ".import --csv" of the same file into an in-memory table. The medians of
// the rounds and their ratio are printed. Run it from a Release tree.
//
// Usage: bench_CSVReadBenchmark [megabytes]   (default 100)

#include "BenchmarkSupport.h"
#include "CSVImportFile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int Rounds = 3;

using BenchmarkSupport::median;

} // namespace

int main(int argc, char** argv)
{
    BenchmarkSupport::prepareApplicationSettings();
    QCoreApplication app(argc, argv);
    BenchmarkSupport::quietenApplication();
    const qint64 megabytes = argc > 1 ? QByteArray(argv[1]).toLongLong() : 100;
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (shell.isEmpty()) {
        std::printf("CSV read: the sqlite3 shell is not installed; nothing to compare with.\n");
        return 0;
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.csv"));
    qint64 records = 0;
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        file.write("id,amount,name,note,city,flag\n");
        QByteArray chunk;
        while (file.size() + chunk.size() < megabytes * 1024 * 1024) {
            ++records;
            chunk += QByteArray::number(records) + ',' + QByteArray::number(records * 0.25) + ",name " +
                     QByteArray::number(records) +
                     (records % 10 == 0 ? QByteArray(",\"a, \"\"quoted\"\"\nnote\",") : QByteArray(",plain note,")) +
                     "Zürich," + QByteArray::number(records % 2) + '\n';
            if (chunk.size() > 1 << 20) {
                file.write(chunk);
                chunk.clear();
            }
        }
        file.write(chunk);
    }

    std::vector<double> ours;
    std::vector<double> theirs;
    for (int round = 0; round < Rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        VTError error;
        const auto rows = CSVImportFile::readRows(path, CSVImportFile::Automatic, QStringLiteral(","), {}, &error);
        ours.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (!rows || rows->size() != records + 1) {
            std::fprintf(stderr, "Reading failed: %s\n", qPrintable(error.localizedDescription()));
            return 1;
        }

        QProcess process;
        timer.start();
        process.start(shell, {QStringLiteral(":memory:"), QStringLiteral(".import --csv %1 t").arg(path)});
        process.waitForFinished(-1);
        theirs.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::printf("CSV read of %lld MB (%lld records)\n", megabytes, records);
    std::printf("import reading:         %8.1f ms\n", median(ours));
    std::printf("sqlite3 .import --csv:  %8.1f ms\n", median(theirs));
    std::printf("ratio reading/shell:    %8.2f\n", median(ours) / median(theirs));
    return 0;
}
