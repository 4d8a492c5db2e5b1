// Tunnels through a real sshd of the test's own (see SSHTestServer) to an echo server on
// the loopback: host keys, logins, relaying and closing.
#include "DatabaseConnectionDetails.h"
#include "EchoServer.h"
#include "EventPump.h"
#include "LogRecorder.h"
#include "SSHTestServer.h"
#include "TunnelTestSupport.h"
#include "VTDatabaseClient.h"
#include "VTSSHTunnel.h"
#include "VTSSHTunnelModel.h"

#include <QElapsedTimer>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

using namespace TunnelTestSupport;
using TestSupport::pumpUntil;

namespace {

const QString LoopbackHost = QStringLiteral("127.0.0.1");

// Gives each test its own home, echo server and sshd. The tests start sshd themselves with
// START_SSHD, as its options differ, and do so before they call makeTunnel() or trustServer(),
// which read the server's port and key.
class TunnelWithServer : public ::testing::Test
{
protected:
    // The tunnel comes back configured but not connected, so a test can still replace its port,
    // target, resolver or delegate.
    [[nodiscard]] std::unique_ptr<VTSSHTunnel> makeTunnel(const QString& user, const QString& password) const
    {
        auto tunnel = std::make_unique<VTSSHTunnel>();
        tunnel->setSshHostName(LoopbackHost);
        tunnel->setSshPort(server.port());
        tunnel->setSshUsername(user);
        tunnel->setSshPassword(password);
        tunnel->setForwardToHost(LoopbackHost);
        tunnel->setForwardToPort(echo.port());
        return tunnel;
    }
    [[nodiscard]] std::unique_ptr<VTSSHTunnel> makeTunnel() const
    {
        return makeTunnel(SSHTestServer::User, server.password());
    }
    // Stores the key under the host and port the tunnel will use, so the host key check passes
    // without a known_hosts line.
    void trustServer() const { VTSSHTunnel::addKey(server.hostKey(), LoopbackHost, server.port()); }
    [[nodiscard]] QString knownHostsLine(const QString& name, const QString& keyField) const
    {
        return name + QLatin1Char(' ') + keyField;
    }
    // Sends `text` through the tunnel's local end and reads it back from the echo server.
    static QByteArray roundTrip(int client, const QByteArray& text)
    {
        // A failed send gives an empty result, just as silence does, so comparing the result with
        // the text sent catches both.
        return sendAll(client, text) ? receive(client, text.size(), TestSupport::HangBoundMs) : QByteArray();
    }
    // Connects the tunnel and one client whose first bytes make the trip; the client's
    // socket, or -1 once the failure is recorded.
    static int connectClient(VTSSHTunnel& tunnel)
    {
        if (!tunnel.connect()) {
            ADD_FAILURE() << tunnel.error().localizedDescription().toStdString();
            return -1;
        }
        const int client = connectLoopback(tunnel.localPort());
        // The round trip shows that the relay already runs when the caller gets the socket. The
        // caller closes it.
        if (client >= 0 && roundTrip(client, "ping") == "ping")
            return client;
        ADD_FAILURE() << "nothing came through the tunnel";
        if (client >= 0)
            close(client);
        return -1;
    }
    // Whether sshd saw the session end with the tunnel's reason.
    [[nodiscard]] bool serverSawTheDisconnect() const
    {
        // sshd writes its log in its own time, so the line is waited for. 11 is the SSH protocol's
        // reason code for a disconnect by the application.
        return pumpUntil([&] { return server.log().contains(QStringLiteral(":11: Client disconnected.")); });
    }
    // One connection to the tunnel's local end that carries `text` there and back.
    static void expectRelays(const VTSSHTunnel& tunnel, const QByteArray& text)
    {
        // Uses up the one connection a tunnel serves, so call it once per tunnel. A failed ASSERT
        // leaves only this helper, not the test that called it.
        const int client = connectLoopback(tunnel.localPort());
        ASSERT_GE(client, 0);
        EXPECT_EQ(roundTrip(client, text), text);
        close(client);
    }

