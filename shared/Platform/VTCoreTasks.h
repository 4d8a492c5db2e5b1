#pragma once

#include <cstddef>
#include <functional>

// Work split into tasks that run side by side on plain threads, one per core.
class VTCoreTasks
{
public:
    VTCoreTasks() = delete;

    // Runs `task` for each of 0 to count - 1, on as many threads as there are cores (the
    // calling one among them), and returns when every task has run; a task is taken by
    // whichever thread is free. The join of the threads hands each task's results over.
    // A thread that cannot be started leaves its tasks to the ones that run. The first
    // exception a task throws stops the tasks not yet begun and is thrown here again,
    // once every thread has ended.
    static void run(size_t count, const std::function<void(size_t)>& task);
};
