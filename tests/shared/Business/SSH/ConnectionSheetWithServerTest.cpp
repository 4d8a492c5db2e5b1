// The connection sheets answer a real tunnel's questions (against an sshd of the test's own,
// see SSHTestServer): trusting an unknown key and connecting again, a cancelled password
// that ends the login, and the new-connection window's connect through a tunnel, which
// Cancel and closing the window end at once, whatever the server does.
//
// No failure here can turn into a hang: a connect that asks the sheet questions runs as a
// SheetAttempt, which, whichever way the test ends, cancels its questions and shuts its
// tunnels before it joins the connecting thread (that thread may be waiting for an answer
// only the window thread can give).

#include "AlertTestSupport.h"
#include "ConnectionWindowController.h"
#include "DatabaseConnectionDetails.h"
#include "EchoServer.h"
#include "EventPump.h"
#include "LogRecorder.h"
#include "MainThreadWatch.h"
#include "NewConnectionWindowController.h"
#include "ProcessorPinning.h"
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
#include "VTUserDefaults.h"
#include "WindowWaitMeter.h"

#include <QLineEdit>
#include <QPushButton>
#include <QMessageBox>
#include <QProgressBar>
#include <QScopeGuard>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <chrono>
#include <future>
#include <mutex>
#include <optional>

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
    // Steps that only a hang outlasts (a test of the time-outs sets its own): a busy machine
    // can keep a server from answering for longer than the default.
    TunnelTestSupport::StepTimeout hangBoundSteps{TestSupport::HangBoundMs / 1000.0};
    // What the tunnels forward to: the channel opens as the tunnel connects.
    EchoServer echo;
    SSHTestServer server;
    std::unique_ptr<QWidget> window;
};

// A connect on a thread of its own that asks `sheet` its questions; `work` makes its
// tunnels through keep(). However the test ends, the attempt ends before it is joined.
class SheetAttempt
{
public:
    SheetAttempt(ConnectionWindowController* sheet, std::function<QString(SheetAttempt&)> work)
        : m_sheet(sheet)
    {
        m_result = std::async(std::launch::async, [this, work = std::move(work)] { return work(*this); });
    }
    ~SheetAttempt() { end(); }

    SheetAttempt(const SheetAttempt&) = delete;
    SheetAttempt& operator=(const SheetAttempt&) = delete;

    // Keeps a tunnel of the attempt, to be shut when the attempt is ended.
    VTSSHTunnel& keep(std::unique_ptr<VTSSHTunnel> tunnel)
    {
        std::lock_guard lock(m_mutex);
        m_tunnels.push_back(std::move(tunnel));
        return *m_tunnels.back();
    }
    [[nodiscard]] bool finished() const
    {
        return m_result.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }
    // The question the sheet shows now; null when the attempt ended without one, or none
    // came within a bound only a hang reaches.
    QMessageBox* waitForQuestion()
    {
        QMessageBox* question = nullptr;
        pumpUntil([&] {
            for (QMessageBox* box : m_sheet->findChildren<QMessageBox*>())
                if (box->isVisible())
                    question = box;
            return question != nullptr || finished();
        });
        return question;
    }
    // The attempt's answer once it finished within a bound only a hang reaches; else a note
    // that it did not (and the attempt is ended).
    QString result()
    {
        if (!pumpUntil([&] { return finished(); }))
            end();
        return finished() ? m_result.get() : QStringLiteral("still running");
    }
    // Cancels the questions and shuts the tunnels, then joins: never a wait on the window
    // thread or the server.
    void end()
    {
        if (!m_result.valid() || finished())
            return;
        m_sheet->cancelPendingPrompts();
        {
            std::lock_guard lock(m_mutex);
            for (const auto& tunnel : m_tunnels)
                tunnel->cancel();
        }
        m_result.wait();
    }

private:
    ConnectionWindowController* m_sheet;
    std::mutex m_mutex;
    std::vector<std::unique_ptr<VTSSHTunnel>> m_tunnels;
    std::future<QString> m_result;
};

} // namespace

