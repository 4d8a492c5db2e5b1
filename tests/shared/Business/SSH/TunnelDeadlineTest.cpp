// A tunnel never waits forever: against peers that go quiet (a listener that never speaks,
// one that sends its banner and stops, a real sshd stopped at each step of the login) every
// step ends in a message naming the step and the server once its time is up, a cancel ends
// it at once from another thread, and a relay whose server stops taking data closes.
// The times measured are printed ("measured:") for the record; the assertions only tell
// the deadline or the cancel from a wait that would have gone on.
#include "DatabaseConnectionDetails.h"
#include "EchoServer.h"
#include "EventPump.h"
#include "LogRecorder.h"
#include "SSHTestServer.h"
#include "TunnelTestSupport.h"
#include "VTDatabaseClient.h"
#include "VTSSHTunnel.h"
#include "VTSSHTunnelModel.h"
#include "VTUserDefaults.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

using namespace TunnelTestSupport;
using TestSupport::pumpUntil;

namespace {

const QString DeadlineHost = QStringLiteral("127.0.0.1");
// Long enough that a cancel which did not work shows as the deadline instead.
constexpr double LongStepSeconds = 60;

std::unique_ptr<VTSSHTunnel> tunnelTo(quint16 sshPort, quint16 forwardPort, const QString& password)
{
    auto tunnel = std::make_unique<VTSSHTunnel>();
    tunnel->setSshHostName(DeadlineHost);
    tunnel->setSshPort(sshPort);
    tunnel->setSshUsername(SSHTestServer::User);
    tunnel->setSshPassword(password);
    tunnel->setForwardToHost(DeadlineHost);
    tunnel->setForwardToPort(forwardPort);
    return tunnel;
}

// A step of the login against a real sshd, and the log line the tunnel writes just before
// it begins: the server is stopped there.
struct StepCase
{
    const char* name;
    QString before; // empty: stopped before the connect begins
    QString step;   // as the time-out names it
    bool keyboardInteractive;
};

QList<StepCase> loginSteps(quint16 echoPort)
{
    return {
        {"handshake", {}, QStringLiteral("the handshake"), false},
        {"login methods", QStringLiteral("Keydata was found (user previously stored)."),
         QStringLiteral("the request for login methods"), false},
        {"password login", QStringLiteral("SSH Attempting password authentication."),
         QStringLiteral("the password login"), false},
        {"keyboard-interactive login", QStringLiteral("SSH Attempting keyboard-interactive authentication."),
         QStringLiteral("the keyboard-interactive login"), true},
        {"channel open", QStringLiteral("SSH authenticate via username/password success."),
         QStringLiteral("the opening of the channel to 127.0.0.1:%1").arg(echoPort), false},
    };
}

SSHTestServer::Options optionsFor(const StepCase& c)
{
    SSHTestServer::Options options;
    if (c.keyboardInteractive) {
        options.passwordAuthentication = false;
        options.keyboardInteractive = true;
    }
    return options;
}

// Runs connect() on a thread of its own; the server is stopped at the case's line.
class ConnectInBackground
{
public:
    ConnectInBackground(VTSSHTunnel& tunnel, SSHTestServer& server, LogRecorder& log, const QString& before)
        : m_tunnel(tunnel)
        , m_outcome(std::make_shared<Outcome>())
    {
        m_reached = m_outcome->settled.get_future();
        if (before.isEmpty()) {
            server.pause();
            m_outcome->settle(true);
        } else {
            log.setWatcher([&server, before, outcome = m_outcome](const QString& line) {
                if (line == before)
                    outcome->settle(true, [&server] { server.pause(); });
            });
        }
        m_thread = std::thread([this, outcome = m_outcome] {
            m_connected = m_tunnel.connect();
            // A connect that ended before the step (a failure, or a busy machine's
            // deadline) ends the wait for it too.
            outcome->settle(false);
        });
    }
    ~ConnectInBackground()
    {
        if (m_thread.joinable()) {
            m_tunnel.cancel();
            m_thread.join();
        }
    }
    // Whether the connect reached the case's line, waiting no longer than the connect lasts
    // (and within a bound only a hang reaches).
    bool reachedTheStep()
    {
        return m_reached.wait_for(std::chrono::milliseconds(TestSupport::HangBoundMs)) == std::future_status::ready
            && m_outcome->stepReached;
    }
    // Joins the connect; its result.
    bool join()
    {
        m_thread.join();
        return m_connected;
    }
    // Cancels the connect and joins it; the milliseconds that took.
    qint64 cancelAndJoin()
    {
        QElapsedTimer timer;
        timer.start();
        m_tunnel.cancel();
        m_thread.join();
        return timer.elapsed();
    }

private:
    // Settled once: by the step's line (the server is stopped then) or by the connect's end.
    struct Outcome
    {
        std::once_flag once;
        std::promise<void> settled;
        bool stepReached = false;
        void settle(bool reached, const std::function<void()>& first = {})
        {
            std::call_once(once, [&] {
                if (first)
                    first();
                stepReached = reached;
                settled.set_value();
            });
        }
    };

