// Reading SELECT * of a 1,000,000-row, 5-column table into result-set records through
// the SQLite client, against its floor: a bare sqlite3_step loop that reads every
// column. Prints the ratio of thread CPU time, and the memory of the records against
// the raw size of the values (8 bytes a number, the bytes of a text or blob).

#include "SQLiteClient.h"
#include "SQLiteConnectionTestAccess.h"
#include "SQLiteConnection.h"
#include "SQLiteDatabaseConnectionDetails.h"
#include "VTDatabaseResultSet.h"
#include "VTDatabaseResultSetHelper.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QUrl>

#include <spdlog/spdlog.h>
#include <sqlite3.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <malloc.h>
#include <sys/resource.h>
#include <time.h>

namespace {

constexpr int RowCount = 1000000;
constexpr int Repeats = 4;

// CPU time of this thread (user and system, page faults included): the machine may be
// shared, and waiting for a core is not the reader's cost.
double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

double secondsSince(double start)
{
    return threadSeconds() - start;
}

long minorPageFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

long peakResidentKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

size_t heapInUse()
{
    return mallinfo2().uordblks;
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
    result.seconds = secondsSince(start);
    result.rawBytes = bytes;
    if (checksum == 42)
        std::puts("");
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    spdlog::set_level(spdlog::level::warn);
    // Keep freed memory in the heap, so that the later runs measure building the records
    // and not the system handing out pages again (on virtual machines a page fault can
    // cost tens of microseconds).
    mallopt(M_TRIM_THRESHOLD, INT_MAX);
    mallopt(M_MMAP_THRESHOLD, 1 << 30);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.sqlite"));
    auto db = SQLiteConnection::databaseWithPath(path);
    if (!db->open())
        return 1;
    VTError error;
    const bool made = db->executeBatch(
        QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, n INTEGER, r REAL, s TEXT, b BLOB);"
                       "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < %1) "
                       "INSERT INTO t SELECT x, x * 7919 % 100003, x / 3.0, printf('name %08d row', x), "
                       "randomblob(16) FROM c;")
            .arg(RowCount),
        &error);
    if (!made) {
        std::fprintf(stderr, "setup failed: %s\n", qPrintable(error.localizedDescription()));
        return 1;
    }

    // Warm the page cache, then take the best of a few runs of each.
    FloorResult floor = readFloor(SQLiteConnectionTestAccess::handle(*db));
    for (int i = 0; i < Repeats; ++i) {
        const FloorResult again = readFloor(SQLiteConnectionTestAccess::handle(*db));
        floor.seconds = std::min(floor.seconds, again.seconds);
    }

    auto details = std::make_shared<SQLiteDatabaseConnectionDetails>(QUrl::fromLocalFile(path), db);
    auto client = details->createNewClient();
    VTQueryDetails query;
    query.setTargetQuery(QStringLiteral("SELECT * FROM t"));
    query.setQueryRange(VTRange(0, query.targetQuery().size()));

    // The first run takes its memory fresh from the system (every page faulted in);
    // later runs reuse the heap the previous run's records gave back.
    double coldSeconds = 0;
    double warmSeconds = 1e9;
    long peakGrowthKilobytes = 0;
    long coldFaults = 0;
    long warmFaults = 0;
    size_t heapGrowth = 0;
    qsizetype rowsRead = 0;
    for (int i = 0; i < Repeats; ++i) {
        const long peakBefore = peakResidentKilobytes();
        const size_t heapBefore = heapInUse();
        const long faultsBefore = minorPageFaults();
        auto records = std::make_shared<VTDatabaseResultSetHelper>();
        VTError runError;
        const double start = threadSeconds();
        client->executeQueryDetails({query}, records, {}, &runError);
        const double seconds = secondsSince(start);
        if (runError.isSet()) {
            std::fprintf(stderr, "run failed: %s\n", qPrintable(runError.localizedDescription()));
            return 1;
        }
        const long faults = minorPageFaults() - faultsBefore;
        if (i == 0) {
            coldSeconds = seconds;
            coldFaults = faults;
            peakGrowthKilobytes = peakResidentKilobytes() - peakBefore;
        } else {
            warmSeconds = std::min(warmSeconds, seconds);
            warmFaults = std::max(warmFaults, faults);
        }
        rowsRead = records->resultSets()->first()->rows()->size();
        heapGrowth = std::max(heapGrowth, heapInUse() - heapBefore);
    }

    const double raw = double(floor.rawBytes);
    std::printf("rows read: %lld of %d, raw value data: %.1f MB\n", qint64(rowsRead), RowCount, raw / 1e6);
    std::printf("floor (sqlite3_step, every column):      %.3f s\n", floor.seconds);
    std::printf("client, first run (fresh memory):        %.3f s, %.2fx the floor, %ld page faults\n", coldSeconds,
                coldSeconds / floor.seconds, coldFaults);
    std::printf("client, best later run (reused memory):  %.3f s, %.2fx the floor (aim: within 2x), %ld page faults\n",
                warmSeconds, warmSeconds / floor.seconds, warmFaults);
    std::printf("records' heap: %.1f MB, %.2fx the raw data (aim: within 2x)\n", double(heapGrowth) / 1e6,
                double(heapGrowth) / raw);
    std::printf("peak resident growth in the first run: %.1f MB, %.2fx the raw data\n",
                double(peakGrowthKilobytes) * 1024 / 1e6, double(peakGrowthKilobytes) * 1024 / raw);
    return 0;
}
