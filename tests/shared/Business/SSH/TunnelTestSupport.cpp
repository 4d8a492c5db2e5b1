/*
 * Supports the SSH tunnel tests with scripted answers, temporary process-wide settings and plain
 * blocking sockets on the loopback. The scoped objects change the HOME variable and entries of the
 * user defaults when made and reset them when destroyed, so they have to outlive the tunnels that
 * depend on them. The socket functions hand raw descriptors to their caller, who closes them. The
 * quiet peer builds on the same functions and adds a thread, which an eventfd wakes and ends.
 */
#include "TunnelTestSupport.h"

#include "VTSSHTunnel.h"
#include "VTUserDefaults.h"

#include <QDir>
#include <QFile>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace TunnelTestSupport {

QString ScriptedDelegate::SSHTunnelRequestPasswordForUser(const QString& user)
{
    // Guards the records against a test that reads them while the connecting thread is still
    // asking. Tests write `password` and `answers` without this lock, so both have to be set
    // before the tunnel connects.
    std::lock_guard lock(m_mutex);
    m_passwordRequests << user;
    return password;
}

QStringList ScriptedDelegate::SSHTunnelRequestPrompts(const QStringList& prompts)
{
    std::lock_guard lock(m_mutex);
    m_promptRequests << prompts;
    return answers;
}

QStringList ScriptedDelegate::passwordRequests() const
{
    std::lock_guard lock(m_mutex);
    return m_passwordRequests;
}

QList<QStringList> ScriptedDelegate::promptRequests() const
{
    std::lock_guard lock(m_mutex);
    return m_promptRequests;
}

PrivateHome::PrivateHome()
    : m_previousHome(qgetenv("HOME"))
{
    qputenv("HOME", QFile::encodeName(m_folder.path()));
    // QFile creates a missing file but not its directory, so writeKnownHosts() depends on this
    // one.
    QDir(m_folder.path()).mkpath(QStringLiteral(".ssh"));
    // Drops keys that an earlier test stored, which could otherwise decide this test's host key
    // check.
    VTUserDefaults::standardUserDefaults().removeObjectForKey(VTSSHTunnel::KnownHostsDefaultsKey);
}

PrivateHome::~PrivateHome()
{
    qputenv("HOME", m_previousHome);
    VTUserDefaults::standardUserDefaults().removeObjectForKey(VTSSHTunnel::KnownHostsDefaultsKey);
}

SilentListener::SilentListener(const QByteArray& banner)
    : m_banner(banner)
{
    m_listenSocket = listenOnLoopback(8, &m_port);
    // The counter starts at 0, so the event is not readable until the destructor writes to it.
    m_stopEvent = eventfd(0, EFD_CLOEXEC);
    if (m_port == 0)
        return;
    m_thread = std::thread([this] {
        QList<int> held;
        pollfd waits[2] = {{m_listenSocket, POLLIN, 0}, {m_stopEvent, POLLIN, 0}};
        // Waits without a time limit, for a connection or the stop event. A connection that is
        // pending when the stop event fires is left unaccepted.
        while (poll(waits, 2, -1) >= 0 && waits[1].revents == 0) {
            if (waits[0].revents == 0)
                continue;
            const int connection = accept4(m_listenSocket, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0)
                continue;
            // Closing the connection here would show the peer an end of file instead of silence,
            // so it stays open until the loop ends.
            held << connection;
            if (!m_banner.isEmpty())
                sendAll(connection, m_banner);
            // Counted after the banner has gone out, so a test that sees the new count need not
            // wait for the sending.
            ++m_accepted;
        }
        for (const int connection : held)
            close(connection);
    });
}

SilentListener::~SilentListener()
{
    // There is no thread if listening failed. Otherwise it has to be joined before the descriptors
    // are closed, because it polls both of them.
    if (m_thread.joinable()) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = write(m_stopEvent, &one, sizeof one);
        m_thread.join();
    }
    close(m_listenSocket);
    close(m_stopEvent);
}

StepTimeout::StepTimeout(double seconds)
{
    VTUserDefaults::standardUserDefaults().setDouble(seconds, VTSSHTunnel::StepTimeoutDefaultsKey);
}

