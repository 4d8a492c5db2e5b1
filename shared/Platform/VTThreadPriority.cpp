#include "VTThreadPriority.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// On Linux a nice value belongs to a thread, which PRIO_PROCESS names by its thread id;
// the main thread's id is the process id. QThread's priorities do nothing under the
// normal scheduling policy, hence the system call.
int niceOf(pid_t thread)
{
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, id_t(thread));
    return errno == 0 ? nice : 0;
}

pid_t currentThreadId()
{
    return pid_t(::syscall(SYS_gettid));
}

} // namespace

void VTThreadPriority::lowerCurrentThread()
{
    const int target = std::min(19, mainThreadNice() + BackgroundNiceIncrement);
    const pid_t self = currentThreadId();
    // Raising one's own nice value needs no privilege; lowering it might, and is never
    // asked for here (a thread already lower than the target stays as it is).
    if (niceOf(self) >= target)
        return;
    if (setpriority(PRIO_PROCESS, id_t(self), target) != 0)
        spdlog::debug("Could not lower a background thread's priority: {}", std::strerror(errno));
}

int VTThreadPriority::currentNice()
{
    return niceOf(currentThreadId());
}

int VTThreadPriority::mainThreadNice()
{
    return niceOf(::getpid());
}