TEST_F(ConnectionSheetWithServer, TrustingTheUnknownKeyLetsTheNextConnectIn)
{
    START_SSHD(server, {});
    auto* sheet = new ConnectionWindowController;
    sheet->beginSheetModalForWindow(window.get(), {});
    auto details = std::make_shared<TunnelDetails>();
    details->setSshTunnelModel(tunnelModel());

    SheetAttempt attempt(sheet, [&](SheetAttempt& self) {
        VTSSHTunnel& first = self.keep(makeTunnel(sheet, server.password()));
        if (first.connect())
            return QStringLiteral("connected without the question");
        if (!sheet->checkSSHFingerprintError(first.error(), details))
            return QStringLiteral("not trusted: ") + first.error().localizedDescription();
        VTSSHTunnel& second = self.keep(makeTunnel(sheet, server.password()));
        return second.connect() ? QStringLiteral("connected") : second.error().localizedDescription();
    });
    QMessageBox* question = attempt.waitForQuestion();
    ASSERT_NE(question, nullptr) << attempt.result().toStdString();
    EXPECT_EQ(question->informativeText(),
              QStringLiteral("Would you like to trust 127.0.0.1 on port %1 with fingerprint %2?")
                  .arg(server.port())
                  .arg(server.md5Fingerprint()));
    pressAlertButton(question, QStringLiteral("Trust"));
    EXPECT_EQ(attempt.result(), QStringLiteral("connected"));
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
        SheetAttempt attempt(sheet, [&](SheetAttempt& self) {
            VTSSHTunnel& tunnel = self.keep(makeTunnel(sheet, QString()));
            return tunnel.connect() ? QStringLiteral("connected") : tunnel.error().localizedDescription();
        });
        QMessageBox* question = attempt.waitForQuestion();
        ASSERT_NE(question, nullptr) << attempt.result().toStdString();
        EXPECT_EQ(question->text(), QStringLiteral("SSH password required"));
        question->findChild<VTSSHTunnelRequestPasswordAccessoryView*>()->passwordTextField()->setText(server.password());
        pressAlertButton(question, button);
        EXPECT_EQ(attempt.result(), button == QLatin1String("Cancel") ? QStringLiteral("(SSH) Login cancelled.")
                                                                      : QStringLiteral("connected"));
    }
    EXPECT_FALSE(server.log().contains(QStringLiteral("Failed password"))) << "no empty password was tried";
}

// The way out of a failed wait: the attempt ends at once, whether its connect waits on a
// server that went quiet or on a question nobody answers.
TEST_F(ConnectionSheetWithServer, AnAttemptEndedAfterAFailedWaitEndsAtOnce)
{
    const TunnelTestSupport::StepTimeout longSteps(60);
    START_SSHD(server, {});
    struct Case
    {
        const char* name;
        bool trusted;    // else the trust question comes and stays unanswered
        bool quiet;      // the server stopped before the connect
    };
    for (const Case& c : {Case{"server gone quiet", true, true}, Case{"question left unanswered", false, false}}) {
        SCOPED_TRACE(c.name);
        auto* sheet = new ConnectionWindowController;
        sheet->beginSheetModalForWindow(window.get(), {});
        VTUserDefaults::standardUserDefaults().removeObjectForKey(VTSSHTunnel::KnownHostsDefaultsKey);
        if (c.trusted)
            VTSSHTunnel::addKey(server.hostKey(), Loopback, server.port());
        if (c.quiet)
            server.pause();
        auto details = std::make_shared<TunnelDetails>();
        details->setSshTunnelModel(tunnelModel());
        QString outcome;
        QElapsedTimer timer;
        {
            SheetAttempt attempt(sheet, [&](SheetAttempt& self) {
                VTSSHTunnel& tunnel = self.keep(makeTunnel(sheet, server.password()));
                if (tunnel.connect())
                    return QStringLiteral("connected");
                if (sheet->checkSSHFingerprintError(tunnel.error(), details))
                    return QStringLiteral("trusted");
                return tunnel.error().localizedDescription();
            });
            // Where a test's wait gives up: the question is up, or the connect still waits.
            if (c.quiet)
                TestSupport::pumpEvents(500);
            else
                ASSERT_NE(attempt.waitForQuestion(), nullptr);
            EXPECT_FALSE(attempt.finished());
            timer.start();
            attempt.end();
            outcome = attempt.result();
        }
        const qint64 elapsed = timer.elapsed();
        TunnelTestSupport::printMeasure(std::string("ending the attempt, ") + c.name, elapsed);
        EXPECT_LT(elapsed, 20000) << "ended at once, not by the server or a deadline";
        EXPECT_EQ(outcome, c.quiet ? QStringLiteral("(SSH) The connection to 127.0.0.1:%1 was cancelled.").arg(server.port())
                                   : QStringLiteral("SSH server host key / fingerprint could not be verified."));
        server.resume();
    }
}