    // Declared first so that it is destroyed last: HOME stays private until both servers are gone.
    PrivateHome home;
    EchoServer echo;
    SSHTestServer server;
};

QString describe(const VTSSHTunnel& tunnel)
{
    return tunnel.error().localizedDescription();
}

} // namespace

// Makes two connections: one with nothing trusted, which must fail and report the key, and one
// after that reported key has been stored.
TEST_F(TunnelWithServer, UnknownKeyFailsWithItsMD5FingerprintUntilTrusted)
{
    START_SSHD(server, {});
    ScriptedDelegate delegate;
    auto tunnel = makeTunnel();
    tunnel->setTunnelDelegate(&delegate);
    EXPECT_FALSE(tunnel->connect());
    const VTError& error = tunnel->error();
    EXPECT_EQ(error.domain(), VTSSHTunnel::ErrorDomain);
    EXPECT_EQ(error.code(), 1024);
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("SSH server host key / fingerprint could not be verified."));
    const QString expected = server.md5Fingerprint();
    // If both fingerprints were empty, the comparison below would pass without proving anything.
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(error.userInfo().value(VTSSHTunnel::FingerprintKey).toString(), expected);
    EXPECT_EQ(error.userInfo().value(VTSSHTunnel::HostDataKey).toByteArray(), server.hostKey());
    // Refused before the login: nobody was asked anything.
    EXPECT_TRUE(delegate.passwordRequests().isEmpty());
    EXPECT_EQ(tunnel->localPort(), 0);

    // Trusts the key taken from the error rather than from the server object, which shows that the
    // error carries all that is needed to accept a host. A new tunnel then connects, so the trust
    // does not belong to the tunnel that failed.
    VTSSHTunnel::addKey(error.userInfo().value(VTSSHTunnel::HostDataKey).toByteArray(), LoopbackHost, server.port());
    auto again = makeTunnel();
    EXPECT_TRUE(again->connect()) << describe(*again).toStdString();
    EXPECT_NE(again->localPort(), 0);
}

TEST_F(TunnelWithServer, ATrustedKeyThatChangedGivesItsOwnError)
{
    START_SSHD(server, {});
    QString otherField;
    QByteArray otherKey;
    std::string problem;
    ASSERT_TRUE(SSHTestServer::makeKey(SSHTestServer::KeyType::ED25519, home.path(), QStringLiteral("other"),
                                       &otherField, &otherKey, &problem))
        << problem;
    // Storing a different key under the server's own host and port has the same effect as a server
    // whose key was replaced.
    VTSSHTunnel::addKey(otherKey, LoopbackHost, server.port());
    auto tunnel = makeTunnel();
    EXPECT_FALSE(tunnel->connect());
    EXPECT_EQ(tunnel->error().code(), VTSSHTunnel::HostKeyChangedErrorCode);
    // The error holds the key the server presented now, not the one that was stored.
    EXPECT_EQ(tunnel->error().userInfo().value(VTSSHTunnel::HostDataKey).toByteArray(), server.hostKey());
}

// Adds only the key type parameter that TEST_P needs; the servers and helpers come from the base
// fixture.
class KnownHostsOfEachKeyType : public TunnelWithServer,
                                public ::testing::WithParamInterface<SSHTestServer::KeyType>
{
};

