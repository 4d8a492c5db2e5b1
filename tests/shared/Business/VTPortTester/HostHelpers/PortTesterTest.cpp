// The port test against listeners of its own on the loopback: open, refused and a
// listener whose queue of connections is full.

#include "FakeNetBiosLookup.h"
#include "LoopbackPorts.h"
#include "VTAssert.h"
#include "VTHostCache.h"
#include "VTPortTester.h"
#include "ThreadClock.h"

#include <QElapsedTimer>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace {

VTHostCache::Resolver noNames()
{
    return [](const QString&) { return QString(); };
}

sockaddr_in loopback(quint16 port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A listener that never accepts, with its queue filled by connections of its own, so that
// the kernel drops further connection requests instead of answering them.
class FullListener
{
public:
    FullListener()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = loopback(0);
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_listener, 0);
        socklen_t length = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        for (int i = 0; i < 16; ++i) {
            const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            m_clients.push_back(client);
            sockaddr_in target = loopback(m_port);
            ::connect(client, reinterpret_cast<sockaddr*>(&target), sizeof target);
            pollfd waiting{client, POLLOUT, 0};
            if (::poll(&waiting, 1, 300) == 0) {
                m_full = true;
                break;
            }
        }
    }
    ~FullListener()
    {
        for (int client : m_clients)
            ::close(client);
        ::close(m_listener);
    }
    [[nodiscard]] quint16 port() const { return m_port; }
    [[nodiscard]] bool isFull() const { return m_full; }

private:
    int m_listener = -1;
    quint16 m_port = 0;
    bool m_full = false;
    std::vector<int> m_clients;
};

} // namespace

TEST(VTPortTester, AnOpenPortGivesTheAddressThatAnswered)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    VTHostCache cache(noNames());
    FakeNetBiosLookup netbios("exit 1");
    for (const QString& host : {QStringLiteral("127.0.0.1"), QStringLiteral("localhost")}) {
        SCOPED_TRACE(host.toStdString());
        VTError error;
        const VTPortTester tester(host, server.serverPort(), &cache);
        EXPECT_EQ(tester.testConnection(&error), QStringLiteral("127.0.0.1"));
        EXPECT_FALSE(error.isSet());
    }
    EXPECT_TRUE(netbios.callLog().isEmpty()) << "localhost is answered without the tool";
}

TEST(VTPortTester, ARefusedPortFailsAtOnceWithTheSystemsReason)
{
    const quint16 port = TestSupport::closedLoopbackPort();
    VTHostCache cache(noNames());
    VTError error;
    // The thread's own time (blocked or on a processor), which a busy machine does not
    // stretch.
    const TestSupport::ThreadClock clock;
    EXPECT_TRUE(VTPortTester(QStringLiteral("127.0.0.1"), port, &cache).testConnection(&error).isNull());
    EXPECT_LT(clock.ownMs(), 1000);
    EXPECT_EQ(error.domain(), QString());
    EXPECT_EQ(error.code(), 0);
    EXPECT_EQ(error.localizedDescription(),
              QStringLiteral("Failed to connect to '127.0.0.1' on port %1. Connection refused.").arg(port));
}

TEST(VTPortTester, AnUnresolvableHostFailsBeforeAnySocket)
{
    VTHostCache cache(noNames());
    VTError error;
    EXPECT_TRUE(VTPortTester(QStringLiteral("nohost.invalid"), 5432, &cache).testConnection(&error).isNull());
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("Failed to resolve host 'nohost.invalid'"));
    EXPECT_TRUE(cache.cacheEntries().isEmpty());

    // "1..2.3" passes the address test, but no resolver makes an address of it.
    EXPECT_TRUE(VTPortTester(QStringLiteral("1..2.3"), 5432, &cache).testConnection(&error).isNull());
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("Failed to resolve host '1..2.3'"));

    EXPECT_THROW((void)VTPortTester(QStringLiteral("127.0.0.1"), 1, &cache).testConnection(nullptr), VTException);
}

TEST(VTPortTester, AListenerThatNeverAnswersTimesOutAfterFiveSeconds)
{
    FullListener listener;
    ASSERT_TRUE(listener.isFull()) << "the kernel kept answering the listener's connections";
    VTHostCache cache(noNames());
    VTError error;
    QElapsedTimer clock;
    clock.start();
    const TestSupport::ThreadClock ownClock;
    EXPECT_TRUE(VTPortTester(QStringLiteral("127.0.0.1"), listener.port(), &cache).testConnection(&error).isNull());
    const qint64 elapsed = clock.elapsed();
    // Late by the thread's own time only: a wait for a processor after the timeout is the
    // machine's, not the tester's.
    const qint64 own = ownClock.ownMs();
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("Timeout connecting to port %1.").arg(listener.port()));
    EXPECT_GE(elapsed, 4500);
    EXPECT_LE(own, 5500) << elapsed << " ms on the wall clock";
}
