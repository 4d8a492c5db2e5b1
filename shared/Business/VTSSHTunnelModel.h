/*
 * Holds the values as they are set, without checking or converting them. A new model has empty
 * texts, port 0 and a password that is not to be remembered.
 */
#pragma once

#include <QString>

// The SSH settings of one connection.
class VTSSHTunnelModel
{
public:
    [[nodiscard]] const QString& sshHost() const { return m_sshHost; }
    void setSshHost(const QString& host) { m_sshHost = host; }
    [[nodiscard]] const QString& sshUsername() const { return m_sshUsername; }
    void setSshUsername(const QString& user) { m_sshUsername = user; }
    [[nodiscard]] const QString& sshPassword() const { return m_sshPassword; }
    void setSshPassword(const QString& password) { m_sshPassword = password; }
    // Returned as stored: 0 stays 0 here, so a caller that needs a usable port must handle it.
    [[nodiscard]] qint64 sshPort() const { return m_sshPort; }
    void setSshPort(qint64 port) { m_sshPort = port; }
    [[nodiscard]] bool rememberPassword() const { return m_rememberPassword; }
    void setRememberPassword(bool remember) { m_rememberPassword = remember; }

private:
    QString m_sshHost;
    QString m_sshUsername;
    QString m_sshPassword;
    qint64 m_sshPort = 0;
    bool m_rememberPassword = false;
};