    VTSSHTunnel& m_tunnel;
    std::shared_ptr<Outcome> m_outcome;
    std::future<void> m_reached;
    std::thread m_thread;
    bool m_connected = false;
};

class TunnelDeadlines : public ::testing::Test
{
protected:
    PrivateHome home;
    EchoServer echo;
};

} // namespace

TEST_F(TunnelDeadlines, APeerThatGoesQuietAfterTheConnectEndsInTheTimeoutMessage)
{
    const StepTimeout timeout(1);
    struct Case
    {
        const char* name;
        QByteArray banner;
    };
    for (const Case& c : {Case{"accepts and never answers", {}},
                          Case{"sends its banner and stops", "SSH-2.0-OpenSSH_9.2p1 Debian-2\r\n"}}) {
        SCOPED_TRACE(c.name);
        SilentListener peer(c.banner);
        ASSERT_NE(peer.port(), 0);
        auto tunnel = tunnelTo(peer.port(), echo.port(), QStringLiteral("pw"));
        QElapsedTimer timer;
        timer.start();
        EXPECT_FALSE(tunnel->connect());
        const qint64 elapsed = timer.elapsed();
        printMeasure(std::string("time-out, peer that ") + c.name, elapsed);
        EXPECT_EQ(tunnel->error().code(), VTSSHTunnel::TimedOutErrorCode);
        EXPECT_EQ(tunnel->error().localizedDescription(),
                  QStringLiteral("(SSH) Timed out during the handshake: the SSH server 127.0.0.1:%1 did not answer "
                                 "within 1 second.")
                      .arg(peer.port()));
        EXPECT_GE(elapsed, 950);
        EXPECT_LT(elapsed, 30000) << "ended by the deadline, not by the peer";
        EXPECT_EQ(peer.connectionsAccepted(), 1);
        EXPECT_EQ(tunnel->localPort(), 0);
    }
}

