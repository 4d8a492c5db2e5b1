// A keyboard-interactive server that never stops asking: a paramiko server of the test's own
// (sshd without PAM asks nothing). Each round is the server's answer, so it gets the step's
// time anew; after 10 rounds the login is given up, and the message says so.
#include "EchoServer.h"
#include "EventPump.h"
#include "SSHTestServer.h"
#include "TunnelTestSupport.h"
#include "VTSSHTunnel.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace TunnelTestSupport;

namespace {

const QString AskingHost = QStringLiteral("127.0.0.1");

// Listens on a port of 127.0.0.1 the kernel picks, prints "<port> <host key blob in base64>"
// and asks every login one more question after each answer, as long as the client answers.
const char* const AskingServerScript = R"(
import socket, sys, threading
import paramiko

class Asking(paramiko.ServerInterface):
    def __init__(self):
        self.rounds = 0
    def get_allowed_auths(self, username):
        return "keyboard-interactive"
    def question(self):
        self.rounds += 1
        query = paramiko.InteractiveQuery("", "")
        query.add_prompt("Code %d: " % self.rounds, False)
        return query
    def check_auth_interactive(self, username, submethods):
        return self.question()
    def check_auth_interactive_response(self, responses):
        return self.question()

key = paramiko.ECDSAKey.generate()
listener = socket.socket()
listener.bind(("127.0.0.1", 0))
listener.listen(8)
print(listener.getsockname()[1], key.get_base64(), flush=True)
while True:
    connection, _ = listener.accept()
    transport = paramiko.Transport(connection)
    transport.add_server_key(key)
    transport.start_server(server=Asking())
)";

class AskingServer
{
public:
    ~AskingServer()
    {
        m_process.kill();
        m_process.waitForFinished(TestSupport::HangBoundMs);
    }
    // Starts the server; false with the reason.
    bool start(std::string* problem)
    {
        const QString script = m_folder.filePath(QStringLiteral("asking.py"));
        QFile file(script);
        if (!file.open(QIODevice::WriteOnly) || file.write(AskingServerScript) < 0) {
            *problem = "could not write the server's script";
            return false;
        }
        file.close();
        m_process.start(QStringLiteral("/usr/bin/python3"), {script});
        if (!m_process.waitForStarted(TestSupport::HangBoundMs)) {
            *problem = "python3 did not start";
            return false;
        }
        QElapsedTimer waited;
        waited.start();
        while (!m_process.canReadLine() && m_process.state() == QProcess::Running
               && waited.elapsed() < TestSupport::HangBoundMs)
            m_process.waitForReadyRead(1000);
        const QList<QByteArray> fields = m_process.readLine().trimmed().split(' ');
        bool isNumber = false;
        m_port = fields.size() == 2 ? fields.at(0).toUShort(&isNumber) : 0;
        m_hostKey = fields.size() == 2 ? QByteArray::fromBase64(fields.at(1)) : QByteArray();
        if (!isNumber || m_hostKey.isEmpty()) {
            *problem = "the paramiko server said no port (is python3-paramiko installed?): "
                + m_process.readAllStandardError().toStdString();
            return false;
        }
        return true;
    }
    [[nodiscard]] quint16 port() const { return m_port; }
    [[nodiscard]] const QByteArray& hostKey() const { return m_hostKey; }

private:
    QTemporaryDir m_folder;
    QProcess m_process;
    quint16 m_port = 0;
    QByteArray m_hostKey;
};

} // namespace

TEST(TunnelKeyboardInteractive, AServerThatKeepsAskingIsGivenUpAfterTenRounds)
{
    PrivateHome home;
    EchoServer echo;
    AskingServer server;
    std::string problem;
    if (!server.start(&problem)) {
        // The same switch as sshd's: CI has every package of the tests.
        if (!SSHTestServer::required())
            GTEST_SKIP() << problem;
        FAIL() << problem;
    }
    // The step's time is long against the ten rounds of a server that answers at once: the
    // rounds, not the clock, end the login.
    const StepTimeout timeout(30);
    VTSSHTunnel::addKey(server.hostKey(), AskingHost, server.port());
    ScriptedDelegate delegate;
    delegate.answers = {QStringLiteral("123456")};
    VTSSHTunnel tunnel;
    tunnel.setSshHostName(AskingHost);
    tunnel.setSshPort(server.port());
    tunnel.setSshUsername(SSHTestServer::User);
    tunnel.setForwardToHost(AskingHost);
    tunnel.setForwardToPort(echo.port());
    tunnel.setTunnelDelegate(&delegate);
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(tunnel.connect());
    printMeasure("keyboard-interactive login given up after ten rounds", timer.elapsed());
    EXPECT_EQ(tunnel.error().localizedDescription(),
              QStringLiteral("(SSH) The SSH server 127.0.0.1:%1 kept asking keyboard-interactive questions: the login "
                             "was given up after 10 rounds.")
                  .arg(server.port()));
    const QList<QStringList> asked = delegate.promptRequests();
    ASSERT_EQ(asked.size(), VTSSHTunnel::MaxKeyboardInteractiveRounds);
    for (int round = 0; round < asked.size(); ++round)
        EXPECT_EQ(asked.at(round), QStringList{QStringLiteral("Code %1: ").arg(round + 1)});
    EXPECT_LT(timer.elapsed(), 30000) << "ended by the step's time, not by the rounds";
}
