/*
 * Maps host names to IPv4 addresses and remembers the answers until the cache is cleared. A miss
 * goes to the NetBIOS lookup for names without a dot and then to the resolver, which can be
 * replaced. Waking from sleep or a change to a connected network state empties the cache, since
 * addresses may differ afterwards. One mutex guards the entries and the resolver, and it is
 * released during lookups because they can block for long.
 */
#include "VTHostCache.h"

#include "NSStringIPHelper.h"
#include "VTDispatch.h"
#include "VTLogHelper.h"
#include "VTNetBiosHelper.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QThread>

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

VTHostCache& VTHostCache::sharedInstance()
{
    // Created once, even when several threads ask together, and never deleted, so it stays usable
    // while the process shuts down.
    static VTHostCache* instance = [] {
        auto* cache = new VTHostCache;
        // The watchers deliver to the main thread's event loop, wherever the cache was
        // first asked for (often a queue that checks hosts).
        if (QCoreApplication* application = QCoreApplication::instance()) {
            // An object can be moved only from the thread it lives in, which here is the creating
            // one. The move comes before startWatching, so the slots run on the application's
            // thread.
            if (cache->thread() != application->thread())
                cache->moveToThread(application->thread());
            VTDispatch::main([cache] { cache->startWatching(); });
        }
        return cache;
    }();
    return *instance;
}

VTHostCache::VTHostCache(Resolver resolver)
    : m_resolver(resolver ? std::move(resolver) : Resolver(&VTHostCache::systemResolve))
{
}

VTHostCache::~VTHostCache() = default;

void VTHostCache::startWatching()
{
    QDBusConnection systemBus = QDBusConnection::systemBus();
    // The slot signatures must fit the signals' D-Bus arguments, a boolean here and an unsigned
    // integer below, or nothing is delivered.
    if (systemBus.isConnected())
        systemBus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                          QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
                          SLOT(prepareForSleep(bool)));
    // NetworkManager tells every change of the overall state; from "connected (local)" up,
    // a network is reachable.
    if (systemBus.isConnected())
        systemBus.connect(QStringLiteral("org.freedesktop.NetworkManager"), QStringLiteral("/org/freedesktop/NetworkManager"),
                          QStringLiteral("org.freedesktop.NetworkManager"), QStringLiteral("StateChanged"), this,
                          SLOT(networkStateChanged(uint)));
}

void VTHostCache::networkStateChanged(uint state)
{
    constexpr uint ConnectedLocal = 50; // then ConnectedSite 60, ConnectedGlobal 70
    // State 40 leaves the entries alone, while 50, 60 and 70 each clear them.
    if (state >= ConnectedLocal)
        clearCache();
}

void VTHostCache::prepareForSleep(bool start)
{
    if (!start)
        receiveWakeNote();
}

void VTHostCache::receiveWakeNote()
{
    clearCache();
}

// Returns an address when one is known or found, otherwise the host text unchanged, so the caller
// always has something to connect to. Without `cacheIfNotAvailable`, a miss does no lookup at all.
QString VTHostCache::cachedIPAddressForHost(const QString& host, bool cacheIfNotAvailable)
{
    if (IPHelper::isIPV4(host))
        return host;
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_cacheEntries.constFind(host);
        if (found != m_cacheEntries.cend()) {
            VTLogHelper::sharedInstance().logMessage(QStringLiteral("Using cached ip address %@ for host %@."),
                                                     found->ipAddress, host);
            return found->ipAddress;
        }
    }
    if (!cacheIfNotAvailable)
        return host;
    const QString address = lookupIPForHost(host);
    // A failed lookup is not remembered; the next call tries again.
    if (address.isEmpty())
        return host;
    std::lock_guard lock(m_mutex);
    // Two threads that miss on the same host may both look it up; the later insert replaces the
    // earlier one.
    m_cacheEntries.insert(host, VTHostCacheEntry{address, QDateTime::currentDateTimeUtc()});
    return address;
}

QString VTHostCache::lookupIPForHost(const QString& host) const
{
    if (host.isEmpty())
        return {};
    if (!host.contains(QLatin1Char('.'))) {
        const QString address = VTNetBiosHelper::IPAddressFromNetbios(host);
        if (!address.isEmpty())
            return address;
    }
    Resolver resolver;
    {
        std::lock_guard lock(m_mutex);
        // Copied under the lock and called outside it, so setResolver can run during a lookup,
        // which then finishes with the old resolver.
        resolver = m_resolver;
    }
    const QString address = resolver(host);
    // Such answers count as no address, so they never enter the cache.
    if (address.startsWith(QLatin1Char('[')) || address == QLatin1String("0.0.0.0"))
        return {};
    return address;
}

void VTHostCache::clearCache()
{
    VTLogHelper::sharedInstance().logMessage(QStringLiteral("Clearing host cache."));
    std::lock_guard lock(m_mutex);
    m_cacheEntries.clear();
}

QHash<QString, VTHostCacheEntry> VTHostCache::cacheEntries() const
{
    std::lock_guard lock(m_mutex);
    return m_cacheEntries;
}

void VTHostCache::setResolver(Resolver resolver)
{
    std::lock_guard lock(m_mutex);
    m_resolver = resolver ? std::move(resolver) : Resolver(&VTHostCache::systemResolve);
}

QString VTHostCache::systemResolve(const QString& host)
{
    addrinfo hints{};
    // Restricting the query to IPv4 is what makes the cast to sockaddr_in below valid. Only the
    // first result is used.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.toUtf8().constData(), nullptr, &hints, &found) != 0 || !found)
        return {};
    QString address;
    char text[INET_ADDRSTRLEN] = {};
    const auto* ipv4 = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    if (inet_ntop(AF_INET, &ipv4->sin_addr, text, sizeof text))
        address = QString::fromLatin1(text);
    freeaddrinfo(found);
    return address;
}