// The step time-out is the user's setting, 15 seconds unless set to a positive number of
// seconds (fractions count: the message gives them as set).
TEST_F(TunnelDeadlines, TheStepTimeOutIsASettingOfFifteenSecondsByDefault)
{
    VTUserDefaults shipped(home.path() + QStringLiteral("/shipped.ini"));
    ASSERT_TRUE(shipped.registerDefaultsFromResource(QStringLiteral("Defaults")));
    EXPECT_EQ(shipped.registeredDefaults().value(VTSSHTunnel::StepTimeoutDefaultsKey).toDouble(), 15.0);
    EXPECT_EQ(VTSSHTunnel::DefaultStepTimeoutSeconds, 15.0);

    struct Case
    {
        const char* name;
        QVariant setting; // invalid: not set
        double seconds;
    };
    for (const Case& c : {Case{"not set", QVariant(), 15}, Case{"a fraction", 2.5, 2.5}, Case{"a minute", 60, 60},
                          Case{"zero", 0, 15}, Case{"negative", -4, 15}, Case{"not a number", QStringLiteral("soon"), 15},
                          Case{"a number as text", QStringLiteral("7"), 7}}) {
        SCOPED_TRACE(c.name);
        VTUserDefaults::standardUserDefaults().removeObjectForKey(VTSSHTunnel::StepTimeoutDefaultsKey);
        if (c.setting.isValid())
            VTUserDefaults::standardUserDefaults().setObject(c.setting, VTSSHTunnel::StepTimeoutDefaultsKey);
        EXPECT_EQ(VTSSHTunnel::stepTimeoutSeconds(), c.seconds);
    }
    VTUserDefaults::standardUserDefaults().removeObjectForKey(VTSSHTunnel::StepTimeoutDefaultsKey);

    // A tunnel reads the setting as its connect begins.
    const StepTimeout timeout(0.5);
    SilentListener peer;
    auto tunnel = tunnelTo(peer.port(), echo.port(), QStringLiteral("pw"));
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(tunnel->connect());
    EXPECT_GE(timer.elapsed(), 450);
    EXPECT_EQ(tunnel->error().localizedDescription(),
              QStringLiteral("(SSH) Timed out during the handshake: the SSH server 127.0.0.1:%1 did not answer "
                             "within 0.5 seconds.")
                  .arg(peer.port()));
}

TEST_F(TunnelDeadlines, EachStepOfTheLoginTimesOutAgainstAServerStoppedThere)
{
    // Long against the pauses of a busy machine in the steps before the one stopped.
    const StepTimeout timeout(8);
    for (const StepCase& c : loginSteps(echo.port())) {
        SCOPED_TRACE(c.name);
        SSHTestServer server;
        START_SSHD(server, optionsFor(c));
        VTSSHTunnel::addKey(server.hostKey(), DeadlineHost, server.port());
        LogRecorder log;
        auto tunnel = tunnelTo(server.port(), echo.port(), server.password());
        QElapsedTimer timer;
        timer.start();
        qint64 stoppedAt = 0;
        {
            ConnectInBackground attempt(*tunnel, server, log, c.before);
            ASSERT_TRUE(attempt.reachedTheStep())
                << "the connect ended before the step: " << tunnel->error().localizedDescription().toStdString();
            stoppedAt = timer.elapsed();
            EXPECT_FALSE(attempt.join());
        }
        const qint64 elapsed = timer.elapsed() - stoppedAt;
        printMeasure(std::string("time-out, sshd stopped at ") + c.name, elapsed);
        EXPECT_EQ(tunnel->error().code(), VTSSHTunnel::TimedOutErrorCode) << tunnel->error().localizedDescription().toStdString();
        EXPECT_EQ(tunnel->error().localizedDescription(),
                  QStringLiteral("(SSH) Timed out during %1: the SSH server 127.0.0.1:%2 did not answer within 8 "
                                 "seconds.")
                      .arg(c.step)
                      .arg(server.port()));
        EXPECT_GE(elapsed, 7900);
        EXPECT_LT(elapsed, 40000) << "ended by the deadline, not by the server";
        EXPECT_TRUE(log.messages().contains(QStringLiteral("SSH step timed out: ") + c.step));
    }
}

