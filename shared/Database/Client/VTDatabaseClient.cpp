/*
 * Common base of the engines' database clients. Operations that depend on the server's protocol
 * end in mustOverride, while transactions and the row-counting call are built on executeNonQuery.
 * The file also opens the SSH tunnel for a connection. That attempt can be cancelled from another
 * thread: cancelConnect and initializeSSH share a flag and the tunnel being opened, both guarded
 * by m_connectMutex.
 */
#include "VTDatabaseClient.h"

#include "DatabaseConnectionDetails.h"
#include "DatabaseResultSet.h"
#include "VTAssert.h"
#include "VTDatabaseClientClass.h"
#include "VTException.h"
#include "VTFormat.h"
#include "VTLogHelper.h"
#include "VTSSHTunnel.h"
#include "VTSSHTunnelModel.h"

VTDatabaseClient::VTDatabaseClient(std::shared_ptr<DatabaseConnectionDetails> details)
    : m_details(std::move(details))
{
}

VTDatabaseClient::~VTDatabaseClient() = default;

const VTDatabaseClientClass& VTDatabaseClient::baseClientClass()
{
    static const VTDatabaseClientClass base;
    return base;
}

// Like the other operations that end in mustOverride, this has no return statement and depends on
// that call not coming back.
bool VTDatabaseClient::connect(VTError*)
{
    VTException::mustOverride(QStringLiteral("connect:"));
}

bool VTDatabaseClient::connect(VTError*, VTSTunnelDelegate*)
{
    VTException::mustOverride(QStringLiteral("connect:sshDelegate:"));
}

bool VTDatabaseClient::isConnected()
{
    VTException::mustOverride(QStringLiteral("isConnected"));
}

void VTDatabaseClient::disconnect()
{
    VTException::mustOverride(QStringLiteral("disconnect"));
}

// Doing nothing is a valid default here, so unlike its neighbours this method does not insist on
// an override.
void VTDatabaseClient::prepareForPool(const std::shared_ptr<DatabaseConnectionDetails>&)
{
}

bool VTDatabaseClient::cancelCurrentQuery(VTError*)
{
    VTException::mustOverride(QStringLiteral("cancelCurrentQuery:"));
}

QString VTDatabaseClient::databaseProviderEscape(const QString&)
{
    VTException::mustOverride(QStringLiteral("databaseProviderEscape:"));
}

VTError VTDatabaseClient::lastError()
{
    VTException::mustOverride(QStringLiteral("lastError"));
}

QString VTDatabaseClient::escapeColumnValue(const QVariant&)
{
    VTException::mustOverride(QStringLiteral("escapeColumnValue:"));
}

std::shared_ptr<DatabaseResultSet> VTDatabaseClient::executeQuery(const QString&, VTError*)
{
    VTException::mustOverride(QStringLiteral("executeQuery:error:"));
}

bool VTDatabaseClient::executeNonQuery(const QString&, VTError*)
{
    VTException::mustOverride(QStringLiteral("executeNonQuery:error:"));
}

bool VTDatabaseClient::executeNonQueryCountingRows(const QString& sql, qint64* rowsAffected, VTError* error)
{
    // -1 stands for an unknown count. It is stored before the statement runs, so the caller's
    // variable is defined even when the statement fails.
    if (rowsAffected)
        *rowsAffected = -1;
    return executeNonQuery(sql, error);
}

// This and the two methods below send plain SQL through executeNonQuery, so they work only in a
// class that supplies it, and they report errors the way it does.
bool VTDatabaseClient::beginTransaction(VTError* error)
{
    return executeNonQuery(QStringLiteral("BEGIN TRANSACTION"), error);
}

bool VTDatabaseClient::commitTransaction(VTError* error)
{
    return executeNonQuery(QStringLiteral("COMMIT"), error);
}

bool VTDatabaseClient::rollbackTransaction(VTError* error)
{
    return executeNonQuery(QStringLiteral("ROLLBACK"), error);
}

bool VTDatabaseClient::executeQueryDetails(const QList<VTQueryDetails>&,
                                           const std::shared_ptr<VTDatabaseResultSetHelper>&,
                                           const std::function<void()>&, VTError*)
{
    VTException::mustOverride(QStringLiteral("executeQueryDetails:withResultSet:withBlock:error:"));
}

