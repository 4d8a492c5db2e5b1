/*
 * Exercises the shared logging facade and the stopwatch that reports through it. A recorder
 * installed as the delegate keeps what reaches it, so a test drives the facade and then checks
 * what was forwarded and with which text. The delegate and the enabled flag belong to one
 * process-wide instance, so the fixture resets both after each of its tests.
 */
#include "MachTimer.h"
#include "VTLogHelper.h"

#include <gtest/gtest.h>

namespace {

class Recorder : public VTLogHelperDelegate
{
public:
    // The set of operations tells the facade what it may forward. The default claims all of them;
    // a narrower set plays a delegate that answers only some calls.
    explicit Recorder(Operations supported = AllOperations) : supported(supported) {}
    Operations supported;
    QStringList messages;
    QList<std::pair<VTError, QVariantMap>> errors;
    QStringList events;
    QVariantMap crashDetails;

    Operations supportedOperations() const override { return supported; }
    void logMessage(VTLogHelper&, const QString& m) override { messages << m; }
    void logEvent(VTLogHelper&, const QString& e, const QVariantMap&) override { events << e; }
    void logError(VTLogHelper&, const VTError& e, const QVariantMap& d) override { errors.append({e, d}); }
    void setCrashDetails(VTLogHelper&, const QVariant& v, const QString& k) override { crashDetails.insert(k, v); }
};

class LogHelperTest : public ::testing::Test
{
protected:
    void install(Recorder* recorder) { VTLogHelper::sharedInstance().setDelegate(recorder); }
    // Recorders are locals of the test body and are already destroyed when this runs, so the
    // shared instance must let go of its pointer. Enabling again keeps a test that switched
    // logging off from silencing the ones after it.
    void TearDown() override
    {
        VTLogHelper::sharedInstance().setDelegate(nullptr);
        VTLogHelper::sharedInstance().setEnabled(true);
    }
    VTLogHelper& log = VTLogHelper::sharedInstance();
};

} // namespace

TEST_F(LogHelperTest, SlowReportsAtOrAboveTheThreshold)
{
    struct Case
    {
        double taken, threshold;
        const char* timeTaken; // null: not reported
    };
    // The limit is inclusive: 0.5 against 0.5 is reported, 0.49 is not. Below one second the time
    // is written in milliseconds, so 0.35 gives 350.00ms; from exactly 1.0 on it is written in
    // seconds, giving 1.00s.
    const Case cases[] = {
        {0.5, 0.5, "500.00ms"}, {0.49, 0.5, nullptr}, {0.35, 0.2, "350.00ms"}, {1.0, 0.5, "1.00s"}, {2.5, 0.3, "2.50s"},
    };
    for (const Case& c : cases) {
        // A new recorder for each case keeps earlier reports out of the count.
        Recorder recorder;
        install(&recorder);
        log.logErrorMessage(QStringLiteral("split took long"), QStringLiteral("com.veltrano.tabulo.slow.splitQueriesBySemiQuote"),
                            {{QStringLiteral("count"), 3}}, c.taken, c.threshold);
        if (!c.timeTaken) {
            EXPECT_TRUE(recorder.errors.isEmpty()) << c.taken;
            continue;
        }
        ASSERT_EQ(recorder.errors.size(), 1) << c.taken;
        const auto& [error, details] = recorder.errors.first();
        EXPECT_EQ(error.domain(), QStringLiteral("com.veltrano.tabulo.slow.splitQueriesBySemiQuote"));
        EXPECT_EQ(error.code(), 0);
        EXPECT_EQ(error.localizedDescription(), QStringLiteral("split took long"));
        EXPECT_EQ(details.value(QStringLiteral("timeTaken")).toString(), QString::fromLatin1(c.timeTaken));
        // The caller's own details must survive beside the added timeTaken entry.
        EXPECT_EQ(details.value(QStringLiteral("count")).toInt(), 3);
    }
}