// Nothing left running: the process has no more threads than before the connect (idle
// threads of the shared pool may end meanwhile).
TEST_F(TunnelDeadlines, ACancelDuringEachStepEndsTheConnectAtOnceWithNothingLeftRunning)
{
    const StepTimeout timeout(LongStepSeconds);
    const auto expectCancelled = [](const VTSSHTunnel& tunnel, qint64 elapsed, const std::string& what) {
        printMeasure("cancel, " + what, elapsed);
        EXPECT_EQ(tunnel.error().code(), VTSSHTunnel::CancelledErrorCode) << tunnel.error().localizedDescription().toStdString();
        EXPECT_EQ(tunnel.error().localizedDescription(),
                  QStringLiteral("(SSH) The connection to %1:%2 was cancelled.").arg(tunnel.sshHostName()).arg(tunnel.sshPort()));
        EXPECT_LT(elapsed, 20000) << "ended by the cancel, not by a deadline";
    };

    {
        SCOPED_TRACE("TCP connect");
        // On 127.0.0.4 a listener whose queue is full: the kernel drops further connection
        // requests, so a connect there neither succeeds nor fails.
        const int hung = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const quint16 port = closedLoopbackPort();
        const QByteArray hungAddress = socketAddress("127.0.0.4", port);
        ASSERT_EQ(bind(hung, reinterpret_cast<const sockaddr*>(hungAddress.constData()), socklen_t(hungAddress.size())),
                  0);
        ASSERT_EQ(listen(hung, 0), 0);
        int fillers[2];
        for (int& filler : fillers) {
            filler = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            ::connect(filler, reinterpret_cast<const sockaddr*>(hungAddress.constData()), socklen_t(hungAddress.size()));
        }
        auto tunnel = tunnelTo(port, echo.port(), QStringLiteral("pw"));
        tunnel->setSshHostName(QStringLiteral("127.0.0.4"));
        const int threadsBefore = threadCount();
        std::thread connecting([&] { EXPECT_FALSE(tunnel->connect()); });
        TestSupport::pumpEvents(300);
        QElapsedTimer timer;
        timer.start();
        tunnel->cancel();
        connecting.join();
        const qint64 elapsed = timer.elapsed();
        expectCancelled(*tunnel, elapsed, "TCP connect");
        EXPECT_LT(elapsed, VTSSHTunnel::ConnectTimeoutMilliseconds) << "ended by the cancel, not by the connect's limit";
        EXPECT_LE(threadCount(), threadsBefore);
        for (const int filler : fillers)
            close(filler);
        close(hung);
    }
    {
        SCOPED_TRACE("handshake with a peer that never answers");
        SilentListener peer;
        auto tunnel = tunnelTo(peer.port(), echo.port(), QStringLiteral("pw"));
        const int threadsBefore = threadCount();
        std::thread connecting([&] { EXPECT_FALSE(tunnel->connect()); });
        ASSERT_TRUE(pumpUntil([&] { return peer.connectionsAccepted() == 1; }));
        TestSupport::pumpEvents(200);
        QElapsedTimer timer;
        timer.start();
        tunnel->cancel();
        connecting.join();
        expectCancelled(*tunnel, timer.elapsed(), "handshake, peer that never answers");
        EXPECT_LE(threadCount(), threadsBefore);
    }
    for (const StepCase& c : loginSteps(echo.port())) {
        SCOPED_TRACE(c.name);
        SSHTestServer server;
        START_SSHD(server, optionsFor(c));
        VTSSHTunnel::addKey(server.hostKey(), DeadlineHost, server.port());
        LogRecorder log;
        auto tunnel = tunnelTo(server.port(), echo.port(), server.password());
        const int threadsBefore = threadCount();
        {
            ConnectInBackground attempt(*tunnel, server, log, c.before);
            ASSERT_TRUE(attempt.reachedTheStep());
            // Well inside the step's wait by now.
            TestSupport::pumpEvents(200);
            expectCancelled(*tunnel, attempt.cancelAndJoin(), std::string("sshd stopped at ") + c.name);
        }
        log.setWatcher({});
        EXPECT_LE(threadCount(), threadsBefore) << "the connect left a thread running";
    }
    {
        SCOPED_TRACE("cancelled before it began");
        auto tunnel = tunnelTo(closedLoopbackPort(), echo.port(), QStringLiteral("pw"));
        tunnel->cancel();
        EXPECT_FALSE(tunnel->connect());
        EXPECT_EQ(tunnel->error().code(), VTSSHTunnel::CancelledErrorCode);
    }
}

