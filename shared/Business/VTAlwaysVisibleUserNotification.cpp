/*
 * Sends a desktop notification over the D-Bus session bus without waiting for the reply. Without a
 * connected bus the notice is logged at once; otherwise a watcher receives the reply later and
 * logs the notice only if that reply is an error.
 */
#include "VTAlwaysVisibleUserNotification.h"

#include "VTLogHelper.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace {
const QString NotificationsService = QStringLiteral("org.freedesktop.Notifications");
const QString NotificationsPath = QStringLiteral("/org/freedesktop/Notifications");
} // namespace

VTAlwaysVisibleUserNotification::VTAlwaysVisibleUserNotification()
    : m_soundName(DefaultSoundName)
{
}

void VTAlwaysVisibleUserNotification::logInstead(const QString& reason) const
{
    VTLogHelper::sharedInstance().logMessage(QStringLiteral("Notification (%@): %@ - %@"), reason, m_title,
                                             m_informativeText);
}

void VTAlwaysVisibleUserNotification::deliver() const
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        logInstead(QStringLiteral("no session bus"));
        return;
    }
    QDBusMessage notify = QDBusMessage::createMethodCall(NotificationsService, NotificationsPath, NotificationsService,
                                                         QStringLiteral("Notify"));
    QVariantMap hints;
    if (!m_soundName.isEmpty())
        hints.insert(QStringLiteral("sound-name"), m_soundName);
    // The order and integer types must match the service's Notify signature: the unsigned 0
    // replaces no earlier notification, and the signed -1 leaves the expiry time to the server.
    notify << QCoreApplication::applicationName() << quint32(0) << QString() << m_title << m_informativeText
           << QStringList() << hints << qint32(-1);

    // The application object as parent bounds the watcher's life if no reply arrives before it is
    // destroyed.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(notify), QCoreApplication::instance());
    // A copy: the notification object may be gone when the answer comes.
    const VTAlwaysVisibleUserNotification copy = *this;
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [copy](QDBusPendingCallWatcher* call) {
        const QDBusPendingReply<quint32> reply = *call;
        if (reply.isError())
            copy.logInstead(reply.error().message());
        // Deferred deletion is needed because the watcher is still emitting the signal that runs
        // this handler.
        call->deleteLater();
    });
}
