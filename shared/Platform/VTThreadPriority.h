#pragma once

// The scheduling weight of background threads: below the main thread's, so that on a
// busy or a single processor the window's thread runs first and background work takes
// what is left.
class VTThreadPriority
{
public:
    // Lowers the calling thread's priority to the background level: a nice value
    // `BackgroundNiceIncrement` above the main thread's (at most the lowest, 19). Threads
    // the calling thread starts later inherit it.
    static void lowerCurrentThread();
    // The calling thread's nice value.
    [[nodiscard]] static int currentNice();
    // The nice value of the process's main thread.
    [[nodiscard]] static int mainThreadNice();

    // Three times the weight for the main thread against each background thread when
    // both want the processor: the window wins on one core, and background work on a
    // machine busy with other programs still moves at a third of its share, not a tenth.
    static constexpr int BackgroundNiceIncrement = 5;
};
