#pragma once

#include "VTHostCacheEntry.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <mutex>

// The IPv4 addresses of the host names the workspace has tested, so that testing the same
// servers again waits neither for the resolver nor for the NetBIOS tool (which may run six
// times with pauses). It forgets everything when the computer wakes and whenever a network
// becomes reachable: addresses may differ there.
//
// Shared by all threads; names are resolved outside the lock, so two threads may resolve
// one host at once and the later answer is kept. Resolving blocks: never on the main thread.
class VTHostCache : public QObject
{
    Q_OBJECT
public:
    // The system resolver's answer for a host: its first IPv4 address in dotted form, or
    // an empty string.
    using Resolver = std::function<QString(const QString& host)>;

    // Made once for the process, when it starts to watch for wakes and networks.
    static VTHostCache& sharedInstance();

    explicit VTHostCache(Resolver resolver = {});
    ~VTHostCache() override;

    // An address for `host`: the host itself when it is one; the cached address; else,
    // when `cacheIfNotAvailable`, a fresh lookup, cached when it finds one. The host
    // itself when no address is known.
    [[nodiscard]] QString cachedIPAddressForHost(const QString& host, bool cacheIfNotAvailable = true);
    // An address for `host` without the cache: a dotless name through NetBIOS first, then
    // the resolver; empty when neither finds one.
    [[nodiscard]] QString lookupIPForHost(const QString& host) const;
    void clearCache();
    void receiveWakeNote();

    // For tests: what the cache holds, by host as the callers passed it.
    [[nodiscard]] QHash<QString, VTHostCacheEntry> cacheEntries() const;
    // For tests, which must not ask name servers off the machine.
    void setResolver(Resolver resolver);
    // getaddrinfo for IPv4.
    [[nodiscard]] static QString systemResolve(const QString& host);

private slots:
    void prepareForSleep(bool start);
    void networkStateChanged(uint state);

private:
    void startWatching();

    mutable std::mutex m_mutex;
    QHash<QString, VTHostCacheEntry> m_cacheEntries;
    Resolver m_resolver;
};
