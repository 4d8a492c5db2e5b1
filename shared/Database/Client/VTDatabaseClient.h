#pragma once

#include "VTError.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <mutex>

class DatabaseConnectionDetails;
class DatabaseResultSet;
class VTDatabaseClientClass;
class VTDatabaseResultSetHelper;
class VTQueryDetails;
class VTSSHTunnel;
class VTSTunnelDelegate;

// One connection to one database, as engine-neutral code sees it. Clients are made by
// their connection details and lent out by the connection pool; each engine subclasses
// this class, and every operation but the accessors, prepareForPool and initializeSSH
// raises until the engine overrides it.
//
// A client serves one thread at a time; the calls that may come from another thread are
// cancelCurrentQuery while a run goes on (from the main thread) and cancelConnect while a
// connect goes on.
class VTDatabaseClient
{
public:
    // Called as a bulk insert progresses, with the share written so far (0 to 100).
    using BulkInsertProgress = std::function<void(double percentage)>;
    // In the user information of a statement's error: a list of VTRange values, the
    // characters the error names in the whole editor text.
    static inline const QString QueryErrorRangesKey = QStringLiteral("com.veltrano.osx.tabulo.queryErrorRanges");

    explicit VTDatabaseClient(std::shared_ptr<DatabaseConnectionDetails> details = {});
    virtual ~VTDatabaseClient();

    VTDatabaseClient(const VTDatabaseClient&) = delete;
    VTDatabaseClient& operator=(const VTDatabaseClient&) = delete;

    // The quoting rules of the base class: every one raises.
    static const VTDatabaseClientClass& baseClientClass();

    virtual bool connect(VTError* error);
    // As connect(); the delegate answers an SSH tunnel's password and prompt questions.
    virtual bool connect(VTError* error, VTSTunnelDelegate* sshDelegate);
    virtual bool isConnected();
    virtual void disconnect();
    // From any thread while connect runs on another: ends the attempt at once, and makes
    // every later connect of this client fail at once. The base cancels the SSH tunnel
    // being opened (initializeSSH), which fails with the tunnel's cancelled error; an
    // engine whose own connect can wait on the network overrides it and calls the base.
    virtual void cancelConnect();
    [[nodiscard]] bool isConnectCancelled() const;
    // Called by the pool just before a connected client is kept for reuse.
    virtual void prepareForPool(const std::shared_ptr<DatabaseConnectionDetails>& details);
    virtual bool cancelCurrentQuery(VTError* error);
    virtual QString databaseProviderEscape(const QString& text);
    virtual VTError lastError();
    virtual QString escapeColumnValue(const QVariant& value);
    virtual std::shared_ptr<DatabaseResultSet> executeQuery(const QString& sql, VTError* error);
    virtual bool executeNonQuery(const QString& sql, VTError* error);
    // As executeNonQuery; `rowsAffected` gets the rows the statement changed, or -1 where
    // the engine cannot tell.
    virtual bool executeNonQueryCountingRows(const QString& sql, qint64* rowsAffected, VTError* error);
    // The rows the last statement run by executeNonQueryCountingRows changed beside its own
    // (triggers, foreign key actions); 0 where the engine cannot tell.
    [[nodiscard]] virtual qint64 lastStatementOtherChanges() const { return 0; }
    // Work that must apply whole or not at all: statements between begin and commit are
    // undone by rollback. The base runs "BEGIN TRANSACTION", "COMMIT" and "ROLLBACK";
    // an engine whose connection may already be inside a transaction overrides them.
    virtual bool beginTransaction(VTError* error);
    virtual bool commitTransaction(VTError* error);
    virtual bool rollbackTransaction(VTError* error);

    // Runs the statements in order on the calling thread. For each statement started, one
    // record is added to `resultSet` before it runs and marked finished when it is done;
    // the first failure ends the run and is stored in `error`. Callers judge success by
    // `error` alone. `block` may be called once per statement started.
    virtual bool executeQueryDetails(const QList<VTQueryDetails>& queries,
                                     const std::shared_ptr<VTDatabaseResultSetHelper>& resultSet,
                                     const std::function<void()>& block, VTError* error);

    // Inserts every row into `table`, a row's values in the order of `columnNames` (the
    // null marker is NULL); `columnTypes` runs parallel to `columnNames`. NO with `error`
    // filled when a row fails.
    virtual bool bulkInsert(const QList<QVariantList>& rows, const QString& table, const QStringList& columnNames,
                            const QStringList& columnTypes, const BulkInsertProgress& progressBlock, VTError* error);

    // Opens the SSH tunnel the connection details describe, forwarding to their host and
    // port (the engine's default port when 0). `error` must not be null.
    std::shared_ptr<VTSSHTunnel> initializeSSH(VTSTunnelDelegate* delegate, VTError* error);

    [[nodiscard]] const std::shared_ptr<DatabaseConnectionDetails>& databaseConnectionDetails() const
    {
        return m_details;
    }
    virtual void setDatabaseConnectionDetails(std::shared_ptr<DatabaseConnectionDetails> details)
    {
        m_details = std::move(details);
    }

protected:
    // The tunnel initializeSSH configures and connects.
    [[nodiscard]] virtual std::shared_ptr<VTSSHTunnel> makeSSHTunnel() const;

private:
    std::shared_ptr<DatabaseConnectionDetails> m_details;
    // The tunnel initializeSSH is opening, for cancelConnect from another thread.
    mutable std::mutex m_connectMutex;
    std::shared_ptr<VTSSHTunnel> m_connectingTunnel;
    bool m_connectCancelled = false;
};
