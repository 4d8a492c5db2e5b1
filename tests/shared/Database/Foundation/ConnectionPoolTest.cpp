/*
 * Runs DatabaseConnectionPool against fake clients to check when a client is created, reused, kept
 * or dropped. PoolDetails makes the clients and notes them in a list that its copies share, so a
 * test can look at clients the pool made from a copy. The fixture drives the pool's clock by hand
 * and collects its log lines; both hooks are process-wide, so SetUp installs them and TearDown
 * takes them away again. Tests then compare the returned client, the idle count, the created list
 * and the log.
 */
#include "DatabaseConnectionPool.h"
#include "FoundationTestSupport.h"
#include "VTLogHelper.h"

#include <QUuid>

#include <atomic>
#include <mutex>
#include <thread>

namespace {

// A client without a server: connecting only sets a flag, and the counters record what the pool
// called.
class PoolClient : public VTDatabaseClient
{
public:
    using VTDatabaseClient::VTDatabaseClient;
    std::atomic<bool> connected{false};
    bool failConnect = false;
    int disconnects = 0;
    int prepared = 0;

    bool connect(VTError* error) override
    {
        if (failConnect) {
            VTError::assign(error, VTError(QStringLiteral("test"), 2, QStringLiteral("cannot connect")));
            return false;
        }
        connected = true;
        return true;
    }
    bool isConnected() override { return connected; }
    void disconnect() override
    {
        // Counts calls even when the client is already down, which lets a test see that the pool
        // disconnects a dead client when dropping it.
        ++disconnects;
        connected = false;
    }
    void prepareForPool(const std::shared_ptr<DatabaseConnectionDetails>&) override { ++prepared; }
};

class PoolDetails : public MinimalDetails
{
public:
    // The copy constructor copies the shared pointers, so copies report into the same list under
    // the same mutex, while failConnect is copied by value and must be set before the run.
    std::shared_ptr<DatabaseConnectionDetails> copy() const override { return std::make_shared<PoolDetails>(*this); }
    std::shared_ptr<VTDatabaseClient> createNewClient() const override
    {
        auto client = std::make_shared<PoolClient>(copy());
        client->failConnect = failConnect;
        std::lock_guard lock(*createdMutex);
        created->push_back(client);
        return client;
    }
    bool failConnect = false;
    std::shared_ptr<std::mutex> createdMutex = std::make_shared<std::mutex>();
    std::shared_ptr<std::vector<std::shared_ptr<PoolClient>>> created =
        std::make_shared<std::vector<std::shared_ptr<PoolClient>>>();
};

class LogLines : public VTLogHelperDelegate
{
public:
    std::mutex mutex;
    QStringList lines;
    void logMessage(VTLogHelper&, const QString& message) override
    {
        std::lock_guard lock(mutex);
        lines << message;
    }
    // Matches only the start of a line, because the pool's messages can go on with details such as
    // the description.
    bool contains(const QString& prefix)
    {
        std::lock_guard lock(mutex);
        return std::any_of(lines.begin(), lines.end(), [&](const QString& l) { return l.startsWith(prefix); });
    }
};

class ConnectionPoolTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        details = std::make_shared<PoolDetails>();
        // The pool outlives a test and is keyed by the description, so a random host gives each
        // test a pool of its own.
        details->setHost(QUuid::createUuid().toString());
        // The lambda captures the fixture, and so must be replaced before the fixture goes away.
        DatabaseConnectionPool::setClock([this] { return now.load(); });
        VTLogHelper::sharedInstance().setDelegate(&log);
    }
    void TearDown() override
    {
        VTLogHelper::sharedInstance().setDelegate(nullptr);
        DatabaseConnectionPool::setClock({});
        // Each client holds a copy of the details, which shares this list of the clients:
        // empty it, or the list and its clients keep each other alive.
        std::lock_guard lock(*details->createdMutex);
        details->created->clear();
    }

    // Runs pooled work that records the client it got.
    std::shared_ptr<VTDatabaseClient> run(bool pooled = true)
    {
        std::shared_ptr<VTDatabaseClient> used;
        VTError error;
        DatabaseConnectionPool::ExecuteQueryAllowPooled(
            [&](const std::shared_ptr<VTDatabaseClient>& c, VTError*) { used = c; }, details, &error, pooled);
        return used;
    }
    // -1 means that no pool exists for this description, 0 that one exists but has no idle client.
    qsizetype idle() const { return DatabaseConnectionPool::idleClientCount(details->description()); }

    std::atomic<double> now{1000.0};
    std::shared_ptr<PoolDetails> details;
    LogLines log;
};

} // namespace

