#pragma once
// Another program that acts on the user's files when told: this test program run again as
// a child (the test ActingProgramChild.DoesWhatItIsTold selected), told one command a line
// on its input and answering each with "ok <result>" or "failed <reason>". It works with
// plain SQLite connections of its own and plain system calls. The parent's side is made of
// plain pipes, so that any thread may tell it something and wait for the answer (a save
// waits for it at one of its moments, on the thread that saves).
//
// Commands (paths absolute):
//   retarget LINK TARGET   points the symbolic link LINK at TARGET (a new link renamed over it)
//   rename FROM TO         renames FROM over TO
//   remove PATH            removes PATH
//   truncate PATH BYTES    cuts PATH to BYTES
//   commit PATH VALUE      inserts VALUE into t(a), waiting for SQLite's locks
//   count PATH WHERE…      answers SELECT count(*) FROM t WHERE … (its opening rolls back a
//                          journal it finds hot, as any program's does)
//   integrity PATH         answers PRAGMA integrity_check's first line
//   immutable PATH 0|1     clears or sets the immutable attribute (chattr -i / +i)
//   chmod PATH OCTAL       sets PATH's mode
//   replace COPY PATH US   answers "ok" at once, then after US microseconds renames COPY over
//                          PATH and at once opens PATH and reads it, as a program that saves
//                          by renaming and goes on working does; answers "ok <when> <rows
//                          with a = -1> <integrity>", <when> the time the rename returned
//                          in nanoseconds of the monotonic clock

#include <QByteArray>
#include <QCoreApplication>
#include <QString>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

class ActingProgram
{
public:
    ActingProgram()
    {
        int toChild[2];
        int fromChild[2];
        if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
        const QByteArray program = QCoreApplication::applicationFilePath().toLocal8Bit();
        QByteArray filter = "--gtest_filter=ActingProgramChild.DoesWhatItIsTold";
        char* arguments[] = {const_cast<char*>(program.constData()), filter.data(), nullptr};
        // The child's environment: this one, with the word that makes the child act.
        std::vector<QByteArray> kept;
        for (char** variable = environ; *variable; ++variable)
            kept.emplace_back(*variable);
        kept.emplace_back("TABULO_ACTING_PROGRAM=1");
        std::vector<char*> environment;
        for (QByteArray& variable : kept)
            environment.push_back(variable.data());
        environment.push_back(nullptr);
        if (::posix_spawn(&m_pid, program.constData(), &actions, nullptr, arguments, environment.data()) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(toChild[0]);
        ::close(fromChild[1]);
        m_in = toChild[1];
        m_out = fromChild[0];
    }
    ~ActingProgram()
    {
        if (m_in >= 0)
            ::close(m_in);
        if (m_pid > 0) {
            int status = 0;
            for (int waited = 0; waited < 200 && ::waitpid(m_pid, &status, WNOHANG) == 0; ++waited)
                ::usleep(50000);
            if (::waitpid(m_pid, &status, WNOHANG) == 0) {
                ::kill(m_pid, SIGKILL);
                ::waitpid(m_pid, &status, 0);
            }
        }
        if (m_out >= 0)
            ::close(m_out);
    }
    ActingProgram(const ActingProgram&) = delete;
    ActingProgram& operator=(const ActingProgram&) = delete;

    // Tells the program `command` and waits for its answer: what follows "ok", or none
    // (the reason in failure()).
    std::optional<QString> run(const QString& command)
    {
        if (!tell(command)) {
            m_failure = QStringLiteral("the other program is not running");
            return std::nullopt;
        }
        return answer();
    }
    // Tells the program `command` without waiting; its answer comes with answer().
    bool tell(const QString& command)
    {
        const QByteArray line = command.toUtf8() + '\n';
        return m_in >= 0 && ::write(m_in, line.constData(), size_t(line.size())) == ssize_t(line.size());
    }
    // The next answer to what the program was told: what follows "ok", or none.
    std::optional<QString> answer()
    {
        for (;;) {
            const QByteArray line = readLine();
            if (line.isNull()) {
                m_failure = QStringLiteral("the other program did not answer");
                return std::nullopt;
            }
            if (line.startsWith("ok"))
                return QString::fromUtf8(line.mid(3));
            if (line.startsWith("failed")) {
                m_failure = QString::fromUtf8(line.mid(7));
                return std::nullopt;
            }
        }
    }
    [[nodiscard]] const QString& failure() const { return m_failure; }

private:
    // The next line of the child's output; null when none comes within a minute (only a
    // hang takes that long).
    QByteArray readLine()
    {
        for (;;) {
            const qsizetype end = m_buffer.indexOf('\n');
            if (end >= 0) {
                const QByteArray line = m_buffer.left(end);
                m_buffer.remove(0, end + 1);
                return line;
            }
            pollfd wait{m_out, POLLIN, 0};
            if (::poll(&wait, 1, 60000) <= 0)
                return {};
            char chunk[4096];
            const ssize_t got = ::read(m_out, chunk, sizeof chunk);
            if (got <= 0)
                return {};
            m_buffer.append(chunk, got);
        }
    }

    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    QByteArray m_buffer;
    QString m_failure;
};
