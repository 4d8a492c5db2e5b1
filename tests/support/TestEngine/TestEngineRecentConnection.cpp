/*
 * Turns a saved record into connection details, and keeps the database name inside the session
 * parameter map instead of a field. The whole map is handed to the details as well, so the name
 * reaches them both through setDatabase and inside the preferences.
 */
#include "TestEngineRecentConnection.h"

#include "TestEngineConnectionDetails.h"
#include "TestEngineRecentConnectionClass.h"

TestEngineRecentConnection::TestEngineRecentConnection(const TestEngineRecentConnectionClass* kind)
    : m_kind(kind)
{
}

std::shared_ptr<SQLRecentConnection> TestEngineRecentConnection::copy() const
{
    // The copy constructor is private, so std::make_shared could not call it; a plain new inside
    // the class can.
    return std::shared_ptr<TestEngineRecentConnection>(new TestEngineRecentConnection(*this));
}

const SQLRecentConnectionClass& TestEngineRecentConnection::recentConnectionClass() const
{
    return *m_kind;
}

QString TestEngineRecentConnection::hostDisplay() const
{
    // Port 0 means none is set: host "db" shows as "db" with port 0 and as "db:8080" with port
    // 8080.
    return serverPort() == 0 ? serverHost() : QStringLiteral("%1:%2").arg(serverHost()).arg(serverPort());
}

std::shared_ptr<DatabaseConnectionDetails> TestEngineRecentConnection::createDatabaseConnectionDetails() const
{
    auto details = std::make_shared<TestEngineConnectionDetails>();
    details->setRecentConnectionClass(m_kind);
    details->setAlias(alias());
    details->setHost(serverHost());
    details->setPort(serverPort());
    details->setUsername(username());
    details->setPassword(password());
    details->setDatabase(database());
    details->setSshTunnelModel(sshTunnelDetails());
    details->setConnectionSessionPreferences(connectionSessionParameters());
    return details;
}

QString TestEngineRecentConnection::database() const
{
    // A missing key gives an invalid QVariant, which reads as an empty string.
    return connectionSessionParameters().value(DatabaseParameter).toString();
}

void TestEngineRecentConnection::setDatabase(const QString& database)
{
    // Works on a copy of the map and stores it back whole, so the other session parameters
    // survive.
    QVariantMap parameters = connectionSessionParameters();
    parameters.insert(DatabaseParameter, database);
    setConnectionSessionParameters(parameters);
}
