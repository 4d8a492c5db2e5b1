// Linked into every program of a ThreadSanitizer tree, never into a shipped build.
//
// Debian's Qt starts a program through clone() with CLONE_VM | CLONE_VFORK: the child runs on
// the parent's memory until it executes the program. ThreadSanitizer's own clone() handling
// then resets its state for the child in that shared memory, and the parent thread comes back
// with lock knowledge it no longer trusts: hand-overs made under a std::mutex are reported as
// races from then on. Defined in the executable, this clone() comes before the sanitizer's and
// the C library's, and turns such a start into an ordinary fork(), which the sanitizer handles
// properly. Every other use of clone() goes on to the next definition untouched.

#if defined(__SANITIZE_THREAD__)

#include <cstdarg>
#include <dlfcn.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#ifndef CLONE_PIDFD
#define CLONE_PIDFD 0x00001000
#endif

extern "C" int clone(int (*function)(void*), void* stack, int flags, void* argument, ...)
{
    va_list rest;
    va_start(rest, argument);
    int* parentTid = va_arg(rest, int*);
    void* tls = va_arg(rest, void*);
    int* childTid = va_arg(rest, int*);
    va_end(rest);

    constexpr int vforkLike = CLONE_VM | CLONE_VFORK;
    if ((flags & vforkLike) == vforkLike && (flags & CLONE_THREAD) == 0) {
        const pid_t pid = fork();
        if (pid == 0)
            _exit(function(argument));
        if (pid < 0)
            return -1;
        if (flags & CLONE_PIDFD) {
            // The child stays a zombie until it is waited for, so its descriptor can be had
            // even when it has already ended.
            const int pidfd = int(syscall(SYS_pidfd_open, pid, 0));
            if (pidfd < 0)
                return -1;
            *parentTid = pidfd;
        }
        return pid;
    }

    using Clone = int (*)(int (*)(void*), void*, int, void*, ...);
    static const Clone next = reinterpret_cast<Clone>(dlsym(RTLD_NEXT, "clone"));
    return next(function, stack, flags, argument, parentTid, tls, childTid);
}

#endif