TEST_F(ConnectionPoolTest, FirstRunCreatesAndKeepsSecondReuses)
{
    auto first = run();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(details->created->size(), 1u);
    EXPECT_EQ(idle(), 1);
    EXPECT_TRUE(log.contains(QStringLiteral("Creating a new connection (")));
    EXPECT_EQ(details->created->at(0)->prepared, 1);

    // A value the count is not expected to take, so the check below also fails if the work never
    // ran.
    qsizetype idleDuringWork = -2;
    VTError error;
    EXPECT_TRUE(DatabaseConnectionPool::ExecuteQuery(
        [&](const std::shared_ptr<VTDatabaseClient>& c, VTError*) {
            EXPECT_EQ(c, first);
            idleDuringWork = idle();
        },
        details, &error));
    EXPECT_EQ(idleDuringWork, 0);
    EXPECT_EQ(details->created->size(), 1u);
    EXPECT_TRUE(log.contains(QStringLiteral("Reusing connection from pool (") + details->description()));
    EXPECT_EQ(idle(), 1);
}

TEST_F(ConnectionPoolTest, IdleLimitIsInclusiveOf300Seconds)
{
    auto first = run();
    // From 1000 to 1300 is exactly 300 seconds and still reuses. That run puts the client back at
    // 1300, so at 1600.001 it has been idle for 300.001 seconds and is replaced.
    now = now + 300.0;
    EXPECT_EQ(run(), first);
    now = now + 300.001;
    auto replacement = run();
    EXPECT_NE(replacement, first);
    EXPECT_EQ(details->created->at(0)->disconnects, 1);
    EXPECT_TRUE(log.contains(QStringLiteral("Found client in pool, but is old. Removing.")));
    EXPECT_EQ(idle(), 1);
}

TEST_F(ConnectionPoolTest, DeadClientIsDiscardedAndTheNextOneReused)
{
    // Two idle clients: make them with two overlapping runs.
    std::shared_ptr<VTDatabaseClient> outer, inner;
    VTError error;
    // The inner run starts while the outer one still holds its client, so the pool must make a
    // second one. This also requires that the pool holds no lock that the inner run needs while
    // work is running.
    DatabaseConnectionPool::ExecuteQuery(
        [&](const std::shared_ptr<VTDatabaseClient>& c, VTError*) {
            outer = c;
            inner = run();
        },
        details, &error);
    ASSERT_NE(outer, inner);
    EXPECT_EQ(idle(), 2);
    // The inner run finished first, so it is the oldest idle client; it dies.
    static_cast<PoolClient*>(inner.get())->connected = false;
    EXPECT_EQ(run(), outer);
    EXPECT_EQ(static_cast<PoolClient*>(inner.get())->disconnects, 1);
    EXPECT_TRUE(log.contains(QStringLiteral("Found client in pool, but is disconnected. Removing.")));
    EXPECT_EQ(idle(), 1);
}

TEST_F(ConnectionPoolTest, ConnectFailureNeverRunsTheWorkAndKeepsNothing)
{
    details->failConnect = true;
    bool ran = false;
    VTError error;
    DatabaseConnectionPool::ExecuteQuery([&](const std::shared_ptr<VTDatabaseClient>&, VTError*) { ran = true; },
                                         details, &error);
    EXPECT_FALSE(ran);
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("cannot connect"));
    // 0 and not -1: the pooled attempt leaves an empty pool behind.
    EXPECT_EQ(idle(), 0);
    EXPECT_TRUE(log.contains(QStringLiteral("Connection is not connected. It will not be put in pool")));
}