TEST_F(TunnelDeadlines, TheClientsCancelReachesTheTunnelItIsOpening)
{
    const StepTimeout timeout(LongStepSeconds);
    SilentListener peer;
    class Details : public DatabaseConnectionDetails
    {
    public:
        std::shared_ptr<DatabaseConnectionDetails> copy() const override { return std::make_shared<Details>(*this); }
        QString description() const override { return QStringLiteral("Deadline details"); }
    };
    auto details = std::make_shared<Details>();
    details->setHost(DeadlineHost);
    details->setPort(echo.port());
    auto model = std::make_shared<VTSSHTunnelModel>();
    model->setSshHost(DeadlineHost);
    model->setSshPort(peer.port());
    model->setSshUsername(SSHTestServer::User);
    model->setSshPassword(QStringLiteral("pw"));
    details->setSshTunnelModel(model);

    VTDatabaseClient client(details);
    VTError error;
    std::thread connecting([&] { EXPECT_EQ(client.initializeSSH(nullptr, &error), nullptr); });
    ASSERT_TRUE(pumpUntil([&] { return peer.connectionsAccepted() == 1; }));
    QElapsedTimer timer;
    timer.start();
    client.cancelConnect();
    connecting.join();
    EXPECT_LT(timer.elapsed(), 20000);
    EXPECT_EQ(error.code(), VTSSHTunnel::CancelledErrorCode) << error.localizedDescription().toStdString();
    EXPECT_TRUE(client.isConnectCancelled());

    // Every later tunnel of the client fails at once.
    VTError again;
    EXPECT_EQ(client.initializeSSH(nullptr, &again), nullptr);
    EXPECT_EQ(again.code(), VTSSHTunnel::CancelledErrorCode);
    EXPECT_EQ(peer.connectionsAccepted(), 1) << "not even a connection";
}

namespace {

// A resolver that answers only when let go: a name server that does not answer. The
// attempt may leave it behind, so everything it touches is shared with it.
class StuckResolver
{
public:
    StuckResolver()
        : m_state(std::make_shared<State>())
    {
    }
    ~StuckResolver() { letGo(); }

    [[nodiscard]] VTSSHTunnel::Resolver resolver() const
    {
        return [state = m_state](const QString&, const QString&, QList<QByteArray>*) {
            std::unique_lock lock(state->mutex);
            state->asked = true;
            state->changed.notify_all();
            state->changed.wait(lock, [&] { return state->letGo; });
            return false;
        };
    }
    // Whether the attempt asked, within a bound only a hang reaches.
    bool asked() const
    {
        std::unique_lock lock(m_state->mutex);
        return m_state->changed.wait_for(lock, std::chrono::milliseconds(TestSupport::HangBoundMs),
                                         [&] { return m_state->asked; });
    }
    void letGo()
    {
        std::lock_guard lock(m_state->mutex);
        m_state->letGo = true;
        m_state->changed.notify_all();
    }

private:
    struct State
    {
        std::mutex mutex;
        std::condition_variable changed;
        bool asked = false;
        bool letGo = false;
    };
    std::shared_ptr<State> m_state;
};

} // namespace

// A resolver that does not answer holds the attempt no longer than a step may last.
TEST_F(TunnelDeadlines, AHostNameThatGetsNoAnswerTimesOutAsAStep)
{
    const StepTimeout timeout(1);
    StuckResolver stuck;
    auto tunnel = tunnelTo(closedLoopbackPort(), echo.port(), QStringLiteral("pw"));
    tunnel->setSshHostName(QStringLiteral("db.example.invalid"));
    tunnel->setResolver(stuck.resolver());
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(tunnel->connect());
    const qint64 elapsed = timer.elapsed();
    printMeasure("time-out, resolver that never answers", elapsed);
    EXPECT_EQ(tunnel->error().code(), VTSSHTunnel::TimedOutErrorCode);
    EXPECT_EQ(tunnel->error().localizedDescription(),
              QStringLiteral("(SSH) Timed out during the resolution of the host name db.example.invalid: no answer came "
                             "within 1 second."));
    EXPECT_GE(elapsed, 950);
    EXPECT_LT(elapsed, TestSupport::HangBoundMs / 2) << "ended by the deadline, not by the resolver";
}

