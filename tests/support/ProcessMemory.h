#pragma once
// The resident memory of the running process, as the kernel counts it: now, at its peak,
// and how far it grew while a piece of work ran.

#include <QByteArray>
#include <QFile>

namespace TestSupport {

// A line of /proc/self/status in kB ("VmRSS" now, "VmHWM" the peak); -1 when there is none.
inline qint64 memoryStatusKB(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// How far the resident memory grew while `work` ran, in MB: the kernel's peak is set back
// to the current size first. -1 when the peak cannot be set back, and under a sanitizer,
// which keeps freed memory back for a while and so measures itself, not the work.
template<typename Work>
qint64 peakGrowthMB(Work work)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    work();
    return -1;
#endif
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    const bool reset = clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
    clear.close();
    const qint64 before = memoryStatusKB("VmRSS");
    work();
    const qint64 peak = memoryStatusKB("VmHWM");
    return reset && before >= 0 && peak >= 0 ? (peak - before) / 1024 : -1;
}

} // namespace TestSupport
