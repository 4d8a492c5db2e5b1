// Host-key trust judged against OpenSSH itself: each known-hosts file of the table is given
// to `ssh-keygen -F` (which lines name the server) and to `ssh` with strict checking against
// a real sshd (what it makes of the server's key), and the tunnel must judge it the same.
#include "EchoServer.h"
#include "EventPump.h"
#include "SSHTestServer.h"
#include "TunnelTestSupport.h"
#include "VTKnownHostsFile.h"
#include "VTSSHTunnel.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace TunnelTestSupport;

namespace {

// The wildcard rows of the table and the expected messages spell this address out, so they must
// change together with it.
const QString OracleHost = QStringLiteral("127.0.0.1");

// The common scale on which ssh and the tunnel are compared. Undecided stands for a timeout or a
// failure that says nothing about the key; no row of the table expects it, so it fails the case.
enum class Verdict { Known, Changed, Revoked, Unknown, Undecided };

const char* verdictName(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Known:
        return "known";
    case Verdict::Changed:
        return "changed";
    case Verdict::Revoked:
        return "revoked";
    case Verdict::Unknown:
        return "unknown";
    case Verdict::Undecided:
        break;
    }
    return "undecided";
}

// Holds what one judgement needs: the known-hosts file, a real sshd, and an echo server as the
// tunnel's far end. Each test gets its own set, and each verdict method reads the file as it
// stands when called, so a test writes the file first and asks afterwards.
class KnownHostsOracle : public ::testing::Test
{
protected:
    [[nodiscard]] QString knownHostsPath() const { return home.path() + QStringLiteral("/.ssh/known_hosts"); }

    // What OpenSSH's client makes of the server's key with the known-hosts file: strict
    // checking, no other file, no configuration, no login attempted past the key.
    [[nodiscard]] Verdict sshVerdict(QString* output) const
    {
        QProcess ssh;
        ssh.start(QStringLiteral("ssh"),
                  {QStringLiteral("-F"), QStringLiteral("/dev/null"), QStringLiteral("-o"),
                   QStringLiteral("StrictHostKeyChecking=yes"), QStringLiteral("-o"),
                   QStringLiteral("UserKnownHostsFile=") + knownHostsPath(), QStringLiteral("-o"),
                   QStringLiteral("GlobalKnownHostsFile=/dev/null"), QStringLiteral("-o"), QStringLiteral("BatchMode=yes"),
                   QStringLiteral("-o"), QStringLiteral("CheckHostIP=no"), QStringLiteral("-o"),
                   QStringLiteral("UpdateHostKeys=no"), QStringLiteral("-o"),
                   QStringLiteral("PreferredAuthentications=password"), QStringLiteral("-p"),
                   QString::number(server.port()), SSHTestServer::User + QLatin1Char('@') + OracleHost,
                   QStringLiteral("true")});
        // On this path *output stays as the caller passed it.
        if (!ssh.waitForFinished(TestSupport::HangBoundMs))
            return Verdict::Undecided;
        *output = QString::fromLocal8Bit(ssh.readAllStandardError());
        // Its last word decides: a warning of a second look (under the bare host) may come
        // before it.
        if (output->contains(QStringLiteral("has changed and you have requested strict checking")))
            return Verdict::Changed;
        // Must come before the test for a revoked key: for a key revoked under the bare host only,
        // the output may hold that warning as well, yet the table expects Unknown.
        if (output->contains(QStringLiteral("host key is known for"))
            && output->contains(QStringLiteral("you have requested strict checking")))
            return Verdict::Unknown;
        if (output->contains(QStringLiteral("REVOKED HOST KEY")))
            return Verdict::Revoked;
        // Past the key: the login is refused, since no password can be typed.
        if (output->contains(QStringLiteral("Permission denied")))
            return Verdict::Known;
        // Reached when ssh failed for another reason, such as no connection; the caller prints the
        // output with the failed check.
        return Verdict::Undecided;
    }

