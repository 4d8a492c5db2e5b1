/*
 * Converts a connection's SSH settings to a variant map and back, while the password travels
 * separately through a keychain store. Both directions derive the item's key from the same user,
 * host and port, so a password saved by one is found by the other.
 */
#include "VTSSHTunnelModel.h"

#include "VTFormat.h"
#include "VTKeychainStringStore.h"

QString VTSSHTunnelModel::keychainKey() const
{
    // The second @ is literal: user ann on host db with port 0 gives a key ending in ann@db:22.
    return vtFormat("com.veltrano.tabulo.sshtunnel.password.%@@%@:%d", m_sshUsername, m_sshHost,
                    m_sshPort == 0 ? 22 : m_sshPort);
}

bool VTSSHTunnelModel::encode(QVariantMap* archive, const VTKeychainStringStore& keychain, VTError* error) const
{
    archive->insert(SshHostKey, m_sshHost);
    archive->insert(SshUsernameKey, m_sshUsername);
    archive->insert(SshPortKey, m_sshPort);
    archive->insert(RememberPasswordKey, m_rememberPassword);
    archive->insert(SshPasswordKey, QString(QLatin1String("")));
    if (m_rememberPassword && !m_sshPassword.isEmpty())
        return keychain.setString(m_sshPassword, keychainKey(), error);
    return keychain.removeItemForKey(keychainKey(), error);
}

VTSSHTunnelModel VTSSHTunnelModel::decode(const QVariantMap& archive, const VTKeychainStringStore& keychain)
{
    VTSSHTunnelModel model;
    model.m_sshHost = archive.value(SshHostKey).toString();
    model.m_sshUsername = archive.value(SshUsernameKey).toString();
    model.m_sshPort = archive.value(SshPortKey).toInt();
    model.m_rememberPassword = archive.value(RememberPasswordKey).toBool();
    model.m_sshPassword = QLatin1String("");
    if (model.m_rememberPassword) {
        // keychainKey() reads the user, host and port, so they must be filled in before this
        // lookup.
        const QString stored = keychain.stringForKey(model.keychainKey());
        if (!stored.isNull())
            model.m_sshPassword = stored;
    }
    return model;
}
