#include "SystemTestSupport.h"

#include "TestSupport.h"
#include "VTUserDefaults.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QUuid>

namespace SystemTestSupport {

void useOwnKeychainService()
{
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
