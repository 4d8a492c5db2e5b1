/*
 * Checks that a notification travels over D-Bus to whatever owns the desktop's notification name,
 * and that its text ends up in the log when nobody does. A fake service records what it is sent,
 * and the delivery tests run the event loop until the call or the log line arrives. The two need
 * opposite states of the bus name, so each skips itself if a real daemon holds it, and the first
 * gives the name back when done.
 */
#include "SystemTestSupport.h"
#include "VTAlwaysVisibleUserNotification.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>

using SystemTestSupport::pumpUntil;

namespace {

// Stands in for the desktop's notification daemon on a bus connection of its own.
class FakeNotifications : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // One "application|title|text" entry for each call, so a single comparison covers all three
    // and the number of deliveries.
    QStringList received;
    QVariantMap lastHints;
public slots:
    // Qt picks the slot by the types of the incoming D-Bus arguments, so the unused parameters
    // must stay, in this order and with these types, or the call finds no method.
    uint Notify(const QString& application, uint replacesId, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int timeout)
    {
        Q_UNUSED(replacesId) Q_UNUSED(icon) Q_UNUSED(actions) Q_UNUSED(timeout)
        received << QStringLiteral("%1|%2|%3").arg(application, summary, body);
        lastHints = hints;
        return 1;
    }
};

const QString NotificationsName = QStringLiteral("org.freedesktop.Notifications");

VTAlwaysVisibleUserNotification exportFinished()
{
    VTAlwaysVisibleUserNotification note;
    note.setTitle(QStringLiteral("Export finished"));
    note.setInformativeText(QStringLiteral("orders.csv was written."));
    return note;
}

} // namespace

TEST(AlwaysVisibleUserNotification, StartsWithTheDefaultSound)
{
    EXPECT_EQ(VTAlwaysVisibleUserNotification().soundName(), QStringLiteral("message-new-instant"));
}

TEST(AlwaysVisibleUserNotification, GoesToTheNotificationService)
{
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus";
    FakeNotifications fake;
    const QString connectionName = QStringLiteral("fake-notifications");
    QDBusConnection own = QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName);
    ASSERT_TRUE(own.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &fake,
                                   QDBusConnection::ExportAllSlots));
    // Claimed after the object is registered, so a caller that sees the name also finds the
    // object. This fails if another process owns the name.
    if (!own.registerService(NotificationsName)) {
        QDBusConnection::disconnectFromBus(connectionName);
        GTEST_SKIP() << "a notification daemon already owns the name";
    }
    LogRecorder log;
    exportFinished().deliver();
    EXPECT_TRUE(pumpUntil([&] { return !fake.received.isEmpty(); }));
    EXPECT_EQ(fake.received, QStringList{QStringLiteral("TabuloTests|Export finished|orders.csv was written.")});
    EXPECT_EQ(fake.lastHints.value(QStringLiteral("sound-name")).toString(), QStringLiteral("message-new-instant"));
    // Leaves time for a late fallback message, which would mean that the notification was both
    // delivered and logged.
    SystemTestSupport::pumpEvents(50);
    EXPECT_TRUE(log.messages().isEmpty());
    // Without this the name would stay taken, and the test below would skip itself.
    own.unregisterService(NotificationsName);
    own.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
    QDBusConnection::disconnectFromBus(connectionName);
}

TEST(AlwaysVisibleUserNotification, IsLoggedWhenNoServiceAnswers)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The connection is tested first because interface() gives null on a bus that is not
    // connected.
    if (bus.isConnected() && bus.interface()->isServiceRegistered(NotificationsName).value())
        GTEST_SKIP() << "a notification daemon is running";
    LogRecorder log;
    exportFinished().deliver();
    ASSERT_TRUE(pumpUntil([&] { return !log.messages().isEmpty(); }));
    const QString line = log.messages().first();
    // Only the start and the end are compared; what stands between the parentheses is left open.
    EXPECT_TRUE(line.startsWith(QStringLiteral("Notification ("))) << line.toStdString();
    EXPECT_TRUE(line.endsWith(QStringLiteral("): Export finished - orders.csv was written."))) << line.toStdString();
}

#include "AlwaysVisibleUserNotificationTest.moc"