TEST_F(LogHelperTest, DisabledFacadeForwardsNothing)
{
    Recorder recorder;
    install(&recorder);
    log.setEnabled(false);
    log.logMessage(QStringLiteral("line %@"), QStringLiteral("x"));
    log.logEvent(QStringLiteral("event"), {});
    log.logError(VTError(QStringLiteral("d"), 1, QStringLiteral("e")), {});
    // 5 seconds against a threshold of 1 would be reported, so only the disabled flag holds this
    // one back.
    log.logErrorMessage(QStringLiteral("slow"), QStringLiteral("d"), {}, 5, 1);
    log.setCrashDetails(1, QStringLiteral("k"));
    EXPECT_TRUE(recorder.messages.isEmpty());
    EXPECT_TRUE(recorder.events.isEmpty());
    EXPECT_TRUE(recorder.errors.isEmpty());
    EXPECT_TRUE(recorder.crashDetails.isEmpty());

    log.setEnabled(true);
    // The recorder was not installed again, so this also shows that disabling keeps the delegate.
    // %@ takes the string and %ld the long.
    log.logMessage(QStringLiteral("line %@ %ld"), QStringLiteral("x"), 2L);
    EXPECT_EQ(recorder.messages, QStringList{QStringLiteral("line x 2")});
}

TEST_F(LogHelperTest, PartialDelegateGetsOnlyWhatItAnswers)
{
    // Only messages are announced as supported. The other four calls must be filtered by the
    // facade, among them the slow report, which would arrive as an error.
    Recorder recorder(VTLogHelperDelegate::LogMessage);
    install(&recorder);
    log.logMessage(QStringLiteral("hello"));
    log.logEvent(QStringLiteral("event"), {});
    log.logError(VTError(QStringLiteral("d"), 1, QStringLiteral("e")), {});
    log.logErrorMessage(QStringLiteral("slow"), QStringLiteral("d"), {}, 5, 1);
    log.setCrashDetails(1, QStringLiteral("k"));
    EXPECT_EQ(recorder.messages, QStringList{QStringLiteral("hello")});
    EXPECT_TRUE(recorder.events.isEmpty());
    EXPECT_TRUE(recorder.errors.isEmpty());
    EXPECT_TRUE(recorder.crashDetails.isEmpty());
}

TEST_F(LogHelperTest, NoDelegateIsANoOp)
{
    EXPECT_NO_THROW(log.logMessage(QStringLiteral("nobody listens")));
}

TEST_F(LogHelperTest, StopwatchLogsOnlyStrictlyOverTheThreshold)
{
    Recorder recorder;
    install(&recorder);
    // The timer reads this counter through the lambda, one tick being a nanosecond: 250,000,000
    // ticks are 0.25 seconds. The timer starts at 0, so the counter is also the elapsed time.
    quint64 ticks = 0;
    MachTimer timer([&] { return ticks; });
    ticks = 250'000'000;
    EXPECT_FLOAT_EQ(timer.elapsedSeconds(), 0.25f);
    // A time equal to the threshold is not slow here, unlike in logErrorMessage, which reports at
    // equality.
    timer.logSlow(QStringLiteral("load"), 0.25f);
    EXPECT_TRUE(recorder.messages.isEmpty());
    // A single extra tick would be lost in a float, whose neighbouring values near 0.25 lie about
    // 30 nanoseconds apart; 1001 extra ticks are clearly over the limit.
    ticks = 250'000'001 + 1000;
    timer.logSlow(QStringLiteral("load"), 0.25f);
    ASSERT_EQ(recorder.messages.size(), 1);
    EXPECT_TRUE(recorder.messages.first().startsWith(QStringLiteral("load (slow) took 0.25")));
    // Restarting takes the current tick as the new origin, so nothing has elapsed while the
    // counter stands still.
    timer.start();
    EXPECT_EQ(timer.elapsed(), 0u);
}

namespace {
class SubTimer : public MachTimer
{
};
} // namespace

TEST(MachTimer, StartTimerMakesTheAskedKind)
{
    // The factory must return a pointer to the requested type, not to its base. This timer runs on
    // the real clock, hence only a generous upper bound.
    auto timer = MachTimer::startTimer<SubTimer>();
    static_assert(std::is_same_v<decltype(timer), std::unique_ptr<SubTimer>>);
    EXPECT_LT(timer->elapsedSeconds(), 5.0f);
}
