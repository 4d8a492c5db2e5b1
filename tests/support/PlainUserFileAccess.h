#pragma once
// File access as a user whom file modes bind. While an object of this class lives, the thread
// that made it works without the capabilities that let root write or read past a file's mode
// or act as any file's owner (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER): they leave the
// thread's effective set and stay permitted, coming back when the object goes. Threads the
// thread starts meanwhile begin with its lowered set; a program it executes starts afresh.
// Nothing changes for a user who is not root.
//
// `threadsOverriding()` lists the threads of this process that can still write past a file's
// mode, so that a test can tell that every thread of the program works as the user.

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

class PlainUserFileAccess
{
public:
    // `lower` false: nothing changes (for code that works as root or as the user by a switch).
    explicit PlainUserFileAccess(bool lower = true)
    {
        if (!lower || ::geteuid() != 0 || ::syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct lowered[2] = {m_saved[0], m_saved[1]};
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
        m_lowered = ::syscall(SYS_capset, &m_header, lowered) == 0;
    }
    ~PlainUserFileAccess()
    {
        if (m_lowered)
            ::syscall(SYS_capset, &m_header, m_saved);
    }
    PlainUserFileAccess(const PlainUserFileAccess&) = delete;
    PlainUserFileAccess& operator=(const PlainUserFileAccess&) = delete;

    // Whether file modes bind this thread now (always, for a user who is not root).
    [[nodiscard]] bool binds() const { return m_lowered || ::geteuid() != 0; }

    // The threads of this process whose effective set still holds CAP_DAC_OVERRIDE, by id.
    static QStringList threadsOverriding()
    {
        QStringList overriding;
        const QStringList tasks = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString& task : tasks) {
            QFile status(QStringLiteral("/proc/self/task/%1/status").arg(task));
            if (!status.open(QIODevice::ReadOnly))
                continue;
            for (const QByteArray& line : status.readAll().split('\n')) {
                bool ok = false;
                if (line.startsWith("CapEff:") && (line.mid(7).trimmed().toULongLong(&ok, 16) & (1ull << CAP_DAC_OVERRIDE))
                    && ok)
                    overriding << task;
            }
        }
        return overriding;
    }

private:
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2]{};
    bool m_lowered = false;
};
