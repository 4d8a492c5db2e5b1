// Shared main() of every test program: a QApplication (offscreen unless a platform is
// set), Qt's test mode for standard paths, then GoogleTest. ctest runs many test
// processes at once; each gets settings and data folders of its own (the organisation
// name carries the process id), so one test's preferences never leak into another's.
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
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
