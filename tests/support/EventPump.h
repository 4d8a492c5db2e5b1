#pragma once
// Running the main thread's events while a test or a benchmark waits for work that answers
// through them (queued calls, timers, worker results). Header-only so that the benchmarks,
// which do not link the test support library, share it.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <functional>

namespace TestSupport {

// How long, on the wall clock, a test waits for something another thread (or the event
// loop) must bring before it calls the wait failed. Only a hang reaches it: a busy or
// slow machine stretches a wait but never this far, and how fast the work is done is a
// question for the benchmarks, not for a test.
inline constexpr int HangBoundMs = 120000;

// Runs the main thread's events for `milliseconds` of wall-clock time.
inline void pumpEvents(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
}

// Runs the main thread's events until `done` holds; false only when it still does not after
// HangBoundMs of wall-clock time, which only a hang reaches. `boundMs` raises that bound for
// work known to take longer (a huge file under a sanitizer, a benchmark's load); it never
// lowers it.
inline bool pumpUntil(const std::function<bool()>& done, int boundMs = HangBoundMs)
{
    const qint64 bound = std::max(boundMs, HangBoundMs);
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > bound)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

// Runs the main thread's events until `done` holds or `milliseconds` of wall-clock time have
// passed, and answers `done()`: a short look for what must not happen (or, given 0, a look
// now). A wait for what must happen is pumpUntil's.
inline bool pumpWhileWatching(const std::function<bool()>& done, int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() >= milliseconds)
            return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

} // namespace TestSupport
