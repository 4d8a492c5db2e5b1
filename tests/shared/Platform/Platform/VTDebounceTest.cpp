/*
 * Pumps the event loop to check that repeated requests for one target and key end in a single run
 * of the newest work. Each piece of work writes into locals captured by reference, so it has to
 * run or be dropped before its test returns. The second test covers separate keys, cancelling, a
 * target that dies and work that asks again.
 */
#include "EventPump.h"
#include "VTDebounce.h"

#include <QElapsedTimer>
#include <QObject>

#include <gtest/gtest.h>

#include <memory>

TEST(VTDebounce, ABurstRunsOnceTheDelayAfterItsLastRequest)
{
    QObject target;
    QStringList runs;
    QElapsedTimer clock;
    clock.start();
    qint64 ranAt = -1;
    for (int i = 0; i < 3; ++i) {
        VTDebounce::perform(&target, QStringLiteral("save"), 150, [&, i] {
            runs << QString::number(i);
            ranAt = clock.elapsed();
        });
        TestSupport::pumpEvents(60);
    }
    EXPECT_TRUE(VTDebounce::isPending(&target, QStringLiteral("save")));
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return !runs.isEmpty(); }));
    // Pumping on past the 150 ms delay gives a superseded request time to show up as a second
    // entry.
    TestSupport::pumpEvents(200);
    EXPECT_EQ(runs, QStringList{"2"}) << "the last request's work, once";
    // The third request follows two pumps of 60 ms, so the work is due at 270 ms; 10 ms are
    // allowed for coarse timers.
    EXPECT_GE(ranAt, 120 + 150 - 10);
    EXPECT_FALSE(VTDebounce::isPending(&target, QStringLiteral("save")));
}

TEST(VTDebounce, KeysAreSeparateCancelDropsAndTheTargetTakesItsWorkAlong)
{
    QObject target;
    auto other = std::make_unique<QObject>();
    QStringList runs;
    VTDebounce::perform(&target, QStringLiteral("a"), 10, [&] { runs << QStringLiteral("a"); });
    VTDebounce::perform(&target, QStringLiteral("b"), 10, [&] { runs << QStringLiteral("b"); });
    VTDebounce::perform(&target, QStringLiteral("c"), 10, [&] { runs << QStringLiteral("c"); });
    VTDebounce::perform(other.get(), QStringLiteral("a"), 10, [&] { runs << QStringLiteral("other"); });
    VTDebounce::cancel(&target, QStringLiteral("c"));
    // No event has been pumped yet, so the request is still waiting when its target dies.
    other.reset();
    TestSupport::pumpEvents(150);
    // The delays are equal, so the order of "a" and "b" is left open.
    runs.sort();
    EXPECT_EQ(runs, (QStringList{"a", "b"}));

    // Work may ask again for its own key.
    int rounds = 0;
    std::function<void()> again = [&] {
        if (++rounds < 3)
            VTDebounce::perform(&target, QStringLiteral("again"), 5, again);
    };
    VTDebounce::perform(&target, QStringLiteral("again"), 5, again);
    EXPECT_TRUE(TestSupport::pumpUntil([&] { return rounds == 3; }));
}
