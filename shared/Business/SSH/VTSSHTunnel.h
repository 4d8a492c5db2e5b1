#pragma once

#include "VTError.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class VTSTunnelDelegate;
struct _LIBSSH2_USERAUTH_KBDINT_PROMPT;
struct _LIBSSH2_USERAUTH_KBDINT_RESPONSE;

// An SSH port-forwarding tunnel: connects and authenticates to an SSH server, opens a
// direct TCP/IP channel from the server to `forwardToHost`:`forwardToPort`, and relays
// exactly one local connection on 127.0.0.1:`localPort` through it. Each direction of that
// connection ends on its own (a half-close is relayed as one); the tunnel closes once both
// have ended, or either side fails.
//
// connect() blocks its caller while it resolves, connects, logs in and waits for the
// delegate's answers, so it never runs on the main thread. Every wait has a deadline: the
// TCP connect its own, and the resolution of the host name and each later step (the
// handshake, the list of login methods, each login, the opening of the channel) the step
// time-out setting; a step that runs out fails the connect with an error naming the step
// and the server. A step the server ends fails with what happened: the server closed or
// reset the connection, is no SSH server, broke the protocol, refused the login, or kept
// asking questions. cancel() from any other thread ends a connect in progress at once.
//
// The relaying runs on a thread of its own, which owns the session and the sockets until it
// ends; it gives up when bytes wait for the server, or the client waits for a reply, and
// the server neither takes them nor answers a keepalive for as long as a step may last (an
// idle tunnel, or one whose far end is slow to read or to reply, stays).
// disconnect() from any other thread wakes it and waits for it, so nothing is freed under
// it. No lock is held while anything waits on the network.
class VTSSHTunnel
{
public:
    static inline const QString ErrorDomain = QStringLiteral("com.veltrano.tabulo.sshtunnel");
    // A host key that is neither in the known-hosts file nor trusted yet: the user may
    // trust it (addKey) and connect again.
    static constexpr qint64 HostKeyNotVerifiedErrorCode = 1024;
    // A trusted key that differs from the one the server offers now: never offered for
    // trust like a first visit, since it is what an attacker in the middle looks like.
    static constexpr qint64 HostKeyChangedErrorCode = 1025;
    // User-information keys of those two errors: the offered key's raw bytes and its MD5
    // fingerprint ("aa:bb:...").
    static inline const QString HostDataKey = QStringLiteral("com.veltrano.tabulo.sshtunnel.hostdatakey");
    static inline const QString FingerprintKey = QStringLiteral("com.veltrano.tabulo.sshtunnel.fingerprintkey");
    // The user-defaults entry of trusted keys: "host:port" to the key's raw bytes.
    static inline const QString KnownHostsDefaultsKey = QStringLiteral("com.veltrano.tabulo.sshtunnel.knownhosts");
    // The known-hosts file records another key of the offered key's type for the host, or
    // marks the offered key revoked: refused, whatever the trusted keys say. The message
    // names the line and the fingerprints.
    static constexpr qint64 HostKeyMismatchErrorCode = 1028;
    static constexpr qint64 HostKeyRevokedErrorCode = 1029;
    // A step that ran out of time, and a connect that was cancelled.
    static constexpr qint64 TimedOutErrorCode = 1026;
    static constexpr qint64 CancelledErrorCode = 1027;
    // Every resolved address gets this long to accept the TCP connection.
    static constexpr int ConnectTimeoutMilliseconds = 5000;
    // The user-defaults entry of how long, in seconds, each step after the TCP connect may
    // wait for the server; the default when it holds no positive number.
    static inline const QString StepTimeoutDefaultsKey = QStringLiteral("com.veltrano.tabulo.sshtunnel.steptimeout");
    static constexpr double DefaultStepTimeoutSeconds = 15;
    // A keyboard-interactive login that asks more rounds of questions than this is given up.
    static constexpr int MaxKeyboardInteractiveRounds = 10;
    [[nodiscard]] static double stepTimeoutSeconds();