    // The lines (1-based) `ssh-keygen -F` finds for the server's name.
    [[nodiscard]] QList<int> keygenLines() const
    {
        // The exit code is not looked at, since ssh-keygen also reports a name it did not find
        // that way; the result is then an empty list.
        QProcess keygen;
        keygen.start(QStringLiteral("ssh-keygen"),
                     {QStringLiteral("-F"), knownHostsName(OracleHost, server.port()), QStringLiteral("-f"),
                      knownHostsPath()});
        // No line has the number -1, so a hang cannot pass for agreement with
        // linesNamingTheServer().
        if (!keygen.waitForFinished(TestSupport::HangBoundMs))
            return {-1};
        static const QRegularExpression found(QStringLiteral("^# Host .* found: line (\\d+)"),
                                              QRegularExpression::MultilineOption);
        QList<int> lines;
        auto matches = found.globalMatch(QString::fromLocal8Bit(keygen.readAllStandardOutput()));
        while (matches.hasNext())
            lines << matches.next().captured(1).toInt();
        return lines;
    }

    // The lines whose host field names the server, as the tunnel reads them.
    [[nodiscard]] QList<int> linesNamingTheServer(const QStringList& lines) const
    {
        // The name comes from the tunnel's own code here, while keygenLines() takes it from the
        // test support, so a difference between the two shows up as well.
        const QByteArray name = VTKnownHostsFile::lookupName(OracleHost, server.port()).toUtf8();
        QList<int> found;
        for (int i = 0; i < lines.size(); ++i) {
            QStringList fields = lines.at(i).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            // A line of an unknown marker is no line at all.
            if (!fields.isEmpty() && fields.first().startsWith(QLatin1Char('@'))) {
                // The marker is taken off so that the host field comes first, as in a plain line.
                // Revoked and authority lines therefore count as naming the server, whatever they
                // mean for the verdict.
                if (fields.first() != QLatin1String("@revoked") && fields.first() != QLatin1String("@cert-authority"))
                    continue;
                fields.removeFirst();
            }
            // A host field needs a key after it, so a lone word is passed over, as are comments.
            // In the last row of the table only the fifth entry gets through, which gives {5}.
            if (fields.size() >= 2 && !fields.first().startsWith(QLatin1Char('#'))
                && VTKnownHostsFile::hostFieldMatches(fields.first().toUtf8(), name))
                found << i + 1;
        }
        return found;
    }

    // What the tunnel makes of the server's key, through a real connect with an empty
    // store of trusted keys.
    [[nodiscard]] Verdict tunnelVerdict(QString* message) const
    {
        // A new tunnel for each call, gone on return, so nothing of an earlier connection sways
        // the verdict. Unlike the ssh run it logs in with the right password: Known needs the
        // whole connect to succeed, and a failure past the key check ends as Undecided.
        VTSSHTunnel tunnel;
        tunnel.setSshHostName(OracleHost);
        tunnel.setSshPort(server.port());
        tunnel.setSshUsername(SSHTestServer::User);
        tunnel.setSshPassword(server.password());
        tunnel.setForwardToHost(OracleHost);
        tunnel.setForwardToPort(echo.port());
        // *message is written only on failure; after Known it keeps its former text.
        if (tunnel.connect())
            return Verdict::Known;
        *message = tunnel.error().localizedDescription();
        switch (tunnel.error().code()) {
        case VTSSHTunnel::HostKeyMismatchErrorCode:
            return Verdict::Changed;
        case VTSSHTunnel::HostKeyRevokedErrorCode:
            return Verdict::Revoked;
        case VTSSHTunnel::HostKeyNotVerifiedErrorCode:
            return Verdict::Unknown;
        default:
            return Verdict::Undecided;
        }
    }

    // Destroyed in reverse order: the sshd stops first, then the echo server, and the home folder
    // goes last.
    PrivateHome home;
    EchoServer echo;
    SSHTestServer server;
};

} // namespace