namespace {

// The new-connection window with one saved connection of the test engine through a tunnel
// to the test's sshd.
class NewConnectionSheetWithServer : public ConnectionSheetWithServer
{
protected:
    void SetUp() override
    {
        ConnectionSheetWithServer::SetUp();
        ASSERT_TRUE(folder.makeDatabase(QStringLiteral("people.db")));
        const auto& kind = TestEngine::recentConnectionKind();
        NewConnectionWindowController::registerConnections(
            {{kind, [k = kind.get()] { return new TestEngineConnectionWindowController(k); },
              QStringLiteral("TestEngine")}});
    }
    void TearDown() override { NewConnectionWindowController::registerConnections({}); }

    // Saves the connection and opens the window on it with the row chosen.
    std::shared_ptr<SQLRecentConnection> saveConnection()
    {
        const auto& kind = TestEngine::recentConnectionKind();
        auto record = kind->newConnection();
        record->setAlias(QStringLiteral("through the tunnel"));
        record->setServerHost(QStringLiteral("localhost"));
        record->setServerPort(echo.port());
        record->setUsername(QStringLiteral("ann"));
        record->setPassword(QStringLiteral("pw"));
        record->setDatabase(QStringLiteral("people.db"));
        record->setSshTunnelDetails(tunnelModel());
        kind->UpdateRecentConnection(*record);
        return record;
    }
    NewConnectionWindowController* openSheet()
    {
        auto* sheet = new NewConnectionWindowController;
        sheet->beginSheetModalForWindow(window.get(), [this](qint64 code) { result = code; });
        EXPECT_TRUE(pumpUntil([&] { return !sheet->isRefreshingServers(); }));
        sheet->allConnectionsTableView()->selectRow(0);
        return sheet;
    }

    TestEngineDataFolder folder;
    qint64 result = -1;
};

} // namespace

TEST_F(NewConnectionSheetWithServer, TheNewConnectionWindowTrustsRetriesOnceAndKeepsTheTypedHostAndPort)
{
    START_SSHD(server, {});
    const auto record = saveConnection();
    NewConnectionWindowController* sheet = openSheet();
    sheet->onConnect();
    QMessageBox* question = waitForAlert(sheet);
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->text(), QStringLiteral("Trust SSH fingerprint?"));
    pressAlertButton(question, QStringLiteral("Trust"));
    ASSERT_TRUE(pumpUntil([&] { return result == 1 || !sheet->isConnecting(); }));
    ASSERT_EQ(result, 1);
    const auto details = sheet->databaseConnectionDetails();
    ASSERT_NE(details, nullptr);
    EXPECT_EQ(details->host(), QStringLiteral("localhost"));
    EXPECT_EQ(details->port(), record->serverPort());
    EXPECT_EQ(server.log().count(QStringLiteral("Accepted password")), 1) << "one retry, one login";
}

