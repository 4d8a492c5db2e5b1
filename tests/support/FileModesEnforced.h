#pragma once
// While it lives, files' modes and owners bind the calling thread as they bind any user:
// the capabilities that let root read and write every file are dropped from the thread's
// effective set (they stay permitted, and come back when it ends). The tests run as root
// here and in CI, where a file of mode 0444 would otherwise stay writable. Capabilities
// belong to a thread: only work done on this thread is bound. Nothing changes for a user
// who is not root.

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

class FileModesEnforced
{
public:
    FileModesEnforced()
    {
        if (::geteuid() != 0 || ::syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct lowered[2] = {m_saved[0], m_saved[1]};
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
        m_lowered = ::syscall(SYS_capset, &m_header, lowered) == 0;
    }
    ~FileModesEnforced()
    {
        if (m_lowered)
            ::syscall(SYS_capset, &m_header, m_saved);
    }
    FileModesEnforced(const FileModesEnforced&) = delete;
    FileModesEnforced& operator=(const FileModesEnforced&) = delete;

    // Whether the modes bind now (root's capabilities dropped, or no root to begin with).
    [[nodiscard]] bool binds() const { return m_lowered || ::geteuid() != 0; }

private:
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2]{};
    bool m_lowered = false;
};