    // Host-key algorithms, as the server's key names them.
    enum class HostKeyType { Unknown, RSA, DSS, ECDSA256, ECDSA384, ECDSA521, ED25519 };

    // Turns a host name and a service (the port as decimal text) into socket addresses,
    // each a whole sockaddr_in or sockaddr_in6; false when the name cannot be resolved.
    using Resolver = std::function<bool(const QString& host, const QString& service, QList<QByteArray>* addresses)>;
    // The system resolver: any address family, stream sockets, TCP.
    [[nodiscard]] static Resolver systemResolver();

    VTSSHTunnel();
    virtual ~VTSSHTunnel();

    VTSSHTunnel(const VTSSHTunnel&) = delete;
    VTSSHTunnel& operator=(const VTSSHTunnel&) = delete;

    void setSshHostName(const QString& host) { m_sshHostName = host; }
    [[nodiscard]] const QString& sshHostName() const { return m_sshHostName; }
    void setSshUsername(const QString& user) { m_sshUsername = user; }
    [[nodiscard]] const QString& sshUsername() const { return m_sshUsername; }
    void setSshPassword(const QString& password) { m_sshPassword = password; }
    // The password the tunnel used, possibly typed during authentication.
    [[nodiscard]] const QString& sshPassword() const { return m_sshPassword; }
    // 0 means 22.
    void setSshPort(quint32 port) { m_sshPort = port; }
    [[nodiscard]] quint32 sshPort() const { return effectivePort(m_sshPort); }
    void setTunnelDelegate(VTSTunnelDelegate* delegate) { m_delegate = delegate; }
    [[nodiscard]] VTSTunnelDelegate* tunnelDelegate() const { return m_delegate; }
    void setForwardToHost(const QString& host) { m_forwardToHost = host; }
    [[nodiscard]] const QString& forwardToHost() const { return m_forwardToHost; }
    void setForwardToPort(quint32 port) { m_forwardToPort = port; }
    [[nodiscard]] quint32 forwardToPort() const { return m_forwardToPort; }
    // The system resolver unless set; tests give one that never leaves the machine.
    void setResolver(Resolver resolver) { m_resolver = std::move(resolver); }

    // Connects, authenticates and starts forwarding; on failure keeps `error()` and
    // closes what it had opened. A tunnel connects once.
    virtual bool connect();
    // From any thread, at any time: a connect in progress ends at once (its socket shut
    // down, its waits woken) and fails with the cancelled error, one not begun yet fails
    // so when it begins, and the relaying of a tunnel that is up stops. Waits for nothing.
    void cancel();
    // Cancels, then closes the session, the channel and the sockets, waiting for the
    // relaying to stop (at once: it is woken). A connect in progress on another thread
    // closes what it opened itself as it returns. Safe from any thread but the delegate's
    // calls, and more than once; also done on destruction.
    void disconnect();
    // The error of the last failed connect; not set when there was none.
    [[nodiscard]] const VTError& error() const { return m_error; }
    // The local port on 127.0.0.1 once connected, else 0.
    [[nodiscard]] quint16 localPort() const { return m_localPort; }

    // Trusted keys. Port 0 is stored and found as 22.
    static void addKey(const QByteArray& key, const QString& host, quint32 port);
    [[nodiscard]] static QByteArray keyForHost(const QString& host, quint32 port);
    // Whether the offered key is in the user's known-hosts file ($HOME/.ssh/known_hosts,
    // read only, judged as OpenSSH does: see VTKnownHostsFile) or trusted. Otherwise false,
    // with `outError` (which must not be null) holding the revoked-key or mismatch error of
    // the file, or else the not-verified or changed-key error of the trusted keys. The key's
    // type decides nothing: as OpenSSH does, every key the file records for the host counts.
    static bool checkHostKey(const QByteArray& hostKey, HostKeyType type, const QString& host, quint32 port,
                             VTError* outError);
    // "aa:bb:..." from the MD5 hash of the raw key.
    [[nodiscard]] static QString fingerprint(const QByteArray& hostKey);

