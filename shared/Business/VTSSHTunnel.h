#pragma once

#include "VTError.h"

#include <QString>

class VTSTunnelDelegate;

// An SSH port-forwarding tunnel: connects and authenticates to an SSH server, listens
// on a local port of 127.0.0.1 and forwards what arrives there to a host and port
// behind the server.
class VTSSHTunnel
{
public:
    static inline const QString ErrorDomain = QStringLiteral("com.veltrano.tabulo.sshtunnel");

    VTSSHTunnel() = default;
    virtual ~VTSSHTunnel() = default;

    VTSSHTunnel(const VTSSHTunnel&) = delete;
    VTSSHTunnel& operator=(const VTSSHTunnel&) = delete;

    void setSshHostName(const QString& host) { m_sshHostName = host; }
    [[nodiscard]] const QString& sshHostName() const { return m_sshHostName; }
    void setSshUsername(const QString& user) { m_sshUsername = user; }
    [[nodiscard]] const QString& sshUsername() const { return m_sshUsername; }
    void setSshPassword(const QString& password) { m_sshPassword = password; }
    // The password the tunnel used, possibly typed during authentication.
    [[nodiscard]] const QString& sshPassword() const { return m_sshPassword; }
    // 0 means 22.
    void setSshPort(quint32 port) { m_sshPort = port; }
    [[nodiscard]] quint32 sshPort() const { return m_sshPort == 0 ? 22 : m_sshPort; }
    void setTunnelDelegate(VTSTunnelDelegate* delegate) { m_delegate = delegate; }
    [[nodiscard]] VTSTunnelDelegate* tunnelDelegate() const { return m_delegate; }
    void setForwardToHost(const QString& host) { m_forwardToHost = host; }
    [[nodiscard]] const QString& forwardToHost() const { return m_forwardToHost; }
    void setForwardToPort(quint32 port) { m_forwardToPort = port; }
    [[nodiscard]] quint32 forwardToPort() const { return m_forwardToPort; }

    // Connects, authenticates and starts forwarding; on failure keeps `error()`.
    virtual bool connect();
    // The error of the last failed connect; not set when there was none.
    [[nodiscard]] const VTError& error() const { return m_error; }
    // The local port on 127.0.0.1 once connected, else 0.
    [[nodiscard]] quint16 localPort() const { return m_localPort; }

protected:
    void setError(const VTError& error) { m_error = error; }
    void setLocalPort(quint16 port) { m_localPort = port; }

private:
    QString m_sshHostName;
    QString m_sshUsername;
    QString m_sshPassword;
    quint32 m_sshPort = 0;
    VTSTunnelDelegate* m_delegate = nullptr;
    QString m_forwardToHost;
    quint32 m_forwardToPort = 0;
    VTError m_error;
    quint16 m_localPort = 0;
};
