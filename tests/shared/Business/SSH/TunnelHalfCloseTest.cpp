// Each direction of a tunnelled connection ends on its own: a client that ends its sending
// still gets the whole reply, a far end that ends its sending still gets all the client
// sends, and the tunnel closes once both have ended. A client that waits for a reply from a
// server that stopped is told so by the tunnel's end, within the step's time.
#include "EchoServer.h"
#include "EventPump.h"
#include "LogRecorder.h"
#include "SSHTestServer.h"
#include "TunnelTestSupport.h"
#include "VTSSHTunnel.h"

#include <QElapsedTimer>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

using namespace TunnelTestSupport;
using TestSupport::pumpUntil;

namespace {

const QString HalfCloseHost = QStringLiteral("127.0.0.1");

QByteArray seededBytes(qsizetype size, quint32 seed)
{
    QRandomGenerator random(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& byte : bytes)
        byte = char(random.bounded(256));
    return bytes;
}

// Reads until the peer ends the connection (or resets it, or nothing comes for a time only
// a hang reaches); everything read, and whether it ended with an end of file.
QByteArray receiveToEnd(int fd, bool* cleanEnd)
{
    QByteArray data;
    char buffer[65536];
    *cleanEnd = false;
    for (;;) {
        pollfd wait{fd, POLLIN, 0};
        if (poll(&wait, 1, TestSupport::HangBoundMs) != 1)
            return data;
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n == 0)
            *cleanEnd = true;
        if (n <= 0)
            return data;
        data.append(buffer, n);
    }
}

// The CPU time this process has used, in milliseconds.
qint64 processCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return qint64(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
}

// A far end that greets, ends its sending at once and then reads whatever comes until the
// other side ends: a server that has said all it has to say but still listens.
class GreetAndListenServer
{
public:
    explicit GreetAndListenServer(QByteArray greeting)
        : m_greeting(std::move(greeting))
    {
        m_listenSocket = listenOnLoopback(1, &m_port);
        if (m_port == 0)
            return;
        m_thread = std::thread([this] {
            pollfd wait{m_listenSocket, POLLIN, 0};
            if (poll(&wait, 1, TestSupport::HangBoundMs) != 1)
                return;
            const int connection = accept4(m_listenSocket, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0)
                return;
            sendAll(connection, m_greeting);
            shutdown(connection, SHUT_WR);
            bool clean = false;
            m_received = receiveToEnd(connection, &clean);
            m_endedCleanly = clean;
            close(connection);
            m_done = true;
        });
    }
    ~GreetAndListenServer()
    {
        if (m_thread.joinable()) {
            // Wakes a wait for a connection that never came.
            shutdown(m_listenSocket, SHUT_RDWR);
            m_thread.join();
        }
        close(m_listenSocket);
    }
    [[nodiscard]] quint16 port() const { return m_port; }
    // What came until the other side ended; read once done() holds.
    [[nodiscard]] bool done() const { return m_done.load(); }
    [[nodiscard]] const QByteArray& received() const { return m_received; }
    [[nodiscard]] bool endedCleanly() const { return m_endedCleanly; }

private:
    QByteArray m_greeting;
    int m_listenSocket = -1;
    quint16 m_port = 0;
    QByteArray m_received;
    bool m_endedCleanly = false;
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

class TunnelHalfClose : public ::testing::Test
{
protected:
    [[nodiscard]] std::unique_ptr<VTSSHTunnel> connectedTunnel(quint16 forwardPort) const
    {
        VTSSHTunnel::addKey(server.hostKey(), HalfCloseHost, server.port());
        auto tunnel = std::make_unique<VTSSHTunnel>();
        tunnel->setSshHostName(HalfCloseHost);
        tunnel->setSshPort(server.port());
        tunnel->setSshUsername(SSHTestServer::User);
        tunnel->setSshPassword(server.password());
        tunnel->setForwardToHost(HalfCloseHost);
        tunnel->setForwardToPort(forwardPort);
        EXPECT_TRUE(tunnel->connect()) << tunnel->error().localizedDescription().toStdString();
        return tunnel;
    }
    // Whether the tunnel's log says the relay ended with both directions done.
    static bool relayEndedWhole(const LogRecorder& log)
    {
        return pumpUntil([&] { return !log.messagesContaining(QStringLiteral("both sides ended")).isEmpty(); });
    }

    PrivateHome home;
    EchoServer echo;
    SSHTestServer server;
};

} // namespace

// A client that sends its request and ends its sending, as many clients do, gets the whole
// reply and then the end of it.
TEST_F(TunnelHalfClose, AClientThatEndsItsSendingGetsTheWholeReply)
{
    START_SSHD(server, {});
    const StepTimeout timeout(60);
    struct Case
    {
        const char* name;
        qsizetype size;
    };
    int round = 0;
    for (const Case& c : {Case{"a short request", 5}, Case{"a request of a few packets", 70000},
                          Case{"a request larger than the channel's window", 3 * 1024 * 1024}}) {
        for (int repeat = 0; repeat < 5; ++repeat) {
            SCOPED_TRACE(std::string(c.name) + ", round " + std::to_string(repeat));
            LogRecorder log;
            const auto tunnel = connectedTunnel(echo.port());
            const int client = connectLoopback(tunnel->localPort());
            ASSERT_GE(client, 0);
            const QByteArray request = seededBytes(c.size, quint32(1000 + round++));
            std::thread writer([&] {
                EXPECT_TRUE(sendAll(client, request));
                shutdown(client, SHUT_WR);
            });
            bool cleanEnd = false;
            const QByteArray reply = receiveToEnd(client, &cleanEnd);
            writer.join();
            close(client);
            EXPECT_EQ(reply.size(), request.size());
            EXPECT_TRUE(reply == request) << "the reply came back changed";
            EXPECT_TRUE(cleanEnd) << "the reply did not end with the end of the stream";
            EXPECT_TRUE(relayEndedWhole(log));
        }
    }
}

