/*
 * Takes and gives back a screen-saver inhibition by blocking calls over the session bus. The
 * number that Inhibit returns serves as the assertion's identifier and must be passed unchanged to
 * the release. Both methods build their own interface object, so nothing is kept between calls.
 */
#include "VTScreenSaverPowerAssertionBackend.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>

namespace {
// Also passed as the interface name, which is the same text.
const QString ScreenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString ScreenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
// A sleeping display service must not hang a query's start.
constexpr int CallTimeoutMs = 2000;
} // namespace

qint32 VTScreenSaverPowerAssertionBackend::createAssertion(const QString& type, quint32 level, const QString& name,
                                                           quint32* assertionID)
{
    // The screen-saver inhibit always means "keep the display on"; type and level have
    // no finer counterpart there.
    Q_UNUSED(type)
    Q_UNUSED(level)
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return NoSessionBus;
    QDBusInterface screenSaver(ScreenSaverService, ScreenSaverPath, ScreenSaverService, bus);
    screenSaver.setTimeout(CallTimeoutMs);
    // The service is told who asks and why; the assertion's name fills both places when the
    // application has no name.
    const QString application = QCoreApplication::applicationName().isEmpty() ? name
                                                                              : QCoreApplication::applicationName();
    const QDBusReply<quint32> reply = screenSaver.call(QStringLiteral("Inhibit"), application, name);
    // An error, a timeout and a reply of another type than quint32 all end here, with the caller's
    // identifier untouched.
    if (!reply.isValid())
        return CallFailed;
    if (assertionID)
        *assertionID = reply.value();
    return Created;
}

void VTScreenSaverPowerAssertionBackend::releaseAssertion(quint32 assertionID)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusInterface screenSaver(ScreenSaverService, ScreenSaverPath, ScreenSaverService, bus);
    screenSaver.setTimeout(CallTimeoutMs);
    screenSaver.call(QStringLiteral("UnInhibit"), assertionID);
}