// Cancel reaches a resolution in progress at once, and says "cancelled".
TEST_F(TunnelDeadlines, ACancelDuringTheResolutionEndsTheConnectAtOnce)
{
    const StepTimeout timeout(LongStepSeconds);
    StuckResolver stuck;
    auto tunnel = tunnelTo(closedLoopbackPort(), echo.port(), QStringLiteral("pw"));
    tunnel->setSshHostName(QStringLiteral("db.example.invalid"));
    tunnel->setResolver(stuck.resolver());
    std::thread connecting([&] { EXPECT_FALSE(tunnel->connect()); });
    ASSERT_TRUE(stuck.asked());
    QElapsedTimer timer;
    timer.start();
    tunnel->cancel();
    connecting.join();
    const qint64 elapsed = timer.elapsed();
    printMeasure("cancel, resolver that never answers", elapsed);
    EXPECT_EQ(tunnel->error().code(), VTSSHTunnel::CancelledErrorCode);
    EXPECT_EQ(tunnel->error().localizedDescription(),
              QStringLiteral("(SSH) The connection to db.example.invalid:%1 was cancelled.").arg(tunnel->sshPort()));
    EXPECT_LT(elapsed, qint64(LongStepSeconds * 1000) / 2) << "ended by the cancel, not by a deadline";
}

class TunnelRelayDeadlines : public TunnelDeadlines
{
protected:
    // A tunnel through the server, up, with one client whose first bytes made the trip
    // (the client's socket in `client`, -1 once the failure is recorded).
    std::unique_ptr<VTSSHTunnel> relayingTunnel(int* client)
    {
        VTSSHTunnel::addKey(server.hostKey(), DeadlineHost, server.port());
        auto tunnel = tunnelTo(server.port(), echo.port(), server.password());
        *client = -1;
        if (!tunnel->connect()) {
            ADD_FAILURE() << tunnel->error().localizedDescription().toStdString();
            return tunnel;
        }
        *client = connectLoopback(tunnel->localPort());
        if (*client < 0 || !sendAll(*client, "ping")
            || receive(*client, 4, TestSupport::HangBoundMs) != QByteArray("ping")) {
            ADD_FAILURE() << "nothing came through the tunnel";
            if (*client >= 0)
                close(*client);
            *client = -1;
        }
        return tunnel;
    }

    SSHTestServer server;
};

TEST_F(TunnelRelayDeadlines, AnIdleTunnelOutlivesItsStepTimeOut)
{
    // Long against a busy machine's pauses during the login, which runs under it too.
    const StepTimeout timeout(6);
    START_SSHD(server, {});
    int client = -1;
    const auto tunnel = relayingTunnel(&client);
    ASSERT_GE(client, 0);
    // Quiet both ways for well past a step's time: nothing waits, so nothing stalls.
    TestSupport::pumpEvents(13000);
    ASSERT_TRUE(sendAll(client, "two"));
    EXPECT_EQ(receive(client, 3, TestSupport::HangBoundMs), QByteArray("two"));
    close(client);
}

