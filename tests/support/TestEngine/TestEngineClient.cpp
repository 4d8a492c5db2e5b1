/*
 * Runs the engine's database work on an SQLite file. connect() prepares the tunnel, the connection
 * and the SQLite client as locals and stores them in the members together at the end; disconnect()
 * takes them out again. The statement methods fetch the client through sqliteClient() and use it
 * outside the lock, while bulkInsert() works on the connection directly. Without a connection they
 * report SQLite's "not open" error.
 */
#include "TestEngineClient.h"

#include "SQLiteClient.h"
#include "SQLiteConnection.h"
#include "SQLiteDatabaseConnectionDetails.h"
#include "SQLiteSavepoint.h"
#include "TestEngine.h"
#include "TestEngineConnectionDetails.h"
#include "VTAssert.h"
#include "VTDatabaseClientClass.h"
#include "VTLogHelper.h"
#include "VTQueryDetails.h"
#include "VTSSHTunnel.h"

#include <QFileInfo>
#include <QUrl>

TestEngineClient::TestEngineClient(std::shared_ptr<DatabaseConnectionDetails> details)
    : VTDatabaseClient(std::move(details))
{
}

TestEngineClient::~TestEngineClient()
{
    // Virtual calls in a destructor stay in this class, so this runs the disconnect() below and
    // closes a connection that is still open.
    disconnect();
}

bool TestEngineClient::connect(VTError* error)
{
    return connect(error, nullptr);
}

bool TestEngineClient::connect(VTError* error, VTSTunnelDelegate* sshDelegate)
{
    VT_ASSERT(error != nullptr, "Error must be specified.");
    const auto details = std::dynamic_pointer_cast<TestEngineConnectionDetails>(databaseConnectionDetails());
    VT_ASSERT(details != nullptr, "The test engine's client needs the test engine's details.");
    VTLogHelper::sharedInstance().logMessage(QStringLiteral("TestEngine connecting to %@"), details->description());

    // The tunnel stays in a local until everything else has succeeded, so an early return never
    // stores it in m_tunnel.
    std::shared_ptr<VTSSHTunnel> tunnel;
    if (details->sshTunnelModel()) {
        tunnel = initializeSSH(sshDelegate, error);
        if (!tunnel)
            return false;
        details->setHost(QStringLiteral("127.0.0.1"));
        details->setPort(tunnel->localPort());
    }

    // The database "fail:no route" ends here with the message "no route" and code 2. The test
    // stands after the tunnel, so a tunnel failure is reported first.
    if (details->database().startsWith(TestEngine::FailPrefix)) {
        *error = VTError(TestEngine::ErrorDomain, 2, details->database().mid(TestEngine::FailPrefix.size()));
        return false;
    }
    const QString path = details->databasePath();
    // The file is checked before opening because SQLite can create a missing file, which would
    // turn a mistyped name into an empty database.
    if (details->database().isEmpty() || !QFileInfo(path).isFile()) {
        *error = VTError(TestEngine::ErrorDomain, 1, QStringLiteral("Unknown database '%1'.").arg(details->database()));
        VTLogHelper::sharedInstance().logMessage(QStringLiteral("TestEngine failed to connect to %@: %@"),
                                                 details->description(), error->localizedDescription());
        return false;
    }
    auto connection = SQLiteConnection::databaseWithPath(path);
    if (!connection->open()) {
        *error = connection->lastError();
        return false;
    }
    // The SQLite client is given the connection opened above, so m_connection and m_sqlite work on
    // the same one.
    auto sqlite = std::make_shared<SQLiteClient>();
    sqlite->setDatabaseConnectionDetails(
        std::make_shared<SQLiteDatabaseConnectionDetails>(QUrl::fromLocalFile(path), connection));

    // "localhost:5000" gives host "localhost" and port 5000; a text without a colon gives port 0.
    // This runs after the open, so a failed connect doesn't apply it, and it replaces the address
    // set for a tunnel.
    const QString localEnd = details->connectionSessionPreferences().value(TestEngine::LocalEndPreference).toString();
    if (!localEnd.isEmpty()) {
        details->setHost(localEnd.section(QLatin1Char(':'), 0, 0));
        details->setPort(localEnd.section(QLatin1Char(':'), 1).toULongLong());
    }

    // The lock covers just the hand-over. Opening the tunnel and the file can take long, and other
    // threads asking isConnected() must not wait for that.
    std::lock_guard lock(m_mutex);
    m_connection = std::move(connection);
    m_sqlite = std::move(sqlite);
    m_tunnel = std::move(tunnel);
    return true;
}

// Hands out a shared pointer copied under the lock. The caller then works without the lock, so a
// cancel can get through while a statement runs, and the client object stays alive if disconnect()
// drops it meanwhile.
std::shared_ptr<SQLiteClient> TestEngineClient::sqliteClient() const
{
    std::lock_guard lock(m_mutex);
    return m_sqlite;
}

bool TestEngineClient::isConnected()
{
    const auto sqlite = sqliteClient();
    return sqlite && sqlite->isConnected();
}