// No key is trusted through addKey() here, so the known_hosts line alone decides each case.
TEST_P(KnownHostsOfEachKeyType, ALineForTheServerDecidesWithoutTheQuestion)
{
    SSHTestServer::Options options;
    options.keyType = GetParam();
    START_SSHD(server, options);
    QString otherField;
    QByteArray otherKey;
    std::string problem;
    // The second key has the same type as the server's, so the refusals below come from the key
    // itself and not from a difference in type.
    ASSERT_TRUE(SSHTestServer::makeKey(GetParam(), home.path(), QStringLiteral("other"), &otherField, &otherKey,
                                       &problem))
        << problem;
    const QString name = knownHostsName(LoopbackHost, server.port());
    struct Case
    {
        const char* name;
        QString line;
        bool connects;
    };
    const QList<Case> cases{
        {"plain", knownHostsLine(name, server.hostKeyField()), true},
        {"hashed", knownHostsLine(hashedHostName(name), server.hostKeyField()), true},
        {"another key", knownHostsLine(name, otherField), false},
        {"another key, hashed", knownHostsLine(hashedHostName(name), otherField), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The file is replaced for each case, so a tunnel never sees the line of the case before
        // it.
        ASSERT_TRUE(home.writeKnownHosts({c.line}));
        auto tunnel = makeTunnel();
        EXPECT_EQ(tunnel->connect(), c.connects) << describe(*tunnel).toStdString();
        if (!c.connects) {
            EXPECT_EQ(tunnel->error().code(), VTSSHTunnel::HostKeyMismatchErrorCode);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Tunnel, KnownHostsOfEachKeyType,
                         ::testing::Values(SSHTestServer::KeyType::ECDSA, SSHTestServer::KeyType::ED25519,
                                           SSHTestServer::KeyType::RSA),
                         [](const ::testing::TestParamInfo<SSHTestServer::KeyType>& info) {
                             // Names the instances by key type, as in ".../ECDSA", where gtest
                             // would number them 0, 1 and 2. RSA leaves the switch for the final
                             // return, so every path yields a name.
                             switch (info.param) {
                             case SSHTestServer::KeyType::ECDSA:
                                 return std::string("ECDSA");
                             case SSHTestServer::KeyType::ED25519:
                                 return std::string("ED25519");
                             case SSHTestServer::KeyType::RSA:
                                 break;
                             }
                             return std::string("RSA");
                         });

// Connects three tunnels with port 0: the first is accepted through a known_hosts line, the second
// is refused, and the third is accepted through a key stored for port 0.
TEST_F(TunnelWithServer, PortZeroMeansTwentyTwoForConnectKnownHostsAndTrust)
{
    START_SSHD(server, {});
    QStringList services;
    // Takes the place of the name lookup. It records the service asked for and answers with the
    // server's real port, so a tunnel that believes it uses port 22 still reaches the test's sshd.
    const auto resolver = [this, &services](const QString&, const QString& service, QList<QByteArray>* addresses) {
        services << service;
        // The server listens elsewhere; the tunnel only ever asked for 22.
        *addresses = {socketAddress("127.0.0.1", server.port())};
        return true;
    };
    // A known-hosts line without a port names port 22.
    ASSERT_TRUE(home.writeKnownHosts({knownHostsLine(LoopbackHost, server.hostKeyField())}));
    auto tunnel = makeTunnel();
    tunnel->setSshPort(0);
    tunnel->setResolver(resolver);
    EXPECT_TRUE(tunnel->connect()) << describe(*tunnel).toStdString();
    // Checked before the other tunnels connect, because they add to the same list. A single entry
    // also shows that one connect makes one lookup.
    EXPECT_EQ(services, QStringList{QStringLiteral("22")});

    // A key trusted for port 0 is found for port 0.
    ASSERT_TRUE(home.writeKnownHosts({}));
    // With known_hosts emptied, nothing vouches for the server any more. This tunnel has to fail,
    // and its error supplies the key that is stored next.
    auto untrusted = makeTunnel();
    untrusted->setSshPort(0);
    untrusted->setResolver(resolver);
    EXPECT_FALSE(untrusted->connect());
    ASSERT_EQ(untrusted->error().code(), 1024);
    VTSSHTunnel::addKey(untrusted->error().userInfo().value(VTSSHTunnel::HostDataKey).toByteArray(), LoopbackHost, 0);
    // The key was stored for port 0 and is looked up for 22, so both must lead to the same entry.
    EXPECT_EQ(VTSSHTunnel::keyForHost(LoopbackHost, 22), server.hostKey());
    auto trusted = makeTunnel();
    trusted->setSshPort(0);
    trusted->setResolver(resolver);
    EXPECT_TRUE(trusted->connect()) << describe(*trusted).toStdString();
}

TEST_F(TunnelWithServer, BytesPassBothWaysUnchangedAndClosingTheClientEndsTheTunnel)
{
    START_SSHD(server, {});
    trustServer();
    LogRecorder log;
    auto tunnel = makeTunnel();
    ASSERT_TRUE(tunnel->connect()) << describe(*tunnel).toStdString();

    // 4 MiB is 4,194,304 bytes, or 1,048,576 words of 32 bits for fillRange. Random content makes
    // lost, repeated or swapped blocks show up in the comparison.
    QByteArray data(4 * 1024 * 1024, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(data.data()), data.size() / 4);
    const int client = connectLoopback(tunnel->localPort());
    ASSERT_GE(client, 0);
    // Written and read at once: either alone would fill the buffers on the way and stall.
    std::atomic<bool> written{false};
    std::thread writer([&] { written = sendAll(client, data); });
    const QByteArray echoed = receive(client, data.size(), TestSupport::HangBoundMs);
    // The writer uses the client socket and `data`, so it must end before the result is read and
    // the socket closed.
    writer.join();
    EXPECT_TRUE(written.load());
    EXPECT_EQ(echoed.size(), data.size());
    // Compares inside EXPECT_TRUE because EXPECT_EQ would print both 4 MiB arrays on a failure.
    EXPECT_TRUE(echoed == data) << "the bytes came back changed";

    close(client);
    // The far end of the channel is closed, the SSH session ended with its reason, and the
    // local end takes no more connections.
    EXPECT_TRUE(pumpUntil([&] { return echo.connectionsEnded() == 1; }));
    EXPECT_TRUE(serverSawTheDisconnect()) << server.log().toStdString();
    EXPECT_TRUE(pumpUntil(
        [&] { return !log.messagesContaining(QStringLiteral("disconnected!")).isEmpty(); }));
    // Comparing the whole list also proves that the message came once. The port in it is the
    // tunnel's local one, and the line break is part of the message.
    EXPECT_EQ(log.messagesContaining(QStringLiteral("disconnected!")),
              QStringList{QStringLiteral("The client at 127.0.0.1:%1 disconnected!\n").arg(tunnel->localPort())});
    // The tunnel object still exists here, so it was the client's leaving that closed the
    // listener, not the destructor.
    EXPECT_EQ(connectLoopback(tunnel->localPort()), -1);
}

TEST_F(TunnelWithServer, TheLocalEndListensWhenConnectReturnsAndServesOneConnection)
{
    START_SSHD(server, {});
    trustServer();
    auto tunnel = makeTunnel();
    // No pause: the listener is up before connect() returns.
    const int first = connectClient(*tunnel);
    ASSERT_GE(first, 0);

    const int second = connectLoopback(tunnel->localPort());
    // The second connection may be refused at once, or be taken by the kernel and then closed.
    // Both are accepted; only a connection that stays open or delivers data fails the test.
    if (second >= 0) {
        EXPECT_TRUE(peerEnds(second, TestSupport::HangBoundMs)) << "a second connection was served";
        close(second);
    }
    // The first goes on unharmed.
    EXPECT_EQ(roundTrip(first, "pong"), QByteArray("pong"));
    // The echo server saw one connection, so nothing of the second attempt was forwarded.
    EXPECT_EQ(echo.connectionsAccepted(), 1);
    close(first);
}

TEST_F(TunnelWithServer, AServerThatEndsTheChannelEndsTheTunnel)
{
    START_SSHD(server, {});
    trustServer();
    auto tunnel = makeTunnel();
    const int client = connectClient(*tunnel);
    ASSERT_GE(client, 0);
    LogRecorder log;
    // Ends the connection at the far side. The end has to travel back through sshd and the tunnel
    // until the client's socket sees it.
    echo.dropConnection();
    EXPECT_TRUE(peerEnds(client, TestSupport::HangBoundMs));
    close(client);
    EXPECT_TRUE(pumpUntil([&] { return !log.messagesContaining(QStringLiteral("disconnected!")).isEmpty(); }));
    // Names the server and its SSH port, where a client that leaves first is reported with the
    // tunnel's local port.
    EXPECT_EQ(log.messagesContaining(QStringLiteral("disconnected!")),
              QStringList{QStringLiteral("The server at 127.0.0.1:%1 disconnected!\n").arg(server.port())});
    EXPECT_TRUE(serverSawTheDisconnect());
}

TEST_F(TunnelWithServer, DisconnectFromAnotherThreadWakesTheRelayWhileBytesFlow)
{
    START_SSHD(server, {});
    trustServer();
    auto tunnel = makeTunnel();
    const int client = connectClient(*tunnel);
    ASSERT_GE(client, 0);

    std::atomic<bool> ended{false};
    // Sends until the socket fails, while the other thread drains the echo. Without the reader the
    // buffers would fill and the traffic would stop.
    std::thread writer([&] {
        const QByteArray chunk(65536, 'x');
        while (sendAll(client, chunk)) {
        }
    });
    std::thread reader([&] {
        while (!receive(client, 65536, TestSupport::HangBoundMs).isEmpty()) {
        }
        ended = true;
    });
    // Gives the traffic time to build up, so that the disconnect meets a busy relay and not an
    // idle one.
    TestSupport::pumpEvents(200);
    QElapsedTimer timer;
    timer.start();
    // The thread is joined at once, so the time measured below covers the whole disconnect() call.
    std::thread([&] { tunnel->disconnect(); }).join();
    EXPECT_LT(timer.elapsed(), 6000);
    // The reader ends by itself once the tunnel is gone. The shutdown then frees a writer that may
    // still be blocked in send, and the socket is closed only after both threads have stopped
    // using it.
    reader.join();
    shutdown(client, SHUT_RDWR);
    writer.join();
    close(client);
    EXPECT_TRUE(ended.load());
    EXPECT_TRUE(pumpUntil([&] { return echo.connectionsEnded() == 1; }));
    // While the server is still sending, it may meet the closed socket before it reads
    // the goodbye: either way its end of the session is gone.
    EXPECT_TRUE(pumpUntil(
        [&] {
            const QString log = server.log();
            return log.contains(QStringLiteral(":11: Client disconnected."))
                || log.contains(QStringLiteral("Broken pipe")) || log.contains(QStringLiteral("Connection reset"));
        }))
        << server.log().toStdString();
    // Disconnecting again, and destroying, are harmless.
    tunnel->disconnect();
    tunnel.reset();
}

// No client ever connects, so the destructor has to end a tunnel that is still waiting for its
// first one.
TEST_F(TunnelWithServer, DestroyingAnIdleTunnelStopsItsListener)
{
    START_SSHD(server, {});
    trustServer();
    auto tunnel = makeTunnel();
    ASSERT_TRUE(tunnel->connect()) << describe(*tunnel).toStdString();
    // Read beforehand, because the tunnel is gone when the port is tried again.
    const quint16 port = tunnel->localPort();
    tunnel.reset();
    EXPECT_EQ(connectLoopback(port), -1);
    EXPECT_TRUE(serverSawTheDisconnect());
}

TEST_F(TunnelWithServer, AWrongPasswordIsRefusedAndNoPasswordIsLogged)
{
    START_SSHD(server, {});
    trustServer();
    LogRecorder log;
    ScriptedDelegate delegate;
    // The wrong password contains the right one, so the search of the log at the end finds either
    // of them.
    auto tunnel = makeTunnel(SSHTestServer::User, QStringLiteral("wrong-") + server.password());
    tunnel->setTunnelDelegate(&delegate);
    EXPECT_FALSE(tunnel->connect());
    EXPECT_EQ(describe(*tunnel), QStringLiteral("(SSH) The SSH server 127.0.0.1:%1 refused the password of user %2.")
                                     .arg(server.port())
                                     .arg(SSHTestServer::User));
    // A password was given, so its refusal must not lead to a question to the delegate.
    EXPECT_TRUE(delegate.passwordRequests().isEmpty());
    EXPECT_TRUE(log.messages().contains(QStringLiteral("SSH possible authentication types: (publickey, password)")))
        << log.messages().join(QLatin1Char('\n')).toStdString();

    // A successful login runs under the same recorder, so the search for the password covers both
    // outcomes.
    auto right = makeTunnel();
    EXPECT_TRUE(right->connect()) << describe(*right).toStdString();
    EXPECT_TRUE(log.messages().contains(QStringLiteral("SSH authenticate via username/password success.")));
    for (const QString& line : log.messages())
        EXPECT_FALSE(line.contains(server.password())) << line.toStdString();
}

namespace {

// Connection details for the database client in the next test. copy() makes an object of this same
// type, so a copy is not cut down to the base class.
class ServerTunnelDetails : public DatabaseConnectionDetails
{
public:
    std::shared_ptr<DatabaseConnectionDetails> copy() const override { return std::make_shared<ServerTunnelDetails>(*this); }
    QString description() const override { return QStringLiteral("Tunnel test: ") + host(); }
};

} // namespace

// The model is given no password, so the client has to ask the delegate and keep the answer.
TEST_F(TunnelWithServer, AnEmptyPasswordAnsweredByTheDelegateIsCopiedIntoTheModel)
{
    START_SSHD(server, {});
    trustServer();
    auto details = std::make_shared<ServerTunnelDetails>();
    details->setHost(LoopbackHost);
    // Host and port of the database are the echo server's, which makes them the target the tunnel
    // should forward to. The relay check at the end proves that they were used.
    details->setPort(echo.port());
    auto model = std::make_shared<VTSSHTunnelModel>();
    model->setSshHost(LoopbackHost);
    model->setSshPort(server.port());
    model->setSshUsername(SSHTestServer::User);
    details->setSshTunnelModel(model);
    ScriptedDelegate delegate;
    delegate.password = server.password();

    VTDatabaseClient client(details);
    VTError error;
    const std::shared_ptr<VTSSHTunnel> tunnel = client.initializeSSH(&delegate, &error);
    ASSERT_NE(tunnel, nullptr) << error.localizedDescription().toStdString();
    EXPECT_EQ(delegate.passwordRequests(), QStringList{SSHTestServer::User});
    // Read back through the details, which shows that the answer reached the model and not just
    // the tunnel.
    EXPECT_EQ(details->sshTunnelModel()->sshPassword(), server.password());

    expectRelays(*tunnel, "through the client");
}

// The tunnel has neither a password nor a delegate, so the login can succeed only if the server
// asks for nothing. The log line confirms that it went that way.
TEST_F(TunnelWithServer, AServerThatAcceptsTheNoneMethodCountsAsAuthenticated)
{
    SSHTestServer::Options options;
    options.permitEmptyPasswords = true;
    START_SSHD(server, options);
    trustServer();
    LogRecorder log;
    auto tunnel = makeTunnel(SSHTestServer::OpenUser, QString());
    EXPECT_TRUE(tunnel->connect()) << describe(*tunnel).toStdString();
    EXPECT_TRUE(log.messages().contains(QStringLiteral("SSH server accepted the login without authentication.")));
    expectRelays(*tunnel, "open");
}

TEST_F(TunnelWithServer, AServerWithoutPasswordOrKeyboardInteractiveRefusesTheLogin)
{
    SSHTestServer::Options options;
    options.passwordAuthentication = false;
    START_SSHD(server, options);
    trustServer();
    ScriptedDelegate delegate;
    // The right password is at hand, so the empty request lists below show that the tunnel looked
    // at the offered methods before asking anyone.
    delegate.password = server.password();
    auto tunnel = makeTunnel(SSHTestServer::User, QString());
    tunnel->setTunnelDelegate(&delegate);
    EXPECT_FALSE(tunnel->connect());
    EXPECT_EQ(describe(*tunnel), QStringLiteral("(SSH) The SSH server 127.0.0.1:%1 offers no login the tunnel can make "
                                                "for user %2 (it offers: publickey).")
                                     .arg(server.port())
                                     .arg(SSHTestServer::User));
    EXPECT_TRUE(delegate.passwordRequests().isEmpty());
    EXPECT_TRUE(delegate.promptRequests().isEmpty());
}

// The login succeeds and the failure comes later, when sshd tries to reach a port on which nothing
// listens.
TEST_F(TunnelWithServer, AChannelThatCannotOpenNamesItsTarget)
{
    START_SSHD(server, {});
    trustServer();
    const quint16 closed = closedLoopbackPort();
    auto tunnel = makeTunnel();
    tunnel->setForwardToPort(closed);
    EXPECT_FALSE(tunnel->connect());
    const QString text = describe(*tunnel);
    // The local port is not known to the test and the wording of the library's error may vary, so
    // the text is checked in pieces: its start, its middle and its final full stop.
    const QString prefix = QStringLiteral("(SSH) libssh2_channel_direct_tcpip_ex to 127.0.0.1:%1 (local port ").arg(closed);
    EXPECT_TRUE(text.startsWith(prefix)) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral(") failed with error message: "))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QLatin1Char('.')));
    EXPECT_EQ(tunnel->localPort(), 0);
}

