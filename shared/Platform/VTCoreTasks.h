#pragma once

#include <cstddef>
#include <functional>

// Work split into tasks that run side by side on the cores. Every caller shares one pool of
// threads, one fewer than there are cores, started on first use and kept until the process
// ends: two pieces of work at once (a save comparing pages while a copy reads rows) share
// the cores rather than each starting a thread per core.
class VTCoreTasks
{
public:
    VTCoreTasks() = delete;

    // Runs `task` for each of 0 to count - 1 and returns when every task has run. The calling
    // thread runs tasks too, and so does each thread of the pool that is free or becomes free
    // meanwhile: a task is taken by whichever of them is free, so a call never waits for
    // another call's tasks. Its return hands each task's results over. A pool thread that
    // cannot be started leaves its tasks to the ones that run. The first exception a task
    // throws stops the tasks not yet begun and is thrown here again, once every task begun
    // has ended. A task may itself call run().
    static void run(size_t count, const std::function<void(size_t)>& task);
};
