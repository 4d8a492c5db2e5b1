/*
 * Tests whether a host accepts TCP connections by taking its address from the host cache, starting
 * a non-blocking connect and waiting a bounded time for the outcome. Each early exit fills the
 * caller's error and returns a null string, while success returns the address that answered. The
 * descriptor is handed to a guard as soon as it exists, so later returns need no close of their
 * own.
 */
#include "VTPortTester.h"

#include "NSStringIPHelper.h"
#include "VTAssert.h"
#include "VTFormat.h"
#include "VTHostCache.h"

#include <QElapsedTimer>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

VTError portError(const QString& text)
{
    return VTError(QString(), 0, text);
}

// Closes the socket on every way out.
class SocketGuard
{
public:
    explicit SocketGuard(int fd)
        : m_fd(fd)
    {
    }
    ~SocketGuard()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    SocketGuard(const SocketGuard&) = delete;
    SocketGuard& operator=(const SocketGuard&) = delete;

private:
    int m_fd;
};

} // namespace

VTPortTester::VTPortTester(const QString& host, qint64 port, VTHostCache* cache)
    : m_host(host)
    , m_port(port)
    , m_cache(cache)
{
}

QString VTPortTester::testConnection(VTError* error) const
{
    VT_ASSERT(error != nullptr, "Error pointer cannot be nil.");
    VTHostCache& cache = m_cache ? *m_cache : VTHostCache::sharedInstance();
    const QString address = cache.cachedIPAddressForHost(m_host);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(quint16(m_port));
    // The cache gives back the host text itself when it knows no address, so a result that is not
    // IPv4 means the lookup failed. inet_pton also writes the address into the target.
    if (!IPHelper::isIPV4(address) || inet_pton(AF_INET, address.toLatin1().constData(), &target.sin_addr) != 1) {
        *error = portError(vtFormat("Failed to resolve host '%@'", m_host));
        return {};
    }

    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *error = portError(QStringLiteral("Failed to create socket."));
        return {};
    }
    const SocketGuard guard(fd);

    // The code arrives by value, so nothing called while the message is built can change it, as
    // could happen with errno.
    const auto connectFailed = [&](int code) {
        const QString reason = code != 0 ? vtFormat(" %@.", QString::fromLocal8Bit(std::strerror(code))) : QString();
        *error = portError(vtFormat("Failed to connect to '%@' on port %ld.%@", m_host, m_port, reason));
        return QString();
    };

    // A connect that succeeds at once skips the wait; EINPROGRESS means it goes on in the
    // background.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
        if (errno != EINPROGRESS)
            return connectFailed(errno);
        // Interrupted waits go on with the time that is left.
        QElapsedTimer clock;
        clock.start();
        int ready = 0;
        while (true) {
            // If a signal interrupts poll after 1200 ms, the next round waits 3800 ms, so signals
            // cannot stretch the limit.
            const qint64 left = TimeoutMilliseconds - clock.elapsed();
            pollfd waiting{fd, POLLOUT, 0};
            ready = left > 0 ? ::poll(&waiting, 1, int(left)) : 0;
            if (ready < 0 && errno == EINTR)
                continue;
            break;
        }
        if (ready <= 0) {
            *error = portError(vtFormat("Timeout connecting to port %ld.", m_port));
            return {};
        }
    }

    // Poll also reports a refused connection as ready, so only SO_ERROR tells whether the connect
    // succeeded.
    int pending = 0;
    socklen_t length = sizeof pending;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &pending, &length) != 0)
        pending = errno;
    if (pending != 0)
        return connectFailed(pending);
    return address;
}
