/*
 * Judges the session bus from the environment and the file system alone, without connecting.
 */
#include "VTSessionBus.h"

#include <QFile>

#include <sys/stat.h>

bool VTSessionBus::isReachable()
{
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    if (!address.isEmpty())
        return address != DisabledAddress;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty())
        return false;
    struct stat info = {};
    const QByteArray socketPath = QFile::encodeName(runtime + QStringLiteral("/bus"));
    // A socket file is enough here; whether a daemon answers on it is not tested.
    return ::stat(socketPath.constData(), &info) == 0 && S_ISSOCK(info.st_mode);
}

bool VTSessionBus::disableAutolaunchWhenAbsent()
{
    // An address already set to DisabledAddress is not reachable but not empty either, so a second
    // call returns false.
    if (isReachable() || !qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS").isEmpty())
        return false;
    return qputenv("DBUS_SESSION_BUS_ADDRESS", DisabledAddress.toUtf8());
}
