#pragma once

// The process's heap as the system sees it.
class VTMemory
{
public:
    // Hands the heap's free pages back to the system. The allocator keeps what a program
    // frees for its next allocations; after a large piece of work (the load of a large
    // schema) that is many megabytes the program will not ask for again soon, resident
    // until the process ends. Takes a few milliseconds; does nothing where the allocator
    // offers no way to do it.
    static void returnFreePages();
};
