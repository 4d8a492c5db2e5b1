#pragma once

#include <QtGlobal>

#include <atomic>
#include <thread>

// Sends back whatever arrives, on a port of 127.0.0.1 that the kernel picks: the
// database host at the far end of a tunnel. Serves one connection at a time, on a
// thread of its own, until destroyed.
class EchoServer
{
public:
    EchoServer();
    ~EchoServer();

    EchoServer(const EchoServer&) = delete;
    EchoServer& operator=(const EchoServer&) = delete;

    [[nodiscard]] quint16 port() const { return m_port; }
    // Connections accepted, and those that the other side has ended.
    [[nodiscard]] int connectionsAccepted() const { return m_accepted.load(); }
    [[nodiscard]] int connectionsEnded() const { return m_ended.load(); }
    // Closes the connection being served, as a server that goes away would.
    void dropConnection();
    // Stops reading (and so echoing) until told to go on, as a busy server would: what
    // comes meanwhile waits in the buffers on the way.
    void holdReading(bool held);

private:
    void serve();
    // Echoes until the peer ends the connection, it is dropped, or the server stops;
    // false when the server stops.
    bool echo(int connection);

    int m_listenSocket = -1;
    int m_stopEvent = -1;
    int m_dropEvent = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_held{false};
    std::atomic<int> m_accepted{0};
    std::atomic<int> m_ended{0};
    std::thread m_thread;
};
