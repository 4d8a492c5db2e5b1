// The host cache: addresses kept per host name, lookups through NetBIOS (a fake tool) and
// a stand-in resolver, so that no name is ever asked of the network.

#include "FakeNetBiosLookup.h"
#include "LogRecorder.h"
#include "VTHostCache.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <mutex>

namespace {

// Answers from a table and counts the questions.
class FakeResolver
{
public:
    explicit FakeResolver(QHash<QString, QString> answers)
        : m_answers(std::move(answers))
    {
    }
    // The returned function holds a pointer to this object, so the resolver must outlive the cache
    // that uses it. The tests declare it before the cache, which destroys it later.
    VTHostCache::Resolver function()
    {
        return [this](const QString& host) {
            std::lock_guard lock(m_mutex);
            // Noted before the table is consulted, so that questions without an answer are counted
            // as well.
            m_asked << host;
            // A host missing from the table gives a null string, which stands for a failed lookup.
            return m_answers.value(host);
        };
    }
    QStringList asked()
    {
        // Hands out a copy taken under the lock, so a lookup on another thread cannot change the
        // list while a test reads it.
        std::lock_guard lock(m_mutex);
        return m_asked;
    }

private:
    std::mutex m_mutex;
    QHash<QString, QString> m_answers;
    QStringList m_asked;
};

const QByteArray FileServerLookup = "if [ \"$1\" = fs1 ]; then echo \"querying fs1 on 10.0.0.255\"; "
                                    "echo \"10.0.0.7 fs1<00>\"; else echo \"name_query failed to find name $1\"; fi";

} // namespace

TEST(VTHostCache, ADotlessNameFoundByNetBiosIsCached)
{
    FakeNetBiosLookup netbios(FileServerLookup);
    // The empty table leaves NetBIOS as the only possible source of an address.
    FakeResolver resolver({});
    VTHostCache cache(resolver.function());
    LogRecorder log;

    EXPECT_EQ(cache.cachedIPAddressForHost(QStringLiteral("fs1")), QStringLiteral("10.0.0.7"));
    ASSERT_TRUE(cache.cacheEntries().contains(QStringLiteral("fs1")));
    EXPECT_EQ(cache.cacheEntries().value(QStringLiteral("fs1")).ipAddress, QStringLiteral("10.0.0.7"));
    EXPECT_TRUE(cache.cacheEntries().value(QStringLiteral("fs1")).cacheDate.isValid());
    EXPECT_TRUE(resolver.asked().isEmpty()) << "NetBIOS answered first";

    EXPECT_EQ(cache.cachedIPAddressForHost(QStringLiteral("fs1")), QStringLiteral("10.0.0.7"));
    EXPECT_EQ(netbios.callLog(), QStringLiteral("fs1\n")) << "the second answer came from the cache";
    // The first question had to look the name up, so only the second one writes this line.
    EXPECT_EQ(log.messagesContaining(QStringLiteral("Using cached ip address 10.0.0.7 for host fs1.")).size(), 1);
}

TEST(VTHostCache, AnAddressIsItsOwnAnswerAndUnknownHostsAreNotStored)
{
    FakeNetBiosLookup netbios("echo \"name_query failed to find name $1\"");
    FakeResolver resolver({{QStringLiteral("db.example"), QStringLiteral("192.0.2.10")},
                           {QStringLiteral("v6.example"), QStringLiteral("[::1]")},
                           {QStringLiteral("zero.example"), QStringLiteral("0.0.0.0")}});
    VTHostCache cache(resolver.function());

    EXPECT_EQ(cache.cachedIPAddressForHost(QStringLiteral("10.1.2.3")), QStringLiteral("10.1.2.3"));
    // A failed lookup gives the host name back instead of an empty string.
    EXPECT_EQ(cache.cachedIPAddressForHost(QStringLiteral("nohost.invalid")), QStringLiteral("nohost.invalid"));
    EXPECT_EQ(cache.cachedIPAddressForHost(QStringLiteral("nohost.invalid")), QStringLiteral("nohost.invalid"));
    EXPECT_EQ(resolver.asked().count(QStringLiteral("nohost.invalid")), 2) << "a miss is asked again";
    EXPECT_EQ(cache.cachedIPAddressForHost(QStringLiteral("v6.example")), QStringLiteral("v6.example"));
    EXPECT_EQ(cache.cachedIPAddressForHost(QStringLiteral("zero.example")), QStringLiteral("zero.example"));
    EXPECT_TRUE(cache.cacheEntries().isEmpty());
    EXPECT_TRUE(netbios.callLog().isEmpty()) << "names with a dot never go to NetBIOS";

    // With false the cache answers only from what it already holds: the name itself here, but the
    // address further down, once a full lookup has stored it.
    EXPECT_EQ(cache.cachedIPAddressForHost(QStringLiteral("db.example"), false), QStringLiteral("db.example"))
        << "without the flag nothing is looked up";
    EXPECT_FALSE(resolver.asked().contains(QStringLiteral("db.example")));
    EXPECT_EQ(cache.cachedIPAddressForHost(QStringLiteral("db.example")), QStringLiteral("192.0.2.10"));
    EXPECT_EQ(cache.cachedIPAddressForHost(QStringLiteral("db.example"), false), QStringLiteral("192.0.2.10"));
    // Of all the hosts asked for, only db.example left an entry; the literal address and the
    // misses did not.
    EXPECT_EQ(cache.cacheEntries().size(), 1);
}

