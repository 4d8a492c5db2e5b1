#include "CuttingProxy.h"

#include "TunnelTestSupport.h"

#include <QByteArray>
#include <QRandomGenerator>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr unsigned char KexInit = 20;
constexpr unsigned char NewKeys = 21;

bool sendWhole(int fd, const char* data, qsizetype size)
{
    while (size > 0) {
        const ssize_t sent = send(fd, data, size_t(size), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        data += sent;
        size -= sent;
    }
    return true;
}

// Reads the client's side of the protocol while it is plain text: its greeting line, then
// binary packets (length, padding length, message number) up to and with NEWKEYS.
class ClientReader
{
public:
    // Takes the next bytes; notes a KEXINIT, and where NEWKEYS ends (-1: not in them).
    qsizetype take(const QByteArray& bytes)
    {
        if (m_encrypted)
            return -1;
        m_pending += bytes;
        for (;;) {
            if (!m_greetingRead) {
                const qsizetype end = m_pending.indexOf('\n');
                if (end < 0)
                    return -1;
                m_pending.remove(0, end + 1);
                m_greetingRead = true;
                continue;
            }
            if (m_pending.size() < 6)
                return -1;
            const auto* raw = reinterpret_cast<const unsigned char*>(m_pending.constData());
            const quint32 length = (quint32(raw[0]) << 24) | (quint32(raw[1]) << 16) | (quint32(raw[2]) << 8) | raw[3];
            const unsigned char message = raw[5];
            if (m_pending.size() < qsizetype(length) + 4)
                return -1;
            m_pending.remove(0, qsizetype(length) + 4);
            if (message == KexInit)
                m_sawKexInit = true;
            if (message == NewKeys) {
                m_encrypted = true;
                // What came after NEWKEYS in these bytes is already encrypted.
                return bytes.size() - m_pending.size();
            }
        }
    }
    [[nodiscard]] bool sawKexInit() const { return m_sawKexInit; }
    [[nodiscard]] bool encrypted() const { return m_encrypted; }

private:
    QByteArray m_pending;
    bool m_greetingRead = false;
    bool m_sawKexInit = false;
    bool m_encrypted = false;
};

} // namespace

CuttingProxy::CuttingProxy(quint16 targetPort, Step step, Cut cut)
    : m_targetPort(targetPort)
    , m_step(step)
    , m_cut(cut)
{
    m_listenSocket = TunnelTestSupport::listenOnLoopback(8, &m_port);
    m_stopEvent = eventfd(0, EFD_CLOEXEC);
    if (m_port == 0)
        return;
    m_thread = std::thread([this] { serve(); });
}

CuttingProxy::~CuttingProxy()
{
    if (m_thread.joinable()) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = write(m_stopEvent, &one, sizeof one);
        m_thread.join();
    }
    close(m_listenSocket);
    close(m_stopEvent);
}

void CuttingProxy::serve()
{
    pollfd waits[2] = {{m_listenSocket, POLLIN, 0}, {m_stopEvent, POLLIN, 0}};
    for (;;) {
        if (poll(waits, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (waits[1].revents != 0)
            return;
        const int client = accept4(m_listenSocket, nullptr, nullptr, SOCK_CLOEXEC);
        if (client >= 0 && !relay(client))
            return;
    }
}

void CuttingProxy::cutConnection(int client)
{
    m_cutMade.store(true);
    switch (m_cut) {
    case Cut::Close:
        // The end of the stream; what the client still sends is read and dropped, so that
        // no reset follows.
        shutdown(client, SHUT_WR);
        break;
    case Cut::Reset: {
        // A close with no lingering sends a reset instead of the end of the stream.
        const linger now{1, 0};
        setsockopt(client, SOL_SOCKET, SO_LINGER, &now, sizeof now);
        close(client);
        // The descriptor is gone: the caller closes it no more.
        break;
    }
    case Cut::Garbage: {
        // Bytes that no SSH peer sends: at the greeting a line of another protocol, later a
        // packet stream longer than any packet may be, from a fixed seed.
        QByteArray bytes("HTTP/1.1 400 Bad Request\r\n\r\n");
        if (m_step != Step::Greeting) {
            QRandomGenerator random(20261218);
            bytes = QByteArray(65536, Qt::Uninitialized);
            for (char& byte : bytes)
                byte = char(random.bounded(256));
        }
        sendWhole(client, bytes.constData(), bytes.size());
        // A server of another protocol hangs up after its answer.
        if (m_step == Step::Greeting)
            shutdown(client, SHUT_WR);
        break;
    }
    case Cut::Stall:
        break;
    }
}

bool CuttingProxy::relay(int client)
{
    const int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    target.sin_port = htons(m_targetPort);
    if (::connect(server, reinterpret_cast<sockaddr*>(&target), sizeof target) != 0) {
        close(server);
        close(client);
        return true;
    }
    ClientReader reader;
    int turns = 0;
    bool serverSpoke = false;
    bool cut = false;
    bool clientClosed = false;
    char buffer[16384];
    bool proxyEnds = false;
    while (!proxyEnds) {
        // After the cut only the end of the client, or of the proxy, is waited for.
        // At the greeting nothing of the server's reaches the client.
        const bool serverHeld = cut || m_step == Step::Greeting;
        pollfd waits[3] = {{clientClosed ? -1 : client, POLLIN, 0}, {serverHeld ? -1 : server, POLLIN, 0},
                           {m_stopEvent, POLLIN, 0}};
        if (poll(waits, 3, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (waits[2].revents != 0) {
            proxyEnds = true;
            break;
        }
        if (waits[1].revents != 0) {
            const ssize_t received = recv(server, buffer, sizeof buffer, 0);
            if (received <= 0 || !sendWhole(client, buffer, received))
                break;
            serverSpoke = true;
        }
        if (waits[0].revents != 0) {
            const ssize_t received = recv(client, buffer, sizeof buffer, 0);
            if (received <= 0)
                break;
            if (cut)
                continue;
            const QByteArray bytes(buffer, received);
            const bool wasEncrypted = reader.encrypted();
            const qsizetype encryptedFrom = reader.take(bytes);
            if (wasEncrypted) {
                if (turns == 0 || serverSpoke)
                    ++turns;
            } else if (encryptedFrom >= 0 && encryptedFrom < bytes.size()) {
                turns = 1;
            }
            serverSpoke = false;
            // The first encrypted turn is the service request, still the handshake's.
            // A client greets first: its greeting is the greeting step's request.
            const bool reached = m_step == Step::Greeting || (m_step == Step::KeyExchange && reader.sawKexInit())
                || (m_step == Step::MethodList && turns == 2) || (m_step == Step::PasswordLogin && turns == 3)
                || (m_step == Step::ChannelOpen && turns == 4);
            if (reached) {
                cutConnection(client);
                cut = true;
                clientClosed = m_cut == Cut::Reset;
                if (clientClosed)
                    break;
                continue;
            }
            if (!sendWhole(server, buffer, received))
                break;
        }
    }
    close(server);
    if (!clientClosed)
        close(client);
    return !proxyEnds;
}
