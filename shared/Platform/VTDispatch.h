#pragma once

#include <functional>

class QObject;
class QThreadPool;

// The ways off and back onto the main (GUI) thread.
class VTDispatch
{
public:
    // Runs `work` on the program's own thread pool, at a lower priority than the main
    // thread's. Never Qt's global pool: Qt paints on that one and waits for it there.
    static void global(std::function<void()> work);
    // The program's pool, for waiting until its jobs are done (tests, quitting).
    [[nodiscard]] static QThreadPool& pool();
    // Runs `wait`, a wait for the main thread (a question, a sync call), without holding
    // a thread of the pool from other jobs while it waits.
    static void waitForMain(const std::function<void()>& wait);
    // Queues `work` to the main thread's event loop. When `context` is given and is
    // destroyed before the work runs, the work is dropped.
    static void main(std::function<void()> work, QObject* context = nullptr);
    // Runs `work` on the main thread after `milliseconds`.
    static void after(int milliseconds, std::function<void()> work, QObject* context = nullptr);
    // Runs `work` on the main thread and waits for it (at once when already there); a
    // job of the pool waits as `waitForMain` does.
    static void mainSync(const std::function<void()>& work);

    [[nodiscard]] static bool isMainThread();
};
