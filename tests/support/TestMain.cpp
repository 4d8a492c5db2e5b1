// Shared main() of every test program: a QApplication (offscreen unless a platform is
// set), Qt's test mode for standard paths, then GoogleTest. ctest runs many test
// processes at once; each gets settings and data folders of its own (the organisation
// name carries the process id), so one test's preferences never leak into another's. The
// shared preferences are placed from HOME when first used, so they are placed here, before
// any test points HOME at a folder of its own: placed in such a folder, they would be
// written at exit after the folder is gone, and make it anew.
#include "VTUserDefaults.h"

#include <QApplication>
#include <QStandardPaths>

#include <gtest/gtest.h>

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QApplication::setOrganizationName(QStringLiteral("Veltrano-%1").arg(QCoreApplication::applicationPid()));
    QApplication::setApplicationName(QStringLiteral("TabuloTests"));
    QApplication app(argc, argv);
    VTUserDefaults::standardUserDefaults();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
