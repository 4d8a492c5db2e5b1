/*
 * Spins the Qt event loop for a set time or until a condition holds, and gives the process a
 * keychain service name of its own, registered by requireKeychain only after the Secret Service
 * was found available.
 */
#include "SystemTestSupport.h"

#include "TestSupport.h"
#include "VTUserDefaults.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QUuid>

namespace SystemTestSupport {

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
        // The condition is tested before the clock, so one that already holds returns true without
        // handling any events, even with a zero timeout.
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

void useOwnKeychainService()
{
    // Static, so repeated calls in one process register the same name.
    static const QString service =
        QStringLiteral("com.veltrano.tabulo.tests.system-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    // A registered default lives in this process only; nothing is written to the settings.
    VTUserDefaults::standardUserDefaults().registerDefaults({{QStringLiteral("KeychainServiceName"), service}});
}

bool requireKeychain()
{
    if (!TestSupport::secretServiceAvailable())
        return false;
    useOwnKeychainService();
    return true;
}

} // namespace SystemTestSupport
