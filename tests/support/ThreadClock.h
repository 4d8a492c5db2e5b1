#pragma once
// Times of the calling thread that a busy machine does not stretch: the processor time it
// used, and its own time, which is the wall-clock time less the time it stood ready to run
// while other work held the processors (the scheduler's run-queue delay). Its own time is
// what it spent on a processor or blocked (on a lock, a disk, a sleep): a thread that waits
// behind other work shows there, a thread that waits for a turn on a busy machine does not.
// Header-only so that the benchmarks, which do not link the test support library, share it.

#include <QtGlobal>

#include <algorithm>
#include <cstdlib>
#include <ctime>

#include <fcntl.h>
#include <unistd.h>

namespace TestSupport {

class ThreadClock
{
public:
    // Starts the clock on the calling thread, which must be the thread that reads it.
    ThreadClock() { restart(); }

    void restart()
    {
        m_cpu = cpuNanoseconds();
        m_wall = wallNanoseconds();
        m_ready = readyNanoseconds();
    }

    // The thread's processor time since the start, in milliseconds.
    [[nodiscard]] qint64 cpuMs() const { return (cpuNanoseconds() - m_cpu) / 1000000; }
    // The thread's own time since the start, in milliseconds (at least its processor time).
    [[nodiscard]] qint64 ownMs() const
    {
        const qint64 own = (wallNanoseconds() - m_wall) - (readyNanoseconds() - m_ready);
        return std::max(own, cpuNanoseconds() - m_cpu) / 1000000;
    }
    // The wall-clock time since the start, in milliseconds (for messages).
    [[nodiscard]] qint64 wallMs() const { return (wallNanoseconds() - m_wall) / 1000000; }

private:
    static qint64 clockNanoseconds(clockid_t clock)
    {
        timespec now{};
        clock_gettime(clock, &now);
        return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
    }
    static qint64 cpuNanoseconds() { return clockNanoseconds(CLOCK_THREAD_CPUTIME_ID); }
    static qint64 wallNanoseconds() { return clockNanoseconds(CLOCK_MONOTONIC); }
    // The second field of the thread's schedstat: nanoseconds spent runnable but waiting
    // for a processor. 0 where the kernel does not keep it (the own time is then the
    // wall-clock time).
    static qint64 readyNanoseconds()
    {
        const int fd = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return 0;
        char text[128] = {};
        const ssize_t read = ::read(fd, text, sizeof text - 1);
        ::close(fd);
        if (read <= 0)
            return 0;
        char* end = nullptr;
        std::strtoll(text, &end, 10); // processor time
        return end && *end == ' ' ? std::strtoll(end + 1, nullptr, 10) : 0;
    }

    qint64 m_cpu = 0;
    qint64 m_wall = 0;
    qint64 m_ready = 0;
};

} // namespace TestSupport
