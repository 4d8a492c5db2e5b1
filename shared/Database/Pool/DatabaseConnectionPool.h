#pragma once

#include "VTError.h"

#include <QString>

#include <functional>
#include <memory>

class DatabaseConnectionDetails;
class VTDatabaseClient;

// Runs work against a connected client and keeps the client for the next run on the
// same connection (the connection details' description). Idle clients are reused
// oldest first; one that died or lay idle for more than 300 seconds is disconnected and
// replaced. A client is never in the pool while work runs on it, so concurrent runs for
// one connection always get different clients. Process-wide; callable from any thread.
class DatabaseConnectionPool
{
public:
    // The work gets the client and the caller's error location.
    using Work = std::function<void(const std::shared_ptr<VTDatabaseClient>& client, VTError* error)>;
    // Seconds on a clock that only moves forward.
    using Clock = std::function<double()>;

    static inline const QString LockQueueLabel = QStringLiteral("com.veltrano.osx.tabulo.databaseconnectionpoollock");
    static constexpr double MaximumIdleSeconds = 300.0;

    // The work runs only when `error` is given and still clear after connecting. The
    // result is true exactly when `error` was given; the outcome is in `error`.
    static bool ExecuteQuery(const Work& work, const std::shared_ptr<DatabaseConnectionDetails>& details,
                             VTError* error);
    static bool ExecuteQueryAllowPooled(const Work& work, const std::shared_ptr<DatabaseConnectionDetails>& details,
                                        VTError* error, bool allowPooled);
    // As ExecuteQuery; when `retryOnError` and the run failed, the error is cleared and
    // the work runs once more on a new connection.
    static bool ExecuteQueryRetryOnError(const Work& work, const std::shared_ptr<DatabaseConnectionDetails>& details,
                                         VTError* error, bool retryOnError);

    // A new client for the details, connected if possible (the reason in `error` if not).
    static std::shared_ptr<VTDatabaseClient> ConnectionWithDetails(const std::shared_ptr<DatabaseConnectionDetails>& details,
                                                                   VTError* error);
    // Puts a connected client back at the end of its connection's list, or drops it.
    static void ReleaseConnection(const std::shared_ptr<VTDatabaseClient>& client,
                                  const std::shared_ptr<DatabaseConnectionDetails>& details);

    // Disconnects and forgets the idle clients of one connection (it was closed by the
    // user); clients busy with work are dropped when they come back.
    static void removeConnections(const QString& description);

    // For tests: the clock of last-used times, the number of idle clients of a
    // connection, and forgetting every list.
    static void setClock(Clock clock);
    // -1 when no pooled run has used the connection yet.
    [[nodiscard]] static qsizetype idleClientCount(const QString& description);
    static void removeAllConnections();
};