TEST(VTHostCache, ADotlessNameNetBiosDoesNotKnowGoesToTheResolver)
{
    FakeNetBiosLookup netbios("echo \"name_query failed to find name $1\"");
    FakeResolver resolver({{QStringLiteral("intranet"), QStringLiteral("10.9.9.9")}});
    VTHostCache cache(resolver.function());
    EXPECT_EQ(cache.lookupIPForHost(QStringLiteral("intranet")), QStringLiteral("10.9.9.9"));
    // The log has one line per run of the tool, so a single unknown name costs six runs, while the
    // resolver is asked once.
    EXPECT_EQ(netbios.callLog().count(QLatin1Char('\n')), 6);
    EXPECT_EQ(resolver.asked(), QStringList{QStringLiteral("intranet")});
}

TEST(VTHostCache, ClearingWakingAndReachableNetworksEmptyIt)
{
    // Both names contain a dot, so they go straight to the resolver and this test needs no fake
    // tool.
    FakeResolver resolver({{QStringLiteral("a.example"), QStringLiteral("192.0.2.1")},
                           {QStringLiteral("b.example"), QStringLiteral("192.0.2.2")}});
    VTHostCache cache(resolver.function());
    LogRecorder log;
    const auto fill = [&] {
        (void)cache.cachedIPAddressForHost(QStringLiteral("a.example"));
        (void)cache.cachedIPAddressForHost(QStringLiteral("b.example"));
        // A fatal assertion leaves only this lambda, not the test that calls it.
        ASSERT_EQ(cache.cacheEntries().size(), 2);
    };

    fill();
    cache.clearCache();
    EXPECT_TRUE(cache.cacheEntries().isEmpty());
    EXPECT_EQ(log.messagesContaining(QStringLiteral("Clearing host cache.")).size(), 1);

    fill();
    cache.receiveWakeNote();
    EXPECT_TRUE(cache.cacheEntries().isEmpty());

    // logind says PrepareForSleep(true) before sleeping and (false) on waking.
    fill();
    // invokeMethod looks the method up by name and argument types and returns false if none fits,
    // so a renamed or changed slot fails here.
    ASSERT_TRUE(QMetaObject::invokeMethod(&cache, "prepareForSleep", Qt::DirectConnection, Q_ARG(bool, true)));
    EXPECT_EQ(cache.cacheEntries().size(), 2);
    ASSERT_TRUE(QMetaObject::invokeMethod(&cache, "prepareForSleep", Qt::DirectConnection, Q_ARG(bool, false)));
    EXPECT_TRUE(cache.cacheEntries().isEmpty());

    // NetworkManager's states: 20 disconnected, 40 connecting, 50 local, 60 site, 70 global.
    for (const uint state : {20u, 40u, 50u, 60u, 70u}) {
        SCOPED_TRACE(state);
        // Filled anew for each state, because the state before may have emptied the cache.
        fill();
        ASSERT_TRUE(QMetaObject::invokeMethod(&cache, "networkStateChanged", Qt::DirectConnection, Q_ARG(uint, state)));
        // The limit is 50: state 40 keeps both entries, state 50 drops them.
        EXPECT_EQ(cache.cacheEntries().isEmpty(), state >= 50);
    }
}

TEST(VTHostCache, TheSharedCacheIsOneAndResolvesOnTheLoopback)
{
    VTHostCache& shared = VTHostCache::sharedInstance();
    EXPECT_EQ(&shared, &VTHostCache::sharedInstance());
    // A numeric address needs no name server, so this passes without a network.
    EXPECT_EQ(VTHostCache::systemResolve(QStringLiteral("127.0.0.1")), QStringLiteral("127.0.0.1"));
}
