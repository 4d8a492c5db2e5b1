/*
 * Writes, reads and removes strings in a real Secret Service, under a service name kept for tests.
 * Reading tells a missing item, which is null, from a stored empty one. The last two tests pin
 * down threading: calls work from a worker, and the calling thread delivers no events while it
 * waits.
 */
#include "TestSupport.h"
#include "VTKeychainStringStore.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <QUuid>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

class VTKeychainStringStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        REQUIRE_SECRET_SERVICE();
    }
    VTKeychainStringStore store{QStringLiteral("com.veltrano.tabulo.tests")};
    // googletest builds a new fixture for each test, so each gets its own random key and does not
    // meet items left by another test or run.
    const QString key = QStringLiteral("test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
};

TEST_F(VTKeychainStringStoreTest, WritesReadsOverwritesAndRemoves)
{
    VTError error;
    EXPECT_TRUE(store.setString(QStringLiteral("sëcret ✓"), key, &error)) << error.localizedDescription().toStdString();
    EXPECT_EQ(store.stringForKey(key, &error), QStringLiteral("sëcret ✓"));
    // A null string is stored as an empty one. It must not read back as null, since that is the
    // answer for a missing item.
    EXPECT_TRUE(store.setString(QString(), key, &error));
    const QString empty = store.stringForKey(key, &error);
    EXPECT_FALSE(empty.isNull());
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_TRUE(store.removeItemForKey(key, &error));
    // Removing an item that is already gone counts as success.
    EXPECT_TRUE(store.removeItemForKey(key, &error));
}

TEST_F(VTKeychainStringStoreTest, MissingItemIsNullWithNotFound)
{
    VTError error;
    EXPECT_TRUE(store.stringForKey(key, &error).isNull());
    EXPECT_EQ(error.code(), VTKeychainStringStore::EntryNotFound);
}

TEST_F(VTKeychainStringStoreTest, WorksFromAWorkerThread)
{
    QString read;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        store.setString(QStringLiteral("from worker"), key);
        read = store.stringForKey(key);
        store.removeItemForKey(key);
        done = true;
    });
    // The keychain needs nothing of the main thread: it is not even running events.
    worker.join();
    EXPECT_TRUE(done);
    EXPECT_EQ(read, QStringLiteral("from worker"));
}

// While a call waits for the Secret Service, the calling (GUI) thread runs no events:
// nothing can re-enter the program in the middle of a call.
TEST_F(VTKeychainStringStoreTest, TheCallerRunsNoEventsWhileItWaits)
{
    QStringList delivered;
    // Both events are queued before the first call, so an event loop run inside the store would
    // deliver them.
    QTimer::singleShot(0, qApp, [&] { delivered << QStringLiteral("timer"); });
    QMetaObject::invokeMethod(qApp, [&] { delivered << QStringLiteral("queued call"); }, Qt::QueuedConnection);

    VTError error;
    EXPECT_TRUE(store.setString(QStringLiteral("x"), key, &error)) << error.localizedDescription().toStdString();
    EXPECT_EQ(store.stringForKey(key, &error), QStringLiteral("x"));
    EXPECT_TRUE(store.removeItemForKey(key, &error));
    EXPECT_TRUE(delivered.isEmpty()) << delivered.join(QStringLiteral(", ")).toStdString();

    // Shows that the two events were deliverable all along. They also have to arrive before the
    // test returns, because they write to a local.
    EXPECT_TRUE(TestSupport::pumpUntil([&] { return delivered.size() == 2; }));
}