// Writes each row's file, asks ssh, the tunnel and ssh-keygen about it, and compares the answers.
// One sshd with one host key serves all rows, so only the file changes between them.
TEST_F(KnownHostsOracle, TheTunnelJudgesEachFileAsOpenSSHDoes)
{
    START_SSHD(server, {});
    QString otherField, otherTypeField;
    QByteArray otherKey, otherTypeKey;
    std::string problem;
    ASSERT_TRUE(SSHTestServer::makeKey(SSHTestServer::KeyType::ED25519, home.path(), QStringLiteral("other"),
                                       &otherField, &otherKey, &problem))
        << problem;
    ASSERT_TRUE(SSHTestServer::makeKey(SSHTestServer::KeyType::ECDSA, home.path(), QStringLiteral("other-type"),
                                       &otherTypeField, &otherTypeKey, &problem))
        << problem;
    const QString key = server.hostKeyField();
    const QString at = knownHostsName(OracleHost, server.port());
    const QString port = QString::number(server.port());
    // The key field is the type and the base64 text, so a line built here has three parts, or four
    // once a marker is put in front.
    auto line = [](const QString& hosts, const QString& field) { return hosts + QLatin1Char(' ') + field; };
    struct Case
    {
        const char* name;
        QStringList lines;
        Verdict expected;
    };
    // There are two looks: first under the name with the port, then under the bare host, where
    // only a matching key counts. With "!name,*" the negation beats the star in the first look,
    // and the star matches in the second: the server's key gives Known, another key Unknown. A
    // plain "*" with another key already matches in the first look and gives Changed. Among
    // several lines for one name a single match is enough, unless the server's key is also
    // revoked.
    const QList<Case> cases{
        {"the server's name and port", {line(at, key)}, Verdict::Known},
        {"the bare host holding the server's key", {line(OracleHost, key)}, Verdict::Known},
        {"another key for port 22 blocks nothing", {line(OracleHost, otherField)}, Verdict::Unknown},
        {"the server's name and port decide before the bare host",
         {line(OracleHost, key), line(at, otherField)},
         Verdict::Changed},
        {"revoked for the bare host only", {QStringLiteral("@revoked ") + line(OracleHost, key)}, Verdict::Unknown},
        {"another key", {line(at, otherField)}, Verdict::Changed},
        {"hashed name", {line(hashedHostName(at), key)}, Verdict::Known},
        {"hashed name, another key", {line(hashedHostName(at), otherField)}, Verdict::Changed},
        {"hashed bare host", {line(hashedHostName(OracleHost), key)}, Verdict::Known},
        {"hashed bare host, another key", {line(hashedHostName(OracleHost), otherField)}, Verdict::Unknown},
        {"wildcard", {line(QStringLiteral("[127.0.0.*]:") + port, key)}, Verdict::Known},
        {"one-character wildcard in a list",
         {line(QStringLiteral("db.example.org,[127.0.0.?]:") + port, key)},
         Verdict::Known},
        {"a star names every host", {line(QStringLiteral("*"), otherField)}, Verdict::Changed},
        {"a negated name rules the line out", {line(QStringLiteral("*,!") + at, otherField)}, Verdict::Unknown},
        {"negation first", {line(QLatin1Char('!') + at + QStringLiteral(",*"), otherField)}, Verdict::Unknown},
        {"negated for the port, the bare host holds the key",
         {line(QLatin1Char('!') + at + QStringLiteral(",*"), key)},
         Verdict::Known},
        {"negation of another host", {line(QStringLiteral("!db.example.org,") + at, key)}, Verdict::Known},
        {"revoked beside a plain line", {line(at, key), QStringLiteral("@revoked ") + line(at, key)}, Verdict::Revoked},
        {"revoked for every host", {QStringLiteral("@revoked ") + line(QStringLiteral("*"), key)}, Verdict::Revoked},
        {"revoked for another host", {QStringLiteral("@revoked ") + line(QStringLiteral("db.example.org"), key)},
         Verdict::Unknown},
        {"another key revoked", {QStringLiteral("@revoked ") + line(at, otherField), line(at, key)}, Verdict::Known},
        {"a certificate authority is no host key", {QStringLiteral("@cert-authority ") + line(at, key)},
         Verdict::Unknown},
        {"a key of another type only", {line(at, otherTypeField)}, Verdict::Changed},
        {"a key of another type beside the server's", {line(at, otherTypeField), line(at, key)}, Verdict::Known},
        {"another key before the server's", {line(at, otherField), line(at, key)}, Verdict::Known},
        {"the server's before another key", {line(at, key), line(at, otherField)}, Verdict::Known},
        {"comments, blanks and garbage around",
         {QStringLiteral("# a comment"), QString(), QStringLiteral("garbage"), QStringLiteral("@unknown ") + line(at, otherField),
          line(at, key)},
         Verdict::Known},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Stops the whole test on failure, since the next verdicts would otherwise be about the
        // previous row's file.
        ASSERT_TRUE(home.writeKnownHosts(c.lines));
        QString sshOutput, tunnelMessage;
        const Verdict ssh = sshVerdict(&sshOutput);
        const Verdict tunnel = tunnelVerdict(&tunnelMessage);
        // ssh is held against the table, and then the tunnel against ssh rather than the table. A
        // failure here means that the installed OpenSSH judges otherwise than the row says; a
        // failure of the next check means that the tunnel departs from OpenSSH. One side is a
        // std::string so that the texts are compared, not the pointers.
        EXPECT_EQ(verdictName(ssh), std::string(verdictName(c.expected))) << sshOutput.toStdString();
        EXPECT_EQ(verdictName(tunnel), std::string(verdictName(ssh))) << tunnelMessage.toStdString();
        // Compares the lines found, not the verdict, so a misread host field shows even where the
        // verdict happens to agree. For the row "revoked beside a plain line" the tunnel's side
        // gives {1, 2}.
        EXPECT_EQ(linesNamingTheServer(c.lines), keygenLines());
        std::printf("case: %s: ssh %s, tunnel %s\n", c.name, verdictName(ssh), verdictName(tunnel));
    }
}

