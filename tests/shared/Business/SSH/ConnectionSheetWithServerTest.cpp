// The connection sheets answer a real tunnel's questions (against an sshd of the test's own,
// see SSHTestServer): trusting an unknown key and connecting again, a cancelled password
// that ends the login, and the new-connection window's connect through a tunnel.

#include "AlertTestSupport.h"
#include "ConnectionWindowController.h"
#include "DatabaseConnectionDetails.h"
#include "EchoServer.h"
#include "EventPump.h"
#include "NewConnectionWindowController.h"
#include "SSHTestServer.h"
#include "TestEngineConnectionWindowController.h"
#include "TestEngineDataFolder.h"
#include "TestEngineRecentConnection.h"
#include "TestEngineRecentConnectionClass.h"
#include "TestEngine.h"
#include "TunnelTestSupport.h"
#include "VTSSHTunnel.h"
#include "VTSSHTunnelModel.h"
#include "VTSSHTunnelRequestPasswordAccessoryView.h"
#include "VTTableViewWithKeyEvents.h"

#include <QLineEdit>
#include <QMessageBox>

#include <gtest/gtest.h>

#include <chrono>
#include <future>

using TestSupport::pressAlertButton;
using TestSupport::pumpUntil;
using TestSupport::waitForAlert;

namespace {

const QString Loopback = QStringLiteral("127.0.0.1");

class TunnelDetails : public DatabaseConnectionDetails
{
public:
    std::shared_ptr<DatabaseConnectionDetails> copy() const override { return std::make_shared<TunnelDetails>(*this); }
    QString description() const override { return QStringLiteral("Tunnel details ") + host(); }
};

class ConnectionSheetWithServer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        window->resize(800, 500);
        window->show();
    }

    // A tunnel to the server as `user`, asking `sheet` what it lacks.
    [[nodiscard]] std::unique_ptr<VTSSHTunnel> makeTunnel(ConnectionWindowController* sheet, const QString& password) const
    {
        auto tunnel = std::make_unique<VTSSHTunnel>();
        tunnel->setSshHostName(Loopback);
        tunnel->setSshPort(server.port());
        tunnel->setSshUsername(SSHTestServer::User);
        tunnel->setSshPassword(password);
        tunnel->setForwardToHost(Loopback);
        tunnel->setForwardToPort(echo.port());
        tunnel->setTunnelDelegate(sheet);
        return tunnel;
    }
    [[nodiscard]] std::shared_ptr<VTSSHTunnelModel> tunnelModel() const
    {
        auto model = std::make_shared<VTSSHTunnelModel>();
        model->setSshHost(Loopback);
        model->setSshPort(server.port());
        model->setSshUsername(SSHTestServer::User);
        model->setSshPassword(server.password());
        return model;
    }

    TunnelTestSupport::PrivateHome home;
    // What the tunnels forward to: the channel opens as the tunnel connects.
    EchoServer echo;
    SSHTestServer server;
    std::unique_ptr<QWidget> window;
};

template<typename T>
bool finishes(std::future<T>& answer, int timeoutMs = 15000)
{
    return pumpUntil([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                     timeoutMs);
}

} // namespace

TEST_F(ConnectionSheetWithServer, TrustingTheUnknownKeyLetsTheNextConnectIn)
{
    START_SSHD(server, {});
    auto* sheet = new ConnectionWindowController;
    sheet->beginSheetModalForWindow(window.get(), {});
    auto details = std::make_shared<TunnelDetails>();
    details->setSshTunnelModel(tunnelModel());

    auto attempt = std::async(std::launch::async, [&] {
        auto first = makeTunnel(sheet, server.password());
        if (first->connect())
            return QStringLiteral("connected without the question");
        if (!sheet->checkSSHFingerprintError(first->error(), details))
            return QStringLiteral("not trusted: ") + first->error().localizedDescription();
        auto second = makeTunnel(sheet, server.password());
        return second->connect() ? QStringLiteral("connected") : second->error().localizedDescription();
    });
    QMessageBox* question = waitForAlert(sheet, 15000);
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->informativeText(),
              QStringLiteral("Would you like to trust 127.0.0.1 on port %1 with fingerprint %2?")
                  .arg(server.port())
                  .arg(server.md5Fingerprint()));
    pressAlertButton(question, QStringLiteral("Trust"));
    ASSERT_TRUE(finishes(attempt));
    EXPECT_EQ(attempt.get(), QStringLiteral("connected"));
    EXPECT_EQ(VTSSHTunnel::keyForHost(Loopback, server.port()), server.hostKey()) << "kept in the tunnel's store";
}