TEST_F(TunnelRelayDeadlines, ARelayWhoseServerStopsTakingDataCloses)
{
    // Long against a busy machine's pauses during the login, which runs under it too.
    const StepTimeout timeout(6);
    START_SSHD(server, {});
    LogRecorder log;
    int client = -1;
    const auto tunnel = relayingTunnel(&client);
    ASSERT_GE(client, 0);

    server.pause();
    QElapsedTimer timer;
    timer.start();
    // More than the channel's window and every buffer on the way hold.
    std::thread writer([client] {
        const QByteArray chunk(65536, 'x');
        for (int i = 0; i < 1024 && sendAll(client, chunk); ++i) {
        }
    });
    // The relay gives up: its end of the client connection closes.
    std::thread reader([client] {
        while (!receive(client, 65536, TestSupport::HangBoundMs).isEmpty()) {
        }
    });
    reader.join();
    const qint64 elapsed = timer.elapsed();
    printMeasure("relay stall to close, server stopped", elapsed);
    shutdown(client, SHUT_RDWR);
    writer.join();
    close(client);
    EXPECT_GE(elapsed, 5900);
    EXPECT_LT(elapsed, TestSupport::HangBoundMs) << "the relay never gave up";
    EXPECT_TRUE(pumpUntil([&] { return !log.messagesContaining(QStringLiteral("the server took no data")).isEmpty(); }));
    const QStringList closed = log.messagesContaining(QStringLiteral("the server took no data"));
    ASSERT_EQ(closed.size(), 1);
    EXPECT_TRUE(closed.first().startsWith(
        QStringLiteral("SSH tunnel through 127.0.0.1:%1 closed: the server took no data and gave no sign of life for ")
            .arg(server.port())))
        << closed.first().toStdString();
}

// A far end that is slow to read shuts the channel's window while the server is alive: the
// relay waits, however long, and every byte arrives.
TEST_F(TunnelRelayDeadlines, AFarEndSlowToReadIsNoStall)
{
    // Long against the test's own pause: a server whose far end does not read may stop
    // reading the connection too, and once the socket on the way is full that looks, from
    // the client's side, like a server that stopped; on a busy machine it comes sooner.
    // What holds is that a shut window and a probe that the live server answers keep the
    // tunnel, and every byte arrives.
    const StepTimeout timeout(30);
    START_SSHD(server, {});
    LogRecorder log;
    int client = -1;
    const auto tunnel = relayingTunnel(&client);
    ASSERT_GE(client, 0);

    echo.holdReading(true);
    QByteArray data(8 * 1024 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < data.size(); ++i)
        data[i] = char(i * 7 + i / 65536);
    std::atomic<bool> written{false};
    std::thread writer([&] { written = sendAll(client, data); });
    // Past half the step's time, when the relay asks the server for a sign of life, with the
    // window shut and bytes waiting.
    TestSupport::pumpEvents(18000);
    echo.holdReading(false);
    const QByteArray echoed = receive(client, data.size(), TestSupport::HangBoundMs);
    writer.join();
    close(client);
    EXPECT_TRUE(written.load());
    EXPECT_EQ(echoed.size(), data.size());
    EXPECT_TRUE(echoed == data) << "the bytes came back changed";
    EXPECT_TRUE(log.messagesContaining(QStringLiteral("the server took no data")).isEmpty());
}

TEST_F(TunnelRelayDeadlines, DisconnectNeverWaitsForAServerThatStoppedAnswering)
{
    const StepTimeout timeout(LongStepSeconds);
    START_SSHD(server, {});
    int client = -1;
    const auto tunnel = relayingTunnel(&client);
    ASSERT_GE(client, 0);
    server.pause();
    // Bytes the stopped server will never take, so the goodbye finds its way blocked.
    std::thread writer([client] {
        const QByteArray chunk(65536, 'x');
        for (int i = 0; i < 256 && sendAll(client, chunk); ++i) {
        }
    });
    TestSupport::pumpEvents(500);
    QElapsedTimer timer;
    timer.start();
    tunnel->disconnect();
    const qint64 elapsed = timer.elapsed();
    printMeasure("disconnect, server stopped", elapsed);
    EXPECT_LT(elapsed, 4000) << "no goodbye is waited for";
    shutdown(client, SHUT_RDWR);
    writer.join();
    close(client);
}
