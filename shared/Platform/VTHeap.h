#pragma once

// The process's heap as the system sees it: how soon the allocator hands freed memory back.
class VTHeap
{
public:
    VTHeap() = delete;

    // Hands the heap's free pages back to the system. The allocator keeps what a program
    // frees for its next allocations; after a large piece of work (the load of a large
    // schema) that is many megabytes the program will not ask for again soon, resident
    // until the process ends. Takes tens of milliseconds after a large load; does nothing
    // where the allocator offers no way to do it.
    static void returnFreePages();
    // returnFreePages() on the shared thread pool, so that the caller's thread (the window's,
    // after a load) does not wait for it; at most one is waiting at a time, and a call that
    // comes meanwhile is served by it.
    static void returnFreePagesInBackground();
    // Has the allocator give back the free room at the top of each of its heaps as soon as
    // it exceeds 128 KiB, for the whole process from now on. Left to itself, glibc raises
    // that limit to twice the largest block it ever mapped on its own and freed (a
    // window's backing store: megabytes), and returnFreePages() does not trim the heaps
    // of other threads: the heaps of the threads that counted rows or sorted names would
    // keep megabytes they no longer use. Does nothing where the allocator has no such
    // limit.
    static void returnFreedRoomPromptly();
};