    // libssh2's keyboard-interactive callback; `abstract` points at the tunnel. One
    // prompt starting with "password" (any case) is answered with the password; other
    // prompts go to the delegate. Answers are malloc'd UTF-8 copies, freed by libssh2.
    static void handleKeyboardInteractiveAuthentication(const char* name, int nameLength, const char* instruction,
                                                        int instructionLength, int promptCount,
                                                        const _LIBSSH2_USERAUTH_KBDINT_PROMPT* prompts,
                                                        _LIBSSH2_USERAUTH_KBDINT_RESPONSE* responses,
                                                        void** abstract);

protected:
    void setError(const VTError& error) { m_error = error; }
    void setLocalPort(quint16 port) { m_localPort = port; }

private:
    class Session;
    // The resolution of the host name and the steps after the TCP connect, each with a
    // deadline of its own.
    enum class Step { Resolution, Handshake, MethodList, PasswordLogin, KeyboardInteractiveLogin, ChannelOpen };
    // How a step ended when libssh2 did not end it.
    enum class Interruption { None, TimedOut, Cancelled };

    [[nodiscard]] static quint32 effectivePort(quint32 port) { return port == 0 ? 22 : port; }
    bool fail(const QString& message, qint64 code = 0);
    // Fails with the time-out of the current step or the cancellation.
    bool failInterrupted();
    // The steps of connect() up to the open channel; the local port through `localPort`.
    bool openSession(quint16* localPort);
    // Resolves the host name within the step's deadline, ending at once on a cancel.
    bool resolveHost(QList<QByteArray>* addresses);
    bool connectSocket(const QList<QByteArray>& addresses);
    bool authenticate();
    // Runs a libssh2 call of the non-blocking session until it no longer asks to wait,
    // waiting on its socket in between within the step's deadline; the call's result, or
    // an error code with `m_interruption` set when the deadline passed or a stop came.
    int runStep(Step step, const std::function<int()>& call);
    // Gives the current step its whole time again (after the user answered a question).
    void restartStepDeadline();
    // libssh2's reads from the server's socket: noted, so that the relay tells a server that
    // still speaks from one that went quiet.
    static long receiveFromServer(int socket, void* buffer, size_t length, int flags, void** abstract);
    // libssh2's writes to the server's socket: a failure is noted for the step's message.
    static long sendToServer(int socket, const void* buffer, size_t length, int flags, void** abstract);
    // "host:port" of the SSH server.
    [[nodiscard]] QString serverName() const;
    // Fails with what ended the step when libssh2 did (`code`): the server closed or reset
    // the connection, is no SSH server, or broke the protocol.
    bool failStep(Step step, int code);
    [[nodiscard]] QString stepDescription(Step step) const;
    // The password to try: the one set, else the delegate's answer, which is kept.
    QString passwordForLogin();
    [[nodiscard]] QStringList keyboardInteractiveAnswers(const QStringList& prompts);

    QString m_sshHostName;
    QString m_sshUsername;
    QString m_sshPassword;
    quint32 m_sshPort = 0;
    VTSTunnelDelegate* m_delegate = nullptr;
    QString m_forwardToHost;
    quint32 m_forwardToPort = 0;
    Resolver m_resolver;
    VTError m_error;
    quint16 m_localPort = 0;
    // The user cancelled the password question of this login.
    bool m_loginCancelled = false;
    // The rounds of questions of the keyboard-interactive login so far.
    int m_keyboardInteractiveRounds = 0;
    // The connect's current step and how long each step may wait, in milliseconds; the
    // connecting thread's alone.
    Step m_step = Step::Handshake;
    qint64 m_stepTimeoutMs = 0;
    qint64 m_stepDeadlineMs = 0;
    Interruption m_interruption = Interruption::None;
    std::unique_ptr<Session> m_session;
};
