#pragma once
// Running the main thread's events while a test or a benchmark waits for work that answers
// through them (queued calls, timers, worker results). Header-only so that the benchmarks,
// which do not link the test support library, share it.

#include "ThreadClock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <functional>

namespace TestSupport {

// Runs the main thread's events for `milliseconds`.
inline void pumpEvents(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
}

// Runs the main thread's events until `done` holds or `timeoutMs` has passed; answers `done()`.
// The time is the thread's own (ThreadClock): a busy machine that keeps it waiting for a
// processor does not bring the end of the wait closer.
inline bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 5000)
{
    const ThreadClock clock;
    while (!done()) {
        if (clock.ownMs() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

} // namespace TestSupport
