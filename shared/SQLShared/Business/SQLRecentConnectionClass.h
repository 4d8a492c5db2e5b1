#pragma once

#include <QIcon>

// The class side of one kind of saved connection (one per engine a host registers):
// its icons and its store of recent connections.
class SQLRecentConnectionClass
{
public:
    virtual ~SQLRecentConnectionClass() = default;
    // The kind's 256-point icon; the application icon unless a kind has its own.
    [[nodiscard]] virtual QIcon iconLarge() const;
    // Deletes every stored recent connection of this kind.
    virtual void removeAllRecentConnections() const {}
};
