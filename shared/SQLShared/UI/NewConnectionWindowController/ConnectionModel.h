#pragma once

#include "VTError.h"

#include <QString>

#include <memory>

class SQLRecentConnection;

// One row of the new-connection window: a saved connection and what the last check of its
// host found. Read and written on the main thread only: checks run on workers and hand
// their results back to be assigned here.
class ConnectionModel
{
public:
    explicit ConnectionModel(std::shared_ptr<SQLRecentConnection> recentConnection);

    [[nodiscard]] const std::shared_ptr<SQLRecentConnection>& recentConnection() const { return m_recentConnection; }
    // Not set while the last check did not fail.
    [[nodiscard]] const VTError& connectionError() const { return m_connectionError; }
    void setConnectionError(const VTError& error) { m_connectionError = error; }
    // The address that answered the last check that succeeded; empty until one did.
    [[nodiscard]] const QString& ipAddress() const { return m_ipAddress; }
    void setIpAddress(const QString& address) { m_ipAddress = address; }

    // The alias, or the host as shown when the alias is empty.
    [[nodiscard]] QString displayName() const;

private:
    std::shared_ptr<SQLRecentConnection> m_recentConnection;
    VTError m_connectionError;
    QString m_ipAddress;
};
