/*
 * Keeps saved records in a mutex-guarded list and matches them by connectionId. Records are copied
 * on the way in and on the way out, so editing one changes nothing in the store until
 * UpdateRecentConnection is called with it.
 */
#include "TestEngineRecentConnectionClass.h"

#include "TestEngineRecentConnection.h"

TestEngineRecentConnectionClass::TestEngineRecentConnectionClass(std::shared_ptr<const SQLRecentConnectionClass> parentKind)
    : SQLRecentConnectionClass(std::move(parentKind))
{
}

std::shared_ptr<TestEngineRecentConnection> TestEngineRecentConnectionClass::newConnection() const
{
    auto connection = std::make_shared<TestEngineRecentConnection>(this);
    // The id must be set before the record is stored, since updates and removals find a record by
    // it alone.
    connection->setConnectionId(SQLRecentConnection::createConnectionId());
    return connection;
}

QList<std::shared_ptr<SQLRecentConnection>> TestEngineRecentConnectionClass::RecentConnections() const
{
    std::lock_guard lock(m_mutex);
    QList<std::shared_ptr<SQLRecentConnection>> copies;
    for (const auto& stored : m_store)
        copies << stored->copy();
    return copies;
}

void TestEngineRecentConnectionClass::UpdateRecentConnection(const SQLRecentConnection& connection) const
{
    std::lock_guard lock(m_mutex);
    for (auto& stored : m_store) {
        // A known id is replaced in place and keeps its position in the list; an unknown one falls
        // through and is appended.
        if (stored->connectionId() == connection.connectionId()) {
            stored = connection.copy();
            return;
        }
    }
    m_store << connection.copy();
}

void TestEngineRecentConnectionClass::RemoveConnection(const SQLRecentConnection& connection) const
{
    std::lock_guard lock(m_mutex);
    // An id that is not stored removes nothing.
    m_store.removeIf([&](const auto& stored) { return stored->connectionId() == connection.connectionId(); });
}

void TestEngineRecentConnectionClass::removeAllRecentConnections() const
{
    std::lock_guard lock(m_mutex);
    m_store.clear();
}
