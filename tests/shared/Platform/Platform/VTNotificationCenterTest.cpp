/*
 * Posts notifications to local centers and counts which observers run. Delivery happens inside
 * post(), so the counters can be read right after it. Observers are chosen by name and sender, and
 * leave by token or with their context object.
 */
#include "VTNotificationCenter.h"

#include <gtest/gtest.h>

TEST(VTNotificationCenter, DeliversByNameAndSender)
{
    VTNotificationCenter center;
    int a = 0, b = 0, any = 0;
    int sender = 0, other = 0;
    center.addObserver(QStringLiteral("A"), [&](const VTNotification& n) {
        ++a;
        EXPECT_EQ(n.userInfo.value(QStringLiteral("k")).toInt(), 5);
    });
    // A sender is just an address to compare, so plain ints will do.
    center.addObserver(QStringLiteral("B"), [&](const VTNotification&) { ++b; }, &sender);
    center.addObserver(QString(), [&](const VTNotification&) { ++any; });

    center.post(QStringLiteral("A"), nullptr, {{QStringLiteral("k"), 5}});
    center.post(QStringLiteral("B"), &other);
    center.post(QStringLiteral("B"), &sender);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 1);
    // The observer without a name or sender gets all three posts; the one for "B" gets only the
    // post from its own sender.
    EXPECT_EQ(any, 3);
}

TEST(VTNotificationCenter, RemovalByTokenByContextAndDuringDelivery)
{
    VTNotificationCenter center;
    int count = 0;
    const auto token = center.addObserver(QStringLiteral("N"), [&](const VTNotification&) { ++count; });
    auto* context = new QObject;
    center.addObserver(QStringLiteral("N"), [&](const VTNotification&) { ++count; }, nullptr, context);
    center.post(QStringLiteral("N"));
    EXPECT_EQ(count, 2);

    center.removeObserver(token);
    delete context;
    center.post(QStringLiteral("N"));
    EXPECT_EQ(count, 2);

    // An observer that removes a later one during delivery stops it from running.
    VTNotificationCenter::Token second = 0;
    int secondRan = 0;
    // Captures second by reference because the token does not exist until the next line. The
    // observer registered first has to run first for this to work.
    center.addObserver(QStringLiteral("M"), [&](const VTNotification&) { center.removeObserver(second); });
    second = center.addObserver(QStringLiteral("M"), [&](const VTNotification&) { ++secondRan; });
    center.post(QStringLiteral("M"));
    EXPECT_EQ(secondRan, 0);
}