// A server that goes quiet mid-connect: once the step's time is up the window says which
// step timed out against which server, and is free for another connect (no progress runs
// on without a word).
TEST_F(NewConnectionSheetWithServer, AServerGoneQuietEndsTheConnectNamingTheStepAndTheServer)
{
    const TunnelTestSupport::StepTimeout oneSecond(1);
    START_SSHD(server, {});
    saveConnection();
    VTSSHTunnel::addKey(server.hostKey(), Loopback, server.port());
    server.pause();
    NewConnectionWindowController* sheet = openSheet();
    QElapsedTimer timer;
    timer.start();
    sheet->onConnect();
    ASSERT_TRUE(sheet->isConnecting());
    QMessageBox* alert = waitForAlert(sheet);
    const qint64 elapsed = timer.elapsed();
    server.resume();
    ASSERT_NE(alert, nullptr);
    TunnelTestSupport::printMeasure("the window's time-out message, server stopped before the handshake", elapsed);
    EXPECT_EQ(alert->text(), QStringLiteral("(SSH) Timed out during the handshake: the SSH server 127.0.0.1:%1 did "
                                            "not answer within 1 second.")
                                 .arg(server.port()));
    EXPECT_GE(elapsed, 950);
    EXPECT_FALSE(sheet->isConnecting());
    EXPECT_FALSE(sheet->progressIndicator()->isVisible()) << "no progress after the time-out";
    EXPECT_TRUE(sheet->connectButton()->isEnabled()) << "free for another connect";
    EXPECT_EQ(result, -1) << "the window stays for the user to try again";
    pressAlertButton(alert, QStringLiteral("OK"));
    delete sheet;
}

// Cancel while the connect waits on a server that went quiet, or on the user's answer to
// the trust question: the sheet ends with 0 at once, the connect ends soon after and says
// nothing, and the sheet is free for another connect.
TEST_F(NewConnectionSheetWithServer, CancelEndsTheConnectAtOnceWithoutAWord)
{
    const TunnelTestSupport::StepTimeout longSteps(60);
    START_SSHD(server, {});
    saveConnection();
    struct Case
    {
        const char* name;
        bool quiet; // else the trust question is up
    };
    for (const Case& c : {Case{"server gone quiet", true}, Case{"trust question up", false}}) {
        SCOPED_TRACE(c.name);
        result = -1;
        if (c.quiet) {
            VTSSHTunnel::addKey(server.hostKey(), Loopback, server.port());
            server.pause();
        } else {
            VTUserDefaults::standardUserDefaults().removeObjectForKey(VTSSHTunnel::KnownHostsDefaultsKey);
        }
        LogRecorder log;
        NewConnectionWindowController* sheet = openSheet();
        sheet->onConnect();
        ASSERT_TRUE(sheet->isConnecting());
        if (c.quiet) {
            ASSERT_TRUE(pumpUntil([&] { return !log.messagesContaining(QStringLiteral("TestEngine connecting")).isEmpty(); }));
            TestSupport::pumpEvents(300);
        } else {
            QMessageBox* question = waitForAlert(sheet);
            ASSERT_NE(question, nullptr);
            ASSERT_EQ(question->text(), QStringLiteral("Trust SSH fingerprint?"));
        }
        QElapsedTimer timer;
        timer.start();
        sheet->onCancel();
        EXPECT_EQ(result, 0);
        EXPECT_FALSE(sheet->isConnecting());
        ASSERT_TRUE(pumpUntil([&] { return !log.messagesContaining(QStringLiteral("Cancelled connect ended.")).isEmpty(); }));
        const qint64 elapsed = timer.elapsed();
        TunnelTestSupport::printMeasure(std::string("Cancel to the end of the connect, ") + c.name, elapsed);
        EXPECT_LT(elapsed, 20000) << "ended by the cancel, not by a deadline";
        EXPECT_TRUE(log.events().contains(QStringLiteral("NewConnectionWindow")));
        EXPECT_FALSE(log.events().contains(QStringLiteral("Connect")));
        for (QMessageBox* box : sheet->findChildren<QMessageBox*>())
            EXPECT_FALSE(box->isVisible()) << "no word after a cancel: " << box->text().toStdString();
        EXPECT_TRUE(sheet->connectButton()->isEnabled()) << "free for another connect";
        server.resume();
        delete sheet;
    }
}

