#include "TestSupport.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

namespace TestSupport {

QString testDataPath(const QString& fileName)
{
    const QByteArray fromEnvironment = qgetenv("TABULO_TESTDATA");
    const QString dir = fromEnvironment.isEmpty() ? QStringLiteral(TABULO_TESTDATA_DIR)
                                                  : QString::fromLocal8Bit(fromEnvironment);
    return dir + QLatin1Char('/') + fileName;
}

QString copyTestData(const QString& fileName, const QTemporaryDir& dir)
{
    const QString target = dir.filePath(fileName);
    QFile::remove(target);
    QFile::copy(testDataPath(fileName), target);
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    return target;
}

void pumpEvents(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
}

bool pumpUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

bool secretServiceAvailable()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.isConnected() && bus.interface()
        && bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value();
}

} // namespace TestSupport
