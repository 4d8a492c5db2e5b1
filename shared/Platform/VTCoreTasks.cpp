#include "VTCoreTasks.h"

#include <QThread>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

// One call's tasks.
struct CoreTaskBatch
{
    CoreTaskBatch(size_t taskCount, const std::function<void(size_t)>& taskToRun)
        : count(taskCount)
        , task(taskToRun)
    {
    }

    // Runs tasks not yet taken until none is left, or until one fails.
    void work()
    {
        try {
            for (size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1))
                task(i);
        } catch (...) {
            std::call_once(failed, [this] { failure = std::current_exception(); });
            next.store(count); // nobody begins a further task
        }
    }

    const size_t count;
    const std::function<void(size_t)>& task;
    std::atomic<size_t> next{0};
    std::once_flag failed;
    std::exception_ptr failure;
    // Pool threads inside work(); guarded by the pool's mutex.
    size_t helpers = 0;
};

class CoreTaskPool
{
public:
    // Never destroyed: a call made while the process ends (on another thread, or from a
    // destructor that runs after this one would have) still finds it. Its threads wait for
    // work until the process ends.
    static CoreTaskPool& shared()
    {
        static CoreTaskPool* const pool = new CoreTaskPool;
        return *pool;
    }

    CoreTaskPool(const CoreTaskPool&) = delete;
    CoreTaskPool& operator=(const CoreTaskPool&) = delete;

    // Offers `batch` to the pool's threads, runs its tasks on the calling thread too, and
    // returns once no pool thread works on it any more.
    void run(CoreTaskBatch& batch)
    {
        std::unique_lock lock(m_mutex);
        const bool helped = m_threads > 0;
        if (helped) {
            m_batches.push_back(&batch);
            lock.unlock();
            // The calling thread takes one task; a free thread for each of the others.
            const size_t wanted = std::min(batch.count - 1, m_threads);
            for (size_t i = 0; i < wanted; ++i)
                m_work.notify_one();
        } else {
            lock.unlock();
        }
        batch.work();
        if (!helped)
            return;
        lock.lock();
        withdraw(&batch);
        m_left.wait(lock, [&batch] { return batch.helpers == 0; });
    }

private:
    CoreTaskPool()
    {
        // The processors this process may run on (a process pinned to some of them, or a
        // container's share), not all the machine has: more threads than those only take
        // turns, and keep the thread that writes what they read waiting for its own.
        const unsigned cores = unsigned(std::max(1, QThread::idealThreadCount()));
        for (unsigned t = 1; t < cores; ++t) {
            try {
                std::thread(&CoreTaskPool::serve, this).detach();
            } catch (const std::system_error&) {
                break;
            }
            m_threads += 1;
        }
    }

    void serve()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_work.wait(lock, [this] { return !m_batches.empty(); });
            CoreTaskBatch* batch = m_batches.front();
            batch->helpers += 1;
            lock.unlock();
            batch->work();
            lock.lock();
            // Every task of it has been taken: the next thread that comes free looks no further.
            withdraw(batch);
            batch->helpers -= 1;
            if (batch->helpers == 0)
                m_left.notify_all();
        }
    }

    void withdraw(CoreTaskBatch* batch)
    {
        const auto found = std::find(m_batches.begin(), m_batches.end(), batch);
        if (found != m_batches.end())
            m_batches.erase(found);
    }

    std::mutex m_mutex;
    // A batch was offered.
    std::condition_variable m_work;
    // A pool thread left a batch.
    std::condition_variable m_left;
    // The batches whose tasks may not all have been taken yet, oldest first.
    std::deque<CoreTaskBatch*> m_batches;
    // The threads that started.
    size_t m_threads = 0;
};

} // namespace

void VTCoreTasks::run(size_t count, const std::function<void(size_t)>& task)
{
    if (count == 0)
        return;
    CoreTaskBatch batch(count, task);
    if (count == 1)
        batch.work();
    else
        CoreTaskPool::shared().run(batch);
    if (batch.failure)
        std::rethrow_exception(batch.failure);
}