void TestEngineClient::disconnect()
{
    // The connection is moved out under the lock and closed after it. The move leaves m_connection
    // null, so a second call closes nothing.
    std::shared_ptr<SQLiteConnection> connection;
    {
        std::lock_guard lock(m_mutex);
        connection = std::move(m_connection);
        m_sqlite.reset();
        m_tunnel.reset();
    }
    if (connection)
        connection->close();
}

bool TestEngineClient::cancelCurrentQuery(VTError* error)
{
    const auto sqlite = sqliteClient();
    // Without a client there is nothing to cancel, which counts as success.
    return sqlite ? sqlite->cancelCurrentQuery(error) : true;
}

QString TestEngineClient::escapeColumnValue(const QVariant& value)
{
    return SQLiteClient::clientClass().escapeColumnValue(value);
}

bool TestEngineClient::executeNonQuery(const QString& sql, VTError* error)
{
    const auto sqlite = sqliteClient();
    if (!sqlite) {
        VTError::assign(error, SQLiteConnection::notOpenError());
        return false;
    }
    return sqlite->executeNonQuery(sql, error);
}

bool TestEngineClient::executeQueryDetails(const QList<VTQueryDetails>& queries,
                                           const std::shared_ptr<VTDatabaseResultSetHelper>& resultSet,
                                           const std::function<void()>& block, VTError* error)
{
    VT_ASSERT(error != nullptr, "Error must be specified.");
    const auto sqlite = sqliteClient();
    if (!sqlite) {
        *error = SQLiteConnection::notOpenError();
        return true;
    }
    // One piece of the input may hold several statements; splitting them gives the SQLite client a
    // flat list in the original order.
    QList<VTQueryDetails> statements;
    for (const VTQueryDetails& piece : queries)
        statements << SQLiteClient::splitIntoStatements(piece);
    return sqlite->executeQueryDetails(statements, resultSet, block, error);
}

namespace {

// Shared by all clients, hence a mutex of its own: m_mutex guards the members of a single client.
std::mutex lastBulkInsertMutex;
QList<std::pair<QString, QString>> lastBulkInsert;

// Makes an SQL identifier by doubling inner quotes and wrapping the result in quotes: a"b becomes
// "a""b".
QString quoted(const QString& name)
{
    QString escaped = name;
    escaped.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

} // namespace

QList<std::pair<QString, QString>> TestEngineClient::lastBulkInsertColumnTypes()
{
    std::lock_guard lock(lastBulkInsertMutex);
    return lastBulkInsert;
}

bool TestEngineClient::bulkInsert(const QList<QVariantList>& rows, const QString& table, const QStringList& columnNames,
                                  const QStringList& columnTypes, const BulkInsertProgress& progressBlock, VTError* error)
{
    {
        // Recorded before the connection is checked, so an insert that fails is recorded too.
        // Columns beyond the end of the types get an empty type: names a, b with the single type
        // INT give (a, INT) and (b, empty).
        std::lock_guard lock(lastBulkInsertMutex);
        lastBulkInsert.clear();
        for (qsizetype i = 0; i < columnNames.size(); ++i)
            lastBulkInsert.append({columnNames.at(i), i < columnTypes.size() ? columnTypes.at(i) : QString()});
    }
    // The local copy keeps the connection object alive during the insert without holding m_mutex
    // throughout.
    std::shared_ptr<SQLiteConnection> connection;
    {
        std::lock_guard lock(m_mutex);
        connection = m_connection;
    }
    if (!connection) {
        VTError::assign(error, SQLiteConnection::notOpenError());
        return false;
    }
    QStringList names;
    QStringList placeholders;
    for (const QString& name : columnNames) {
        names.append(quoted(name));
        placeholders.append(QStringLiteral("?"));
    }
    // Table t with columns a and b gives INSERT INTO "t" ("a","b") VALUES (?,?). Passing all three
    // texts to one arg() call matters: a name that contains %2 is then not taken for a
    // placeholder.
    const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                            .arg(quoted(table), names.join(QLatin1Char(',')), placeholders.join(QLatin1Char(',')));
    // Declared after the connection's pointer, so it is destroyed first, while the connection
    // still exists. A return before release() leaves the undoing of the rows to it.
    SQLiteSavepoint savepoint(*connection, QStringLiteral("TestEngineBulkInsert"));
    if (!savepoint.isActive()) {
        VTError::assign(error, savepoint.error());
        return false;
    }
    qsizetype done = 0;
    const bool ok = connection->executeUpdateBatch(sql, [&](const SQLiteConnection::UpdateRunner& run) {
        for (const QVariantList& row : rows) {
            if (!run(row))
                return false;
            ++done;
            // With four rows the callback gets 25, 50, 75 and 100. An empty list never enters the
            // loop, so there is no division by zero.
            if (progressBlock)
                progressBlock(100.0 * double(done) / double(rows.size()));
        }
        return true;
    });
    if (!ok) {
        // The error is copied before the savepoint goes out of scope, as its clean-up uses the
        // same connection.
        VTError::assign(error, connection->lastError());
        return false;
    }
    if (!savepoint.release()) {
        VTError::assign(error, savepoint.error());
        return false;
    }
    return true;
}
