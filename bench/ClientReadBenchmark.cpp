// Reading SELECT * of a 1,000,000-row, 5-column table into result-set records through
// the SQLite client, against its floor: a bare sqlite3_step loop that reads every
// column. The program runs as it ships (its own allocator settings, nothing tuned
// here), and a run is measured cold, as the first run of a fresh process, whose memory
// the system hands out page by page: each paired round is a new process that times
// the floor and then the client's first run. Prints the median over the rounds of the
// ratio of thread CPU time, the same for a later run of each process, and the memory
// of the records against the raw size of the values (8 bytes a number, the bytes of a
// text or blob).
//
// Usage: bench_ClientReadBenchmark [rounds]   (default 7)

#include "BenchmarkSupport.h"
#include "SQLiteClient.h"
#include "SQLiteConnection.h"
#include "SQLiteConnectionTestAccess.h"
#include "SQLiteDatabaseConnectionDetails.h"
#include "VTDatabaseResultSet.h"
#include "VTDatabaseResultSetHelper.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <spdlog/spdlog.h>
#include <sqlite3.h>

#include <cstdio>
#include <malloc.h>
#include <sys/resource.h>
#include <time.h>
#include <vector>

namespace {

constexpr int RowCount = 1000000;
const char* const ChildOption = "--round";

// CPU time of this thread (user and system, page faults included): the machine may be
// shared, and waiting for a core is not the reader's cost.
double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

long minorPageFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Bytes of the heap in use, large blocks (which the allocator maps on their own) included.
size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

struct FloorResult
{
    double seconds = 0;
    qint64 rawBytes = 0;
};

FloorResult readFloor(sqlite3* db)
{
    FloorResult result;
    const double start = threadSeconds();
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "SELECT * FROM t", -1, &statement, nullptr);
    const int columns = sqlite3_column_count(statement);
    qint64 bytes = 0;
    qint64 checksum = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        for (int column = 0; column < columns; ++column) {
            switch (sqlite3_column_type(statement, column)) {
            case SQLITE_INTEGER:
                checksum += sqlite3_column_int64(statement, column);
                bytes += 8;
                break;
            case SQLITE_FLOAT:
                checksum += qint64(sqlite3_column_double(statement, column));
                bytes += 8;
                break;
            case SQLITE_TEXT: {
                const unsigned char* text = sqlite3_column_text(statement, column);
                const int size = sqlite3_column_bytes(statement, column);
                checksum += size > 0 ? text[0] : 0;
                bytes += size;
                break;
            }
            case SQLITE_BLOB: {
                const auto* blob = static_cast<const unsigned char*>(sqlite3_column_blob(statement, column));
                const int size = sqlite3_column_bytes(statement, column);
                checksum += size > 0 ? blob[0] : 0;
                bytes += size;
                break;
            }
            default:
                break;
            }
        }
    }
    sqlite3_finalize(statement);
    result.seconds = threadSeconds() - start;
    result.rawBytes = bytes;
    if (checksum == 42)
        std::puts("");
    return result;
}

// What one fresh process measures; printed by the child as one line of numbers.
struct Round
{
    double floor = 0;
    double cold = 0;
    double floorLater = 0;
    double later = 0;
    long coldFaults = 0;
    long laterFaults = 0;
    double heapBytes = 0;
    double peakBytes = 0;
    double rawBytes = 0;
    qint64 rows = 0;
};

