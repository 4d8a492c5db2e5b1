/*
 * Checks how a database client sets up its SSH tunnel from connection details, without touching a
 * network. A client subclass hands out a scripted tunnel, so a test first decides whether
 * connecting succeeds, which error it sets and which password was typed, then calls initializeSSH
 * and inspects the tunnel, the error, the details and the log. The fixture supplies details with a
 * tunnel model and routes the process-wide log helper into its own recorder.
 */
#include "FoundationTestSupport.h"
#include "VTLogHelper.h"
#include "VTSSHTunnel.h"
#include "VTSSHTunnelModel.h"

namespace {

// A tunnel that succeeds or fails as told, remembering how it was configured.
class ScriptedTunnel : public VTSSHTunnel
{
public:
    bool succeed = false;
    VTError ownError;
    QString typedPassword;

    bool connect() override
    {
        // Set only when the test supplied an error, so that a failure without an explanation can
        // be told apart from one that brings its own.
        if (ownError.isSet())
            setError(ownError);
        // A typed password reaches the tunnel only when the connection succeeds; an empty one
        // leaves whatever was configured.
        if (succeed && !typedPassword.isEmpty())
            setSshPassword(typedPassword);
        return succeed;
    }
};

class TunnelClient : public VTDatabaseClient
{
public:
    using VTDatabaseClient::VTDatabaseClient;
    std::shared_ptr<ScriptedTunnel> tunnel = std::make_shared<ScriptedTunnel>();

protected:
    // Returns the same object on every call, which lets a test script the tunnel before
    // initializeSSH runs and inspect it afterwards.
    std::shared_ptr<VTSSHTunnel> makeSSHTunnel() const override { return tunnel; }
};

class RecordingLog : public VTLogHelperDelegate
{
public:
    QStringList lines;
    void logMessage(VTLogHelper&, const QString& message) override { lines << message; }
};

class InitializeSSHTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // No port is set on these details, so forwarding uses the default of 5432 unless a test
        // sets one.
        details = std::make_shared<PortDetails>();
        details->setHost(QStringLiteral("db.internal"));
        auto model = std::make_shared<VTSSHTunnelModel>();
        model->setSshHost(QStringLiteral("jump.example.org"));
        model->setSshUsername(QStringLiteral("me"));
        model->setSshPort(2222);
        details->setSshTunnelModel(model);
        VTLogHelper::sharedInstance().setDelegate(&log);
    }
    // The log helper outlives the fixture, so it is detached before the recorder it points to is
    // destroyed.
    void TearDown() override { VTLogHelper::sharedInstance().setDelegate(nullptr); }

    std::shared_ptr<PortDetails> details;
    RecordingLog log;
};

} // namespace

TEST_F(InitializeSSHTest, FailingTunnelWithoutErrorGivesTheGenericText)
{
    TunnelClient client(details);
    VTError error;
    EXPECT_EQ(client.initializeSSH(nullptr, &error), nullptr);
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("(SSH) Failed to initialize ssh tunneling."));
    EXPECT_EQ(error.domain(), QString());
    EXPECT_EQ(error.code(), 0);
    // The log line ends after the colon because the tunnel set no error; the generic text goes to
    // the caller only.
    EXPECT_EQ(log.lines, QStringList{QStringLiteral("SSH tunnel failed with error: ")});
}

TEST_F(InitializeSSHTest, FailingTunnelPassesItsOwnError)
{
    TunnelClient client(details);
    client.tunnel->ownError = VTError(VTSSHTunnel::ErrorDomain, 7, QStringLiteral("Host key mismatch"));
    VTError error;
    EXPECT_EQ(client.initializeSSH(nullptr, &error), nullptr);
    EXPECT_EQ(error, client.tunnel->ownError);
    EXPECT_EQ(log.lines, QStringList{QStringLiteral("SSH tunnel failed with error: Host key mismatch")});
}

TEST_F(InitializeSSHTest, ConfiguresFromTheModelAndForwardsToTheDefaultPort)
{
    TunnelClient client(details);
    client.tunnel->succeed = true;
    client.tunnel->typedPassword = QStringLiteral("typed");
    VTError error;
    auto tunnel = client.initializeSSH(nullptr, &error);
    ASSERT_NE(tunnel, nullptr);
    EXPECT_FALSE(error.isSet());
    EXPECT_EQ(tunnel->sshHostName(), QStringLiteral("jump.example.org"));
    EXPECT_EQ(tunnel->sshUsername(), QStringLiteral("me"));
    EXPECT_EQ(tunnel->sshPort(), 2222u);
    EXPECT_EQ(tunnel->forwardToHost(), QStringLiteral("db.internal"));
    EXPECT_EQ(tunnel->forwardToPort(), 5432u);
    // The password typed while authenticating is kept for the connection.
    EXPECT_EQ(details->sshTunnelModel()->sshPassword(), QStringLiteral("typed"));
    EXPECT_EQ(log.lines, QStringList{QStringLiteral("SSH tunnel open. Waiting for local connection.")});
}

TEST_F(InitializeSSHTest, ExplicitPortAndStoredPasswordWin)
{
    details->setPort(6000);
    auto model = std::make_shared<VTSSHTunnelModel>(*details->sshTunnelModel());
    model->setSshPassword(QStringLiteral("stored"));
    details->setSshTunnelModel(model);
    TunnelClient client(details);
    client.tunnel->succeed = true;
    client.tunnel->typedPassword = QStringLiteral("typed");
    VTError error;
    auto tunnel = client.initializeSSH(nullptr, &error);
    ASSERT_NE(tunnel, nullptr);
    EXPECT_EQ(tunnel->forwardToPort(), 6000u);
    // The tunnel holds "typed" after connecting, yet the details keep "stored": a typed password
    // only fills in a missing one.
    EXPECT_EQ(details->sshTunnelModel()->sshPassword(), QStringLiteral("stored"));
}

// A null error pointer raises an exception instead of giving a null tunnel, so it cannot be
// mistaken for a failed connection.
TEST_F(InitializeSSHTest, MissingErrorArgumentIsAProgrammingError)
{
    TunnelClient client(details);
    try {
        client.initializeSSH(nullptr, nullptr);
        FAIL() << "no exception";
    } catch (const VTException& e) {
        EXPECT_EQ(e.reason(), QStringLiteral("Error must be specified."));
    }
}

// A new tunnel has no port set and answers 22; an explicit 2200 comes back unchanged.
TEST(VTSSHTunnel, PortZeroMeans22)
{
    VTSSHTunnel tunnel;
    EXPECT_EQ(tunnel.sshPort(), 22u);
    tunnel.setSshPort(2200);
    EXPECT_EQ(tunnel.sshPort(), 2200u);
}
