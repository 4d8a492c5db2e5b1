#pragma once

#include "VTError.h"

#include <QString>
#include <QVariantMap>

class VTKeychainStringStore;

// The SSH settings of one connection: a plain value, copied whole (a copy keeps the
// password even when it is not remembered).
//
// Archived as a map with the keys "sshHost", "sshUsername", "sshPort", "rememberPassword"
// and "sshPassword". The password never enters the archive: "sshPassword" always holds
// the empty string, and a remembered password lives in the keychain under
// keychainKey(), shared by every connection that logs in as the same user on the same
// server.
class VTSSHTunnelModel
{
public:
    static inline const QString SshHostKey = QStringLiteral("sshHost");
    static inline const QString SshUsernameKey = QStringLiteral("sshUsername");
    static inline const QString SshPortKey = QStringLiteral("sshPort");
    static inline const QString RememberPasswordKey = QStringLiteral("rememberPassword");
    static inline const QString SshPasswordKey = QStringLiteral("sshPassword");

    [[nodiscard]] const QString& sshHost() const { return m_sshHost; }
    void setSshHost(const QString& host) { m_sshHost = host; }
    [[nodiscard]] const QString& sshUsername() const { return m_sshUsername; }
    void setSshUsername(const QString& user) { m_sshUsername = user; }
    [[nodiscard]] const QString& sshPassword() const { return m_sshPassword; }
    void setSshPassword(const QString& password) { m_sshPassword = password; }
    // 0 means the SSH default port 22.
    [[nodiscard]] qint32 sshPort() const { return m_sshPort; }
    void setSshPort(qint32 port) { m_sshPort = port; }
    [[nodiscard]] bool rememberPassword() const { return m_rememberPassword; }
    void setRememberPassword(bool remember) { m_rememberPassword = remember; }

    // The keychain item of this login's password: user, host and port (0 as 22).
    [[nodiscard]] QString keychainKey() const;

    // The archive. With rememberPassword on, the password is written to the keychain
    // (an empty one removes the item); with it off, the item is removed, since the user
    // asked for the password not to be kept. False, with `error`, when the keychain
    // failed; the archive is complete either way.
    bool encode(QVariantMap* archive, const VTKeychainStringStore& keychain, VTError* error = nullptr) const;
    // Reads an archive; the password comes from the keychain when the archive says it is
    // remembered, and is the empty string otherwise or when the keychain has none.
    [[nodiscard]] static VTSSHTunnelModel decode(const QVariantMap& archive, const VTKeychainStringStore& keychain);

    friend bool operator==(const VTSSHTunnelModel&, const VTSSHTunnelModel&) = default;

private:
    QString m_sshHost;
    QString m_sshUsername;
    QString m_sshPassword;
    qint32 m_sshPort = 0;
    bool m_rememberPassword = false;
};
