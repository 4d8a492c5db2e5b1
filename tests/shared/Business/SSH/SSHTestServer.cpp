/*
 * Runs a real sshd on a loopback port with accounts of its own. start() makes the host key, the
 * account files and the configuration in a temporary folder, then launches sshd with a preloaded
 * library that answers account lookups from those files, and reads sshd's log to learn whether it
 * listens. The process id kept on success is what pause() and resume() work from: they walk /proc
 * to reach every session process below it. Functions that can fail return false and put the reason
 * into the caller's string.
 */
#include "SSHTestServer.h"

#include "TunnelTestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMultiHash>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <crypt.h>
#include <grp.h>
#include <pwd.h>
#include <csignal>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString SshdProgram = QStringLiteral("/usr/sbin/sshd");
const QString PrivilegeSeparationFolder = QStringLiteral("/run/sshd");
constexpr int StartAttempts = 5;
// Starting is waited for with a bound only a hang reaches: a busy machine may take its time.
constexpr int ListenWaitMilliseconds = 120000;

// The alphabet must not be empty, since each character is picked by an index into it.
QString randomText(int length, const QString& alphabet)
{
    QString text;
    for (int i = 0; i < length; ++i)
        text += alphabet.at(QRandomGenerator::global()->bounded(int(alphabet.size())));
    return text;
}

// Looks one level below /usr/lib first, where Debian keeps libraries in a folder per architecture,
// then in /usr/lib itself. An empty result means it is not installed.
QString nssWrapperLibrary()
{
    for (const QString& folder : QDir(QStringLiteral("/usr/lib")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString candidate = QStringLiteral("/usr/lib/%1/libnss_wrapper.so").arg(folder);
        if (QFileInfo::exists(candidate))
            return candidate;
    }
    return QFileInfo::exists(QStringLiteral("/usr/lib/libnss_wrapper.so")) ? QStringLiteral("/usr/lib/libnss_wrapper.so")
                                                                            : QString();
}

bool writeFile(const QString& path, const QByteArray& contents)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(contents) == contents.size();
}

// Runs a tool to its end and keeps its standard output; false with the reason.
bool runTool(const QString& program, const QStringList& arguments, QByteArray* output, std::string* problem)
{
    QProcess process;
    process.start(program, arguments);
    // waitForFinished is also false when the program could not be started, so a missing tool ends
    // here too, with errorString() giving the reason. The exit code means something only after a
    // normal exit, hence the order.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        if (problem)
            *problem = QStringLiteral("%1 %2 failed: %3 %4")
                           .arg(program, arguments.join(QLatin1Char(' ')), process.errorString(),
                                QString::fromLocal8Bit(process.readAllStandardError()))
                           .toStdString();
        return false;
    }
    if (output)
        *output = process.readAllStandardOutput();
    return true;
}

} // namespace

SSHTestServer::SSHTestServer() = default;

SSHTestServer::~SSHTestServer()
{
    // A stopped process does not act on SIGTERM until it is continued, so without this the wait
    // below would run out and end in a kill.
    if (m_paused)
        resume();
    if (m_sshd && m_sshd->state() != QProcess::NotRunning) {
        m_sshd->terminate();
        if (!m_sshd->waitForFinished(5000)) {
            m_sshd->kill();
            m_sshd->waitForFinished(5000);
        }
    }
}

bool SSHTestServer::required()
{
    return qEnvironmentVariable("TABULO_REQUIRE_SSHD") == QLatin1String("1");
}

