#pragma once

#include <QtGlobal>

#include <atomic>
#include <thread>

// A man in the middle on a port of 127.0.0.1 that the kernel picks: forwards one
// connection at a time to a server on the loopback, and cuts it where told, as a broken
// network or a hostile server would. It knows just enough of the SSH protocol to tell the
// steps of a login apart, independently of any client: it reads the client's plain-text
// packets up to its NEWKEYS, and after it counts the client's turns (each request a client
// sends before the server's reply: the service request, the request for the login
// methods, the login, the opening of a channel).
class CuttingProxy
{
public:
    // Where the cut comes: at the client's greeting (before the server's reaches it; an SSH
    // client greets first), at the client's KEXINIT, or as the client sends the request of
    // a later step.
    enum class Step { Greeting, KeyExchange, MethodList, PasswordLogin, ChannelOpen };
    // What the cut does, instead of forwarding the client's request: closes the connection,
    // resets it, answers with bytes that are no SSH (at the greeting a line of another
    // protocol and the end of the stream; later 64 KiB of noise, more than any packet), or
    // forwards nothing more either way while holding the connection open.
    enum class Cut { Close, Reset, Garbage, Stall };

    CuttingProxy(quint16 targetPort, Step step, Cut cut);
    ~CuttingProxy();

    CuttingProxy(const CuttingProxy&) = delete;
    CuttingProxy& operator=(const CuttingProxy&) = delete;

    [[nodiscard]] quint16 port() const { return m_port; }
    // Whether the cut was made (the client reached the step).
    [[nodiscard]] bool cutMade() const { return m_cutMade.load(); }

private:
    void serve();
    // Relays one client until the cut, either end's close, or the proxy's end; false when
    // the proxy ends.
    bool relay(int client);
    void cutConnection(int client);

    quint16 m_targetPort = 0;
    Step m_step;
    Cut m_cut;
    int m_listenSocket = -1;
    int m_stopEvent = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_cutMade{false};
    std::thread m_thread;
};
