/*
 * Keeps a process-wide, mutex-guarded list of connection kinds and forwards the removal of recent
 * connections to each of them.
 */
#include "SQLRecentConnection.h"

#include "SQLRecentConnectionClass.h"
#include "VTResourceLoader.h"

namespace {

std::mutex& registryMutex()
{
    // Being local statics, the mutex and the list are created on first use, so registration works
    // even during static initialisation elsewhere.
    static std::mutex mutex;
    return mutex;
}

std::vector<std::shared_ptr<const SQLRecentConnectionClass>>& registry()
{
    static std::vector<std::shared_ptr<const SQLRecentConnectionClass>> kinds;
    return kinds;
}

} // namespace

QIcon SQLRecentConnection::iconLarge()
{
    const QIcon appIcon = VTResourceLoader::icon(QStringLiteral("AppIcon"));
    if (appIcon.isNull())
        return {};
    QIcon sized;
    sized.addPixmap(appIcon.pixmap(256, 256));
    return sized;
}

void SQLRecentConnection::removeAllRecentConnections()
{
    // The loop walks a copied list with the lock released, so a kind may register or unregister
    // meanwhile without deadlock, and the shared pointers keep each one alive.
    for (const auto& kind : registeredConnectionClasses())
        kind->removeAllRecentConnections();
}

void SQLRecentConnection::registerConnectionClass(std::shared_ptr<const SQLRecentConnectionClass> kind)
{
    std::lock_guard lock(registryMutex());
    registry().push_back(std::move(kind));
}

void SQLRecentConnection::unregisterConnectionClass(const SQLRecentConnectionClass* kind)
{
    std::lock_guard lock(registryMutex());
    // Matches by address and drops every entry for that object, including repeated registrations.
    std::erase_if(registry(), [kind](const auto& k) { return k.get() == kind; });
}

std::vector<std::shared_ptr<const SQLRecentConnectionClass>> SQLRecentConnection::registeredConnectionClasses()
{
    std::lock_guard lock(registryMutex());
    return registry();
}