// A connect that hangs is given up after its limit and the next address is tried.
TEST_F(TunnelWithServer, EveryResolvedAddressIsTriedEachWithinTheConnectLimit)
{
    START_SSHD(server, {});
    trustServer();
    // On 127.0.0.3 a listener whose queue is full: the kernel drops further connection
    // requests, so a connect there neither succeeds nor fails.
    const int hung = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const QByteArray hungAddress = socketAddress("127.0.0.3", server.port());
    ASSERT_EQ(bind(hung, reinterpret_cast<const sockaddr*>(hungAddress.constData()), socklen_t(hungAddress.size())), 0);
    // Linux still queues one connection with a backlog of 0, so two fillers are enough to leave no
    // room for the tunnel's attempt.
    ASSERT_EQ(listen(hung, 0), 0);
    int fillers[2];
    for (int& filler : fillers) {
        // Non-blocking, because a filler that finds the queue full would otherwise hold up the
        // test itself.
        filler = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        ::connect(filler, reinterpret_cast<const sockaddr*>(hungAddress.constData()), socklen_t(hungAddress.size()));
    }

    auto tunnel = makeTunnel();
    // The three addresses cover the three outcomes in turn: nothing listens at the first, the
    // second hangs, and the server is at the third.
    tunnel->setResolver([&](const QString&, const QString&, QList<QByteArray>* addresses) {
        *addresses = {socketAddress("127.0.0.2", server.port()), hungAddress, socketAddress("127.0.0.1", server.port())};
        return true;
    });
    LogRecorder log;
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(tunnel->connect()) << describe(*tunnel).toStdString();
    // Only the hanging address uses up the limit, so the total is about one limit. The lower bound
    // allows 100 ms for differences between timers, the upper one 10 seconds for the refusal and
    // the login.
    EXPECT_GE(timer.elapsed(), VTSSHTunnel::ConnectTimeoutMilliseconds - 100);
    EXPECT_LT(timer.elapsed(), VTSSHTunnel::ConnectTimeoutMilliseconds + 10000);
    // Addresses are counted from 1, and the name is the host the tunnel was given, not the address
    // tried. The third is absent because it connected.
    EXPECT_EQ(log.messagesContaining(QStringLiteral("SSH could not connect to address")),
              (QStringList{QStringLiteral("SSH could not connect to address 1 of 127.0.0.1."),
                           QStringLiteral("SSH could not connect to address 2 of 127.0.0.1.")}));
    for (const int filler : fillers)
        close(filler);
    close(hung);
}
