#include "TestSupport.h"
#include "VTDispatch.h"
#include "VTDispatchQueue.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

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