// The refusals say what OpenSSH's warnings say: which line, and both fingerprints.
TEST_F(KnownHostsOracle, ARevokedOrChangedKeyIsRefusedEvenWhenTrustedAndSaysWhy)
{
    START_SSHD(server, {});
    QString otherField;
    QByteArray otherKey;
    std::string problem;
    ASSERT_TRUE(SSHTestServer::makeKey(SSHTestServer::KeyType::ED25519, home.path(), QStringLiteral("other"),
                                       &otherField, &otherKey, &problem))
        << problem;
    const QString at = knownHostsName(OracleHost, server.port());
    // Trusted before either check, so both refusals below show that the file outranks the user's
    // own trust.
    VTSSHTunnel::addKey(server.hostKey(), OracleHost, server.port());

    QString message;
    // The comment pushes the revoked line to second place, so the message must count every line of
    // the file, not just the entries.
    ASSERT_TRUE(home.writeKnownHosts({QStringLiteral("# first"), QStringLiteral("@revoked ") + at + QLatin1Char(' ')
                                                                   + server.hostKeyField()}));
    EXPECT_EQ(tunnelVerdict(&message), Verdict::Revoked);
    EXPECT_EQ(message, QStringLiteral("(SSH) The host key of the SSH server 127.0.0.1:%1 is marked as revoked in the "
                                      "known_hosts file (line 2): the connection is refused. Key fingerprint: %2.")
                           .arg(server.port())
                           .arg(server.md5Fingerprint()));

    ASSERT_TRUE(home.writeKnownHosts({at + QLatin1Char(' ') + otherField}));
    EXPECT_EQ(tunnelVerdict(&message), Verdict::Changed);
    // The port fills %1; the two-argument call then fills the lowest markers left, so the offered
    // key goes to %2 and the recorded one to %3. Swapping them would reverse what the message
    // says.
    EXPECT_EQ(message, QStringLiteral("(SSH) The host key of the SSH server 127.0.0.1:%1 differs from the key the "
                                      "known_hosts file records for that host (line 1): the server offers %2, the file "
                                      "records %3. The server's key may have been replaced, or someone may be "
                                      "intercepting the connection: it is refused.")
                           .arg(server.port())
                           .arg(server.md5Fingerprint(), VTSSHTunnel::fingerprint(otherKey)));
}

// A line for the bare host (port 22) leaves a server on another port to the question, and
// to the key the user trusted for it.
TEST_F(KnownHostsOracle, ALineForPortTwentyTwoLeavesAnotherPortToTheTrustedKey)
{
    START_SSHD(server, {});
    QString otherField;
    QByteArray otherKey;
    std::string problem;
    ASSERT_TRUE(SSHTestServer::makeKey(SSHTestServer::KeyType::ED25519, home.path(), QStringLiteral("other"),
                                       &otherField, &otherKey, &problem))
        << problem;
    // The host is written without a port, and the key is not the server's.
    ASSERT_TRUE(home.writeKnownHosts({OracleHost + QLatin1Char(' ') + otherField}));
    QString message;
    EXPECT_EQ(tunnelVerdict(&message), Verdict::Unknown) << message.toStdString();
    // The file stays as it is; only the trusted key is added, so the change from Unknown to Known
    // comes from that alone.
    VTSSHTunnel::addKey(server.hostKey(), OracleHost, server.port());
    EXPECT_EQ(tunnelVerdict(&message), Verdict::Known) << message.toStdString();
}
