#include "VTSSHTunnel.h"

#include "VTAssert.h"
#include "VTKnownHostsFile.h"
#include "VTLogHelper.h"
#include "VTSSH2Library.h"
#include "VTSTunnelDelegate.h"
#include "VTUserDefaults.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

constexpr size_t RelayBufferSize = 16384;
// Bounds the goodbye exchange (channel close, disconnect) with a server that stopped answering.
constexpr long TeardownTimeoutMilliseconds = 5000;

// The library's functions; used only where a session shows it is loaded, or after
// asking loaded().
const VTSSH2Library& ssh2()
{
    return VTSSH2Library::shared();
}

QString lastErrorText(LIBSSH2_SESSION* session)
{
    char* message = nullptr;
    int length = 0;
    ssh2().session_last_error(session, &message, &length, 0);
    return message ? QString::fromUtf8(message, length) : QString();
}

VTSSHTunnel::HostKeyType hostKeyType(int libssh2Type)
{
    switch (libssh2Type) {
    case LIBSSH2_HOSTKEY_TYPE_RSA:
        return VTSSHTunnel::HostKeyType::RSA;
    case LIBSSH2_HOSTKEY_TYPE_DSS:
        return VTSSHTunnel::HostKeyType::DSS;
    case LIBSSH2_HOSTKEY_TYPE_ECDSA_256:
        return VTSSHTunnel::HostKeyType::ECDSA256;
    case LIBSSH2_HOSTKEY_TYPE_ECDSA_384:
        return VTSSHTunnel::HostKeyType::ECDSA384;
    case LIBSSH2_HOSTKEY_TYPE_ECDSA_521:
        return VTSSHTunnel::HostKeyType::ECDSA521;
    case LIBSSH2_HOSTKEY_TYPE_ED25519:
        return VTSSHTunnel::HostKeyType::ED25519;
    default:
        return VTSSHTunnel::HostKeyType::Unknown;
    }
}

void closeSocket(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

qint64 nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The poll() time-out of a wait that must end by `deadlineMs` (0 when it has passed).
int millisecondsUntil(qint64 deadlineMs)
{
    return int(std::clamp<qint64>(deadlineMs - nowMs(), 0, std::numeric_limits<int>::max()));
}

// Whether `fd` can take bytes now, without waiting.
bool writableNow(int fd)
{
    pollfd wait{fd, POLLOUT, 0};
    return fd >= 0 && poll(&wait, 1, 0) == 1 && (wait.revents & POLLOUT) && !(wait.revents & (POLLERR | POLLHUP));
}

enum class ConnectOutcome { Connected, Failed, Stopped };

// Connects `fd` (non-blocking) to `address`, waiting at most `milliseconds`, or until
// `wakeEvent` is signalled.
ConnectOutcome connectWithin(int fd, const QByteArray& address, int milliseconds, int wakeEvent)
{
    const auto* socketAddress = reinterpret_cast<const sockaddr*>(address.constData());
    if (::connect(fd, socketAddress, socklen_t(address.size())) == 0)
        return ConnectOutcome::Connected;
    if (errno != EINPROGRESS)
        return ConnectOutcome::Failed;
    const qint64 deadline = nowMs() + milliseconds;
    pollfd waits[2] = {{fd, POLLOUT, 0}, {wakeEvent, POLLIN, 0}};
    int ready;
    do {
        ready = poll(waits, 2, millisecondsUntil(deadline));
    } while (ready < 0 && errno == EINTR);
    if (ready > 0 && waits[1].revents != 0)
        return ConnectOutcome::Stopped;
    if (ready < 1)
        return ConnectOutcome::Failed;
    int socketError = 0;
    socklen_t length = sizeof socketError;
    return getsockopt(fd, SOL_SOCKET, SO_ERROR, &socketError, &length) == 0 && socketError == 0
        ? ConnectOutcome::Connected
        : ConnectOutcome::Failed;
}

// What runStep() answers when libssh2 did not end the step: codes libssh2 never uses.
constexpr int StepInterrupted = -10000;
// How much of the server's first bytes is kept to judge its greeting.
constexpr qsizetype GreetingBytes = 1024;
// The end of the server's socket that an end of file shows.
constexpr int PeerClosed = -1;

// Whether the server's first bytes hold the SSH protocol's greeting: a line that starts
// with "SSH-", after any other lines a server may send first; bytes that may yet become one
// get the benefit of the doubt.
bool looksLikeSSHGreeting(const QByteArray& greeting)
{
    const QList<QByteArray> lines = greeting.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray& line = lines.at(i);
        if (line.startsWith("SSH-"))
            return true;
        if (i == lines.size() - 1 && !line.isEmpty() && QByteArray("SSH-").startsWith(line))
            return true;
    }
    return false;
}
// libssh2 sends a keepalive at most this often (it makes 1 into 2).
constexpr unsigned KeepaliveIntervalSeconds = 2;

} // namespace

// What the tunnel holds open. connect() owns it until the relay thread starts; from then
// on the relay thread alone touches the session, the channel and the sockets, and closes
// them when it ends. The lifecycle lock guards the state, the relay thread and the number
// of the SSH socket (which cancel() shuts down), and is never held while anything waits
// on the network.
class VTSSHTunnel::Session
{
public:
    enum class State { Idle, Connecting, Up, Closed };

