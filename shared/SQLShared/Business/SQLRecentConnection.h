#pragma once

#include <QIcon>

#include <memory>
#include <mutex>
#include <vector>

class SQLRecentConnectionClass;

// Saved (recent) connections of the workspace. The kinds of connection are registered
// explicitly by the host application; the base stores none itself.
class SQLRecentConnection
{
public:
    virtual ~SQLRecentConnection() = default;

    // The application image "AppIcon" at 256 by 256.
    static QIcon iconLarge();

    // Asks every registered kind to delete all its stored recent connections.
    static void removeAllRecentConnections();

    static void registerConnectionClass(std::shared_ptr<const SQLRecentConnectionClass> kind);
    static void unregisterConnectionClass(const SQLRecentConnectionClass* kind);
    [[nodiscard]] static std::vector<std::shared_ptr<const SQLRecentConnectionClass>> registeredConnectionClasses();
};
