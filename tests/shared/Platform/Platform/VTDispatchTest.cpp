#include "TestSupport.h"
#include "VTDispatch.h"
#include "VTDispatchQueue.h"
#include "VTThreadPriority.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSemaphore>
#include <QThreadPool>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

TEST(VTDispatchQueue, RunsInOrderOnOneThread)
{
    std::vector<int> order;
    std::set<std::thread::id> threads;
    {
        VTDispatchQueue queue(QStringLiteral("com.veltrano.test.serial"));
        for (int i = 0; i < 100; ++i)
            queue.async([&, i] {
                order.push_back(i);
                threads.insert(std::this_thread::get_id());
            });
        queue.sync([] {});
    }
    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(order[i], i);
    EXPECT_EQ(threads.size(), 1u);
    EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
}

TEST(VTDispatchQueue, SyncFromInsideDoesNotDeadlockAndRethrows)
{
    VTDispatchQueue queue(QStringLiteral("com.veltrano.test.reentrant"));
    int value = 0;
    queue.sync([&] { queue.sync([&] { value = 7; }); });
    EXPECT_EQ(value, 7);
    EXPECT_THROW(queue.sync([] { throw std::runtime_error("x"); }), std::runtime_error);
    EXPECT_TRUE(!queue.isCurrent());
}

TEST(VTDispatch, MainRunsQueuedWorkOnTheMainThread)
{
    std::atomic<bool> ranOnMain{false};
    QEventLoop loop;
    VTDispatch::global([&] {
        VTDispatch::main([&] {
            ranOnMain = VTDispatch::isMainThread();
            loop.quit();
        });
    });
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_TRUE(ranOnMain);
}

TEST(VTDispatch, AfterWaitsAndIsDroppedWithItsContext)
{
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    qint64 elapsed = -1;
    bool droppedRan = false;
    {
        auto* context = new QObject;
        VTDispatch::after(10, [&] { droppedRan = true; }, context);
        delete context;
    }
    VTDispatch::after(50, [&] {
        elapsed = clock.elapsed();
        loop.quit();
    });
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_GE(elapsed, 45);
    EXPECT_FALSE(droppedRan);
}

TEST(VTDispatch, MainSyncFromAWorkerWaitsForTheResult)
{
    int value = 0;
    std::thread worker([&] { VTDispatch::mainSync([&] { value = VTDispatch::isMainThread() ? 1 : 2; }); });
    // Let the main loop serve the blocking call.
    TestSupport::pumpUntil([&] { return value != 0; });
    worker.join();
    EXPECT_EQ(value, 1);
}

namespace {

// Sets the program pool's ceiling for a test, and puts it back however the test ends.
class PoolCeiling
{
public:
    explicit PoolCeiling(int threads) : m_saved(VTDispatch::pool().maxThreadCount())
    {
        VTDispatch::pool().setMaxThreadCount(threads);
    }
    ~PoolCeiling() { VTDispatch::pool().setMaxThreadCount(m_saved); }
    PoolCeiling(const PoolCeiling&) = delete;
    PoolCeiling& operator=(const PoolCeiling&) = delete;

private:
    int m_saved;
};

} // namespace

// Qt paints on its global pool and waits there for the pieces: the program's jobs run on
// a pool of their own, so that a global pool whose every thread is taken (here by jobs
// that wait for this test) neither holds them back nor is held by them.
TEST(VTDispatch, JobsRunWhileQtsGlobalPoolIsFull)
{
    QThreadPool* qtPool = QThreadPool::globalInstance();
    QSemaphore release;
    std::atomic<int> blocking{0};
    const int qtThreads = qtPool->maxThreadCount();
    for (int i = 0; i < qtThreads; ++i)
        qtPool->start([&] {
            ++blocking;
            release.acquire();
        });
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return blocking.load() == qtThreads; }));

    // Every thread of Qt's pool is taken: a job that runs at all runs elsewhere.
    QSemaphore ran;
    VTDispatch::global([&] { ran.release(); });
    const bool finished = ran.tryAcquire(1, TestSupport::HangBoundMs);
    release.release(qtThreads);
    ASSERT_TRUE(qtPool->waitForDone(TestSupport::HangBoundMs));
    EXPECT_TRUE(finished) << "a job waited for Qt's global pool";
}

// A job that waits for the main thread (a question to the user) does not keep a thread of
// the pool from the others: with a ceiling of one thread, a second job runs while the first
// waits, and the main thread, which waits for the second before it serves the first, is
// not stuck.
TEST(VTDispatch, AJobWaitingForTheMainThreadLeavesThePoolToOthers)
{
    ASSERT_TRUE(VTDispatch::pool().waitForDone(TestSupport::HangBoundMs));
    PoolCeiling ceiling(1);
    std::atomic<bool> asked{false};
    std::atomic<bool> answered{false};
    VTDispatch::global([&] {
        asked = true;
        VTDispatch::mainSync([&] { answered = true; });
    });
    QSemaphore secondRan;
    // Queued once the first holds the only thread.
    QElapsedTimer clock;
    clock.start();
    while (!asked.load() && clock.elapsed() < TestSupport::HangBoundMs)
        QThread::msleep(1);
    ASSERT_TRUE(asked.load());
    VTDispatch::global([&] { secondRan.release(); });
    // No events run here until the second job has run: the first still waits for them.
    ASSERT_TRUE(secondRan.tryAcquire(1, TestSupport::HangBoundMs)) << "the waiting job held the pool's only thread";
    EXPECT_FALSE(answered.load());
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return answered.load(); }));
    ASSERT_TRUE(VTDispatch::pool().waitForDone(TestSupport::HangBoundMs));
}

// The pool's threads run below the main thread's priority: on a single or busy processor
// the window's thread is served first.
TEST(VTDispatch, JobsRunBelowTheMainThreadsPriority)
{
    const int mainNice = VTThreadPriority::mainThreadNice();
    EXPECT_EQ(VTThreadPriority::currentNice(), mainNice) << "the main thread keeps its own priority";
    std::vector<int> nices(8, -100);
    std::atomic<int> left{int(nices.size())};
    for (size_t i = 0; i < nices.size(); ++i)
        VTDispatch::global([&nices, &left, i] {
            nices[i] = VTThreadPriority::currentNice();
            --left;
        });
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return left.load() == 0; }));
    ASSERT_TRUE(VTDispatch::pool().waitForDone(TestSupport::HangBoundMs));
    const int expected = std::min(19, mainNice + VTThreadPriority::BackgroundNiceIncrement);
    for (const int nice : nices)
        EXPECT_EQ(nice, expected);
}
