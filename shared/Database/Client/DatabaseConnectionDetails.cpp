/*
 * Base for the connection settings of the database engines: it copies the common fields, supplies
 * a few defaults and parses server texts into host and port. Most factory methods and engine facts
 * end in mustOverride, so an engine has to supply each one that its callers use. Some defaults
 * lean on these: the large icon needs recentConnectionClass, and host parsing needs defaultPort
 * when no port is known.
 */
#include "DatabaseConnectionDetails.h"

#include "ResultSetViewControllerHelper.h"
#include "SQLCopyAsInsertHelper.h"
#include "SQLRecentConnectionClass.h"
#include "VTDatabaseClient.h"
#include "VTEditRowHelper.h"
#include "VTException.h"
#include "VTFavoriteQuery.h"
#include "VTNetBiosHelper.h"
#include "VTSSHTunnelModel.h"

#include <QRegularExpression>

DatabaseConnectionDetails::DatabaseConnectionDetails() = default;
DatabaseConnectionDetails::~DatabaseConnectionDetails() = default;

// Delegates to the assignment, so the rules for copying stand in one place. A field added to the
// class must be added there, or copies silently lose it.
DatabaseConnectionDetails::DatabaseConnectionDetails(const DatabaseConnectionDetails& other)
{
    *this = other;
}

DatabaseConnectionDetails& DatabaseConnectionDetails::operator=(const DatabaseConnectionDetails& other)
{
    if (this == &other)
        return *this;
    m_alias = other.m_alias;
    m_username = other.m_username;
    m_password = other.m_password;
    m_database = other.m_database;
    m_host = other.m_host;
    m_port = other.m_port;
    m_sessionPreferences = other.m_sessionPreferences;
    // Goes through the setter so that the copy gets its own tunnel model; sharing the pointer
    // would let edits to one connection show in the other.
    setSshTunnelModel(other.m_sshTunnelModel);
    return *this;
}

// Stores a copy of the model, so later changes to the caller's object do not reach this
// connection. Null removes the tunnel settings.
void DatabaseConnectionDetails::setSshTunnelModel(const std::shared_ptr<VTSSHTunnelModel>& model)
{
    m_sshTunnelModel = model ? std::make_shared<VTSSHTunnelModel>(*model) : nullptr;
}

// Opening and closing characters correspond by position: the fourth here, "[", is closed by the
// fourth of the end set, "]". Change both sets together.
const QString& DatabaseConnectionDetails::beginQuoteCharacterSet()
{
    static const QString set = QStringLiteral("\"'`[");
    return set;
}

const QString& DatabaseConnectionDetails::endQuoteCharacterSet()
{
    static const QString set = QStringLiteral("\"'`]");
    return set;
}

// There is no return statement after mustOverride, so this method and the others like it rely on
// that call not coming back.
AutocompleteHelper* DatabaseConnectionDetails::sharedAutocompleteHelper() const
{
    VTException::mustOverride(QStringLiteral("sharedAutocompleteHelper"));
}

// An engine that overrides recentConnectionClass gets its icon from here without overriding this
// method too.
QIcon DatabaseConnectionDetails::iconLarge() const
{
    return recentConnectionClass().iconLarge();
}

const VTDatabaseClientClass& DatabaseConnectionDetails::databaseClientClass() const
{
    VTException::mustOverride(QStringLiteral("databaseClientClass"));
}

const SQLRecentConnectionClass& DatabaseConnectionDetails::recentConnectionClass() const
{
    VTException::mustOverride(QStringLiteral("recentConnectionClass"));
}

std::shared_ptr<VTDatabaseClient> DatabaseConnectionDetails::createNewClient() const
{
    VTException::mustOverride(QStringLiteral("createNewClient"));
}

std::shared_ptr<VTEditRowHelper> DatabaseConnectionDetails::createEditRowHelper() const
{
    VTException::mustOverride(QStringLiteral("createEditRowHelper"));
}

std::unique_ptr<TableDesignerViewController> DatabaseConnectionDetails::createTableDesignerViewController() const
{
    VTException::mustOverride(QStringLiteral("createTableDesignerViewController"));
}

std::shared_ptr<ResultSetViewControllerHelper> DatabaseConnectionDetails::createResultSetViewControllerHelper() const
{
    VTException::mustOverride(QStringLiteral("createResultSetViewControllerHelper"));
}

