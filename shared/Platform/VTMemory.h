#pragma once

#include <cstddef>

// The process's heap as the system sees it.
class VTMemory
{
public:
    // The size of the huge pages that large blocks are aligned to.
    static constexpr size_t HugePageSize = size_t(2) << 20;

    // A block of `length` bytes (a whole number of pages) mapped on its own, for large
    // pieces of work: aligned to a huge page and asked to use huge pages, so that filling
    // it costs one page fault per 2 MB rather than one per 4 KB, where faults are what
    // filling costs most. With `populate` its pages are also mapped in one call rather
    // than by the first writes. Both are only hints; where the system cannot, the pages
    // come with the first writes as usual. Null when there is no memory. unmapLargeBlock()
    // gives it back (munmap() also in parts).
    [[nodiscard]] static char* mapLargeBlock(size_t length, bool populate);
    // Gives back a block of mapLargeBlock().
    static void unmapLargeBlock(char* block, size_t length);
    // `size` rounded up to whole pages.
    [[nodiscard]] static size_t pageRounded(size_t size);

    // Hands the heap's free pages back to the system. The allocator keeps what a program
    // frees for its next allocations; after a large piece of work (the load of a large
    // schema) that is many megabytes the program will not ask for again soon, resident
    // until the process ends. Takes a few milliseconds; does nothing where the allocator
    // offers no way to do it.
    static void returnFreePages();
    // Has the allocator give back the free room at the top of each of its heaps as soon as
    // it exceeds 128 KiB, for the whole process from now on. Left to itself, glibc raises
    // that limit to twice the largest block it ever mapped on its own and freed (a
    // window's backing store: megabytes), and returnFreePages() does not trim the heaps
    // of other threads: the heaps of the threads that counted rows or sorted names would
    // keep megabytes they no longer use. Does nothing where the allocator has no such
    // limit.
    static void returnFreedRoomPromptly();
};
