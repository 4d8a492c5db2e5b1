#include "VTCoreTasks.h"
#include "EventPump.h"

#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

TEST(VTCoreTasks, EveryTaskRunsOnceAndItsResultIsThereAfterwards)
{
    for (const size_t count : {size_t(0), size_t(1), size_t(3), size_t(1000)}) {
        std::vector<int> runs(count, 0);
        VTCoreTasks::run(count, [&runs](size_t task) { runs[task] += 1; });
        EXPECT_EQ(runs, std::vector<int>(count, 1)) << count << " tasks";
    }
}

TEST(VTCoreTasks, AFailingTaskIsReportedToTheCallerOnceEveryThreadHasEnded)
{
    std::atomic<int> running{0};
    std::atomic<int> ended{0};
    EXPECT_THROW(VTCoreTasks::run(64,
                                  [&](size_t task) {
                                      running += 1;
                                      if (task == 5)
                                          throw std::runtime_error("task 5 failed");
                                      ended += 1;
                                      running -= 1;
                                  }),
                 std::runtime_error);
    EXPECT_EQ(running.load(), 1) << "only the failed task is left unfinished: the others ended before the call did";
    EXPECT_LT(ended.load(), 64);
}

namespace {

// The threads of this process.
int processThreads()
{
    int threads = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ++threads;
    return threads;
}

// Two callers on threads of their own, each running `count` tasks at the same time: the
// first task of each waits (ten seconds at most) until the other caller has begun one.
struct TwoCallers
{
    explicit TwoCallers(std::function<void(int caller, size_t task)> body)
        : m_body(std::move(body))
    {
    }

    void run(size_t count)
    {
        std::thread callers[2];
        for (int caller = 0; caller < 2; ++caller) {
            callers[caller] = std::thread([this, caller, count] {
                try {
                    VTCoreTasks::run(count, [this, caller](size_t task) {
                        meet(caller);
                        m_body(caller, task);
                    });
                } catch (const std::exception& e) {
                    failures[caller] = e.what();
                }
            });
        }
        for (std::thread& caller : callers)
            caller.join();
    }

    std::string failures[2];

private:
    void meet(int caller)
    {
        std::unique_lock lock(m_mutex);
        m_begun[caller] = true;
        m_met.notify_all();
        m_met.wait_for(lock, std::chrono::milliseconds(TestSupport::HangBoundMs), [this] { return m_begun[0] && m_begun[1]; });
    }

    std::function<void(int, size_t)> m_body;
    std::mutex m_mutex;
    std::condition_variable m_met;
    bool m_begun[2] = {false, false};
};

} // namespace

// A save comparing pages while a copy reads rows: the two share the cores rather than
// each starting a thread per core.
TEST(VTCoreTasks, TwoCallersAtOnceShareOneThreadPerCore)
{
    const size_t cores = size_t(std::max(1, QThread::idealThreadCount())); // the processors it may run on
    VTCoreTasks::run(cores, [](size_t) {}); // the pool's threads are there from here on
    const int threadsBefore = processThreads();

    std::mutex mutex;
    std::set<pid_t> runners;
    int mostThreads = 0;
    std::atomic<int> running{0};
    int mostRunning = 0;
    TwoCallers callers([&](int, size_t) {
        const int now = running.fetch_add(1) + 1;
        {
            std::lock_guard lock(mutex);
            runners.insert(pid_t(::gettid()));
            mostThreads = std::max(mostThreads, processThreads());
            mostRunning = std::max(mostRunning, now);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        running.fetch_sub(1);
    });
    callers.run(64 * cores);

    EXPECT_LE(mostThreads, threadsBefore + 2) << "no thread started beside the two callers";
    EXPECT_LE(runners.size(), cores + 1) << "the two callers and the pool's " << cores - 1 << " threads";
    EXPECT_LE(mostRunning, int(cores) + 1);
    if (cores > 1) {
        EXPECT_GT(runners.size(), size_t(2)) << "the pool helped";
    }
}

// A failing task ends its own call only: the other caller's tasks all run, and each caller
// hears of its own failure alone.
TEST(VTCoreTasks, AFailureReachesItsOwnCallerOnlyWhileAnotherRuns)
{
    const size_t count = 200;
    std::vector<std::atomic<int>> runs(count);
    TwoCallers callers([&](int caller, size_t task) {
        if (caller == 0 && task == 7)
            throw std::runtime_error("task 7 failed");
        if (caller == 1)
            runs[task] += 1;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    });
    callers.run(count);
    EXPECT_EQ(callers.failures[0], "task 7 failed");
    EXPECT_EQ(callers.failures[1], "");
    for (size_t task = 0; task < count; ++task)
        EXPECT_EQ(runs[task].load(), 1) << task;
}

// A task may split its own work again: the inner call's tasks run too, even when every
// pool thread is inside an outer task.
TEST(VTCoreTasks, ATaskMayRunTasksOfItsOwn)
{
    const size_t cores = size_t(std::max(1, QThread::idealThreadCount())); // the processors it may run on
    const size_t outer = 2 * cores;
    const size_t inner = 50;
    std::vector<std::atomic<int>> runs(outer * inner);
    VTCoreTasks::run(outer, [&](size_t o) {
        VTCoreTasks::run(inner, [&, o](size_t i) { runs[o * inner + i] += 1; });
    });
    for (size_t i = 0; i < runs.size(); ++i)
        ASSERT_EQ(runs[i].load(), 1) << i;
}
