/*
 * Exercises a watchdog that logs when the main thread has been silent for more than five minutes.
 * A heartbeat stamps the time on the main thread; a separate check compares that stamp with the
 * clock and records memory use and uptime as crash details. Some tests call the two steps by hand,
 * others start the real loops and pump events. Timer intervals run in real milliseconds while ages
 * come from a clock moved by hand, so a freeze of minutes is tested in a moment.
 */
#include "SystemTestSupport.h"
#include "VTException.h"
#include "VTMainThreadChecker.h"

#include <atomic>
#include <thread>

using namespace std::chrono_literals;
using SystemTestSupport::pumpEvents;
using SystemTestSupport::pumpUntil;

namespace {

// A clock the test moves by hand; read from the checking queue too.
class FakeClock
{
public:
    // A fixed UTC start keeps the results independent of the day and of daylight saving.
    FakeClock() : m_now(QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC)) {}
    QDateTime now() const
    {
        // The test advances the time while the checking queue may be reading it.
        std::lock_guard lock(m_mutex);
        return m_now;
    }
    void advance(double seconds)
    {
        std::lock_guard lock(m_mutex);
        m_now = m_now.addMSecs(qint64(seconds * 1000.0));
    }
    // The returned function keeps a pointer to this object, so the clock must be declared before
    // the checker that uses it.
    VTMainThreadChecker::Clock clock()
    {
        return [this] { return now(); };
    }

private:
    mutable std::mutex m_mutex;
    QDateTime m_now;
};

// Counts the heartbeats that reach the main thread.
class CountingChecker : public VTMainThreadChecker
{
public:
    using VTMainThreadChecker::VTMainThreadChecker;
    // Counts first, then runs the real heartbeat, without which the time would no longer be
    // stamped.
    void updateHangAlarm() override
    {
        ++heartbeats;
        VTMainThreadChecker::updateHangAlarm();
    }
    std::atomic<int> heartbeats{0};
};

const QString FreezeLine = QStringLiteral("Main thread has not been responsive for");

struct AgeCase
{
    double age;
    const char* expected; // null: no report
};

// GoogleTest finds this by its name and prints the age in failure messages instead of the raw
// bytes of the struct.
void PrintTo(const AgeCase& c, std::ostream* os)
{
    *os << c.age << " s";
}

class MainThreadAgeTest : public ::testing::TestWithParam<AgeCase>
{
};

} // namespace

// One heartbeat, a jump of the clock, one check. The limit is exclusive: exactly 300 seconds stays
// silent and 300.01 is reported.
TEST_P(MainThreadAgeTest, ReportsOnlyPastFiveMinutesWithTwoDecimals)
{
    const AgeCase& c = GetParam();
    LogRecorder log;
    FakeClock clock;
    VTMainThreadChecker checker(clock.clock());
    checker.mainThreadTicked();
    clock.advance(c.age);
    checker.checkThreadTicked();
    const QStringList lines = log.messagesContaining(FreezeLine);
    if (!c.expected) {
        EXPECT_TRUE(lines.isEmpty()) << lines.join('\n').toStdString();
        return;
    }
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines.first(), QString::fromUtf8(c.expected));
}

// 4000.125 seconds is a tie at two decimals and must round up to 4000.13; 305 keeps its zeros as
// 305.00.
INSTANTIATE_TEST_SUITE_P(Ages, MainThreadAgeTest,
                         ::testing::Values(AgeCase{10, nullptr}, AgeCase{300, nullptr}, AgeCase{299.99, nullptr},
                                           AgeCase{300.01, "Main thread has not been responsive for 300.01 seconds."},
                                           AgeCase{305, "Main thread has not been responsive for 305.00 seconds."},
                                           AgeCase{4000.125,
                                                   "Main thread has not been responsive for 4000.13 seconds."}));

// Uptime drops the fraction, so 125.7 seconds is stored as 125 and not rounded to 126.
TEST(MainThreadChecker, RecordsMemoryInMegabytesAndUptimeInSeconds)
{
    LogRecorder log;
    FakeClock clock;
    VTMainThreadChecker checker(clock.clock());
    checker.mainThreadTicked();
    clock.advance(125.7);
    checker.checkThreadTicked();
    const QVariantMap details = log.crashDetails();
    EXPECT_EQ(details.value(QStringLiteral("appUptime/s")).toLongLong(), 125);
    const double megabytes = details.value(QStringLiteral("memoryUsed/MB")).toDouble();
    const double expected = double(VTMainThreadChecker::memoryUsed()) / 1024.0 / 1024.0;
    EXPECT_GT(megabytes, 1.0);
    // The two readings are taken at different moments, so 16 MB of drift is allowed.
    EXPECT_NEAR(megabytes, expected, 16.0);
}

TEST(MainThreadChecker, MemoryUsedIsTheResidentSize)
{
    const quint64 before = VTMainThreadChecker::memoryUsed();
    EXPECT_GT(before, 1024u * 1024u);
    // Touching 64 MB makes them resident.
    std::vector<char> block(64 * 1024 * 1024, 1);
    const quint64 after = VTMainThreadChecker::memoryUsed();
    // Asks for 60 of the 64 MB, leaving room for other memory to be released between the readings.
    EXPECT_GE(after, before + 60u * 1024u * 1024u) << int(block.back());
}