TEST_F(ConnectionPoolTest, WithoutAnErrorLocationTheWorkDoesNotRun)
{
    bool ran = false;
    EXPECT_FALSE(DatabaseConnectionPool::ExecuteQuery(
        [&](const std::shared_ptr<VTDatabaseClient>&, VTError*) { ran = true; }, details, nullptr));
    EXPECT_FALSE(ran);
}

TEST_F(ConnectionPoolTest, NonPooledRunForANewConnectionKeepsNothing)
{
    ASSERT_NE(run(false), nullptr);
    EXPECT_EQ(idle(), -1);
    EXPECT_EQ(details->created->size(), 1u);
}

TEST_F(ConnectionPoolTest, WorkErrorsStayWithTheCallerAndTheClientIsKept)
{
    VTError error;
    DatabaseConnectionPool::ExecuteQuery(
        [](const std::shared_ptr<VTDatabaseClient>&, VTError* e) { *e = VTError(QStringLiteral("d"), 1, QStringLiteral("bad sql")); },
        details, &error);
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("bad sql"));
    // A failed statement says nothing about the connection, which is still up, so the client goes
    // back.
    EXPECT_EQ(idle(), 1);
}

TEST_F(ConnectionPoolTest, ThrowingWorkLeavesThePoolConsistent)
{
    auto first = run();
    VTError error;
    EXPECT_THROW(DatabaseConnectionPool::ExecuteQuery(
                     [](const std::shared_ptr<VTDatabaseClient>&, VTError*) { throw std::runtime_error("boom"); },
                     details, &error),
                 std::runtime_error);
    // The client may be in an unknown state after the exception, so it is disconnected and not put
    // back.
    EXPECT_EQ(idle(), 0);
    EXPECT_FALSE(first->isConnected());
    // The next run simply makes a new client.
    auto next = run();
    EXPECT_NE(next, first);
    EXPECT_EQ(idle(), 1);
}

TEST_F(ConnectionPoolTest, RetryRunsOnceMoreOnAFreshConnection)
{
    int attempts = 0;
    VTError error;
    DatabaseConnectionPool::ExecuteQueryRetryOnError(
        [&](const std::shared_ptr<VTDatabaseClient>&, VTError* e) {
            if (++attempts == 1)
                *e = VTError(QStringLiteral("d"), 1, QStringLiteral("transient"));
        },
        details, &error, true);
    EXPECT_EQ(attempts, 2);
    // The second attempt never touches the error, so it is clear only if the pool resets it
    // between attempts.
    EXPECT_FALSE(error.isSet());
    EXPECT_EQ(details->created->size(), 2u);
}

TEST_F(ConnectionPoolTest, ConcurrentRunsNeverShareAClient)
{
    std::mutex mutex;
    std::set<VTDatabaseClient*> inUse;
    std::atomic<int> overlaps{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i) {
                VTError error;
                DatabaseConnectionPool::ExecuteQuery(
                    [&](const std::shared_ptr<VTDatabaseClient>& c, VTError*) {
                        {
                            // The inner scope frees the lock before the yield, so that other
                            // threads can run their work in the meantime and an overlap can be
                            // seen.
                            std::lock_guard lock(mutex);
                            if (!inUse.insert(c.get()).second)
                                ++overlaps;
                        }
                        std::this_thread::yield();
                        std::lock_guard lock(mutex);
                        inUse.erase(c.get());
                    },
                    details, &error);
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(overlaps.load(), 0);
    // At most eight runs are active at once, and a client is only made when none is idle. The
    // clock stands still, so none is dropped as old and the idle count equals the number created.
    EXPECT_LE(details->created->size(), 8u);
    EXPECT_EQ(qsizetype(details->created->size()), idle());
}

TEST(ConnectionPool, NullDetailsIsAProgrammingError)
{
    VTError error;
    try {
        DatabaseConnectionPool::ExecuteQuery({}, nullptr, &error);
        FAIL() << "no exception";
    } catch (const VTException& e) {
        // Null details are a caller's mistake and so throw, while connection failures are reported
        // through the error.
        EXPECT_EQ(e.reason(), QStringLiteral("ConnectionDetails cannot be nil."));
    }
}
