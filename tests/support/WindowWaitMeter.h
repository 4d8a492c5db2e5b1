#pragma once
// The longest time the main (window's) thread goes without handling its events, measured
// by a timer that should fire every 5 ms. Header-only so that the benchmarks share it.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>

class WindowWaitMeter
{
public:
    WindowWaitMeter()
    {
        m_clock.start();
        QObject::connect(&m_timer, &QTimer::timeout, [this] { m_longest = std::max(m_longest, m_clock.restart()); });
        m_timer.start(5);
    }
    WindowWaitMeter(const WindowWaitMeter&) = delete;
    WindowWaitMeter& operator=(const WindowWaitMeter&) = delete;

    // The longest gap so far, the one still open included.
    [[nodiscard]] qint64 longest() const { return std::max(m_longest, m_clock.elapsed()); }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
};