// A far end that ends its sending first still gets everything the client sends after, and
// the relay waits for it without spinning.
TEST_F(TunnelHalfClose, AFarEndThatEndsItsSendingStillGetsAllTheClientSends)
{
    START_SSHD(server, {});
    const StepTimeout timeout(60);
    LogRecorder log;
    GreetAndListenServer farEnd("hello");
    ASSERT_NE(farEnd.port(), 0);
    const auto tunnel = connectedTunnel(farEnd.port());
    const int client = connectLoopback(tunnel->localPort());
    ASSERT_GE(client, 0);
    bool cleanEnd = false;
    EXPECT_EQ(receiveToEnd(client, &cleanEnd), QByteArray("hello"));
    EXPECT_TRUE(cleanEnd) << "the far end's end of sending reached the client as its end of stream";

    // With one direction done and the other idle, the relay sleeps.
    const qint64 cpuBefore = processCpuMs();
    QElapsedTimer idle;
    idle.start();
    TestSupport::pumpEvents(1000);
    const qint64 cpuUsed = processCpuMs() - cpuBefore;
    printMeasure("CPU used by an idle half-closed tunnel", cpuUsed);
    EXPECT_LT(cpuUsed, idle.elapsed() / 2) << "the relay spins with one direction done";

    QByteArray sent;
    for (int i = 0; i < 5; ++i) {
        const QByteArray part = seededBytes(i == 4 ? 2 * 1024 * 1024 : 100 + i, quint32(77 + i));
        ASSERT_TRUE(sendAll(client, part));
        sent += part;
    }
    shutdown(client, SHUT_WR);
    ASSERT_TRUE(pumpUntil([&] { return farEnd.done(); }));
    EXPECT_EQ(farEnd.received().size(), sent.size());
    EXPECT_TRUE(farEnd.received() == sent) << "the client's sends came changed";
    EXPECT_TRUE(farEnd.endedCleanly());
    EXPECT_TRUE(relayEndedWhole(log));
    close(client);
}

// A client waiting for the reply to a short query from a server that stopped: nothing waits
// to be written, yet the tunnel asks the server for a sign of life and, with none, ends the
// connection within the step's time, saying why.
TEST_F(TunnelHalfClose, AQueryToAStoppedServerEndsWithinTheStepTime)
{
    START_SSHD(server, {});
    // Long against a busy machine's pauses during the login, which runs under it too.
    const StepTimeout timeout(6);
    LogRecorder log;
    const auto tunnel = connectedTunnel(echo.port());
    const int client = connectLoopback(tunnel->localPort());
    ASSERT_GE(client, 0);
    ASSERT_TRUE(sendAll(client, "ping"));
    ASSERT_EQ(receive(client, 4, TestSupport::HangBoundMs), QByteArray("ping"));

    server.pause();
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(sendAll(client, "query"));
    bool cleanEnd = false;
    const QByteArray reply = receiveToEnd(client, &cleanEnd);
    const qint64 elapsed = timer.elapsed();
    server.resume();
    printMeasure("query to a stopped server, to the tunnel's end", elapsed);
    EXPECT_TRUE(reply.isEmpty());
    EXPECT_GE(elapsed, 5900);
    EXPECT_LT(elapsed, TestSupport::HangBoundMs - 1000) << "the tunnel never gave up";
    EXPECT_TRUE(pumpUntil([&] {
        return !log.messagesContaining(QStringLiteral("the client waited for a reply and the server gave no sign of "
                                                      "life"))
                    .isEmpty();
    }));
    close(client);
}

// A live server whose far end takes its time to reply answers the tunnel's keepalives: the
// client waits as long as it takes, and gets the reply.
TEST_F(TunnelHalfClose, ASlowReplyFromALiveServerIsNoStall)
{
    START_SSHD(server, {});
    // Long against a busy machine's pauses; the far end keeps the reply back for twice that.
    const StepTimeout timeout(6);
    LogRecorder log;
    const auto tunnel = connectedTunnel(echo.port());
    const int client = connectLoopback(tunnel->localPort());
    ASSERT_GE(client, 0);
    echo.holdReading(true);
    ASSERT_TRUE(sendAll(client, "query"));
    TestSupport::pumpEvents(13000);
    echo.holdReading(false);
    EXPECT_EQ(receive(client, 5, TestSupport::HangBoundMs), QByteArray("query"));
    EXPECT_TRUE(log.messagesContaining(QStringLiteral("gave no sign of life")).isEmpty());
    close(client);
}