TEST_F(ConnectionSheetWithServer, ACancelledPasswordEndsTheLoginWithoutTryingAnEmptyOne)
{
    START_SSHD(server, {});
    VTSSHTunnel::addKey(server.hostKey(), Loopback, server.port());
    auto* sheet = new ConnectionWindowController;
    sheet->beginSheetModalForWindow(window.get(), {});

    for (const QString& button : {QStringLiteral("Cancel"), QStringLiteral("Accept")}) {
        SCOPED_TRACE(button.toStdString());
        auto attempt = std::async(std::launch::async, [&] {
            auto tunnel = makeTunnel(sheet, QString());
            return tunnel->connect() ? QStringLiteral("connected") : tunnel->error().localizedDescription();
        });
        QMessageBox* question = waitForAlert(sheet, 15000);
        ASSERT_NE(question, nullptr);
        EXPECT_EQ(question->text(), QStringLiteral("SSH password required"));
        question->findChild<VTSSHTunnelRequestPasswordAccessoryView*>()->passwordTextField()->setText(server.password());
        pressAlertButton(question, button);
        ASSERT_TRUE(finishes(attempt));
        EXPECT_EQ(attempt.get(), button == QLatin1String("Cancel") ? QStringLiteral("(SSH) Login cancelled.")
                                                                    : QStringLiteral("connected"));
    }
    EXPECT_FALSE(server.log().contains(QStringLiteral("Failed password"))) << "no empty password was tried";
}

TEST_F(ConnectionSheetWithServer, TheNewConnectionWindowTrustsRetriesOnceAndKeepsTheTypedHostAndPort)
{
    START_SSHD(server, {});
    TestEngineDataFolder folder;
    ASSERT_TRUE(folder.makeDatabase(QStringLiteral("people.db")));
    const auto& kind = TestEngine::recentConnectionKind();
    NewConnectionWindowController::registerConnections(
        {{kind, [k = kind.get()] { return new TestEngineConnectionWindowController(k); }, QStringLiteral("TestEngine")}});
    auto record = kind->newConnection();
    record->setAlias(QStringLiteral("through the tunnel"));
    record->setServerHost(QStringLiteral("localhost"));
    record->setServerPort(echo.port());
    record->setUsername(QStringLiteral("ann"));
    record->setPassword(QStringLiteral("pw"));
    record->setDatabase(QStringLiteral("people.db"));
    record->setSshTunnelDetails(tunnelModel());
    kind->UpdateRecentConnection(*record);

    qint64 result = -1;
    auto* sheet = new NewConnectionWindowController;
    sheet->beginSheetModalForWindow(window.get(), [&](qint64 code) { result = code; });
    ASSERT_TRUE(pumpUntil([&] { return !sheet->isRefreshingServers(); }));
    sheet->allConnectionsTableView()->selectRow(0);
    sheet->onConnect();
    QMessageBox* question = waitForAlert(sheet, 15000);
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->text(), QStringLiteral("Trust SSH fingerprint?"));
    pressAlertButton(question, QStringLiteral("Trust"));
    ASSERT_TRUE(pumpUntil([&] { return result == 1; }, 15000));
    const auto details = sheet->databaseConnectionDetails();
    ASSERT_NE(details, nullptr);
    EXPECT_EQ(details->host(), QStringLiteral("localhost"));
    EXPECT_EQ(details->port(), record->serverPort());
    EXPECT_EQ(server.log().count(QStringLiteral("Accepted password")), 1) << "one retry, one login";
    NewConnectionWindowController::registerConnections({});
}
