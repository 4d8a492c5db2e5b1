#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include <sys/types.h>

// A private OpenSSH server on 127.0.0.1 for one test, never the system's service.
//
// Each server gets a fresh host key of the type asked for, its own configuration and log
// in a temporary folder, and a login with a password made up for this run. The login is
// no account of the machine: sshd runs with nss_wrapper preloaded (Debian's
// libnss-wrapper), which answers its user look-ups from a passwd and a group file of the
// test's own, and checks passwords (UsePAM no) against the crypt(3) hash in that passwd
// file. Password checks need sshd to run as root; the packaged sshd also needs its
// privilege-separation folder /run/sshd, which its service unit normally makes and which
// is made here when missing.
//
// Use it through START_SSHD: when sshd cannot run here the test is skipped, or fails when
// TABULO_REQUIRE_SSHD=1 (.ci/run sets it, so in CI these tests always run).
class SSHTestServer
{
public:
    enum class KeyType { ED25519, ECDSA, RSA };

    struct Options
    {
        KeyType keyType = KeyType::ED25519;
        // Off leaves public keys as the only method, which no tunnel login can use.
        bool passwordAuthentication = true;
        // Lets `OpenUser` in through the "none" method.
        bool permitEmptyPasswords = false;
        // Offers the keyboard-interactive method (which, without PAM, lets nobody in).
        bool keyboardInteractive = false;
    };

    // The login with the per-run password, and one without any password.
    static inline const QString User = QStringLiteral("tabulo");
    static inline const QString OpenUser = QStringLiteral("tabulo-open");

    SSHTestServer();
    ~SSHTestServer();

    SSHTestServer(const SSHTestServer&) = delete;
    SSHTestServer& operator=(const SSHTestServer&) = delete;

    // Starts sshd and waits until it listens; false with the reason in `problem`.
    bool start(const Options& options, std::string* problem);
    // Whether a failure to start fails the test instead of skipping it.
    static bool required();

    [[nodiscard]] quint16 port() const { return m_port; }
    [[nodiscard]] const QString& password() const { return m_password; }
    // The host key as the server sends it (the public key blob) and as a known-hosts
    // key field ("ssh-ed25519 AAAA...").
    [[nodiscard]] const QByteArray& hostKey() const { return m_hostKey; }
    [[nodiscard]] const QString& hostKeyField() const { return m_hostKeyField; }
    // The MD5 fingerprint of the host key as `ssh-keygen -l -E md5` prints it, without
    // the "MD5:" prefix; empty when ssh-keygen failed.
    [[nodiscard]] QString md5Fingerprint() const;
    // What sshd has logged so far.
    [[nodiscard]] QString log() const;
    // Stops every process of the server (SIGSTOP: the listener and the sessions it forked)
    // and lets them go on: a server that goes quiet at once, whatever it was doing, with
    // its connections open.
    void pause();
    void resume();

    // A fresh key of `type` in `folder`, as a known-hosts key field and as its blob.
    static bool makeKey(KeyType type, const QString& folder, const QString& name, QString* field, QByteArray* blob,
                        std::string* problem);

private:
    bool writeAccounts(std::string* problem);
    bool writeConfig(const Options& options, quint16 port);

    QTemporaryDir m_folder;
    std::unique_ptr<QProcess> m_sshd;
    quint16 m_port = 0;
    QString m_password;
    QByteArray m_hostKey;
    QString m_hostKeyField;
    // Set once sshd listens; pause() and resume() may come from any thread.
    pid_t m_pid = 0;
    std::atomic<bool> m_paused{false};
};

#define START_SSHD(server, options)                                                                \
    do {                                                                                           \
        std::string sshdProblem_;                                                                  \
        if (!(server).start(options, &sshdProblem_)) {                                           \
            if (!SSHTestServer::required())                                                        \
                GTEST_SKIP() << sshdProblem_ << " (set TABULO_REQUIRE_SSHD=1 to fail instead)";    \
            FAIL() << sshdProblem_;                                                                \
        }                                                                                          \
    } while (false)