// Leaves the private key at folder/name and the public one beside it with ".pub". ssh-keygen asks
// before it overwrites a file and nobody answers here, so each key in a folder needs its own name.
// All three out pointers must be valid.
bool SSHTestServer::makeKey(KeyType type, const QString& folder, const QString& name, QString* field,
                            QByteArray* blob, std::string* problem)
{
    // The empty string after -N is the passphrase: none, so that ssh-keygen does not prompt for
    // one.
    QStringList arguments{QStringLiteral("-q"), QStringLiteral("-N"), QString(), QStringLiteral("-C"),
                          QStringLiteral("tabulo-test"), QStringLiteral("-f"), QDir(folder).filePath(name),
                          QStringLiteral("-t")};
    switch (type) {
    case KeyType::ED25519:
        arguments << QStringLiteral("ed25519");
        break;
    case KeyType::ECDSA:
        arguments << QStringLiteral("ecdsa") << QStringLiteral("-b") << QStringLiteral("256");
        break;
    case KeyType::RSA:
        arguments << QStringLiteral("rsa") << QStringLiteral("-b") << QStringLiteral("2048");
        break;
    }
    if (!runTool(QStringLiteral("ssh-keygen"), arguments, nullptr, problem))
        return false;
    QFile publicKey(QDir(folder).filePath(name + QStringLiteral(".pub")));
    if (!publicKey.open(QIODevice::ReadOnly)) {
        *problem = "ssh-keygen wrote no public key";
        return false;
    }
    // The file holds "type base64 comment". The first two parts make the field of a known-hosts
    // line, and the decoded second part is the raw key; the comment is dropped.
    const QList<QByteArray> parts = publicKey.readAll().trimmed().split(' ');
    if (parts.size() < 2) {
        *problem = "ssh-keygen wrote an unreadable public key";
        return false;
    }
    *field = QString::fromLatin1(parts.at(0) + ' ' + parts.at(1));
    *blob = QByteArray::fromBase64(parts.at(1));
    return true;
}

// Writes the passwd and group files that stand in for the system's within sshd. The password is
// new for each server and exists in clear only in m_password; the file gets its hash.
bool SSHTestServer::writeAccounts(std::string* problem)
{
    m_password = randomText(24, QStringLiteral("abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789"));
    // The prefix $6$ selects SHA-512 in crypt(3).
    const QByteArray salt =
        "$6$" + randomText(16, QStringLiteral("./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")).toLatin1()
        + "$";
    // The returned hash may point into this buffer, so it has to live until the passwd line is
    // built.
    crypt_data scratch{};
    // On failure crypt_r returns null or a text starting with '*', depending on the library; a
    // usable hash here starts with '$'.
    const char* hash = crypt_r(m_password.toUtf8().constData(), salt.constData(), &scratch);
    if (!hash || hash[0] != '$') {
        *problem = "crypt(3) could not hash the test password";
        return false;
    }

    // sshd drops privileges to its own account while it talks to a client before login.
    uid_t privilegeUid = 65534;
    // These values stay when the machine has no sshd account. The lookup runs in the test process,
    // to which start() does not apply the preloaded library.
    gid_t privilegeGid = 65534;
    if (const passwd* account = getpwnam("sshd")) {
        privilegeUid = account->pw_uid;
        privilegeGid = account->pw_gid;
    }
    const QByteArray home = QFile::encodeName(m_folder.path());
    QByteArray passwdFile = "root:x:0:0:root:/root:/bin/sh\n";
    passwdFile += "sshd:x:" + QByteArray::number(privilegeUid) + ':' + QByteArray::number(privilegeGid)
        + "::/run/sshd:/usr/sbin/nologin\n";
    passwdFile += User.toUtf8() + ':' + hash + ":4242:4242:Tabulo test:" + home + ":/bin/sh\n";
    // The password field is empty, so sshd lets this account in without one, provided the options
    // set permitEmptyPasswords.
    passwdFile += OpenUser.toUtf8() + "::4243:4242:Tabulo open test:" + home + ":/bin/sh\n";
    QByteArray groupFile = "root:x:0:\ntabulo:x:4242:\n";
    groupFile += "sshd:x:" + QByteArray::number(privilegeGid) + ":\n";
    if (!writeFile(m_folder.filePath(QStringLiteral("passwd")), passwdFile)
        || !writeFile(m_folder.filePath(QStringLiteral("group")), groupFile)) {
        *problem = "could not write the test accounts";
        return false;
    }
    return true;
}