TEST(MainThreadChecker, CheckingLoopReportsOnEveryCheckUntilStopped)
{
    LogRecorder log;
    FakeClock clock;
    // The heartbeat is far away, so only the start stamps it.
    VTMainThreadChecker checker(clock.clock(), 1h, 20ms);
    checker.start();
    EXPECT_TRUE(checker.isRunning());
    // The stamp from the start is now 400 seconds old and no heartbeat is due for an hour, so
    // every check from here on must report the same age.
    clock.advance(400);
    ASSERT_TRUE(pumpUntil([&] { return log.messagesContaining(FreezeLine).size() >= 3; }));
    for (const QString& line : log.messagesContaining(FreezeLine))
        EXPECT_EQ(line, QStringLiteral("Main thread has not been responsive for 400.00 seconds."));

    checker.stop();
    EXPECT_FALSE(checker.isRunning());
    pumpEvents(60); // lets a check that was under way finish
    const int updates = log.crashDetailUpdates();
    const qsizetype lines = log.messagesContaining(FreezeLine).size();
    // Long enough for about seven checks at 20 ms, had the loop survived the stop.
    pumpEvents(150);
    EXPECT_EQ(log.crashDetailUpdates(), updates);
    EXPECT_EQ(log.messagesContaining(FreezeLine).size(), lines);
}

TEST(MainThreadChecker, AnHourAsleepIsNoFreezeAndChecksPauseMeanwhile)
{
    LogRecorder log;
    FakeClock clock;
    VTMainThreadChecker checker(clock.clock(), 1h, 20ms);
    checker.start();
    ASSERT_TRUE(pumpUntil([&] { return log.crashDetailUpdates() > 0; }));

    checker.receiveSleepNote();
    EXPECT_TRUE(checker.isPaused());
    // Lets a check that had already begun finish before the count is taken as the baseline.
    pumpEvents(40);
    const int updatesWhenAsleep = log.crashDetailUpdates();
    // An hour is twelve times the limit, so a check that ran now, or a wake that did not renew the
    // stamp, would log a freeze.
    clock.advance(3600);
    pumpEvents(120);
    EXPECT_EQ(log.crashDetailUpdates(), updatesWhenAsleep) << "no checks while asleep";

    checker.receiveWakeNote();
    EXPECT_FALSE(checker.isPaused());
    EXPECT_EQ(checker.lastUpdate(), clock.now());
    // Waits for more than three further checks, so a false report has had its chance to appear.
    ASSERT_TRUE(pumpUntil([&] { return log.crashDetailUpdates() > updatesWhenAsleep + 3; }));
    EXPECT_TRUE(log.messagesContaining(FreezeLine).isEmpty());
    EXPECT_EQ(log.messagesContaining(QStringLiteral("VTMainThreadChecker mac is going to sleep.")).size(), 1);
    EXPECT_EQ(log.messagesContaining(QStringLiteral("VTMainThreadChecker mac is waking from sleep.")).size(), 1);
    checker.stop();
}

// Each wake resumes the heartbeat. If the earlier one were not cancelled or reused, five rounds
// would leave six running side by side.
TEST(MainThreadChecker, SleepAndWakeKeepOneHeartbeatChain)
{
    LogRecorder log;
    CountingChecker checker({}, 25ms, 1h);
    checker.start();
    for (int i = 0; i < 5; ++i) {
        checker.receiveSleepNote();
        pumpEvents(10);
        checker.receiveWakeNote();
    }
    const int before = checker.heartbeats;
    pumpEvents(500);
    const int beats = checker.heartbeats - before;
    // One chain gives about 20 beats in 500 ms; six chains would give about 120.
    EXPECT_GE(beats, 8);
    EXPECT_LE(beats, 24);
    checker.stop();
}

// Nothing is started: the heartbeat is called directly, and its stamp lies exactly 42 seconds
// after the start date taken at construction.
TEST(MainThreadChecker, HeartbeatStampsTheCurrentDate)
{
    FakeClock clock;
    VTMainThreadChecker checker(clock.clock(), 1h, 1h);
    clock.advance(42);
    checker.updateHangAlarm();
    EXPECT_EQ(checker.lastUpdate(), clock.now());
    EXPECT_EQ(checker.appStartDate().secsTo(checker.lastUpdate()), 42);
}

TEST(MainThreadChecker, StartAndHeartbeatRefuseOtherThreads)
{
    VTMainThreadChecker checker;
    QString startReason, heartbeatReason;
    // The exceptions are caught inside the worker because one that left the thread function would
    // end the program. The strings are read only after join(), so they need no lock.
    std::thread worker([&] {
        try {
            checker.start();
        } catch (const VTException& e) {
            startReason = e.reason();
        }
        try {
            checker.updateHangAlarm();
        } catch (const VTException& e) {
            heartbeatReason = e.reason();
        }
    });
    worker.join();
    EXPECT_EQ(startReason, QStringLiteral("Must be run on the main thread"));
    EXPECT_EQ(heartbeatReason, QStringLiteral("Must be called in main thread."));
    EXPECT_FALSE(checker.isRunning());
}

// The other tests here build their own checkers, so the shared one must still be neither running
// nor paused.
TEST(MainThreadChecker, SharedInstanceIsOneAndStartsIdle)
{
    VTMainThreadChecker& a = VTMainThreadChecker::sharedInstance();
    EXPECT_EQ(&a, &VTMainThreadChecker::sharedInstance());
    EXPECT_FALSE(a.isPaused());
    EXPECT_FALSE(a.isRunning());
}
