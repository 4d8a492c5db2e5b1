/*
 * Echoes bytes on a loopback port from one worker thread: serve() accepts a connection, echo()
 * sends its bytes back until it ends, and only then is the next one accepted. Other threads steer
 * the worker through two eventfds, one for stopping and one for dropping the connection, and
 * through an atomic hold flag. The destructor signals the stop and joins before it closes any
 * descriptor the worker uses.
 */
#include "EchoServer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

EchoServer::EchoServer()
{
    m_stopEvent = eventfd(0, EFD_CLOEXEC);
    m_dropEvent = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_listenSocket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(m_listenSocket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
        && listen(m_listenSocket, 4) == 0
        && getsockname(m_listenSocket, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        m_port = ntohs(address.sin_port);
    // Started last, so the worker finds the descriptors and m_port already set.
    m_thread = std::thread([this] { serve(); });
}

EchoServer::~EchoServer()
{
    const uint64_t one = 1;
    // The worker never reads this event, so it stays signalled and is seen by whichever poll comes
    // next, in serve() or in echo().
    [[maybe_unused]] const ssize_t written = write(m_stopEvent, &one, sizeof one);
    m_thread.join();
    close(m_listenSocket);
    close(m_stopEvent);
    close(m_dropEvent);
}

void EchoServer::dropConnection()
{
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(m_dropEvent, &one, sizeof one);
}

void EchoServer::holdReading(bool held)
{
    m_held.store(held);
}

void EchoServer::serve()
{
    for (;;) {
        pollfd waits[2] = {{m_listenSocket, POLLIN, 0}, {m_stopEvent, POLLIN, 0}};
        if (poll(waits, 2, -1) < 0 && errno != EINTR)
            return;
        if (waits[1].revents)
            return;
        if (!waits[0].revents)
            continue;
        const int connection = accept4(m_listenSocket, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        ++m_accepted;
        const bool ended = echo(connection);
        close(connection);
        if (!ended)
            return;
        ++m_ended;
    }
}

bool EchoServer::echo(int connection)
{
    char buffer[65536];
    for (;;) {
        const bool held = m_held.load();
        // poll skips an entry with a negative descriptor, so while held the data stays in the
        // socket and the peer's close goes unnoticed too.
        pollfd waits[3] = {{held ? -1 : connection, POLLIN, 0}, {m_stopEvent, POLLIN, 0}, {m_dropEvent, POLLIN, 0}};
        // While held, looked at again now and then to see whether to go on.
        if (poll(waits, 3, held ? 20 : -1) < 0 && errno != EINTR)
            return false;
        if (waits[1].revents)
            return false;
        if (waits[2].revents) {
            // Reading sets the counter back to zero, so several drops signalled before this poll
            // end one connection.
            uint64_t count = 0;
            [[maybe_unused]] const ssize_t read = ::read(m_dropEvent, &count, sizeof count);
            return true;
        }
        if (held || !(waits[0].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        const ssize_t received = recv(connection, buffer, sizeof buffer, 0);
        if (received <= 0)
            return true;
        // send may take only part of the bytes, so the rest is offered again from where it
        // stopped.
        for (ssize_t sent = 0; sent < received;) {
            const ssize_t n = send(connection, buffer + sent, size_t(received - sent), MSG_NOSIGNAL);
            if (n <= 0)
                return true;
            sent += n;
        }
    }
}