bool VTDatabaseClient::bulkInsert(const QList<QVariantList>&, const QString&, const QStringList&, const QStringList&,
                                  const BulkInsertProgress&, VTError*)
{
    VTException::mustOverride(QStringLiteral("bulkInsert:intoTable:columnNames:columnTypes:progressBlock:error:"));
}

void VTDatabaseClient::cancelConnect()
{
    std::shared_ptr<VTSSHTunnel> tunnel;
    {
        std::lock_guard lock(m_connectMutex);
        m_connectCancelled = true;
        // The shared pointer is copied under the lock and used after it is released. The copy
        // keeps the tunnel alive if initializeSSH drops its own meanwhile, and the mutex is not
        // held while the tunnel is being cancelled.
        tunnel = m_connectingTunnel;
    }
    if (tunnel)
        tunnel->cancel();
}

bool VTDatabaseClient::isConnectCancelled() const
{
    std::lock_guard lock(m_connectMutex);
    return m_connectCancelled;
}

std::shared_ptr<VTSSHTunnel> VTDatabaseClient::makeSSHTunnel() const
{
    return std::make_shared<VTSSHTunnel>();
}

std::shared_ptr<VTSSHTunnel> VTDatabaseClient::initializeSSH(VTSTunnelDelegate* delegate, VTError* error)
{
    // The failure path writes to error without a null check, so callers must pass one.
    VT_ASSERT(error != nullptr, "Error must be specified.");
    VT_ASSERT(m_details != nullptr, "Connection details must be set.");

    auto tunnel = makeSSHTunnel();
    const auto model = m_details->sshTunnelModel();
    if (model) {
        tunnel->setSshHostName(model->sshHost());
        tunnel->setSshUsername(model->sshUsername());
        tunnel->setSshPassword(model->sshPassword());
        tunnel->setSshPort(quint32(model->sshPort()));
    }
    tunnel->setTunnelDelegate(delegate);
    tunnel->setForwardToHost(m_details->host());
    // A port of 0 means the engine's default: with port 0 and a default of 5432, the tunnel
    // forwards to 5432.
    tunnel->setForwardToPort(quint32(m_details->port() != 0 ? m_details->port() : m_details->defaultPort()));

    {
        // Checking the flag and publishing the tunnel happen under one lock. A cancel arriving
        // earlier is seen in the flag, and one arriving later finds the tunnel; with two separate
        // locks, a cancel between them could be missed.
        std::lock_guard lock(m_connectMutex);
        // Cancelled before the tunnel began: it fails at once.
        if (m_connectCancelled)
            tunnel->cancel();
        m_connectingTunnel = tunnel;
    }
    // Runs without the mutex, since cancelConnect needs it to reach the tunnel while this call is
    // still waiting.
    const bool connected = tunnel->connect();
    {
        std::lock_guard lock(m_connectMutex);
        // The attempt is over, so a later cancelConnect must not reach a tunnel that may already
        // be in use.
        m_connectingTunnel.reset();
    }
    if (connected) {
        // Only an empty stored password is filled in; one that was already set is left alone.
        if (model && model->sshPassword().isEmpty() && !tunnel->sshPassword().isEmpty()) {
            // Keep a password typed during authentication for the next connect.
            auto updated = std::make_shared<VTSSHTunnelModel>(*model);
            // The password goes into a copy because the model is held by shared pointer, and other
            // holders would otherwise see it change.
            updated->setSshPassword(tunnel->sshPassword());
            m_details->setSshTunnelModel(updated);
        }
        VTLogHelper::sharedInstance().logMessage(QStringLiteral("SSH tunnel open. Waiting for local connection."));
        return tunnel;
    }

    VTLogHelper::sharedInstance().logMessage(QStringLiteral("SSH tunnel failed with error: %@"), tunnel->error().localizedDescription());
    // A null result comes with an error in either case: the tunnel's own when it has one,
    // otherwise a general message.
    if (tunnel->error().isSet())
        *error = tunnel->error();
    else
        *error = VTError(QString(), 0, QStringLiteral("(SSH) Failed to initialize ssh tunneling."));
    return nullptr;
}