bool SSHTestServer::writeConfig(const Options& options, quint16 port)
{
    const auto yesNo = [](bool on) { return on ? QByteArrayLiteral("yes") : QByteArrayLiteral("no"); };
    QByteArray config;
    config += "ListenAddress 127.0.0.1:" + QByteArray::number(port) + '\n';
    config += "HostKey " + QFile::encodeName(m_folder.filePath(QStringLiteral("host_key"))) + '\n';
    config += "PidFile none\n";
    // With PAM the machine's own rules would judge the password instead of the hash in the test's
    // passwd file.
    config += "UsePAM no\n";
    config += "PasswordAuthentication " + yesNo(options.passwordAuthentication) + '\n';
    config += "PermitEmptyPasswords " + yesNo(options.permitEmptyPasswords) + '\n';
    config += "KbdInteractiveAuthentication " + yesNo(options.keyboardInteractive) + '\n';
    config += "PubkeyAuthentication yes\n";
    // Public-key login is offered as a method, yet no key can succeed, so a client has to go on to
    // another one.
    config += "AuthorizedKeysFile none\n";
    config += "PermitRootLogin no\n";
    config += "AllowTcpForwarding yes\n";
    config += "StrictModes no\n";
    config += "UseDNS no\n";
    config += "PrintMotd no\n";
    config += "LogLevel VERBOSE\n";
    // libssh2 1.10 signs with RSA only as "ssh-rsa" (SHA-1), which OpenSSH refuses unless
    // asked to allow it.
    if (options.keyType == KeyType::RSA)
        config += "HostKeyAlgorithms +ssh-rsa\n";
    return writeFile(m_folder.filePath(QStringLiteral("sshd_config")), config);
}

bool SSHTestServer::start(const Options& options, std::string* problem)
{
    if (!QFileInfo(SshdProgram).isExecutable()) {
        *problem = "no sshd at /usr/sbin/sshd (Debian package openssh-server; ./scripts/install-deps.sh --tests installs it)";
        return false;
    }
    const QString wrapper = nssWrapperLibrary();
    if (wrapper.isEmpty()) {
        *problem = "no libnss_wrapper.so (Debian package libnss-wrapper; ./scripts/install-deps.sh --tests installs it)";
        return false;
    }
    if (geteuid() != 0) {
        *problem = "the test sshd checks passwords, which needs root";
        return false;
    }
    if (!m_folder.isValid()) {
        *problem = "no temporary folder";
        return false;
    }
    // Tests running side by side may make it at the same moment.
    if (mkdir(QFile::encodeName(PrivilegeSeparationFolder).constData(), 0755) != 0 && errno != EEXIST) {
        *problem = "could not make /run/sshd for sshd's privilege separation";
        return false;
    }
    // Made once, ahead of the attempts: a retry changes only the port, so the key that callers
    // read stays the same.
    if (!makeKey(options.keyType, m_folder.path(), QStringLiteral("host_key"), &m_hostKeyField, &m_hostKey, problem)
        || !writeAccounts(problem))
        return false;

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The library is loaded into sshd alone, through its environment, and takes the place of any
    // LD_PRELOAD inherited from the tests.
    environment.insert(QStringLiteral("LD_PRELOAD"), wrapper);
    environment.insert(QStringLiteral("NSS_WRAPPER_PASSWD"), m_folder.filePath(QStringLiteral("passwd")));
    environment.insert(QStringLiteral("NSS_WRAPPER_GROUP"), m_folder.filePath(QStringLiteral("group")));
    const QString logPath = m_folder.filePath(QStringLiteral("sshd.log"));

    // Only a port taken by another program leads to another round; any other failure leaves the
    // loop at once and is reported with the log.
    for (int attempt = 0; attempt < StartAttempts; ++attempt) {
        // Free now; sshd may still lose it to another program, so a clash tries another.
        const quint16 port = TunnelTestSupport::closedLoopbackPort();
        if (port == 0 || !writeConfig(options, port)) {
            *problem = "could not prepare the sshd configuration";
            return false;
        }
        QFile::remove(logPath);
        m_sshd = std::make_unique<QProcess>();
        m_sshd->setProcessEnvironment(environment);
        m_sshd->setStandardOutputFile(logPath);
        // Both streams go to one file; appending keeps the second open from emptying it. With -e
        // sshd logs to standard error, so its messages arrive here.
        m_sshd->setStandardErrorFile(logPath, QIODevice::Append);
        // A test process that dies (a crash, a sanitizer's stop) takes its sshd along.
        m_sshd->setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
        // sshd re-executes itself for every connection, so it wants its absolute path.
        m_sshd->start(SshdProgram, {QStringLiteral("-D"), QStringLiteral("-e"), QStringLiteral("-f"),
                                    m_folder.filePath(QStringLiteral("sshd_config"))});
        if (!m_sshd->waitForStarted(ListenWaitMilliseconds)) {
            *problem = "sshd did not start: " + m_sshd->errorString().toStdString();
            return false;
        }
        const QString listening = QStringLiteral("Server listening on 127.0.0.1 port %1.").arg(port);
        QElapsedTimer waited;
        waited.start();
        // waitForFinished serves as the 20 ms pause between looks and also notices when sshd
        // exits, which ends the loop early.
        while (waited.elapsed() < ListenWaitMilliseconds && m_sshd->state() == QProcess::Running
               && !log().contains(listening)) {
            m_sshd->waitForFinished(20);
        }
        // Read once more, because the loop also ends on a timeout or on sshd's exit.
        if (log().contains(listening)) {
            m_port = port;
            m_pid = pid_t(m_sshd->processId());
            return true;
        }
        // Ended before the log is judged, so that nothing more is written to it.
        m_sshd->kill();
        m_sshd->waitForFinished(5000);
        if (!log().contains(QStringLiteral("Address already in use")))
            break;
    }
    *problem = "sshd did not come up: " + log().toStdString();
    return false;
}

