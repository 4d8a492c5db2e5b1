#pragma once
// Ends the test program with a message when the main thread stops handling its events for
// longer than a bound only a hang reaches: a test whose main thread is frozen can count no
// bound of its own. A timer on the main thread stamps the time; a thread of the watch looks
// at the stamp.

#include "EventPump.h"

#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

class MainThreadWatch
{
public:
    explicit MainThreadWatch(const char* what, int boundMs = TestSupport::HangBoundMs) : m_what(what), m_boundMs(boundMs)
    {
        stamp();
        QObject::connect(&m_timer, &QTimer::timeout, [this] { stamp(); });
        m_timer.start(50);
        m_thread = std::thread([this] { watch(); });
    }
    ~MainThreadWatch()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    MainThreadWatch(const MainThreadWatch&) = delete;
    MainThreadWatch& operator=(const MainThreadWatch&) = delete;

private:
    static qint64 now()
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    void stamp() { m_lastTick = now(); }
    void watch()
    {
        std::unique_lock lock(m_mutex);
        while (!m_wake.wait_for(lock, std::chrono::milliseconds(200), [this] { return m_stopping; })) {
            if (now() - m_lastTick.load() > m_boundMs) {
                std::fprintf(stderr, "The main thread handled no event for %d ms during %s: it is frozen.\n", m_boundMs,
                             m_what);
                std::fflush(stderr);
                std::abort();
            }
        }
    }

    const char* m_what;
    const int m_boundMs;
    QTimer m_timer;
    std::atomic<qint64> m_lastTick{0};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::thread m_thread;
};