int runRound(const QString& path)
{
    auto db = SQLiteConnection::databaseWithPath(path);
    if (!db->open())
        return 1;
    sqlite3* handle = SQLiteConnectionTestAccess::handle(*db);
    auto details = std::make_shared<SQLiteDatabaseConnectionDetails>(QUrl::fromLocalFile(path), db);
    auto client = details->createNewClient();
    VTQueryDetails query;
    query.setTargetQuery(QStringLiteral("SELECT * FROM t"));
    query.setQueryRange(VTRange(0, query.targetQuery().size()));

    Round round;
    auto clientRun = [&](double* seconds, long* faults, bool measureMemory) {
        const long rssBefore = BenchmarkSupport::statusKilobytes("VmRSS:");
        BenchmarkSupport::resetPeakResident();
        const size_t heapBefore = heapInUse();
        const long faultsBefore = minorPageFaults();
        auto records = std::make_shared<VTDatabaseResultSetHelper>();
        VTError error;
        const double start = threadSeconds();
        client->executeQueryDetails({query}, records, {}, &error);
        *seconds = threadSeconds() - start;
        *faults = minorPageFaults() - faultsBefore;
        if (error.isSet())
            return false;
        if (measureMemory) {
            round.heapBytes = double(heapInUse() - heapBefore);
            round.peakBytes = double(BenchmarkSupport::statusKilobytes("VmHWM:") - rssBefore) * 1024;
        }
        round.rows = records->resultSets()->first()->rows()->size();
        return true;
    };

    // The floor first, which also brings the file into the system's cache; then the
    // client's first run, on memory this process never had.
    readFloor(handle);
    const FloorResult floor = readFloor(handle);
    round.floor = floor.seconds;
    round.rawBytes = double(floor.rawBytes);
    if (!clientRun(&round.cold, &round.coldFaults, true))
        return 1;
    round.floorLater = readFloor(handle).seconds;
    if (!clientRun(&round.later, &round.laterFaults, false))
        return 1;
    std::printf("%.6f %.6f %.6f %.6f %ld %ld %.0f %.0f %.0f %lld\n", round.floor, round.cold, round.floorLater,
                round.later, round.coldFaults, round.laterFaults, round.heapBytes, round.peakBytes, round.rawBytes,
                qint64(round.rows));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    spdlog::set_level(spdlog::level::warn);
    if (argc > 2 && qstrcmp(argv[1], ChildOption) == 0)
        return runRound(QString::fromLocal8Bit(argv[2]));
    const int rounds = argc > 1 ? std::max(5, QByteArray(argv[1]).toInt()) : 7;

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.sqlite"));
    if (!BenchmarkSupport::createNumberedTable(path, RowCount))
        return 1;

    std::vector<Round> results;
    for (int i = 0; i < rounds; ++i) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(ChildOption), path});
        if (!child.waitForFinished(600000) || child.exitCode() != 0) {
            std::fprintf(stderr, "round %d failed: %s\n", i + 1, child.readAllStandardError().constData());
            return 1;
        }
        const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
        if (fields.size() != 10) {
            std::fprintf(stderr, "round %d gave no figures\n", i + 1);
            return 1;
        }
        Round round;
        round.floor = fields[0].toDouble();
        round.cold = fields[1].toDouble();
        round.floorLater = fields[2].toDouble();
        round.later = fields[3].toDouble();
        round.coldFaults = fields[4].toLong();
        round.laterFaults = fields[5].toLong();
        round.heapBytes = fields[6].toDouble();
        round.peakBytes = fields[7].toDouble();
        round.rawBytes = fields[8].toDouble();
        round.rows = fields[9].toLongLong();
        results.push_back(round);
    }

    auto medianOf = [&](auto field) {
        std::vector<double> values;
        for (const Round& round : results)
            values.push_back(field(round));
        return BenchmarkSupport::median(values);
    };
    const double raw = results.front().rawBytes;
    std::printf("rows read: %lld of %d, raw value data: %.1f MB; %d rounds, each a fresh process; medians\n",
                results.front().rows, RowCount, raw / 1e6, rounds);
    std::printf("floor (sqlite3_step, every column):     %.3f s\n", medianOf([](const Round& r) { return r.floor; }));
    std::printf("client, cold (first run of a process):  %.3f s, %.2fx the floor (aim: within 2x), %.0f page faults\n",
                medianOf([](const Round& r) { return r.cold; }),
                medianOf([](const Round& r) { return r.cold / r.floor; }),
                medianOf([](const Round& r) { return double(r.coldFaults); }));
    std::printf("client, later run of the same process:  %.3f s, %.2fx the floor, %.0f page faults\n",
                medianOf([](const Round& r) { return r.later; }),
                medianOf([](const Round& r) { return r.later / r.floorLater; }),
                medianOf([](const Round& r) { return double(r.laterFaults); }));
    std::printf("records' heap: %.1f MB, %.2fx the raw data\n", medianOf([](const Round& r) { return r.heapBytes; }) / 1e6,
                medianOf([](const Round& r) { return r.heapBytes; }) / raw);
    std::printf("peak resident growth in the cold run: %.1f MB, %.2fx the raw data\n",
                medianOf([](const Round& r) { return r.peakBytes; }) / 1e6,
                medianOf([](const Round& r) { return r.peakBytes; }) / raw);
    return 0;
}
