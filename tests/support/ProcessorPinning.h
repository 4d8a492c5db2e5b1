#pragma once
// Pinning the whole process to a few of the processors it may use, as a container limited
// to one or two processors runs it. Header-only so that the benchmarks share it.

#include <QDir>
#include <QStringList>

#include <sched.h>
#include <sys/types.h>

namespace TestSupport {

// The processors the calling thread may run on.
inline cpu_set_t allowedProcessors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    sched_getaffinity(0, sizeof(set), &set);
    return set;
}

// Gives every thread of the process `set`; the threads they start later inherit it.
inline void setProcessorsOfEveryThread(const cpu_set_t& set)
{
    const QStringList threads = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& thread : threads)
        sched_setaffinity(pid_t(thread.toInt()), sizeof(set), &set);
}

// Pins the process to the first `count` of the processors it may use now; answers how many
// it is pinned to (fewer when it may not use that many).
inline int pinToProcessors(int count)
{
    const cpu_set_t allowed = allowedProcessors();
    cpu_set_t pinned;
    CPU_ZERO(&pinned);
    int taken = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && taken < count; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &pinned);
            ++taken;
        }
    }
    setProcessorsOfEveryThread(pinned);
    return taken;
}

// Pins the process to `count` processors for as long as it lives, then gives every thread
// back the processors the process had.
class ProcessorPin
{
public:
    explicit ProcessorPin(int count) : m_saved(allowedProcessors()), m_count(pinToProcessors(count)) {}
    ~ProcessorPin() { setProcessorsOfEveryThread(m_saved); }
    ProcessorPin(const ProcessorPin&) = delete;
    ProcessorPin& operator=(const ProcessorPin&) = delete;

    [[nodiscard]] int count() const { return m_count; }

private:
    cpu_set_t m_saved;
    int m_count;
};

} // namespace TestSupport
