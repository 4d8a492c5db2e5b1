#pragma once

#include "SQLRecentConnectionClass.h"

#include <QList>

#include <memory>
#include <mutex>

class TestEngineRecentConnection;

// A kind of saved test-engine connections whose store is a list in memory: it lives as
// long as the kind. Every kind made is a kind of its own (with a parent kind, a sub-kind);
// the engine's details name the shared one (TestEngine::recentConnectionKind).
class TestEngineRecentConnectionClass : public SQLRecentConnectionClass
{
public:
    explicit TestEngineRecentConnectionClass(std::shared_ptr<const SQLRecentConnectionClass> parentKind = {});

    // A new record of this kind with a new connectionId; not stored yet.
    [[nodiscard]] std::shared_ptr<TestEngineRecentConnection> newConnection() const;

    [[nodiscard]] QList<std::shared_ptr<SQLRecentConnection>> RecentConnections() const override;
    void UpdateRecentConnection(const SQLRecentConnection& connection) const override;
    void RemoveConnection(const SQLRecentConnection& connection) const override;
    void removeAllRecentConnections() const override;

private:
    mutable std::mutex m_mutex;
    mutable QList<std::shared_ptr<SQLRecentConnection>> m_store;
};