StepTimeout::~StepTimeout()
{
    VTUserDefaults::standardUserDefaults().removeObjectForKey(VTSSHTunnel::StepTimeoutDefaultsKey);
}

void printMeasure(const std::string& what, qint64 milliseconds)
{
    std::printf("measured: %s: %lld ms\n", what.c_str(), static_cast<long long>(milliseconds));
    std::fflush(stdout);
}

int threadCount()
{
    // Linux keeps one directory per thread here, the calling thread included: a process with one
    // extra worker gives 2.
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

bool PrivateHome::writeKnownHosts(const QStringList& lines) const
{
    QFile file(QDir(m_folder.path()).filePath(QStringLiteral(".ssh/known_hosts")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    for (const QString& line : lines)
        file.write(line.toUtf8() + '\n');
    return true;
}

QString hashedHostName(const QString& name)
{
    QByteArray salt(20, Qt::Uninitialized);
    for (char& byte : salt)
        byte = char(QRandomGenerator::global()->bounded(256));
    const QByteArray hash = QMessageAuthenticationCode::hash(name.toUtf8(), salt, QCryptographicHash::Sha1);
    return QStringLiteral("|1|%1|%2").arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(hash.toBase64()));
}

QString knownHostsName(const QString& host, quint16 port)
{
    return port == 22 ? host : QStringLiteral("[%1]:%2").arg(host).arg(port);
}

QByteArray socketAddress(const char* address, quint16 port)
{
    sockaddr_in v4{};
    // inet_pton returns 1 only for a well-formed address and looks up no names. "::1" fails here
    // and goes on to the IPv6 attempt; text that fits neither gives an empty array.
    if (inet_pton(AF_INET, address, &v4.sin_addr) == 1) {
        v4.sin_family = AF_INET;
        v4.sin_port = htons(port);
        return QByteArray(reinterpret_cast<const char*>(&v4), sizeof v4);
    }
    sockaddr_in6 v6{};
    if (inet_pton(AF_INET6, address, &v6.sin6_addr) == 1) {
        v6.sin6_family = AF_INET6;
        v6.sin6_port = htons(port);
        return QByteArray(reinterpret_cast<const char*>(&v6), sizeof v6);
    }
    return {};
}

quint16 closedLoopbackPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    quint16 port = 0;
    // Binding to port 0 lets the kernel choose, and getsockname reads the choice back. The socket
    // never listens.
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
        && getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(fd);
    return port;
}

int listenOnLoopback(int backlog, quint16* port)
{
    *port = 0;
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(fd, backlog) == 0
        && getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        *port = ntohs(address.sin_port);
    return fd;
}

int connectLoopback(quint16 port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool sendAll(int fd, const QByteArray& data)
{
    for (qsizetype sent = 0; sent < data.size();) {
        // Without MSG_NOSIGNAL, sending to a closed peer would raise SIGPIPE and end the test
        // process. A send may take only part of the data, hence the loop.
        const ssize_t n = send(fd, data.constData() + sent, size_t(data.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += n;
    }
    return true;
}

QByteArray receive(int fd, qsizetype size, int timeoutMs)
{
    QByteArray data;
    char buffer[65536];
    while (data.size() < size) {
        pollfd wait{fd, POLLIN, 0};
        // The time limit starts anew with each wait, so it bounds silence and not the whole call.
        // The result can exceed `size`, as one read takes whatever has arrived, up to the buffer's
        // length.
        if (poll(&wait, 1, timeoutMs) != 1)
            break;
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        data.append(buffer, n);
    }
    return data;
}

bool peerEnds(int fd, int timeoutMs)
{
    pollfd wait{fd, POLLIN, 0};
    if (poll(&wait, 1, timeoutMs) != 1)
        return false;
    char byte;
    // 0 is an end of file and a negative result an error such as a reset. If data is waiting, one
    // byte of it is consumed and the answer is false.
    return recv(fd, &byte, 1, 0) <= 0;
}

} // namespace TunnelTestSupport
