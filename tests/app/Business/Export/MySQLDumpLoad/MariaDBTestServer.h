#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>

// A private MariaDB server for one test program, never the system's service.
//
// The server runs from Debian's mariadb-server (/usr/sbin/mariadbd) with no option file
// read (--no-defaults: the compiled-in defaults, so latin1 tables and a client that does
// not speak utf8mb4 unless told), on a data folder of its own in a temporary folder,
// listening only on a unix socket there (--skip-networking). The data folder is a copy of
// one that mariadb-install-db made once and that is kept in the build tree's folder of
// kept files, so a test pays for starting the server only. Run as root, the server is
// told to stay root (--user=root) instead of switching to the mysql account.
//
// Use it through START_MARIADB: when the server cannot run here the test is skipped, or
// fails when TABULO_REQUIRE_MARIADB=1 (.ci/run sets it, so in CI these tests always run).
class MariaDBTestServer
{
public:
    MariaDBTestServer();
    ~MariaDBTestServer();

    MariaDBTestServer(const MariaDBTestServer&) = delete;
    MariaDBTestServer& operator=(const MariaDBTestServer&) = delete;

    // Starts the server and waits until it answers; false with the reason in `problem`.
    // Only the first call starts it: later calls answer as the first did.
    bool start(std::string* problem);
    // Whether a failure to start fails the test instead of skipping it.
    static bool required();

    // Runs the `mariadb` client with its default settings against `database` (none:
    // no database chosen), `input` on its standard input and `arguments` added; true
    // when it ended with status 0 and wrote nothing to its error output. `output`
    // gets the standard output, `problem` the reason of a failure.
    bool client(const QString& database, const QByteArray& input, const QStringList& arguments, QByteArray* output,
                QString* problem) const;
    // The rows of one query, tab-separated fields split (--batch --raw, no column names;
    // NULL arrives as the text NULL).
    bool query(const QString& database, const QString& sql, QList<QStringList>* rows, QString* problem) const;

    [[nodiscard]] QString socketPath() const;
    // What the server has logged so far.
    [[nodiscard]] QString log() const;

private:
    bool startOnce(std::string* problem);
    // The kept data folder, made on first need; empty with the reason on failure.
    static QString keptDataFolder(std::string* problem);

    QTemporaryDir m_folder;
    std::unique_ptr<QProcess> m_server;
    bool m_attempted = false;
    bool m_started = false;
    std::string m_problem;
};

#define START_MARIADB(server)                                                                      \
    do {                                                                                           \
        std::string mariaDBProblem_;                                                               \
        if (!(server).start(&mariaDBProblem_)) {                                                  \
            if (!MariaDBTestServer::required())                                                    \
                GTEST_SKIP() << mariaDBProblem_ << " (set TABULO_REQUIRE_MARIADB=1 to fail instead)"; \
            FAIL() << mariaDBProblem_;                                                             \
        }                                                                                          \
    } while (false)
