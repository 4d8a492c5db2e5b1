/*
 * Tests the counter that holds off display sleep while queries run: the first increase creates a
 * power assertion, and the decrease that brings the count back to 0 releases it. Calls come from a
 * query queue or from the main thread, but they take effect on the main thread, so a test has to
 * drain that thread before it looks at the counter or the journal. A recording backend writes its
 * calls to the journal, whose order is compared as a whole. The screen saver backend is tested
 * apart, against a fake D-Bus service on its own thread.
 */
#include "SystemTestSupport.h"
#include "VTDispatch.h"
#include "VTDispatchQueue.h"
#include "VTPowerAssertionBackend.h"
#include "VTPowerManagementHelper.h"
#include "VTScreenSaverPowerAssertionBackend.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QThread>

using SystemTestSupport::pumpUntil;

namespace {

const QString DisableLine = QStringLiteral("Disabling system sleep until query finishes.");
const QString EnableLine = QStringLiteral("Re-enable system sleep. (All queries have finished).");

// A list of events in the order they happened. The mutex is needed because the fake screen saver
// adds from its own thread, and all returns a copy so that a caller can compare it without the
// lock.
struct Journal
{
    std::mutex mutex;
    QStringList events;
    void add(const QString& e)
    {
        std::lock_guard lock(mutex);
        events << e;
    }
    QStringList all()
    {
        std::lock_guard lock(mutex);
        return events;
    }
};

// Answers creation with a fixed result, where 0 means success. The helper owns the backend, so the
// journal is shared to let the test read it from outside.
class RecordingBackend : public VTPowerAssertionBackend
{
public:
    RecordingBackend(std::shared_ptr<Journal> journal, qint32 result) : m_journal(std::move(journal)), m_result(result) {}
    qint32 createAssertion(const QString& type, quint32 level, const QString& name, quint32* assertionID) override
    {
        m_journal->add(QStringLiteral("create %1 %2 %3").arg(type).arg(level).arg(name));
        // The first assertion gets 0 + 1 + 40 = 41 and the next 42, so that a release line tells
        // which one was given up. A failed creation leaves both the caller's ID and the numbering
        // untouched.
        if (m_result == 0)
            *assertionID = ++m_lastID + 40;
        return m_result;
    }
    void releaseAssertion(quint32 assertionID) override { m_journal->add(QStringLiteral("release %1").arg(assertionID)); }

private:
    std::shared_ptr<Journal> m_journal;
    qint32 m_result;
    quint32 m_lastID = 0;
};

// The journal line for the helper's own arguments, so a change of the type, the level or the name
// fails the tests that compare it.
const QString Create = QStringLiteral("create NoDisplaySleepAssertion 255 com.veltrano.tabulo.queryexecution");

class PowerManagementHelperTest : public ::testing::Test
{
protected:
    std::unique_ptr<VTPowerManagementHelper> makeHelper(qint32 createResult = 0)
    {
        return std::make_unique<VTPowerManagementHelper>(std::make_unique<RecordingBackend>(journal, createResult));
    }
    // Calls from a query's execution queue, as the query views do.
    void onQueue(const std::function<void()>& work) { queue.sync(work); }
    // Call this from the test's thread, which pumps the events. It relies on the main queue
    // running its items in the order they were added.
    void drain(VTPowerManagementHelper& helper, quint64 expectedCounter)
    {
        // The helper applies calls on the main thread; one more queued item marks the end.
        bool done = false;
        VTDispatch::main([&] { done = true; });
        ASSERT_TRUE(pumpUntil([&] { return done; }));
        EXPECT_EQ(helper.counter(), expectedCounter);
    }

    LogRecorder log;
    std::shared_ptr<Journal> journal = std::make_shared<Journal>();
    VTDispatchQueue queue{QStringLiteral("com.veltrano.tabulo.queryexecution")};
};

} // namespace

TEST_F(PowerManagementHelperTest, OverlappingRunsShareOneAssertion)
{
    auto helper = makeHelper();
    onQueue([&] { helper->increase(); });
    onQueue([&] { helper->increase(); });
    drain(*helper, 2);
    onQueue([&] { helper->decrease(); });
    drain(*helper, 1);
    // The count has gone 1, 2, 1 by now. The second increase created nothing, and the first
    // decrease released nothing because one run is still open.
    EXPECT_EQ(journal->all(), QStringList{Create});
    onQueue([&] { helper->decrease(); });
    drain(*helper, 0);
    EXPECT_EQ(journal->all(), (QStringList{Create, QStringLiteral("release 41")}));
    EXPECT_EQ(log.messagesContaining(DisableLine).size(), 1);
    EXPECT_EQ(log.messagesContaining(EnableLine).size(), 1);
}

TEST_F(PowerManagementHelperTest, IncreaseDecreaseIncreaseCreatesTwiceReleasesOnce)
{
    auto helper = makeHelper();
    // All three calls are made before the drain and must not be merged into one. The count goes 1,
    // 0, 1, which gives create, release 41, create.
    onQueue([&] {
        helper->increase();
        helper->decrease();
        helper->increase();
    });
    drain(*helper, 1);
    EXPECT_EQ(journal->all(), (QStringList{Create, QStringLiteral("release 41"), Create}));
    // 42 is the ID of the second creation, so the helper has replaced the released 41 and will
    // pass the right one to the last release.
    EXPECT_EQ(helper->assertionID(), 42u);
    EXPECT_EQ(helper->disableIdleSuccess(), 0);
    helper->decrease();
    drain(*helper, 0);
    EXPECT_EQ(journal->all().last(), QStringLiteral("release 42"));
}

