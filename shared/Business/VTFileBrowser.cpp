/*
 * Shows a file in the desktop's file manager through an asynchronous D-Bus call, and opens the
 * containing folder instead when the bus is not connected or the call fails.
 */
#include "VTFileBrowser.h"

#include "VTLogHelper.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace {

void openFolder(const QString& path)
{
    // Drops the last path component, so /home/ann/a.sql opens /home/ann.
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
        VTLogHelper::sharedInstance().logMessage("Could not show the folder %@.", folder);
}

} // namespace

void VTFileBrowser::revealFile(const QString& path)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openFolder(path);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString()} << QString();
    // With no parent, the watcher is freed by the handler's own deleteLater().
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), nullptr);
    // The path is captured by value because the reply comes after revealFile() has returned.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [path](QDBusPendingCallWatcher* finished) {
        if (QDBusPendingReply<>(*finished).isError())
            openFolder(path);
        finished->deleteLater();
    });
}
