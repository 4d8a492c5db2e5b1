// Reading SELECT * of a 1,000,000-row, 5-column table into result-set records through
// the SQLite client, against its floor: a bare sqlite3_step loop that reads every
// column. Prints the time ratio, and the peak memory of the records against the raw
// size of the values (8 bytes a number, the bytes of a text or blob).

#include "SQLiteClient.h"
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
#include <chrono>
#include <cstdio>
#include <malloc.h>
#include <sys/resource.h>

namespace {

constexpr int RowCount = 1000000;
constexpr int Repeats = 3;

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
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
    const auto start = std::chrono::steady_clock::now();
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
    FloorResult floor = readFloor(db->sqliteHandle());
    for (int i = 0; i < Repeats; ++i) {
        const FloorResult again = readFloor(db->sqliteHandle());
        floor.seconds = std::min(floor.seconds, again.seconds);
    }

    auto details = std::make_shared<SQLiteDatabaseConnectionDetails>(QUrl::fromLocalFile(path), db);
    auto client = details->createNewClient();
    VTQueryDetails query;
    query.setTargetQuery(QStringLiteral("SELECT * FROM t"));
    query.setQueryRange(VTRange(0, query.targetQuery().size()));

    double clientSeconds = 1e9;
    long peakGrowthKilobytes = 0;
    size_t heapGrowth = 0;
    qsizetype rowsRead = 0;
    for (int i = 0; i < Repeats; ++i) {
        malloc_trim(0);
        const long peakBefore = peakResidentKilobytes();
        const size_t heapBefore = heapInUse();
        auto records = std::make_shared<VTDatabaseResultSetHelper>();
        VTError runError;
        const auto start = std::chrono::steady_clock::now();
        client->executeQueryDetails({query}, records, {}, &runError);
        clientSeconds = std::min(clientSeconds, secondsSince(start));
        if (runError.isSet()) {
            std::fprintf(stderr, "run failed: %s\n", qPrintable(runError.localizedDescription()));
            return 1;
        }
        rowsRead = records->resultSets()->first()->rows()->size();
        heapGrowth = std::max(heapGrowth, heapInUse() - heapBefore);
        // Only the first run can raise the process peak above its earlier level.
        if (i == 0)
            peakGrowthKilobytes = peakResidentKilobytes() - peakBefore;
    }

    const double raw = double(floor.rawBytes);
    std::printf("rows read: %lld of %d, raw value data: %.1f MB\n", qint64(rowsRead), RowCount, raw / 1e6);
    std::printf("floor (sqlite3_step, every column): %.3f s\n", floor.seconds);
    std::printf("client into result-set records:     %.3f s\n", clientSeconds);
    std::printf("time ratio client/floor: %.2fx (aim: within 2x)\n", clientSeconds / floor.seconds);
    std::printf("records' heap: %.1f MB, ratio to raw data: %.2fx (aim: within 2x)\n", double(heapGrowth) / 1e6,
                double(heapGrowth) / raw);
    std::printf("peak resident growth during the first run: %.1f MB, ratio to raw data: %.2fx\n",
                double(peakGrowthKilobytes) * 1024 / 1e6, double(peakGrowthKilobytes) * 1024 / raw);
    return 0;
}