// The first query of a process may be the one that makes the helper, on its queue.
TEST_F(PowerManagementHelperTest, AHelperMadeOnAQueueStillCountsOnTheMainThread)
{
    std::unique_ptr<VTPowerManagementHelper> helper;
    // sync returns after the block has run, so helper is set when drain uses it.
    onQueue([&] {
        helper = makeHelper();
        helper->increase();
    });
    drain(*helper, 1);
    EXPECT_EQ(journal->all(), QStringList{Create});
    onQueue([&] { helper->decrease(); });
    drain(*helper, 0);
}

TEST_F(PowerManagementHelperTest, FailedCreationReleasesNothing)
{
    // A result other than 0 makes the creation fail. The count still goes to 1 and back to 0 and
    // the message about re-enabling sleep is still logged, but there is no assertion to release.
    auto helper = makeHelper(-536870199);
    helper->increase();
    helper->decrease();
    drain(*helper, 0);
    EXPECT_EQ(journal->all(), QStringList{Create});
    EXPECT_EQ(helper->disableIdleSuccess(), -536870199);
    EXPECT_EQ(log.messagesContaining(EnableLine).size(), 1);
}

namespace {

// Stands in for the desktop's screen saver on its own bus connection and thread, so
// that the helper's blocking calls from the main thread get their answers.
class FakeScreenSaver : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    std::shared_ptr<Journal> journal;
public slots:
    // The name and the argument types of this slot form the D-Bus method that the backend calls,
    // so they cannot be changed on this side alone.
    uint Inhibit(const QString& application, const QString& reason)
    {
        journal->add(QStringLiteral("Inhibit %1 %2").arg(application, reason));
        // This cookie has to come back from the backend as the assertion ID and return in
        // UnInhibit.
        return 7;
    }
    void UnInhibit(uint cookie) { journal->add(QStringLiteral("UnInhibit %1").arg(cookie)); }
};

} // namespace

TEST(ScreenSaverPowerAssertionBackend, InhibitsAndReleasesThroughTheSessionBus)
{
    QDBusConnection main = QDBusConnection::sessionBus();
    if (!main.isConnected())
        GTEST_SKIP() << "no session bus";
    VTScreenSaverPowerAssertionBackend backend;
    quint32 id = 0;
    // Tried only while nobody owns the name: a real screen saver could accept the call, and the
    // inhibition would not be released here.
    if (!main.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.ScreenSaver")).value()) {
        EXPECT_NE(backend.createAssertion(VTPowerManagementHelper::AssertionType, 255,
                                          VTPowerManagementHelper::AssertionName, &id),
                  0)
            << "without the service nothing is held";
    }

    QThread serviceThread;
    serviceThread.start();
    auto journal = std::make_shared<Journal>();
    auto* fake = new FakeScreenSaver;
    // Set before the object moves to its thread, so that the slots find the journal in place.
    fake->journal = journal;
    fake->moveToThread(&serviceThread);
    const QString connectionName = QStringLiteral("fake-screensaver");
    {
        // The inner block ends the life of this connection object before disconnectFromBus is
        // called with its name.
        QDBusConnection own = QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName);
        ASSERT_TRUE(own.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), fake,
                                       QDBusConnection::ExportAllSlots));
        // Only one connection can own the name. When it is taken, the thread is stopped before the
        // skip leaves the test, because destroying a running QThread aborts the program.
        if (!own.registerService(QStringLiteral("org.freedesktop.ScreenSaver"))) {
            fake->deleteLater();
            serviceThread.quit();
            serviceThread.wait();
            GTEST_SKIP() << "a screen saver already owns the name";
        }
        // The backend was made before the service existed, so an earlier failed attempt must not
        // keep it from finding the service now.
        EXPECT_EQ(backend.createAssertion(VTPowerManagementHelper::AssertionType, 255,
                                          VTPowerManagementHelper::AssertionName, &id),
                  0);
        EXPECT_EQ(id, 7u);
        backend.releaseAssertion(id);
        own.unregisterService(QStringLiteral("org.freedesktop.ScreenSaver"));
        own.unregisterObject(QStringLiteral("/org/freedesktop/ScreenSaver"));
    }
    QDBusConnection::disconnectFromBus(connectionName);
    // The fake belongs to serviceThread, so its deletion is requested there and not done from this
    // thread.
    QMetaObject::invokeMethod(fake, &QObject::deleteLater);
    serviceThread.quit();
    serviceThread.wait();
    EXPECT_EQ(journal->all(), (QStringList{QStringLiteral("Inhibit TabuloTests com.veltrano.tabulo.queryexecution"),
                                           QStringLiteral("UnInhibit 7")}));
}

TEST(PowerManagementHelper, SharedInstanceStartsIdle)
{
    // The count can be expected to be 0 because the tests above build helpers of their own and
    // leave the shared one alone.
    EXPECT_EQ(&VTPowerManagementHelper::sharedInstance(), &VTPowerManagementHelper::sharedInstance());
    EXPECT_EQ(VTPowerManagementHelper::sharedInstance().counter(), 0u);
}

#include "PowerManagementHelperTest.moc"
