#pragma once

#include "VTError.h"

#include <QIcon>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>

class AutocompleteHelper;
class ConnectionWindowController;
class DatabaseImportHelper;
class DatabaseTreeContextHelper;
class DatabaseTreeEntryServerRoot;
class DatabaseTreeViewController;
class ResultSetViewControllerHelper;
class SQLCopyAsInsertHelper;
class SQLMetadataTokenizerOptions;
class SQLRecentConnectionClass;
class TableDesignerViewController;
class VTDatabaseClient;
class VTDatabaseClientClass;
class VTEditRowHelper;
class VTFavoriteQuery;
class VTQuerySplitter;
class VTSQLPreviewSQLConfirmWindowController;
class VTSSHTunnelModel;

// How to reach one database, and the factory of everything particular to its engine.
// The shared library's views hold one and never name an engine class; each engine
// subclasses it. Its description() identifies the connection everywhere (pool, history,
// editor text, completion cache) and therefore never contains the password.
//
// The engine's class operations (default port, shared completion source) are virtual
// members here, answered the same by every object of one engine.
class DatabaseConnectionDetails
{
public:
    DatabaseConnectionDetails();
    virtual ~DatabaseConnectionDetails();

    // An independent details object for the same connection.
    [[nodiscard]] virtual std::shared_ptr<DatabaseConnectionDetails> copy() const = 0;
    // Stable for the life of the connection, distinct between connections, password-free.
    [[nodiscard]] virtual QString description() const = 0;

    // Opening and closing quote characters of identifiers: " ' ` [ and " ' ` ].
    static const QString& beginQuoteCharacterSet();
    static const QString& endQuoteCharacterSet();

    [[nodiscard]] virtual AutocompleteHelper* sharedAutocompleteHelper() const;
    [[nodiscard]] virtual QIcon iconLarge() const;
    [[nodiscard]] virtual const VTDatabaseClientClass& databaseClientClass() const;
    [[nodiscard]] virtual const SQLRecentConnectionClass& recentConnectionClass() const;
    [[nodiscard]] virtual std::shared_ptr<VTDatabaseClient> createNewClient() const;
    [[nodiscard]] virtual std::shared_ptr<VTEditRowHelper> createEditRowHelper() const;
    [[nodiscard]] virtual std::unique_ptr<TableDesignerViewController> createTableDesignerViewController() const;
    [[nodiscard]] virtual std::shared_ptr<ResultSetViewControllerHelper> createResultSetViewControllerHelper() const;
    [[nodiscard]] virtual std::shared_ptr<SQLMetadataTokenizerOptions> createPreParserOptions() const;
    [[nodiscard]] virtual std::shared_ptr<VTQuerySplitter> createQuerySplitter() const;
    [[nodiscard]] virtual std::shared_ptr<DatabaseTreeEntryServerRoot> createRootDatabaseTreeNode() const;
    [[nodiscard]] virtual std::unique_ptr<DatabaseTreeContextHelper>
    createDatabaseTreeContextHelper(DatabaseTreeViewController* treeController) const;
    [[nodiscard]] virtual std::shared_ptr<DatabaseImportHelper> createDatabaseImportHelper() const;
    [[nodiscard]] virtual std::unique_ptr<ConnectionWindowController> createConnectionWindowController() const;
    [[nodiscard]] virtual std::shared_ptr<SQLCopyAsInsertHelper> createCopyAsInsertHelper() const;
    // The preview-and-confirm sheet for these details, set up to highlight the dialect. The
    // default is the shared sheet, made where the sheet lives (shared/SQLShared/UI).
    [[nodiscard]] virtual std::unique_ptr<VTSQLPreviewSQLConfirmWindowController> createQueryPreviewViewContoller() const;
    [[nodiscard]] virtual bool isEqualToDatabaseConnectionDetails(const DatabaseConnectionDetails& other) const;
    [[nodiscard]] virtual QStringList sqlKeywords() const;
    [[nodiscard]] virtual QStringList sqlFunctions() const;
    [[nodiscard]] virtual QList<VTFavoriteQuery> favoriteQueries() const;
    [[nodiscard]] virtual quint64 defaultPort() const;
    [[nodiscard]] virtual QStringList functionsAndKeywords() const;

    // Splits a server text typed by the user ("db1:5433", "10.0.0.5,1433", "host") into
    // host and port. The first ":<digits>" or ",<digits>" is the port and every
    // occurrence of it is removed from the host; a missing or zero port becomes
    // defaultPort(); a host without a "." is looked up as a NetBIOS name. A port
    // above 65535 is refused: the result is false and neither out-parameter changes.
    bool getHost(QString* host, quint64* port, const QString& server) const;

    [[nodiscard]] const QString& alias() const { return m_alias; }
    void setAlias(const QString& alias) { m_alias = alias; }
    [[nodiscard]] const QString& username() const { return m_username; }
    void setUsername(const QString& username) { m_username = username; }
    [[nodiscard]] const QString& password() const { return m_password; }
    void setPassword(const QString& password) { m_password = password; }
    [[nodiscard]] const QString& database() const { return m_database; }
    void setDatabase(const QString& database) { m_database = database; }
    [[nodiscard]] const QString& host() const { return m_host; }
    void setHost(const QString& host) { m_host = host; }
    // 0 means the engine's default port.
    [[nodiscard]] quint64 port() const { return m_port; }
    void setPort(quint64 port) { m_port = port; }
    [[nodiscard]] const QVariantMap& connectionSessionPreferences() const { return m_sessionPreferences; }
    void setConnectionSessionPreferences(const QVariantMap& preferences) { m_sessionPreferences = preferences; }
    // Null when the connection uses no tunnel.
    [[nodiscard]] const std::shared_ptr<VTSSHTunnelModel>& sshTunnelModel() const { return m_sshTunnelModel; }
    void setSshTunnelModel(const std::shared_ptr<VTSSHTunnelModel>& model);

protected:
    DatabaseConnectionDetails(const DatabaseConnectionDetails& other);
    DatabaseConnectionDetails& operator=(const DatabaseConnectionDetails& other);

private:
    QString m_alias;
    QString m_username;
    QString m_password;
    QString m_database;
    QString m_host;
    quint64 m_port = 0;
    QVariantMap m_sessionPreferences;
    std::shared_ptr<VTSSHTunnelModel> m_sshTunnelModel;
};
