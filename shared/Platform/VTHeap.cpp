#include "VTHeap.h"

// Any C library header says which library this is.
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "VTDispatch.h"

#include <atomic>
#include <mutex>

void VTHeap::returnFreePages()
{
#if defined(__GLIBC__)
    // Every arena, free pages inside the heap included, not only its top.
    malloc_trim(0);
#endif
}

void VTHeap::returnFreePagesInBackground()
{
    static std::atomic<bool> waiting{false};
    if (waiting.exchange(true))
        return;
    VTDispatch::global([] {
        // Cleared first: pages freed while this trims are left to the next call.
        waiting = false;
        returnFreePages();
    });
}

void VTHeap::returnFreedRoomPromptly()
{
#if defined(__GLIBC__)
    // glibc's own starting value; setting it also stops the allocator from moving it.
    constexpr int TrimThreshold = 128 * 1024;
    static std::once_flag once;
    std::call_once(once, [] { mallopt(M_TRIM_THRESHOLD, TrimThreshold); });
#endif
}