// Empty when the file cannot be opened, which start() takes as not listening yet.
QString SSHTestServer::log() const
{
    QFile file(m_folder.filePath(QStringLiteral("sshd.log")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

namespace {

// The process and every process below it, found through the parents /proc names.
QList<pid_t> processTree(pid_t root)
{
    // Maps each parent to its children.
    QMultiHash<pid_t, pid_t> children;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isNumber = false;
        const pid_t pid = pid_t(entry.toInt(&isNumber));
        if (!isNumber)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        // A process may end between the listing and this open; it is then left out.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold anything, so read after its last ')'.
        const QByteArray text = stat.readAll();
        // The 2 skips the parenthesis and the space after it. For "123 (a b) S 45 ..." the fields
        // begin with "S" and "45", so 123 is entered as a child of 45.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1)
            children.insert(pid_t(fields.at(1).toInt()), pid);
    }
    QList<pid_t> tree{root};
    // The list grows while it is walked: each entry appends its own children until none are left.
    // An index stays valid when the list reallocates, as an iterator would not.
    for (qsizetype i = 0; i < tree.size(); ++i)
        tree << children.values(tree.at(i));
    return tree;
}

// The state letter of a process ('T' when stopped), or 0 when it is gone.
char processState(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    const qsizetype after = text.lastIndexOf(')');
    return after >= 0 && after + 2 < text.size() ? text.at(after + 2) : 0;
}

} // namespace

// When this returns, a look at the tree has found nothing running, so clients get no answer until
// resume(). Without a started server it does nothing.
void SSHTestServer::pause()
{
    if (m_pid <= 0)
        return;
    // Stopped until a look at the whole tree finds every process stopped: a session that
    // was forking as the signals went out (sshd forks a child of its own after the login)
    // has a child the first look missed.
    for (;;) {
        bool allStopped = true;
        for (const pid_t pid : processTree(m_pid)) {
            // Stopped, or on its way out.
            const char state = processState(pid);
            // T is stopped, t is stopped by a tracer, Z is a zombie and X is dead; 0 means the
            // process is gone.
            if (state == 0 || std::strchr("TtZX", state))
                continue;
            // Sending the signal does not count as stopped: another pass has to see it. Two
            // running processes are signalled in the first pass, and the loop ends in a later one
            // that finds both at T and no newcomer.
            allStopped = false;
            ::kill(pid, SIGSTOP);
        }
        if (allStopped)
            break;
        QThread::msleep(1);
    }
    m_paused = true;
}

void SSHTestServer::resume()
{
    if (m_pid <= 0)
        return;
    // Stopped processes cannot fork, so one look at the tree finds all of them.
    for (const pid_t pid : processTree(m_pid))
        ::kill(pid, SIGCONT);
    m_paused = false;
}

// Asks ssh-keygen rather than the tunnel's code, so tests can check the tunnel's fingerprints
// against it. The result is colon-separated hex without the "MD5:" prefix, or empty if the tool
// fails.
QString SSHTestServer::md5Fingerprint() const
{
    QByteArray output;
    runTool(QStringLiteral("ssh-keygen"),
            {QStringLiteral("-l"), QStringLiteral("-E"), QStringLiteral("md5"), QStringLiteral("-f"),
             m_folder.filePath(QStringLiteral("host_key.pub"))},
            &output, nullptr);
    static const QRegularExpression md5(QStringLiteral(R"(MD5:([0-9a-f:]+))"));
    const QRegularExpressionMatch match = md5.match(QString::fromLatin1(output));
    return match.hasMatch() ? match.captured(1) : QString();
}
