#pragma once

#include <functional>

class QObject;

// The ways off and back onto the main (GUI) thread.
class VTDispatch
{
public:
    // Runs `work` on the shared thread pool.
    static void global(std::function<void()> work);
    // Queues `work` to the main thread's event loop. When `context` is given and is
    // destroyed before the work runs, the work is dropped.
    static void main(std::function<void()> work, QObject* context = nullptr);
    // Runs `work` on the main thread after `milliseconds`.
    static void after(int milliseconds, std::function<void()> work, QObject* context = nullptr);
    // Runs `work` on the main thread and waits for it (at once when already there).
    static void mainSync(const std::function<void()>& work);

    [[nodiscard]] static bool isMainThread();
};
