/*
 * Feeds work items through a mutex-guarded deque to one thread, which runs each outside the lock
 * so that an item can queue more work. sync() wraps its work in an async() item and gets the
 * result or exception back through a promise.
 */
#include "VTDispatchQueue.h"

#include <QThread>

#include <future>

VTDispatchQueue::VTDispatchQueue(QString label)
    : m_label(std::move(label))
{
    m_thread = std::thread([this] { run(); });
}

VTDispatchQueue::~VTDispatchQueue()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void VTDispatchQueue::async(std::function<void()> work)
{
    {
        std::lock_guard lock(m_mutex);
        m_items.push_back(std::move(work));
    }
    m_wake.notify_one();
}

void VTDispatchQueue::sync(const std::function<void()>& work)
{
    if (isCurrent()) {
        work();
        return;
    }
    std::promise<void> done;
    auto finished = done.get_future();
    async([&] {
        try {
            work();
            done.set_value();
        } catch (...) {
            done.set_exception(std::current_exception());
        }
    });
    finished.get();
}

bool VTDispatchQueue::hasWork() const
{
    std::lock_guard lock(m_mutex);
    return m_busy || !m_items.empty();
}

bool VTDispatchQueue::isCurrent() const
{
    return std::this_thread::get_id() == m_thread.get_id();
}

void VTDispatchQueue::run()
{
    QThread::currentThread()->setObjectName(m_label);
    for (;;) {
        std::function<void()> item;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_items.empty(); });
            // Stopping ends the wait but not the loop: the thread returns only once the deque is
            // empty, so items queued before destruction still run.
            if (m_items.empty())
                return;
            item = std::move(m_items.front());
            m_items.pop_front();
            // Set under the same lock as the pop, so hasWork() never sees the item as neither
            // waiting nor running.
            m_busy = true;
        }
        item();
        std::lock_guard lock(m_mutex);
        m_busy = false;
    }
}
