#pragma once

#include "VTSTunnelDelegate.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace TunnelTestSupport {

// Answers as told and remembers what it was asked. The tunnel asks on its connecting
// thread.
class ScriptedDelegate : public VTSTunnelDelegate
{
public:
    QString password;
    QStringList answers;

    QString SSHTunnelRequestPasswordForUser(const QString& user) override;
    QStringList SSHTunnelRequestPrompts(const QStringList& prompts) override;

    [[nodiscard]] QStringList passwordRequests() const;
    [[nodiscard]] QList<QStringList> promptRequests() const;

private:
    mutable std::mutex m_mutex;
    QStringList m_passwordRequests;
    QList<QStringList> m_promptRequests;
};

// A HOME of the test's own, so that its known-hosts file is private, and an empty store
// of trusted keys; both put back when it goes.
class PrivateHome
{
public:
    PrivateHome();
    ~PrivateHome();

    PrivateHome(const PrivateHome&) = delete;
    PrivateHome& operator=(const PrivateHome&) = delete;

    // Replaces $HOME/.ssh/known_hosts with these lines.
    bool writeKnownHosts(const QStringList& lines) const;
    [[nodiscard]] QString path() const { return m_folder.path(); }

private:
    QTemporaryDir m_folder;
    QByteArray m_previousHome;
};

// A peer that goes quiet: listens on a port of 127.0.0.1 that the kernel picks, accepts every
// connection and holds it open without a word, or after sending an SSH banner, until it
// goes. Accepts on a thread of its own.
class SilentListener
{
public:
    explicit SilentListener(const QByteArray& banner = {});
    ~SilentListener();

    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;

    [[nodiscard]] quint16 port() const { return m_port; }
    [[nodiscard]] int connectionsAccepted() const { return m_accepted.load(); }

private:
    int m_listenSocket = -1;
    int m_stopEvent = -1;
    quint16 m_port = 0;
    QByteArray m_banner;
    std::atomic<int> m_accepted{0};
    std::thread m_thread;
};

// Sets the tunnels' step time-out (seconds) in the user defaults for its life.
class StepTimeout
{
public:
    explicit StepTimeout(double seconds);
    ~StepTimeout();

    StepTimeout(const StepTimeout&) = delete;
    StepTimeout& operator=(const StepTimeout&) = delete;
};

// The threads of this process now.
int threadCount();
// Prints a time the test measured ("measured: <what>: <n> ms"), for the record.
void printMeasure(const std::string& what, qint64 milliseconds);

// The hashed form of a known-hosts host name, as `ssh-keygen -H` writes it.
QString hashedHostName(const QString& name);
// The known-hosts name of a host at a port: "host" for 22, else "[host]:port".
QString knownHostsName(const QString& host, quint16 port);

// A socket address of an IPv4 or IPv6 text address and a port, as a resolver returns it.
QByteArray socketAddress(const char* address, quint16 port);
// A loopback port with nothing listening on it now.
quint16 closedLoopbackPort();
// A socket listening on 127.0.0.1 at a port of the system's choice, which goes to `port`
// (0 where it could not listen: the socket is still returned, for its owner to close).
int listenOnLoopback(int backlog, quint16* port);

// A blocking TCP connection to 127.0.0.1:port; -1 when refused.
int connectLoopback(quint16 port);
bool sendAll(int fd, const QByteArray& data);
// Reads until `size` bytes have come, the peer ends, or `timeoutMs` passes without data.
QByteArray receive(int fd, qsizetype size, int timeoutMs);
// Whether the peer ends the connection (end of file or reset) within `timeoutMs`.
bool peerEnds(int fd, int timeoutMs);

} // namespace TunnelTestSupport