// Closing the window (or quitting) mid-connect never waits on the network: the sheet goes
// at once, and the connect it started ends on its own soon after.
TEST_F(NewConnectionSheetWithServer, ClosingTheSheetMidConnectReturnsAtOnce)
{
    const TunnelTestSupport::StepTimeout longSteps(60);
    START_SSHD(server, {});
    saveConnection();
    VTSSHTunnel::addKey(server.hostKey(), Loopback, server.port());
    server.pause();
    LogRecorder log;
    NewConnectionWindowController* sheet = openSheet();
    sheet->onConnect();
    ASSERT_TRUE(pumpUntil([&] { return !log.messagesContaining(QStringLiteral("TestEngine connecting")).isEmpty(); }));
    TestSupport::pumpEvents(300);
    QElapsedTimer timer;
    timer.start();
    delete sheet;
    const qint64 closed = timer.elapsed();
    ASSERT_TRUE(pumpUntil([&] { return log.events().contains(QStringLiteral("NewConnectionWindow")); }));
    const qint64 ended = timer.elapsed();
    TunnelTestSupport::printMeasure("closing the sheet mid-connect", closed);
    TunnelTestSupport::printMeasure("closing the sheet to the end of its connect", ended);
    EXPECT_LT(closed, 20000) << "the window waited for the connect";
    EXPECT_LT(ended, 20000) << "the connect ran on to a deadline";
    EXPECT_TRUE(log.messagesContaining(QStringLiteral("SSH tunnel failed with error: (SSH) The connection to"))
                    .size()
                == 1)
        << log.messages().join(QLatin1Char('\n')).toStdString();
}

// On a single processor Qt's global pool has one thread, which Qt's painting waits for.
// The connect runs on the program's own pool: the trust question it waits for comes up and
// is answered while the window paints, and the window's longest wait is printed.
TEST_F(NewConnectionSheetWithServer, TheTrustQuestionIsAnsweredOnOneCore)
{
    START_SSHD(server, {});
    const TestSupport::ProcessorPin pin(1);
    ASSERT_EQ(pin.count(), 1);
    // As on a machine with one processor, whenever the global pool was first made.
    QThreadPool* qtPool = QThreadPool::globalInstance();
    const int qtThreads = qtPool->maxThreadCount();
    const auto restore = qScopeGuard([&] { qtPool->setMaxThreadCount(qtThreads); });
    qtPool->setMaxThreadCount(1);
    const MainThreadWatch watch("the connect on one core");
    const auto record = saveConnection();
    NewConnectionWindowController* sheet = openSheet();
    QElapsedTimer clock;
    clock.start();
    std::optional<WindowWaitMeter> meter;
    meter.emplace();
    sheet->onConnect();
    QMessageBox* question = waitForAlert(sheet);
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->text(), QStringLiteral("Trust SSH fingerprint?"));
    const qint64 asked = clock.elapsed();
    pressAlertButton(question, QStringLiteral("Trust"));
    ASSERT_TRUE(pumpUntil([&] { return result == 1 || !sheet->isConnecting(); }));
    const qint64 longest = meter->longest();
    meter.reset();
    EXPECT_EQ(result, 1);
    TunnelTestSupport::printMeasure("one core: the trust question up", asked);
    TunnelTestSupport::printMeasure("one core: the connect with its trust question", clock.elapsed());
    TunnelTestSupport::printMeasure("one core: the window's longest wait during the connect", longest);
}
