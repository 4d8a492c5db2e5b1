// Every way a connection can end at each step of the login, made by a proxy between the
// tunnel and a real sshd (see CuttingProxy), and the message each gives: it names the step
// and what happened.
#include "CuttingProxy.h"
#include "EchoServer.h"
#include "EventPump.h"
#include "SSHTestServer.h"
#include "TunnelTestSupport.h"
#include "VTSSHTunnel.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

using namespace TunnelTestSupport;

namespace {

// Serves as the proxy's address, the name the host key is filed under and the forwarding target.
// The expected messages spell the address out, so a change here must be made there too.
const QString CutHost = QStringLiteral("127.0.0.1");
// Long against anything a busy machine makes a live step wait: only a cut runs it out.
constexpr double CutLongStepSeconds = 60;
// The step time-out of the stalls, which wait it out; they run side by side.
constexpr double StallStepSeconds = 8;

using Step = CuttingProxy::Step;
using Cut = CuttingProxy::Cut;

// The last case breaks out to the final return, so each path returns a value, and with no default
// a compiler can still warn about a Step that is not handled.
const char* stepName(Step step)
{
    switch (step) {
    case Step::Greeting:
        return "greeting";
    case Step::KeyExchange:
        return "key exchange";
    case Step::MethodList:
        return "method list";
    case Step::PasswordLogin:
        return "password";
    case Step::ChannelOpen:
        break;
    }
    return "channel open";
}

const char* cutName(Cut cut)
{
    switch (cut) {
    case Cut::Close:
        return "close";
    case Cut::Reset:
        return "reset";
    case Cut::Garbage:
        return "garbage";
    case Cut::Stall:
        break;
    }
    return "stall";
}

// Splits an attempt into prepare, run and judge, so that only run has to go on another thread
// while set-up and assertions stay on the test's own.
class TunnelCuts : public ::testing::Test
{
protected:
    // The step as the tunnel's messages name it.
    [[nodiscard]] QString described(Step step) const
    {
        // The tunnel's messages make no difference between the greeting and the key exchange: both
        // are the handshake.
        switch (step) {
        case Step::Greeting:
        case Step::KeyExchange:
            return QStringLiteral("the handshake");
        case Step::MethodList:
            return QStringLiteral("the request for login methods");
        case Step::PasswordLogin:
            return QStringLiteral("the password login");
        case Step::ChannelOpen:
            break;
        }
        return QStringLiteral("the opening of the channel to 127.0.0.1:%1").arg(echo.port());
    }

    // The message of a cut, or its beginning where the rest is libssh2's own words.
    [[nodiscard]] QString expected(Step step, Cut cut, quint16 port, bool* prefixOnly) const
    {
        // The port is the proxy's, not sshd's, since the proxy is the server the tunnel was told
        // to connect to.
        const QString server = QStringLiteral("127.0.0.1:%1").arg(port);
        *prefixOnly = false;
        switch (cut) {
        case Cut::Close:
            return QStringLiteral("(SSH) The SSH server %1 closed the connection during %2.").arg(server, described(step));
        case Cut::Reset:
            return QStringLiteral("(SSH) The SSH server %1 reset the connection during %2.").arg(server, described(step));
        case Cut::Garbage:
            // Garbage in place of the greeting has a message of its own, which names no step and
            // is fixed to its end, so it is compared whole.
            if (step == Step::Greeting) {
                return QStringLiteral("(SSH) %1 is not an SSH server: it did not answer with the greeting of the SSH "
                                      "protocol.")
                    .arg(server);
            }
            *prefixOnly = true;
            return QStringLiteral("(SSH) The SSH server %1 broke the SSH protocol during %2: ").arg(server, described(step));
        case Cut::Stall:
            break;
        }
        // QString::number turns 8.0 into "8", which gives "within 8 seconds".
        return QStringLiteral("(SSH) Timed out during %1: the SSH server %2 did not answer within %3 seconds.")
            .arg(described(step), server, QString::number(StallStepSeconds));
    }

    // Members are destroyed in reverse order, so the tunnel goes before the proxy it is connected
    // to.
    struct Attempt
    {
        Step step;
        Cut cut;
        std::unique_ptr<CuttingProxy> proxy;
        std::unique_ptr<VTSSHTunnel> tunnel;
        bool connected = false;
        qint64 elapsedMs = 0;
    };

