#include "AppDelegate.h"

#include <QApplication>

#include "CustomDocumentController.h"
#include "DeferredIconStyle.h"
#include "LaunchWarmUp.h"
#include "SQLiteFileNameAlias.h"
#include "SQLiteWorkingCopy.h"
#include "TerminationSignalHandler.h"
#include "VTDocumentController.h"
#include "VTSessionBus.h"

#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void setApplicationNames()
{
    QApplication::setOrganizationName(QStringLiteral("Veltrano"));
    QApplication::setOrganizationDomain(QStringLiteral("veltrano.com"));
    QApplication::setApplicationName(QStringLiteral("Tabulo"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tabulo for SQLite"));
    QApplication::setApplicationVersion(QStringLiteral(TABULO_VERSION));
}

// Answers the version option.
QCommandLineOption describeCommandLine(QCommandLineParser& parser)
{
    parser.setApplicationDescription(QStringLiteral("Tabulo for SQLite: open, browse, query and edit SQLite databases."));
    parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("files"), QStringLiteral("Database files to open."),
                                 QStringLiteral("[files...]"));
    return version;
}

// Help and version are answered without a display; every other argument waits for the
// application, which takes its own options (-platform, -style, ...) out first.
bool asksForHelpOrVersion(int argc, char* argv[])
{
    for (int index = 1; index < argc; ++index) {
        const char* argument = argv[index];
        if (std::strcmp(argument, "--") == 0)
            return false;
        for (const char* option : {"-h", "--help", "-?", "--help-all", "-v", "--version"})
            if (std::strcmp(argument, option) == 0)
                return true;
    }
    return false;
}

// The database files named on the command line start copying to their working copies
// at once, while the application starts; the documents that open them take the copies
// over. Options are passed over (a file an option's value happens to name is copied for
// nothing, and that copy goes once the files have opened).
void prefetchNamedFiles(int argc, char* argv[])
{
    bool optionsEnded = false;
    for (int index = 1; index < argc; ++index) {
        const char* argument = argv[index];
        if (!optionsEnded && std::strcmp(argument, "--") == 0) {
            optionsEnded = true;
            continue;
        }
        if (!optionsEnded && argument[0] == '-')
            continue;
        SQLiteWorkingCopy::prefetch(QFileInfo(QFile::decodeName(argument)).absoluteFilePath());
    }
}

// The files to open: each argument whose bytes are no text (they cannot pass through a
// QString) is opened through an alias of its own.
QStringList namedFiles(QStringList files, int argc, char* argv[])
{
    for (QString& file : files) {
        if (!file.contains(QChar::ReplacementCharacter))
            continue;
        for (int index = 1; index < argc; ++index) {
            const QByteArray argument(argv[index]);
            if (!SQLiteFileNameAlias::isText(argument) && QFile::decodeName(argument) == file) {
                if (const QString alias = SQLiteFileNameAlias::pathFor(argument); !alias.isEmpty())
                    file = alias;
                break;
            }
        }
    }
    return files;
}

} // namespace

int main(int argc, char* argv[])
{
    setApplicationNames();
    if (asksForHelpOrVersion(argc, argv)) {
        QCoreApplication app(argc, argv);
        QCommandLineParser parser;
        const QCommandLineOption version = describeCommandLine(parser);
        // The version names the program as its windows do (the parser's own line would
        // give the short name that settings and folders use).
        if (parser.parse(app.arguments()) && parser.isSet(version)) {
            std::printf("%s %s\n", qPrintable(QApplication::applicationDisplayName()),
                        qPrintable(QApplication::applicationVersion()));
            return 0;
        }
        // Prints the help, or what is wrong with the arguments, and ends the program.
        parser.process(app);
        return 0;
    }

    // Without a session bus nothing in the program may start one: the keychain look-up
    // and the menu bar would each wait seconds for a daemon that outlives the program.
    VTSessionBus::disableAutolaunchWhenAbsent();
    LaunchWarmUp warmUp;
    prefetchNamedFiles(argc, argv);
    // However the launch ends, the copies nobody took are waited for and removed before
    // main() returns: their threads must not outlive the objects they use.
    const auto discardCopies = qScopeGuard([] { SQLiteWorkingCopy::discardPrefetched(); });
    QApplication app(argc, argv);
    QCommandLineParser parser;
    describeCommandLine(parser);
    // Arguments that are wrong end the launch by returning, never by exit(): the warm-up
    // threads are waited for on the way out.
    if (!parser.parse(app.arguments())) {
        std::fputs(qPrintable(QCoreApplication::applicationName() + QStringLiteral(": ") + parser.errorText()
                              + QLatin1Char('\n')),
                   stderr);
        return EXIT_FAILURE;
    }
    if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"))
        || parser.isSet(QStringLiteral("version"))) {
        // Asked for in a way the look at the arguments above did not see (-hv): answered,
        // and the program ends through exit(), so the threads are waited for first.
        warmUp.wait();
        SQLiteWorkingCopy::discardPrefetched();
        parser.process(app);
        return EXIT_SUCCESS;
    }
    const QStringList files = namedFiles(parser.positionalArguments(), argc, argv);
    AppDelegate::startKeychainLookup();
    DeferredIconStyle::install();

    TerminationSignalHandler terminationHandler;
    terminationHandler.install();

    // The theme below asks for its font: the configuration is read by then, and the schema
    // patterns are compiled (a broken one has ended the program on the warm-up's thread).
    warmUp.wait();
    AppDelegate::initializeClass();
    // Made before any document opens, so that it is the shared controller.
    CustomDocumentController documentController;
    AppDelegate delegate;
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, &AppDelegate::applicationWillTerminate);
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &delegate, [&delegate] { delegate.sessionWillEnd(); });
    QMetaObject::invokeMethod(&delegate, [&delegate, files] {
        delegate.applicationDidFinishLaunching();
        // Without the master password the program ends before any window shows.
        if (!delegate.requestMasterPassword()) {
            QCoreApplication::exit(1);
            return;
        }
        delegate.openFiles(files);
        SQLiteWorkingCopy::discardPrefetched();
        // The welcome window is made only when it is to be shown: a document's window
        // comes sooner without it.
        QTimer::singleShot(1000, &delegate, [&delegate] {
            if (VTDocumentController::sharedDocumentController().documents().isEmpty())
                delegate.createMainWindowController();
            delegate.displayMainWindowIfRequired();
            delegate.tellOfUnsavedChanges();
        });
        delegate.startWatchdog();
    }, Qt::QueuedConnection);
    const int status = app.exec();
    // Windows closed on the way out are deleted on the loop's next turn, which never comes:
    // delete them now, while the documents and the application they refer to still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return status;
}
