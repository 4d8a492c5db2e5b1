#pragma once

#include <QDateTime>
#include <QIcon>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <vector>

class DatabaseConnectionDetails;
class SQLRecentConnectionClass;
class VTSSHTunnelModel;

// One saved server connection of the workspace, as the new-connection window lists it.
// Each connection kind (engine) subclasses it and stores its records through its kind
// (SQLRecentConnectionClass); the kinds are registered explicitly by the host application,
// and the base stores nothing itself. A record is a plain value: the window copies one
// before it changes it.
class SQLRecentConnection
{
public:
    SQLRecentConnection();
    virtual ~SQLRecentConnection();

    // An independent record of the same kind.
    [[nodiscard]] virtual std::shared_ptr<SQLRecentConnection> copy() const;
    // The kind that stores this record.
    [[nodiscard]] virtual const SQLRecentConnectionClass& recentConnectionClass() const;
    // The host as the user sees it (when the alias is empty, in prompts, in the list).
    [[nodiscard]] virtual QString hostDisplay() const;
    // Connection details of the kind's engine for this record.
    [[nodiscard]] virtual std::shared_ptr<DatabaseConnectionDetails> createDatabaseConnectionDetails() const;

    // A new, globally unique identity for a record.
    [[nodiscard]] static QString createConnectionId();
    // The application image "AppIcon" at 32 by 32 and at 256 by 256.
    [[nodiscard]] static QIcon icon32();
    [[nodiscard]] static QIcon iconLarge();

    // Asks every registered kind, at every depth, to delete all its stored records.
    static void removeAllRecentConnections();

    // A kind registered already stays where it is.
    static void registerConnectionClass(std::shared_ptr<const SQLRecentConnectionClass> kind);
    static void unregisterConnectionClass(const SQLRecentConnectionClass* kind);
    // In registration order.
    [[nodiscard]] static std::vector<std::shared_ptr<const SQLRecentConnectionClass>> registeredConnectionClasses();

    // Two records with equal identities are the same saved connection.
    [[nodiscard]] const QString& connectionId() const { return m_connectionId; }
    void setConnectionId(const QString& connectionId) { m_connectionId = connectionId; }
    // May be empty.
    [[nodiscard]] const QString& alias() const { return m_alias; }
    void setAlias(const QString& alias) { m_alias = alias; }
    // As the user typed it; it may carry a port (":5432" or ",1433").
    [[nodiscard]] const QString& serverHost() const { return m_serverHost; }
    void setServerHost(const QString& host) { m_serverHost = host; }
    // 0 means the kind's default port.
    [[nodiscard]] quint64 serverPort() const { return m_serverPort; }
    void setServerPort(quint64 port) { m_serverPort = port; }
    [[nodiscard]] const QString& username() const { return m_username; }
    void setUsername(const QString& username) { m_username = username; }
    // Empty when not stored.
    [[nodiscard]] const QString& password() const { return m_password; }
    void setPassword(const QString& password) { m_password = password; }
    [[nodiscard]] bool rememberPassword() const { return m_rememberPassword; }
    void setRememberPassword(bool remember) { m_rememberPassword = remember; }
    [[nodiscard]] const QDateTime& connectionDate() const { return m_connectionDate; }
    void setConnectionDate(const QDateTime& date) { m_connectionDate = date; }
    // The engine's own settings of the connection.
    [[nodiscard]] const QVariantMap& connectionSessionParameters() const { return m_connectionSessionParameters; }
    void setConnectionSessionParameters(const QVariantMap& parameters) { m_connectionSessionParameters = parameters; }
    // Null without a tunnel; kept as a copy of what it is given.
    [[nodiscard]] const std::shared_ptr<VTSSHTunnelModel>& sshTunnelDetails() const { return m_sshTunnelDetails; }
    void setSshTunnelDetails(const std::shared_ptr<VTSSHTunnelModel>& details);

protected:
    SQLRecentConnection(const SQLRecentConnection& other);
    SQLRecentConnection& operator=(const SQLRecentConnection& other);

private:
    QString m_connectionId;
    QString m_alias;
    QString m_serverHost;
    quint64 m_serverPort = 0;
    QString m_username;
    QString m_password;
    bool m_rememberPassword = false;
    QDateTime m_connectionDate;
    QVariantMap m_connectionSessionParameters;
    std::shared_ptr<VTSSHTunnelModel> m_sshTunnelDetails;
};
