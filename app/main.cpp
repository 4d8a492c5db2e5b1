#include "AppDelegate.h"

#include <QApplication>

#include "CustomDocumentController.h"
#include "SQLTableManager.h"

#include <csignal>
#include <unistd.h>

#include <QSocketNotifier>
#include <QTimer>

namespace {

int signalPipe[2] = {-1, -1};

void onTerminationSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

// SIGINT and SIGTERM end the main loop cleanly instead of killing the process.
void installTerminationHandlers(QCoreApplication& app)
{
    if (::pipe(signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication::setOrganizationName(QStringLiteral("Veltrano"));
    QApplication::setOrganizationDomain(QStringLiteral("veltrano.com"));
    QApplication::setApplicationName(QStringLiteral("Tabulo"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tabulo for SQLite"));
    QApplication::setApplicationVersion(QStringLiteral(TABULO_VERSION));
    QApplication app(argc, argv);
    installTerminationHandlers(app);
    // A broken schema pattern would misread every schema: fail at once instead.
    SQLTableManager::initialize();

    AppDelegate::initializeClass();
    // Made before any document opens, so that it is the shared controller.
    CustomDocumentController documentController;
    AppDelegate delegate;
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, &AppDelegate::applicationWillTerminate);
    const QStringList files = QCoreApplication::arguments().mid(1);
    QMetaObject::invokeMethod(&delegate, [&delegate, files] {
        delegate.applicationDidFinishLaunching();
        // Without the master password the program ends before any window shows.
        if (!delegate.requestMasterPassword()) {
            QCoreApplication::exit(1);
            return;
        }
        delegate.openFiles(files);
        QTimer::singleShot(1000, &delegate, &AppDelegate::displayMainWindowIfRequired);
        delegate.startWatchdog();
    }, Qt::QueuedConnection);
    return app.exec();
}