    [[nodiscard]] std::unique_ptr<Attempt> prepare(Step step, Cut cut) const
    {
        auto attempt = std::make_unique<Attempt>();
        attempt->step = step;
        attempt->cut = cut;
        attempt->proxy = std::make_unique<CuttingProxy>(server.port(), step, cut);
        // The key is that of the real sshd behind the proxy, but it is filed under the proxy's
        // port, because that is the address the tunnel connects to.
        VTSSHTunnel::addKey(server.hostKey(), CutHost, attempt->proxy->port());
        attempt->tunnel = std::make_unique<VTSSHTunnel>();
        VTSSHTunnel& tunnel = *attempt->tunnel;
        tunnel.setSshHostName(CutHost);
        tunnel.setSshPort(attempt->proxy->port());
        tunnel.setSshUsername(SSHTestServer::User);
        tunnel.setSshPassword(server.password());
        tunnel.setForwardToHost(CutHost);
        tunnel.setForwardToPort(echo.port());
        return attempt;
    }

    // Touches nothing but its own attempt and asserts nothing, so several can run at once on
    // different threads.
    static void run(Attempt& attempt)
    {
        QElapsedTimer timer;
        timer.start();
        attempt.connected = attempt.tunnel->connect();
        attempt.elapsedMs = timer.elapsed();
    }

    // A failed ASSERT here returns from this method only, so the caller goes on to judge the
    // remaining attempts.
    void judge(const Attempt& attempt) const
    {
        SCOPED_TRACE(std::string(stepName(attempt.step)) + " × " + cutName(attempt.cut));
        // Ties the failure to the proxy's cut; a login that failed earlier for another reason
        // would not have reached it.
        EXPECT_TRUE(attempt.proxy->cutMade());
        ASSERT_FALSE(attempt.connected);
        bool prefixOnly = false;
        const QString message = attempt.tunnel->error().localizedDescription();
        const QString want = expected(attempt.step, attempt.cut, attempt.proxy->port(), &prefixOnly);
        if (prefixOnly) {
            // The expected text ends in ": ", and at least two more characters must follow, so a
            // lone full stop does not pass for a reason.
            EXPECT_TRUE(message.startsWith(want) && message.size() > want.size() + 1)
                << message.toStdString() << "\nwanted: " << want.toStdString();
        } else {
            EXPECT_EQ(message, want);
        }
        if (attempt.cut == Cut::Stall) {
            EXPECT_EQ(attempt.tunnel->error().code(), VTSSHTunnel::TimedOutErrorCode);
            // With 8 seconds the floor is 7950 ms; an earlier end would not be the deadline's
            // doing. There is no upper limit, as a busy machine may take longer.
            EXPECT_GE(attempt.elapsedMs, qint64(StallStepSeconds * 1000) - 50);
        }
        std::printf("cut: %s × %s: %s (%lld ms)\n", stepName(attempt.step), cutName(attempt.cut),
                    message.toUtf8().constData(), static_cast<long long>(attempt.elapsedMs));
    }

    // Declared first, so it is made before the two servers and destroyed after them.
    PrivateHome home;
    EchoServer echo;
    SSHTestServer server;
};

// In the order a login reaches them. A new Step has to be added by hand, as no compiler warning
// covers this list.
const std::vector<Step> AllSteps{Step::Greeting, Step::KeyExchange, Step::MethodList, Step::PasswordLogin,
                                 Step::ChannelOpen};

} // namespace

TEST_F(TunnelCuts, ACloseAResetOrGarbageAtEachStepIsNamedForWhatHappened)
{
    // On failure the macro returns from the function it stands in, so it belongs in the test body,
    // ahead of anything that needs the server's port or key.
    START_SSHD(server, {});
    StepTimeout timeout(CutLongStepSeconds);
    // Three cuts at five steps make 15 attempts, one after another against the same sshd, each
    // through a new proxy.
    for (const Cut cut : {Cut::Close, Cut::Reset, Cut::Garbage}) {
        for (const Step step : AllSteps) {
            auto attempt = prepare(step, cut);
            run(*attempt);
            judge(*attempt);
        }
    }
}

// The stalls wait out their step's time, side by side.
TEST_F(TunnelCuts, AStallAtEachStepTimesOutNamingTheStep)
{
    START_SSHD(server, {});
    StepTimeout timeout(StallStepSeconds);
    std::vector<std::unique_ptr<Attempt>> attempts;
    // All the attempts are prepared before the first thread starts, so the addKey calls never run
    // side by side.
    for (const Step step : AllSteps)
        attempts.push_back(prepare(step, Cut::Stall));
    std::vector<std::thread> threads;
    // Each thread holds a reference to an element of the vector, which must not grow or shrink
    // until the joins. Overlapping, the five waits take about 8 seconds instead of 40.
    for (auto& attempt : attempts)
        threads.emplace_back([&attempt] { run(*attempt); });
    for (std::thread& thread : threads)
        thread.join();
    // Judged only after every join, when no thread writes the results any more.
    for (const auto& attempt : attempts)
        judge(*attempt);
}
