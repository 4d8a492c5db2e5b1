/*
 * Helpers shared by the tests: they find and copy test data, read the switches set in the
 * environment, look for a Secret Service or an open message box, and read and write files. The
 * switches count as on only for the exact value 1. Functions here just report what they find; the
 * macros in the header turn that into a skipped or failed test.
 */
#include "TestSupport.h"

#include "VTUserDefaults.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QUuid>

namespace TestSupport {

QString testDataFolder()
{
    // The environment variable wins over the folder compiled in. cleanPath resolves ".." parts, so
    // /a/b/../c appears as /a/c in messages.
    return QDir::cleanPath(qEnvironmentVariableIsSet("TABULO_TESTDATA") ? qEnvironmentVariable("TABULO_TESTDATA")
                                                                        : QStringLiteral(TABULO_TESTDATA_DIR));
}

TestDataCopy copyTestData(const QString& fileName, const QTemporaryDir& dir, QString* path, std::string* problem)
{
    const bool fromEnvironment = qEnvironmentVariableIsSet("TABULO_TESTDATA");
    const QString folder = testDataFolder();
    const QString source = QDir(folder).filePath(fileName);
    // `problem` may be none: a caller that only skips needs no reason.
    const auto say = [problem](const QString& why) {
        if (problem)
            *problem = why.toStdString();
    };
    // isFile() is false for a folder too, so a directory of that name counts as missing.
    if (!QFileInfo(source).isFile()) {
        const QString setting = fromEnvironment ? QStringLiteral("TABULO_TESTDATA=%1").arg(folder)
                                                : QStringLiteral("TABULO_TESTDATA is not set, so %1").arg(folder);
        say(QStringLiteral("Test data file %1 is missing: no %2 (%3); set TABULO_TESTDATA to the shared "
                           "test data folder")
                .arg(fileName, source, setting));
        // Missing and Failed both leave *path as it was; it is set only once the copy is ready.
        return TestDataCopy::Missing;
    }
    const QString target = dir.filePath(fileName);
    // QFile::copy does not overwrite, so a copy left by an earlier call has to go first.
    QFile::remove(target);
    QFile copy(source);
    if (!copy.copy(target)) {
        say(QStringLiteral("Test data file %1 could not be copied to %2: %3").arg(source, target, copy.errorString()));
        return TestDataCopy::Failed;
    }
    // The copy takes over the source's permissions; without this, a read-only original would give
    // the test a file it cannot write to.
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    *path = target;
    return TestDataCopy::Made;
}

bool testDataRequired()
{
    return qEnvironmentVariable("TABULO_REQUIRE_TESTDATA") == QLatin1String("1");
}

bool timingBudgetsHold()
{
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    return false;
#else
    return qEnvironmentVariable("TABULO_TIMING_BUDGETS") == QLatin1String("1");
#endif
}

bool keyringRequired()
{
    return qEnvironmentVariable("TABULO_REQUIRE_KEYRING") == QLatin1String("1");
}

bool secretServiceAvailable()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The order matters: interface() is used only on a connected bus and after a null check. A
    // failed query reads as false, and a service that could be started on demand but is not
    // running counts as absent.
    return bus.isConnected() && bus.interface()
        && bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value();
}

QMessageBox* visibleMessageBox()
{
    // allWidgets() promises no order, so with several boxes open, which one is returned is not
    // fixed.
    for (QWidget* widget : QApplication::allWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (box && box->isVisible())
            return box;
    }
    return nullptr;
}

void useOwnKeychainService()
{
    // Being static, the name is made once, so repeated calls in one process register the same
    // service.
    static const QString service =
        QStringLiteral("com.veltrano.tabulo.tests-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    // A registered default lives in this process only; nothing is written to the settings.
    VTUserDefaults::standardUserDefaults().registerDefaults({{QStringLiteral("KeychainServiceName"), service}});
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // WriteOnly truncates an existing file. A short write counts as failure, while empty `bytes`
    // succeed once the file opens, as 0 == 0.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray fileContents(const QString& path)
{
    QFile file(path);
    // An empty file and an unreadable one give the same result, so a caller that must tell them
    // apart needs a check of its own.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace TestSupport
