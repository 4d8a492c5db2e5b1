/*
 * Lends out database clients keyed by the connection details' description and takes them back for
 * reuse. A pooled run looks for an idle client in a task on the lock queue, connects a new one
 * outside that queue if none qualifies, runs the work, and passes the client to ReleaseConnection.
 * The lists and the clock sit in one process-wide state and are touched only on that queue. A
 * description is registered by its first pooled lookup, and only clients of a registered
 * description are kept on release.
 */
#include "DatabaseConnectionPool.h"

#include "DatabaseConnectionDetails.h"
#include "VTAssert.h"
#include "VTDatabaseClient.h"
#include "VTDispatchQueue.h"
#include "VTLogHelper.h"

#include <QHash>
#include <QList>

#include <atomic>
#include <chrono>

namespace {

struct PoolEntry
{
    std::shared_ptr<VTDatabaseClient> client;
    // Clock reading taken when the client came back to the pool, so time spent working does not
    // count as idle.
    double lastUsed;
};

double steadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Everything the lock queue guards; only touched from tasks run on it.
struct PoolState
{
    VTDispatchQueue lock{DatabaseConnectionPool::LockQueueLabel};
    QHash<QString, QList<PoolEntry>> lists;
    DatabaseConnectionPool::Clock clock = steadySeconds;
    // Atomic because it is incremented outside the lock queue. It counts attempts, so a connect
    // that fails is included.
    std::atomic<qint64> createdConnections{0};
};

PoolState& state()
{
    static PoolState pool;
    return pool;
}

void log(const QString& pattern, const QString& description)
{
    VTLogHelper::sharedInstance().logMessage(pattern, description);
}

} // namespace

bool DatabaseConnectionPool::ExecuteQuery(const Work& work, const std::shared_ptr<DatabaseConnectionDetails>& details,
                                          VTError* error)
{
    return ExecuteQueryAllowPooled(work, details, error, true);
}

bool DatabaseConnectionPool::ExecuteQueryRetryOnError(const Work& work,
                                                      const std::shared_ptr<DatabaseConnectionDetails>& details,
                                                      VTError* error, bool retryOnError)
{
    ExecuteQuery(work, details, error);
    // The error must be cleared because the work is skipped while one is set. Passing false
    // bypasses the idle clients, so the second run cannot pick up another stale connection. Work
    // that failed while running is executed twice and must tolerate that.
    if (retryOnError && error && error->isSet()) {
        *error = VTError();
        return ExecuteQueryAllowPooled(work, details, error, false);
    }
    return false;
}

bool DatabaseConnectionPool::ExecuteQueryAllowPooled(const Work& work,
                                                     const std::shared_ptr<DatabaseConnectionDetails>& details,
                                                     VTError* error, bool allowPooled)
{
    VT_ASSERT(details != nullptr, "ConnectionDetails cannot be nil.");
    PoolState& pool = state();
    const QString description = details->description();

    std::shared_ptr<VTDatabaseClient> client;
    if (allowPooled) {
        pool.lock.sync([&] {
            log(QStringLiteral("Looking for connection in pool. (%@)."), description);
            auto it = pool.lists.find(description);
            if (it == pool.lists.end()) {
                // Registers the description; without this empty list ReleaseConnection would not
                // keep the client. After a first run whose client stays connected, the idle count
                // has gone from -1 to 1.
                pool.lists.insert(description, {});
                return;
            }
            QList<PoolEntry>& list = it.value();
            while (!client && !list.isEmpty()) {
                // Taken from the front, while releases append, so the longest idle is tried first.
                // A client released at 100 is reused at 400, since 300 is not more than the limit,
                // but disconnected at 401.
                PoolEntry entry = list.takeFirst();
                if (!entry.client->isConnected()) {
                    log(QStringLiteral("Found client in pool, but is disconnected. Removing. (%@)"), description);
                    entry.client->disconnect();
                } else if (pool.clock() - entry.lastUsed > MaximumIdleSeconds) {
                    log(QStringLiteral("Found client in pool, but is old. Removing. (%@)"), description);
                    entry.client->disconnect();
                } else {
                    client = entry.client;
                }
            }
            if (client)
                log(QStringLiteral("Reusing connection from pool (%@)."), description);
        });
    }

    if (!client) {
        const qint64 total = ++pool.createdConnections;
        VTLogHelper::sharedInstance().logMessage(QStringLiteral("Creating a new connection (%ld total) (%@)."), total,
                                                 description);
        client = ConnectionWithDetails(details, error);
    }

    if (error && !error->isSet()) {
        try {
            work(client, error);
        } catch (...) {
            // The client may be mid-statement or otherwise unusable: never keep it.
            client->disconnect();
            throw;
        }
    }

    // Also reached when connecting or the work reported an error; whether the client is kept
    // depends on its still being connected.
    ReleaseConnection(client, details);
    return error != nullptr;
}

std::shared_ptr<VTDatabaseClient> DatabaseConnectionPool::ConnectionWithDetails(
    const std::shared_ptr<DatabaseConnectionDetails>& details, VTError* error)
{
    VT_ASSERT(details != nullptr, "ConnectionDetails cannot be nil.");
    auto client = details->createNewClient();
    client->connect(error);
    return client;
}

void DatabaseConnectionPool::ReleaseConnection(const std::shared_ptr<VTDatabaseClient>& client,
                                               const std::shared_ptr<DatabaseConnectionDetails>& details)
{
    PoolState& pool = state();
    const QString description = details->description();
    pool.lock.sync([&] {
        log(QStringLiteral("Adding connection to database pool (%@)."), description);
        if (!client->isConnected()) {
            log(QStringLiteral("Connection is not connected. It will not be put in pool (%@)."), description);
            return;
        }
        client->prepareForPool(details);
        auto it = pool.lists.find(description);
        if (it != pool.lists.end())
            it.value().append(PoolEntry{client, pool.clock()});
    });
}

void DatabaseConnectionPool::setClock(Clock clock)
{
    PoolState& pool = state();
    // Swapped on the queue because lookups and releases read the clock there. Entries already idle
    // keep times taken from the previous clock.
    pool.lock.sync([&] { pool.clock = clock ? std::move(clock) : Clock(steadySeconds); });
}

qsizetype DatabaseConnectionPool::idleClientCount(const QString& description)
{
    PoolState& pool = state();
    qsizetype count = -1;
    pool.lock.sync([&] {
        auto it = pool.lists.constFind(description);
        count = it == pool.lists.constEnd() ? -1 : it.value().size();
    });
    return count;
}

void DatabaseConnectionPool::removeAllConnections()
{
    PoolState& pool = state();
    pool.lock.sync([&] { pool.lists.clear(); });
}

void DatabaseConnectionPool::removeConnections(const QString& description)
{
    PoolState& pool = state();
    QList<PoolEntry> idle;
    // Taking the list also unregisters the description, so a busy client released later finds no
    // list and is not kept, unless a new pooled run has registered it again.
    pool.lock.sync([&] { idle = pool.lists.take(description); });
    // Disconnecting may wait on the server; the lock is not held meanwhile.
    for (const PoolEntry& entry : idle)
        entry.client->disconnect();
}