std::shared_ptr<SQLMetadataTokenizerOptions> DatabaseConnectionDetails::createPreParserOptions() const
{
    VTException::mustOverride(QStringLiteral("createPreParserOptions"));
}

std::shared_ptr<VTQuerySplitter> DatabaseConnectionDetails::createQuerySplitter() const
{
    VTException::mustOverride(QStringLiteral("createQuerySplitter"));
}

std::shared_ptr<DatabaseTreeEntryServerRoot> DatabaseConnectionDetails::createRootDatabaseTreeNode() const
{
    VTException::mustOverride(QStringLiteral("createRootDatabaseTreeNode"));
}

std::unique_ptr<DatabaseTreeContextHelper>
DatabaseConnectionDetails::createDatabaseTreeContextHelper(DatabaseTreeViewController*) const
{
    VTException::mustOverride(QStringLiteral("createDatabaseTreeContextHelper:"));
}

std::shared_ptr<DatabaseImportHelper> DatabaseConnectionDetails::createDatabaseImportHelper() const
{
    VTException::mustOverride(QStringLiteral("createDatabaseImportHelper"));
}

std::unique_ptr<ConnectionWindowController> DatabaseConnectionDetails::createConnectionWindowController() const
{
    VTException::mustOverride(QStringLiteral("createConnectionWindowController"));
}

// Works without an override; an engine overrides it only to produce a different kind of helper.
std::shared_ptr<SQLCopyAsInsertHelper> DatabaseConnectionDetails::createCopyAsInsertHelper() const
{
    return std::make_shared<SQLCopyAsInsertHelper>();
}

bool DatabaseConnectionDetails::isEqualToDatabaseConnectionDetails(const DatabaseConnectionDetails&) const
{
    VTException::mustOverride(QStringLiteral("isEqualToDatabaseConnectionDetails:"));
}

QStringList DatabaseConnectionDetails::sqlKeywords() const
{
    VTException::mustOverride(QStringLiteral("sqlKeywords"));
}

QStringList DatabaseConnectionDetails::sqlFunctions() const
{
    VTException::mustOverride(QStringLiteral("sqlFunctions"));
}

// By default the list does not depend on the connection: every favorite is returned.
QList<VTFavoriteQuery> DatabaseConnectionDetails::favoriteQueries() const
{
    return VTFavoriteQuery::allFavorites();
}

quint64 DatabaseConnectionDetails::defaultPort() const
{
    VTException::mustOverride(QStringLiteral("defaultPort"));
}

QStringList DatabaseConnectionDetails::functionsAndKeywords() const
{
    VTException::mustOverride(QStringLiteral("functionsAndKeywords"));
}

// Splits a server text into host and port. "srv.lan,1500" gives "srv.lan" and 1500; "srv.lan"
// alone keeps the port the caller passed in, or takes the default when that is 0. False means the
// port in the text was out of range, and then neither output is written.
bool DatabaseConnectionDetails::getHost(QString* host, quint64* port, const QString& server) const
{
    static const QRegularExpression portPattern(QStringLiteral("[,:]([0-9]+)"));
    QString hostText = server;
    // The port is input as well as output, so the caller must initialise it.
    quint64 portValue = port ? *port : 0;

    const QRegularExpressionMatch match = portPattern.match(server);
    if (match.hasMatch() && match.lastCapturedIndex() == 1) {
        bool ok = false;
        const qulonglong parsed = match.captured(1).toULongLong(&ok);
        // The pattern admits only digits, so the conversion fails only on overflow; "srv:70000"
        // converts but exceeds the highest TCP port.
        if (!ok || parsed > 65535)
            return false;
        portValue = parsed;
        // The separator goes along with the digits, leaving only the host.
        hostText.remove(match.captured(0));
    }
    // Also reached when the text itself names port 0.
    if (portValue == 0)
        portValue = defaultPort();

    // A name without a dot, such as "srv", is tried through NetBIOS; if that finds nothing the
    // name is kept as it is. This comes after the port is removed, so the query sees the bare
    // name.
    if (!hostText.contains(QLatin1Char('.'))) {
        const QString resolved = VTNetBiosHelper::IPAddressFromNetbios(hostText);
        if (!resolved.isEmpty())
            hostText = resolved;
    }
    // Either pointer may be null when the caller does not need that part; a port in the text is
    // still checked and cut from the host.
    if (host)
        *host = hostText;
    if (port)
        *port = portValue;
    return true;
}