    Session()
        : wakeEvent(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
    {
    }
    ~Session()
    {
        closeAll();
        closeSocket(wakeEvent);
    }

    // Closes the session, the channel and the sockets without waiting on the server: the
    // goodbye is sent only when the socket takes it at once. Never called with the
    // lifecycle lock held. Leaves the wake event open: a stop may still signal it.
    void closeAll();
    void relay(const QString& sshHost, quint32 sshPort, quint16 localPort);
    // Asks every wait of the tunnel to end; they see it at once and for good.
    void stop()
    {
        stopRequested.store(true);
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = write(wakeEvent, &one, sizeof one);
    }

    LIBSSH2_SESSION* session = nullptr;
    LIBSSH2_CHANNEL* channel = nullptr;
    int sshSocket = -1;
    int listenSocket = -1;
    int clientSocket = -1;
    // Signalled by stop(): it wakes every wait of the connect and of the relaying. Never
    // read, so that it stays signalled.
    int wakeEvent = -1;
    std::atomic<bool> stopRequested{false};
    // How long the relaying waits for a server that takes no data; set before it starts.
    qint64 stallTimeoutMs = 0;
    // When bytes last came from the server (steady clock, ms).
    std::atomic<qint64> serverSpokeMs{0};
    // What the connect saw of the server, for the message of a failed step: the first bytes
    // it sent (its greeting), and how its socket ended (0 while it had not; PeerClosed for
    // an end of file; else the errno of the receive or send that failed).
    QByteArray greeting;
    int socketEnd = 0;
    // Notes how the socket ended, once: the first sign is the cause.
    void noteSocketEnd(int end)
    {
        if (socketEnd == 0)
            socketEnd = end;
    }
    std::thread relayThread;
    std::mutex lifecycle;
    State state = State::Idle;

private:
    bool relayConnection(const QString& sshHost, quint32 sshPort, quint16 localPort);
};

void VTSSHTunnel::Session::closeAll()
{
    // The goodbye goes first: it ends every channel on the server at once, where a polite
    // close of the channel would wait for the server to flush data that a full window
    // holds back.
    if (session) {
        ssh2().session_set_blocking(session, 1);
        ssh2().session_set_timeout(session, TeardownTimeoutMilliseconds);
        if (writableNow(sshSocket))
            ssh2().session_disconnect_ex(session, SSH_DISCONNECT_BY_APPLICATION, "Client disconnected.", "");
    }
    // From here on the socket answers at once: freeing the channel and the session, which
    // would otherwise wait for the server's replies, never waits.
    {
        std::lock_guard lock(lifecycle);
        if (sshSocket >= 0)
            shutdown(sshSocket, SHUT_RDWR);
    }
    if (channel) {
        ssh2().channel_free(channel);
        channel = nullptr;
    }
    if (session) {
        ssh2().session_free(session);
        session = nullptr;
    }
    closeSocket(clientSocket);
    closeSocket(listenSocket);
    std::lock_guard lock(lifecycle);
    closeSocket(sshSocket);
}

void VTSSHTunnel::Session::relay(const QString& sshHost, quint32 sshPort, quint16 localPort)
{
    auto& log = VTLogHelper::sharedInstance();
    log.logMessage(QStringLiteral("Waiting for TCP connection on %s:%d...\n"), "127.0.0.1", qint64(localPort));
    pollfd waits[2] = {{listenSocket, POLLIN, 0}, {wakeEvent, POLLIN, 0}};
    bool accepted = false;
    while (!stopRequested.load()) {
        if (poll(waits, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            log.logMessage(QStringLiteral("Select failed"));
            break;
        }
        if (stopRequested.load())
            break;
        if (waits[0].revents != 0) {
            clientSocket = accept4(listenSocket, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (clientSocket < 0)
                log.logMessage(QStringLiteral("Failed to accept"));
            else
                accepted = true;
            break;
        }
    }
    // One tunnel serves one connection: later ones are refused.
    closeSocket(listenSocket);
    if (accepted && !stopRequested.load()) {
        log.logMessage(QStringLiteral("Forwarding connection from 127.0.0.1:%ld to %s:%d\n"), qint64(localPort),
                       sshHost, sshPort);
        relayConnection(sshHost, sshPort, localPort);
    }
    closeAll();
}

// Moves bytes both ways until both directions have ended (and the server closed the
// channel), an error occurs or a stop is asked for. Each direction ends on its own, as
// TCP's half-close allows: the client's end of sending becomes the channel's EOF, and the
// channel's EOF (once its last bytes reached the client) shuts the client's socket for
// writing; the other direction goes on.
// Neither side waits on the other: a write that would block keeps its bytes and is tried
// again once libssh2's socket can move, while reads of the other direction go on.
// While bytes wait for the server, or the client waits for a reply to bytes it sent, a
// server that gives no sign of life for half a step's time is asked for one (a
// keepalive that wants a reply); one that neither takes the bytes nor answers for as
// long as a step may last has stalled, and ends the relaying with the reason in the log.
// An idle connection, with nothing waiting, is no stall, nor is a live server that is slow
// to reply or whose far end is slow to read.
bool VTSSHTunnel::Session::relayConnection(const QString& sshHost, quint32 sshPort, quint16 localPort)
{
    auto& log = VTLogHelper::sharedInstance();
    char toServer[RelayBufferSize];
    char toClient[RelayBufferSize];
    size_t toServerLength = 0, toServerOffset = 0;
    size_t toClientLength = 0, toClientOffset = 0;
    // The client ended its sending, and the channel heard of it.
    bool clientEnded = false;
    bool serverToldOfEnd = false;
    // The channel's EOF came, and the client heard of it once the last bytes reached it.
    bool serverEnded = false;
    bool clientToldOfEnd = false;
    // When the server last took bytes, or had none waiting for it.
    qint64 serverMovedMs = nowMs();
    // When the client's bytes last went into the channel, and when the channel's last
    // came out: a client that sent since waits for a reply.
    qint64 sentToServerMs = 0;
    qint64 receivedFromServerMs = 0;
    // When the relay last asked the server for a sign of life (0 before it ever did), and
    // how often since the server went quiet (at `probedQuietSince`).
    qint64 probedMs = 0;
    qint64 probedQuietSince = -1;
    int probes = 0;

    for (;;) {
        if (stopRequested.load())
            return true;

        // Client to server: whatever is pending goes into the channel as far as it takes it.
        while (toServerOffset < toServerLength) {
            const ssize_t written =
                ssh2().channel_write_ex(channel, 0, toServer + toServerOffset, toServerLength - toServerOffset);
            if (written == LIBSSH2_ERROR_EAGAIN || written == 0)
                break;
            if (written < 0) {
                log.logMessage(QStringLiteral("libssh2_channel_write failed: %d\n"), qint64(written));
                return false;
            }
            toServerOffset += size_t(written);
            serverMovedMs = sentToServerMs = nowMs();
        }
        if (toServerOffset == toServerLength) {
            toServerOffset = toServerLength = 0;
            if (clientEnded && !serverToldOfEnd) {
                const int sent = ssh2().channel_send_eof(channel);
                if (sent == 0) {
                    serverToldOfEnd = true;
                    // The side that ends first is the one said to disconnect.
                    if (clientToldOfEnd)
                        log.logMessage(QStringLiteral("The client at 127.0.0.1:%ld ended its sending too.\n"),
                                       qint64(localPort));
                    else
                        log.logMessage(QStringLiteral("The client at 127.0.0.1:%ld disconnected!\n"), qint64(localPort));
                } else if (sent != LIBSSH2_ERROR_EAGAIN) {
                    log.logMessage(QStringLiteral("libssh2_channel_send_eof failed: %d\n"), qint64(sent));
                    return false;
                }
            }
        }

        // Server to client: drain the channel for as long as the client takes the bytes.
        for (;;) {
            if (toClientOffset < toClientLength) {
                const ssize_t sent =
                    send(clientSocket, toClient + toClientOffset, toClientLength - toClientOffset, MSG_NOSIGNAL);
                if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                    break;
                if (sent < 0 && errno == EINTR)
                    continue;
                if (sent < 1) {
                    log.logMessage(QStringLiteral("send failed"));
                    return false;
                }
                toClientOffset += size_t(sent);
                if (toClientOffset == toClientLength)
                    toClientOffset = toClientLength = 0;
                continue;
            }
            // Read even after the channel's EOF: the reads take in what else the server
            // sends (window adjustments, the channel's close), which would otherwise wake
            // every wait.
            const ssize_t read = ssh2().channel_read_ex(channel, 0, toClient, sizeof toClient);
            if (read == LIBSSH2_ERROR_EAGAIN)
                break;
            if (read < 0) {
                log.logMessage(QStringLiteral("libssh2_channel_read: %d"), qint64(read));
                return false;
            }
            if (read == 0) {
                serverEnded = serverEnded || ssh2().channel_eof(channel) != 0;
                break;
            }
            toClientLength = size_t(read);
            receivedFromServerMs = nowMs();
        }
        if (serverEnded && toClientLength == 0 && !clientToldOfEnd) {
            if (serverToldOfEnd)
                log.logMessage(QStringLiteral("The server at %s:%ld ended its sending too.\n"), sshHost, qint64(sshPort));
            else
                log.logMessage(QStringLiteral("The server at %s:%ld disconnected!\n"), sshHost, qint64(sshPort));
            shutdown(clientSocket, SHUT_WR);
            clientToldOfEnd = true;
        }
        // With both directions ended, the server closes the channel once it has passed on
        // everything it got: a goodbye before then would drop what it still holds for the
        // far end.
        const bool bothEnded = serverToldOfEnd && clientToldOfEnd;
        if (bothEnded) {
            const int closed = ssh2().channel_wait_closed(channel);
            if (closed != LIBSSH2_ERROR_EAGAIN) {
                log.logMessage(QStringLiteral("The tunnel from 127.0.0.1:%ld through %s:%ld closed: both sides "
                                              "ended.\n"),
                               qint64(localPort), sshHost, qint64(sshPort));
                return true;
            }
        }

        // Client to server: take more from the client once the last chunk is in the channel.
        if (toServerLength == 0 && !clientEnded) {
            const ssize_t received = recv(clientSocket, toServer, sizeof toServer, 0);
            if (received > 0) {
                toServerLength = size_t(received);
                continue;
            }
            if (received == 0) {
                clientEnded = true;
                continue;
            }
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                log.logMessage(QStringLiteral("recv failed (%zd)"), qint64(received));
                return false;
            }
        }

        // Wait for whatever can move next: the client, the SSH socket in the directions
        // libssh2 is blocked on (always for reading: data and window adjustments arrive
        // there), or a stop; while the server owes something, no longer than it may stall.
        const bool outboundBlocked = ssh2().session_block_directions(session) & LIBSSH2_SESSION_BLOCK_OUTBOUND;
        const bool awaitingReply = sentToServerMs > receivedFromServerMs && !serverEnded;
        const bool waitingForServer = toServerLength > 0 || outboundBlocked || awaitingReply || bothEnded;
        const qint64 now = nowMs();
        if (!waitingForServer)
            serverMovedMs = now;
        // The server is quiet since it last took bytes or spoke. A full channel window is
        // no stall by itself (the far end may be slow to read), nor is a reply that takes
        // its time: past half the time a keepalive asks for a reply, which a live server
        // gives at once.
        const qint64 quietSince = std::max(serverMovedMs, serverSpokeMs.load());
        // A probe can be lost without a word: when the rest of an earlier packet still waits
        // in libssh2, keepalive_send only sends that rest. So the server is asked again
        // while it stays quiet, and judged once two probes have had their time.
        if (quietSince != probedQuietSince) {
            probedQuietSince = quietSince;
            probes = 0;
        }
        if (waitingForServer && now - quietSince >= stallTimeoutMs / 2
            && now - probedMs >= qint64(KeepaliveIntervalSeconds) * 1000 && !outboundBlocked
            && writableNow(sshSocket)) {
            int secondsToNext = 0;
            ssh2().keepalive_send(session, &secondsToNext);
            probedMs = now;
            ++probes;
        }
        const bool probeUnanswered =
            probes >= 2 && now - probedMs >= std::max<qint64>(1000, stallTimeoutMs / 4);
        if (waitingForServer && now - quietSince >= stallTimeoutMs && (outboundBlocked || probeUnanswered)) {
            if (awaitingReply && toServerLength == 0 && !outboundBlocked) {
                log.logMessage(QStringLiteral("SSH tunnel through %s:%ld closed: the client waited for a reply and "
                                              "the server gave no sign of life for %ld ms.\n"),
                               sshHost, qint64(sshPort), now - quietSince);
            } else {
                log.logMessage(QStringLiteral("SSH tunnel through %s:%ld closed: the server took no data and gave "
                                              "no sign of life for %ld ms.\n"),
                               sshHost, qint64(sshPort), now - quietSince);
            }
            return false;
        }
        pollfd waits[3];
        // The client is watched for reading until it ends its sending (its end would wake
        // every wait after), and for writing while bytes wait for it.
        waits[0] = {clientSocket, 0, 0};
        if (toServerLength == 0 && !clientEnded)
            waits[0].events |= POLLIN;
        if (toClientLength > 0)
            waits[0].events |= POLLOUT;
        if (waits[0].events == 0)
            waits[0].fd = -1;
        // While the client has not taken the last bytes and nothing waits for the channel,
        // incoming SSH data has nowhere to go: watching it then would only spin.
        waits[1] = {sshSocket, 0, 0};
        if (toClientLength == 0 || toServerLength > 0)
            waits[1].events |= POLLIN;
        if (outboundBlocked)
            waits[1].events |= POLLOUT;
        waits[2] = {wakeEvent, POLLIN, 0};
        // While the server owes something, looked at again often enough to ask and to judge.
        const int timeout = waitingForServer ? int(std::clamp<qint64>(stallTimeoutMs / 8, 10, 250)) : -1;
        if (poll(waits, 3, timeout) < 0 && errno != EINTR) {
            log.logMessage(QStringLiteral("Select failed"));
            return false;
        }
        // A client whose socket hung up (reset, or shut both ways) sends no more; one that
        // can no longer take the bytes waiting for it is gone, and ends the tunnel.
        if (waits[0].revents & (POLLERR | POLLHUP) && !(waits[0].revents & POLLIN)) {
            if (toClientLength > 0) {
                log.logMessage(QStringLiteral("The client at 127.0.0.1:%ld is gone.\n"), qint64(localPort));
                return false;
            }
            clientEnded = true;
        }
    }
}

VTSSHTunnel::Resolver VTSSHTunnel::systemResolver()
{
    return [](const QString& host, const QString& service, QList<QByteArray>* addresses) {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_protocol = IPPROTO_TCP;
        addrinfo* found = nullptr;
        if (getaddrinfo(host.toUtf8().constData(), service.toUtf8().constData(), &hints, &found) != 0)
            return false;
        for (const addrinfo* entry = found; entry; entry = entry->ai_next)
            addresses->append(QByteArray(reinterpret_cast<const char*>(entry->ai_addr), int(entry->ai_addrlen)));
        freeaddrinfo(found);
        return true;
    };
}

VTSSHTunnel::VTSSHTunnel()
    : m_session(std::make_unique<Session>())
{
}

VTSSHTunnel::~VTSSHTunnel()
{
    disconnect();
}

double VTSSHTunnel::stepTimeoutSeconds()
{
    bool isNumber = false;
    const double seconds = VTUserDefaults::standardUserDefaults().objectForKey(StepTimeoutDefaultsKey).toDouble(&isNumber);
    return isNumber && seconds > 0 ? seconds : DefaultStepTimeoutSeconds;
}

bool VTSSHTunnel::fail(const QString& message, qint64 code)
{
    setError(VTError(ErrorDomain, code, message));
    m_session->closeAll();
    return false;
}

bool VTSSHTunnel::failInterrupted()
{
    if (m_interruption == Interruption::TimedOut) {
        VTLogHelper::sharedInstance().logMessage(QStringLiteral("SSH step timed out: %@"), stepDescription(m_step));
        // A peer that greeted in another protocol and then waits is no SSH server.
        if (m_step == Step::Resolution) {
            const double seconds = double(m_stepTimeoutMs) / 1000;
            return fail(vtFormat("(SSH) Timed out during %@: no answer came within %@ %@.", stepDescription(m_step),
                                 QString::number(seconds), seconds == 1 ? "second" : "seconds"),
                        TimedOutErrorCode);
        }
        const QByteArray& greeting = m_session->greeting;
        if (m_step == Step::Handshake && !greeting.isEmpty() && !looksLikeSSHGreeting(greeting)) {
            return fail(vtFormat("(SSH) %@ is not an SSH server: it did not answer with the greeting of the SSH "
                                 "protocol.",
                                 serverName()),
                        TimedOutErrorCode);
        }
        const double seconds = double(m_stepTimeoutMs) / 1000;
        return fail(vtFormat("(SSH) Timed out during %@: the SSH server %@:%ld did not answer within %@ %@.",
                             stepDescription(m_step), m_sshHostName, qint64(sshPort()), QString::number(seconds),
                             seconds == 1 ? "second" : "seconds"),
                    TimedOutErrorCode);
    }
    VTLogHelper::sharedInstance().logMessage(QStringLiteral("SSH connect cancelled."));
    return fail(vtFormat("(SSH) The connection to %@:%ld was cancelled.", m_sshHostName, qint64(sshPort())),
                CancelledErrorCode);
}

QString VTSSHTunnel::stepDescription(Step step) const
{
    switch (step) {
    case Step::Resolution:
        return vtFormat("the resolution of the host name %@", m_sshHostName);
    case Step::Handshake:
        return QStringLiteral("the handshake");
    case Step::MethodList:
        return QStringLiteral("the request for login methods");
    case Step::PasswordLogin:
        return QStringLiteral("the password login");
    case Step::KeyboardInteractiveLogin:
        return QStringLiteral("the keyboard-interactive login");
    case Step::ChannelOpen:
        return vtFormat("the opening of the channel to %@:%ld", m_forwardToHost, qint64(m_forwardToPort));
    }
    return {};
}

long VTSSHTunnel::receiveFromServer(int socket, void* buffer, size_t length, int flags, void** abstract)
{
    Session* session = abstract && *abstract ? static_cast<VTSSHTunnel*>(*abstract)->m_session.get() : nullptr;
    const ssize_t received = ::recv(socket, buffer, length, flags);
    if (received < 0) {
        const int error = errno;
        if (session && error != EAGAIN && error != EWOULDBLOCK && error != EINTR && error != ENOENT)
            session->noteSocketEnd(error);
        // libssh2's own reader answers the error this way.
        return error == ENOENT ? -EAGAIN : -error;
    }
    if (!session)
        return received;
    if (received == 0) {
        session->noteSocketEnd(PeerClosed);
    } else {
        session->serverSpokeMs.store(nowMs());
        if (session->greeting.size() < GreetingBytes)
            session->greeting.append(static_cast<const char*>(buffer),
                                     std::min<qsizetype>(received, GreetingBytes - session->greeting.size()));
    }
    return received;
}

long VTSSHTunnel::sendToServer(int socket, const void* buffer, size_t length, int flags, void** abstract)
{
    const ssize_t sent = ::send(socket, buffer, length, flags | MSG_NOSIGNAL);
    if (sent >= 0)
        return sent;
    const int error = errno;
    if (abstract && *abstract && error != EAGAIN && error != EWOULDBLOCK && error != EINTR && error != ENOENT)
        static_cast<VTSSHTunnel*>(*abstract)->m_session->noteSocketEnd(error);
    return error == ENOENT ? -EAGAIN : -error;
}

QString VTSSHTunnel::serverName() const
{
    return vtFormat("%@:%ld", m_sshHostName, qint64(sshPort()));
}

bool VTSSHTunnel::failStep(Step step, int code)
{
    const Session& s = *m_session;
    const QString text = s.session ? lastErrorText(s.session) : QString();
    VTLogHelper::sharedInstance().logMessage(QStringLiteral("SSH %@ failed with error code %d: %@"),
                                             stepDescription(step), code, text);
    // A peer that speaks something else: whatever it did next, it is no SSH server.
    if (step == Step::Handshake && !s.greeting.isEmpty() && !looksLikeSSHGreeting(s.greeting)) {
        return fail(vtFormat("(SSH) %@ is not an SSH server: it did not answer with the greeting of the SSH protocol.",
                             serverName()));
    }
    if (s.socketEnd == ECONNRESET || s.socketEnd == ECONNABORTED)
        return fail(vtFormat("(SSH) The SSH server %@ reset the connection during %@.", serverName(),
                             stepDescription(step)));
    if (s.socketEnd != 0 || code == LIBSSH2_ERROR_SOCKET_DISCONNECT) {
        return fail(vtFormat("(SSH) The SSH server %@ closed the connection during %@.", serverName(),
                             stepDescription(step)));
    }
    // The socket is whole: the server sent what the protocol does not allow.
    return fail(vtFormat("(SSH) The SSH server %@ broke the SSH protocol during %@: %@.", serverName(),
                         stepDescription(step),
                         text.isEmpty() ? vtFormat("error code %d", code) : text));
}

void VTSSHTunnel::restartStepDeadline()
{
    m_stepDeadlineMs = nowMs() + m_stepTimeoutMs;
}

int VTSSHTunnel::runStep(Step step, const std::function<int()>& call)
{
    Session& s = *m_session;
    m_step = step;
    restartStepDeadline();
    for (;;) {
        if (s.stopRequested.load()) {
            m_interruption = Interruption::Cancelled;
            return StepInterrupted;
        }
        const int result = call();
        // A cancel shuts the socket down: libssh2 then fails with a socket error.
        if (result != 0 && result != LIBSSH2_ERROR_EAGAIN && s.stopRequested.load()) {
            m_interruption = Interruption::Cancelled;
            return StepInterrupted;
        }
        if (result != LIBSSH2_ERROR_EAGAIN)
            return result;
        // Only what libssh2 waits for wakes the wait: a socket that is ready for the
        // other direction would make it spin.
        const int directions = ssh2().session_block_directions(s.session);
        pollfd waits[2] = {{s.sshSocket, 0, 0}, {s.wakeEvent, POLLIN, 0}};
        if (directions & LIBSSH2_SESSION_BLOCK_INBOUND)
            waits[0].events |= POLLIN;
        if (directions & LIBSSH2_SESSION_BLOCK_OUTBOUND)
            waits[0].events |= POLLOUT;
        if (waits[0].events == 0)
            waits[0].events = POLLIN;
        const int timeout = millisecondsUntil(m_stepDeadlineMs);
        if (timeout == 0) {
            m_interruption = Interruption::TimedOut;
            return StepInterrupted;
        }
        if (poll(waits, 2, timeout) < 0 && errno != EINTR) {
            VTLogHelper::sharedInstance().logMessage(QStringLiteral("Select failed"));
            return LIBSSH2_ERROR_SOCKET_DISCONNECT;
        }
    }
}

bool VTSSHTunnel::connect()
{
    Session& s = *m_session;
    {
        std::lock_guard lock(s.lifecycle);
        VT_ASSERT(s.state != Session::State::Connecting && s.state != Session::State::Up,
                  "An SSH tunnel connects once.");
        s.state = Session::State::Connecting;
    }
    setError(VTError());
    setLocalPort(0);
    m_loginCancelled = false;
    m_interruption = Interruption::None;
    m_stepTimeoutMs = qint64(stepTimeoutSeconds() * 1000);
    quint16 localPort = 0;
    const bool opened = openSession(&localPort);

    std::unique_lock lock(s.lifecycle);
    if (opened && !s.stopRequested.load()) {
        s.state = Session::State::Up;
        s.stallTimeoutMs = m_stepTimeoutMs;
        setLocalPort(localPort);
        // A thread of its own rather than the shared pool: the relay lives as long as the
        // database connection and would hold one of the pool's few threads all that time.
        s.relayThread = std::thread([&s, host = m_sshHostName, port = sshPort(), localPort] {
            s.relay(host, port, localPort);
        });
        return true;
    }
    s.state = Session::State::Closed;
    lock.unlock();
    if (opened) {
        // Cancelled as the last step ended.
        m_interruption = Interruption::Cancelled;
        return failInterrupted();
    }
    return false;
}

bool VTSSHTunnel::openSession(quint16* localPortOut)
{
    if (!ssh2().loaded())
        return fail(vtFormat("(SSH) The SSH library could not be loaded: %@", ssh2().errorText()));
    Session& s = *m_session;
    if (s.wakeEvent < 0)
        return fail(vtFormat("(SSH) Failed to initialize libssh2 session."));
    const quint32 port = sshPort();

    QList<QByteArray> addresses;
    if (!resolveHost(&addresses))
        return false;
    if (s.stopRequested.load()) {
        m_interruption = Interruption::Cancelled;
        return failInterrupted();
    }
    if (!connectSocket(addresses))
        return false;

    // Non-blocking from here on: every wait is runStep()'s, within a deadline.
    s.session = ssh2().session_init_ex(nullptr, nullptr, nullptr, this);
    if (!s.session)
        return fail(QStringLiteral("(SSH) Failed to initialize libssh2 session."));
    ssh2().session_set_blocking(s.session, 0);
    ssh2().session_callback_set(s.session, LIBSSH2_CALLBACK_RECV, reinterpret_cast<void*>(&receiveFromServer));
    ssh2().session_callback_set(s.session, LIBSSH2_CALLBACK_SEND, reinterpret_cast<void*>(&sendToServer));
    // Keepalives are sent only when the relay asks for a sign of life, with a reply wanted.
    ssh2().keepalive_config(s.session, 1, KeepaliveIntervalSeconds);
    const int handshake = runStep(Step::Handshake, [&] { return ssh2().session_handshake(s.session, s.sshSocket); });
    if (m_interruption != Interruption::None)
        return failInterrupted();
    if (handshake != 0)
        return failStep(Step::Handshake, handshake);

    // The key came with the handshake: checking it waits on nothing.
    size_t keyLength = 0;
    int keyType = LIBSSH2_HOSTKEY_TYPE_UNKNOWN;
    const char* key = ssh2().session_hostkey(s.session, &keyLength, &keyType);
    if (!key) {
        const QString text = lastErrorText(s.session);
        VTLogHelper::sharedInstance().logMessage(QStringLiteral("Failed to get SSH host key"));
        return fail(vtFormat("Failed to get host key via libssh2_session_hostkey. Error was: %@.",
                             text.isEmpty() ? QStringLiteral("NULL") : text));
    }
    VTError keyError;
    if (!checkHostKey(QByteArray(key, qsizetype(keyLength)), hostKeyType(keyType), m_sshHostName, port, &keyError)) {
        if (!keyError.isSet())
            return fail(QStringLiteral("(SSH) Failed to validate host key."));
        s.closeAll();
        setError(keyError);
        return false;
    }

    if (!authenticate())
        return false;

    // The local end listens before connect() returns, on a port the kernel picks, so the
    // caller can connect at once and no other program can hold the port.
    s.listenSocket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    local.sin_port = 0;
    socklen_t localLength = sizeof local;
    if (s.listenSocket < 0 || bind(s.listenSocket, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0
        || listen(s.listenSocket, 1) != 0
        || getsockname(s.listenSocket, reinterpret_cast<sockaddr*>(&local), &localLength) != 0) {
        return fail(vtFormat("(SSH) Failed to listen on a local port (error %d).", errno));
    }
    const quint16 localPort = ntohs(local.sin_port);

    const QByteArray forwardHost = m_forwardToHost.toUtf8();
    const int opened = runStep(Step::ChannelOpen, [&] {
        s.channel = ssh2().channel_direct_tcpip_ex(s.session, forwardHost.constData(), int(m_forwardToPort),
                                                   "127.0.0.1", localPort);
        return s.channel ? 0 : ssh2().session_last_errno(s.session);
    });
    if (m_interruption != Interruption::None)
        return failInterrupted();
    // The server refused the channel: its reason names the target. Anything else ended the
    // session itself.
    if (!s.channel && opened != LIBSSH2_ERROR_CHANNEL_FAILURE)
        return failStep(Step::ChannelOpen, opened);
    if (!s.channel) {
        const QString text = lastErrorText(s.session);
        return fail(vtFormat("(SSH) libssh2_channel_direct_tcpip_ex to %@:%ld (local port %ld) failed with error "
                             "message: %@.",
                             m_forwardToHost, qint64(m_forwardToPort), qint64(localPort),
                             text.isEmpty() ? QStringLiteral("Unknown error") : text));
    }
    *localPortOut = localPort;
    return true;
}

namespace {

// One resolution of a host name, shared by the attempt and the thread that resolves: the
// attempt may stop waiting and go, the thread still finds it when the resolver answers.
struct Resolution
{
    Resolution()
        : doneEvent(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
    {
    }
    ~Resolution() { closeSocket(doneEvent); }
    Resolution(const Resolution&) = delete;
    Resolution& operator=(const Resolution&) = delete;

    std::mutex mutex;
    bool done = false;
    bool resolved = false;
    QList<QByteArray> addresses;
    // Signalled when done.
    int doneEvent = -1;
};

} // namespace

bool VTSSHTunnel::resolveHost(QList<QByteArray>* addresses)
{
    Session& s = *m_session;
    m_step = Step::Resolution;
    restartStepDeadline();
    // The resolver runs on a thread of its own that the attempt leaves behind when the step's
    // time runs out or the user cancels: a name server that does not answer (the system
    // resolver waits for each in turn, and tries again) then holds that thread alone, until
    // the resolver gives up, and never the attempt.
    auto resolution = std::make_shared<Resolution>();
    const Resolver resolve = m_resolver ? m_resolver : systemResolver();
    auto work = [resolution, resolve, host = m_sshHostName, service = QString::number(sshPort())] {
        QList<QByteArray> found;
        const bool resolved = resolve(host, service, &found);
        std::lock_guard lock(resolution->mutex);
        resolution->resolved = resolved;
        resolution->addresses = found;
        resolution->done = true;
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = write(resolution->doneEvent, &one, sizeof one);
    };
    // A numeric address asks no name server: it is turned into a socket address here.
    in6_addr numeric{};
    const QByteArray host = m_sshHostName.toUtf8();
    const bool isNumeric = inet_pton(AF_INET, host.constData(), &numeric) == 1
        || inet_pton(AF_INET6, host.constData(), &numeric) == 1;
    if (isNumeric && !m_resolver) {
        work();
    } else {
        try {
            std::thread(work).detach();
        } catch (const std::system_error&) {
            // No thread to be had: resolved here, without the deadline.
            work();
        }
    }
    pollfd waits[2] = {{resolution->doneEvent, POLLIN, 0}, {s.wakeEvent, POLLIN, 0}};
    for (;;) {
        if (s.stopRequested.load()) {
            m_interruption = Interruption::Cancelled;
            return failInterrupted();
        }
        {
            std::lock_guard lock(resolution->mutex);
            if (resolution->done) {
                *addresses = resolution->addresses;
                if (!resolution->resolved || addresses->isEmpty())
                    return fail(vtFormat("(SSH) Failed to resolve ssh host name for %@", m_sshHostName));
                return true;
            }
        }
        const int timeout = millisecondsUntil(m_stepDeadlineMs);
        if (timeout == 0) {
            m_interruption = Interruption::TimedOut;
            return failInterrupted();
        }
        if (poll(waits, 2, timeout) < 0 && errno != EINTR)
            return fail(vtFormat("(SSH) Failed to resolve ssh host name for %@", m_sshHostName));
    }
}

bool VTSSHTunnel::connectSocket(const QList<QByteArray>& addresses)
{
    Session& s = *m_session;
    bool madeSocket = false;
    for (qsizetype i = 0; i < addresses.size(); ++i) {
        const QByteArray& address = addresses.at(i);
        if (address.size() < qsizetype(sizeof(sa_family_t)))
            continue;
        const auto* socketAddress = reinterpret_cast<const sockaddr*>(address.constData());
        const int fd = socket(socketAddress->sa_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
        if (fd < 0)
            continue;
        madeSocket = true;
        const ConnectOutcome outcome = connectWithin(fd, address, ConnectTimeoutMilliseconds, s.wakeEvent);
        if (outcome == ConnectOutcome::Connected) {
            std::lock_guard lock(s.lifecycle);
            // A cancel that came before this point finds the socket shut down at once.
            if (s.stopRequested.load())
                shutdown(fd, SHUT_RDWR);
            s.sshSocket = fd;
            return true;
        }
        ::close(fd);
        if (outcome == ConnectOutcome::Stopped || s.stopRequested.load()) {
            m_interruption = Interruption::Cancelled;
            return failInterrupted();
        }
        VTLogHelper::sharedInstance().logMessage(QStringLiteral("SSH could not connect to address %ld of %@."),
                                                 qint64(i + 1), m_sshHostName);
    }
    if (!madeSocket)
        return fail(QStringLiteral("(SSH) Failed to create remote socket."));
    return fail(vtFormat("(SSH) Failed to connect to remote socket %@:%ld, with error code %d.", m_sshHostName,
                         qint64(sshPort()), -1));
}

void VTSSHTunnel::cancel()
{
    Session& s = *m_session;
    s.stop();
    std::lock_guard lock(s.lifecycle);
    // A connect in progress gets no answer from the server any more: libssh2 sees the end
    // at once, wherever it is. The relay of a tunnel that is up says goodbye instead.
    if (s.state != Session::State::Up && s.sshSocket >= 0)
        shutdown(s.sshSocket, SHUT_RDWR);
}

void VTSSHTunnel::disconnect()
{
    Session& s = *m_session;
    cancel();
    std::thread relay;
    bool connecting = false;
    {
        std::lock_guard lock(s.lifecycle);
        connecting = s.state == Session::State::Connecting;
        if (!connecting)
            s.state = Session::State::Closed;
        relay = std::move(s.relayThread);
    }
    // Woken, the relay ends at once: its goodbye never waits on the server.
    if (relay.joinable())
        relay.join();
    // What a failed connect left; nothing once the relay ran. A connect still running
    // closes its own as it returns.
    if (!connecting)
        s.closeAll();
}

bool VTSSHTunnel::authenticate()
{
    auto& log = VTLogHelper::sharedInstance();
    LIBSSH2_SESSION* session = m_session->session;
    const QByteArray user = m_sshUsername.toUtf8();
    const char* list = nullptr;
    const int listed = runStep(Step::MethodList, [&] {
        list = ssh2().userauth_list(session, user.constData(), unsigned(user.size()));
        return list ? 0 : ssh2().session_last_errno(session);
    });
    if (m_interruption != Interruption::None)
        return failInterrupted();
    if (!list) {
        // A server that takes the "none" method lets the login in without asking.
        if (ssh2().userauth_authenticated(session)) {
            log.logMessage(QStringLiteral("SSH server accepted the login without authentication."));
            return true;
        }
        log.logMessage(QStringLiteral("libssh2_userauth_list returned null."));
        return failStep(Step::MethodList, listed);
    }
    const QStringList methods = QString::fromUtf8(list).split(QLatin1Char(','));
    log.logMessage(QStringLiteral("SSH possible authentication types: %@"), QVariant(methods));

    // A refusal is the server's answer; anything else that ends a login ends the session.
    auto refused = [](int result) {
        return result == LIBSSH2_ERROR_AUTHENTICATION_FAILED || result == LIBSSH2_ERROR_PASSWORD_EXPIRED
            || result == LIBSSH2_ERROR_METHOD_NOT_SUPPORTED;
    };
    bool passwordRefused = false;
    bool answersRefused = false;
    if (methods.contains(QStringLiteral("password"))) {
        log.logMessage(QStringLiteral("SSH Attempting password authentication."));
        const QByteArray password = passwordForLogin().toUtf8();
        if (m_loginCancelled) {
            log.logMessage(QStringLiteral("SSH login cancelled."));
            return fail(QStringLiteral("(SSH) Login cancelled."));
        }
        const int result = runStep(Step::PasswordLogin, [&] {
            return ssh2().userauth_password_ex(session, user.constData(), unsigned(user.size()), password.constData(),
                                               unsigned(password.size()), nullptr);
        });
        if (m_interruption != Interruption::None)
            return failInterrupted();
        if (result != 0) {
            log.logMessage(QStringLiteral("SSH failed to authenticate via username/password with result: %d"), result);
            if (!refused(result))
                return failStep(Step::PasswordLogin, result);
            passwordRefused = true;
        } else {
            log.logMessage(QStringLiteral("SSH authenticate via username/password success."));
        }
    }
    if (!ssh2().userauth_authenticated(session) && methods.contains(QStringLiteral("keyboard-interactive"))) {
        log.logMessage(QStringLiteral("SSH Attempting keyboard-interactive authentication."));
        m_keyboardInteractiveRounds = 0;
        const int result = runStep(Step::KeyboardInteractiveLogin, [&] {
            return ssh2().userauth_keyboard_interactive_ex(session, user.constData(), unsigned(user.size()),
                                                           &handleKeyboardInteractiveAuthentication);
        });
        if (m_interruption != Interruption::None)
            return failInterrupted();
        log.logMessage(QStringLiteral("libssh2_userauth_keyboard_interactive_ex result: %d"), result);
        if (m_keyboardInteractiveRounds > MaxKeyboardInteractiveRounds) {
            return fail(vtFormat("(SSH) The SSH server %@ kept asking keyboard-interactive questions: the login was "
                                 "given up after %ld rounds.",
                                 serverName(), qint64(MaxKeyboardInteractiveRounds)));
        }
        if (m_loginCancelled)
            return fail(QStringLiteral("(SSH) Login cancelled."));
        if (result != 0 && !refused(result))
            return failStep(Step::KeyboardInteractiveLogin, result);
        answersRefused = result != 0;
    }
    if (ssh2().userauth_authenticated(session))
        return true;
    if (passwordRefused && answersRefused) {
        return fail(vtFormat("(SSH) The SSH server %@ refused the password and the keyboard-interactive answers of "
                             "user %@.",
                             serverName(), m_sshUsername));
    }
    if (passwordRefused)
        return fail(vtFormat("(SSH) The SSH server %@ refused the password of user %@.", serverName(), m_sshUsername));
    if (answersRefused) {
        return fail(vtFormat("(SSH) The SSH server %@ refused the keyboard-interactive answers of user %@.",
                             serverName(), m_sshUsername));
    }
    return fail(vtFormat("(SSH) The SSH server %@ offers no login the tunnel can make for user %@ (it offers: %@).",
                         serverName(), m_sshUsername, methods.join(QStringLiteral(", "))));
}

QString VTSSHTunnel::passwordForLogin()
{
    // A password typed now is kept, so that the database client can store it in the
    // connection's settings once the tunnel is up and the user is not asked again.
    if (m_sshPassword.isEmpty() && m_delegate && !m_loginCancelled) {
        m_sshPassword = m_delegate->SSHTunnelRequestPasswordForUser(m_sshUsername);
        m_loginCancelled = m_delegate->SSHTunnelPasswordRequestWasCancelled();
        // The time the user took is not the server's.
        restartStepDeadline();
    }
    return m_sshPassword;
}

QStringList VTSSHTunnel::keyboardInteractiveAnswers(const QStringList& prompts)
{
    if (prompts.isEmpty())
        return {};
    if (prompts.size() == 1 && prompts.first().size() >= 8
        && prompts.first().first(8).compare(QLatin1String("password"), Qt::CaseInsensitive) == 0) {
        const QString password = passwordForLogin();
        return m_loginCancelled ? QStringList{} : QStringList{password};
    }
    if (!m_delegate)
        return {};
    const QStringList answers = m_delegate->SSHTunnelRequestPrompts(prompts);
    restartStepDeadline();
    return answers;
}

void VTSSHTunnel::handleKeyboardInteractiveAuthentication(const char*, int, const char*, int, int promptCount,
                                                          const LIBSSH2_USERAUTH_KBDINT_PROMPT* prompts,
                                                          LIBSSH2_USERAUTH_KBDINT_RESPONSE* responses,
                                                          void** abstract)
{
    auto* tunnel = abstract ? static_cast<VTSSHTunnel*>(*abstract) : nullptr;
    if (!tunnel)
        return;
    // Each round is the server's answer to the last: its time starts again. A server that
    // keeps asking is given up on, its socket shut so that libssh2 ends the login.
    tunnel->restartStepDeadline();
    if (++tunnel->m_keyboardInteractiveRounds > MaxKeyboardInteractiveRounds) {
        std::lock_guard lock(tunnel->m_session->lifecycle);
        if (tunnel->m_session->sshSocket >= 0)
            shutdown(tunnel->m_session->sshSocket, SHUT_RDWR);
        return;
    }
    if (promptCount <= 0)
        return;
    QStringList texts;
    for (int i = 0; i < promptCount; ++i)
        texts << QString::fromUtf8(prompts[i].text, qsizetype(prompts[i].length));
    const QStringList answers = tunnel->keyboardInteractiveAnswers(texts);
    for (int i = 0; i < promptCount && i < answers.size(); ++i) {
        const QByteArray bytes = answers.at(i).toUtf8();
        // libssh2 frees each answer with its default deallocator, free().
        auto* copy = static_cast<char*>(std::malloc(size_t(bytes.size()) + 1));
        if (!copy)
            return;
        std::memcpy(copy, bytes.constData(), size_t(bytes.size()) + 1);
        responses[i].text = copy;
        responses[i].length = unsigned(bytes.size());
    }
}

namespace {

QString trustedKeyName(const QString& host, quint32 port)
{
    return vtFormat("%@:%u", host, port == 0 ? 22u : port);
}

// Serialises read-modify-write of the trusted keys between threads.
std::mutex& trustedKeysMutex()
{
    static std::mutex mutex;
    return mutex;
}

} // namespace

void VTSSHTunnel::addKey(const QByteArray& key, const QString& host, quint32 port)
{
    std::lock_guard lock(trustedKeysMutex());
    auto& defaults = VTUserDefaults::standardUserDefaults();
    QVariantMap keys = defaults.dictionaryForKey(KnownHostsDefaultsKey);
    keys.insert(trustedKeyName(host, port), key);
    defaults.setObject(keys, KnownHostsDefaultsKey);
    defaults.synchronize();
}

QByteArray VTSSHTunnel::keyForHost(const QString& host, quint32 port)
{
    std::lock_guard lock(trustedKeysMutex());
    return VTUserDefaults::standardUserDefaults()
        .dictionaryForKey(KnownHostsDefaultsKey)
        .value(trustedKeyName(host, port))
        .toByteArray();
}

QString VTSSHTunnel::fingerprint(const QByteArray& hostKey)
{
    const QByteArray hash = QCryptographicHash::hash(hostKey, QCryptographicHash::Md5);
    QStringList bytes;
    for (const char byte : hash)
        bytes << QStringLiteral("%1").arg(uchar(byte), 2, 16, QLatin1Char('0'));
    return bytes.join(QLatin1Char(':'));
}

bool VTSSHTunnel::checkHostKey(const QByteArray& hostKey, HostKeyType, const QString& host, quint32 port,
                               VTError* outError)
{
    VT_ASSERT(outError != nullptr, "outError cannot be nil.");
    auto& log = VTLogHelper::sharedInstance();
    port = effectivePort(port);
    const QString print = fingerprint(hostKey);
    const QVariantMap userInfo{{HostDataKey, hostKey}, {FingerprintKey, print}};
    const VTKnownHostsFile::Result known = VTKnownHostsFile::read(QDir::homePath() + QStringLiteral("/.ssh/known_hosts"))
                                               .check(hostKey, host, port);
    switch (known.verdict) {
    case VTKnownHostsFile::Verdict::Revoked:
        // Refused whatever the trusted keys say, and never offered for trust.
        log.logMessage(QStringLiteral("SSH host key of %@:%u is revoked in the known_hosts file."), host, port);
        *outError = VTError(ErrorDomain, HostKeyRevokedErrorCode,
                            vtFormat("(SSH) The host key of the SSH server %@:%u is marked as revoked in the "
                                     "known_hosts file (line %ld): the connection is refused. Key fingerprint: %@.",
                                     host, port, qint64(known.lineNumber), print),
                            userInfo);
        return false;
    case VTKnownHostsFile::Verdict::Match:
        return true;
    case VTKnownHostsFile::Verdict::Mismatch:
        log.logMessage(
            QStringLiteral("Failed to connect to the SSH server because the key in the known_hosts file doesn't match."));
        *outError = VTError(ErrorDomain, HostKeyMismatchErrorCode,
                            vtFormat("(SSH) The host key of the SSH server %@:%u differs from the key the known_hosts "
                                     "file records for that host (line %ld): the server offers %@, the file records "
                                     "%@. The server's key may have been replaced, or someone may be intercepting "
                                     "the connection: it is refused.",
                                     host, port, qint64(known.lineNumber), print, fingerprint(known.recordedKey)),
                            userInfo);
        return false;
    case VTKnownHostsFile::Verdict::NotFound:
        log.logMessage(QStringLiteral("fingerprint not found in hosts."));
        break;
    }

    const QByteArray trusted = keyForHost(host, port);
    if (!trusted.isEmpty() && trusted == hostKey) {
        log.logMessage(QStringLiteral("Keydata was found (user previously stored)."));
        return true;
    }
    log.logMessage(QStringLiteral("Fingerprint: %@"), print);
    if (!trusted.isEmpty()) {
        log.logMessage(QStringLiteral("SSH host key of %@:%u differs from the key trusted before."), host, port);
        *outError = VTError(ErrorDomain, HostKeyChangedErrorCode,
                            QStringLiteral("SSH server host key has changed since it was trusted."), userInfo);
        return false;
    }
    *outError = VTError(ErrorDomain, HostKeyNotVerifiedErrorCode,
                        QStringLiteral("SSH server host key / fingerprint could not be verified."), userInfo);
    return false;
}
