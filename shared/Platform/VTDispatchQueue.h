#pragma once

#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// A named serial queue: work items run one after another, in order, on the queue's
// own thread. Destroying the queue runs what is already queued, then joins.
class VTDispatchQueue
{
public:
    explicit VTDispatchQueue(QString label);
    ~VTDispatchQueue();

    VTDispatchQueue(const VTDispatchQueue&) = delete;
    VTDispatchQueue& operator=(const VTDispatchQueue&) = delete;

    [[nodiscard]] const QString& label() const { return m_label; }

    void async(std::function<void()> work);
    // Runs `work` on the queue and waits for it; called from the queue itself it runs
    // at once (a serial queue would otherwise wait for itself).
    void sync(const std::function<void()>& work);

    [[nodiscard]] bool isCurrent() const;
    // Whether an item is running or waiting.
    [[nodiscard]] bool hasWork() const;

private:
    void run();

    QString m_label;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_items;
    bool m_stopping = false;
    bool m_busy = false;
    std::thread m_thread;
};
