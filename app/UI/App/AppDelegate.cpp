/*
 * Runs the application's life from launch to exit: it sets up defaults, theme and logging,
 * connects the document controller to this program's documents and windows, and decides what to
 * show when no document is open. Preference changes arrive as notifications and are copied into
 * the shared editor switches and the log helper. Log messages come back through the VTLogHelper
 * delegate methods and go to one asynchronous logger, so initLogging has to run before they can be
 * written. Failed opens are shown one alert after another, and the welcome window waits until the
 * last is dismissed.
 */
#include "AppDelegate.h"

#include "ApplicationPreferences.h"
#include "VTAppRatingPrompt.h"
#include "CoderTheme.h"
#include "MainWindowController.h"
#include "NSAlertBlocks.h"
#include "PreferencesWindowController.h"
#include "RollingLogFileSink.h"
#include "SQLiteDocument.h"
#include "SQLiteFileSaver.h"
#include "SQLiteSchemaFeedback.h"
#include "SQLiteUnsavedChanges.h"
#include "SQLiteWorkingFolder.h"
#include "TabuloAppStateHelper.h"
#include "VTDispatch.h"
#include "VTDocumentController.h"
#include "VTMainThreadChecker.h"
#include "VTNotificationCenter.h"
#include "VTPreferencesDelegateHelper.h"
#include "VTRequestMasterPasswordWindowController.h"
#include "VTFormat.h"
#include "VTLogHelper.h"
#include "VTMasterPasswordHelper.h"
#include "VTUserDefaults.h"

#include <QAction>
#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QUrl>

#include <spdlog/async.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/sinks/syslog_sink.h>
#include <spdlog/spdlog.h>

#include <syslog.h>

#include <utility>

namespace {

std::string describe(const QVariantMap& details)
{
    return QJsonDocument::fromVariant(details).toJson(QJsonDocument::Compact).toStdString();
}

} // namespace

AppDelegate::AppDelegate(QObject* parent)
    : QObject(parent)
{
}

AppDelegate::~AppDelegate()
{
    // The windows go first, while the log helper still has this delegate and the logger is in
    // place, so what they log on closing can still be written.
    m_preferencesWindowController.reset();
    m_mainWindowController.reset();
    if (VTLogHelper::sharedInstance().delegate() == this)
        VTLogHelper::sharedInstance().setDelegate(nullptr);
    if (m_logger) {
        m_logger->flush();
        if (spdlog::default_logger() == m_logger)
            spdlog::set_default_logger(spdlog::stderr_color_mt("tabulo-fallback"));
    }
}

void AppDelegate::startKeychainLookup()
{
    VTDispatch::global([] { VTMasterPasswordHelper::sharedInstance(); });
}

void AppDelegate::initializeClass()
{
    // Comes before the theme name is read, since a preference the user never set falls back on the
    // registered defaults.
    VTUserDefaults::standardUserDefaults().registerDefaultsFromResource(QStringLiteral("Defaults"));
    CoderTheme::initializeWithThemeName(ApplicationPreferences::sharedInstance().themeName());
    // This program never asks to be rated.
    VTAppRatingPrompt::sharedInstance().userHasRatedCurrentVersion();
}

void AppDelegate::applicationDidFinishLaunching()
{
    // Runs first, because logMessage drops whatever arrives before the logger exists.
    initLogging();
    VTUserDefaults::standardUserDefaults().registerDefaults({{QStringLiteral("NSApplicationCrashOnExceptions"), true}});
    if (ApplicationPreferences::sharedInstance().disableFeedback())
        VTLogHelper::sharedInstance().setEnabled(false);
    // Once more at launch, as at class set-up: the preferences name the theme in force.
    CoderTheme::initializeWithThemeName(ApplicationPreferences::sharedInstance().themeName());
    // Every file is an SQLite document.
    VTDocumentController& documentController = VTDocumentController::sharedDocumentController();
    documentController.setDocumentFactory([](const QString&) { return new SQLiteDocument; });
    documentController.setAboutHandler([this](QWidget* parent) { onAbout(parent); });
    documentController.setPreferencesHandler([this] { onPreferences(); });
    VTLogHelper::sharedInstance().logMessage(QStringLiteral("The application %@ running in sandbox."),
                                             qEnvironmentVariableIsSet("APP_SANDBOX_CONTAINER_ID") ? "is" : "is not");
    VTNotificationCenter::defaultCenter().addObserver(
        ApplicationPreferences::notificationName(), [this](const VTNotification&) { applicationPreferencesChanged(); },
        nullptr, this);
    // The observer hears of later changes, so the settings in force are applied once by hand.
    applicationPreferencesChanged();
    // Working copies of earlier runs that were killed would otherwise stay for ever, and so
    // would what a killed save or SQLite 2 upgrade left beside the files opened lately.
    const QStringList recent = documentController.recentDocumentURLs();
    // The list is read before the hand-over and captured by value, so the job does not touch the
    // document controller.
    VTDispatch::global([recent] {
        SQLiteWorkingFolder::removeAbandonedFolders();
        for (const QString& path : recent)
            SQLiteFileSaver::removeLeftovers(path);
    });
}

void AppDelegate::applicationPreferencesChanged()
{
    const ApplicationPreferences& preferences = ApplicationPreferences::sharedInstance();
    VTPreferencesDelegateHelper& switches = VTPreferencesDelegateHelper::sharedInstance();
    switches.setShouldAutoIndent(false);
    switches.setIsAutocompleteEnabled(preferences.enableAutocomplete());
    switches.setShouldInsertClosingBracketsAndQuotes(preferences.enableAutoBracketsAndQuotes());
    switches.setShowLineNumbers(preferences.showLineNumbers());
    switches.setEnableSyntaxHighlighting(preferences.enableSyntaxHighlighting());
    switches.setQueryExecutionStyle(preferences.queryExecutionStyle());
    // Sent once, after the last setter, so listeners see the complete new set and not a
    // half-changed one.
    switches.notify();
    VTLogHelper::sharedInstance().setEnabled(!preferences.disableFeedback());
}

bool AppDelegate::requestMasterPassword()
{
    return VTRequestMasterPasswordWindowController::requestMasterPasswordIfNeeded();
}

// Does nothing while a document is open or open failures are still being shown;
// presentOpenFailures calls it again after the last alert. Otherwise the outcome rests on whether
// createMainWindowController has run: if so, the welcome window is raised, if not, the Open dialog
// comes up.
void AppDelegate::displayMainWindowIfRequired()
{
    VTDocumentController& documentController = VTDocumentController::sharedDocumentController();
    if (!documentController.documents().isEmpty() || m_presentingOpenFailures)
        return;
    if (m_mainWindowController) {
        VTLogHelper::sharedInstance().logMessage(QStringLiteral("No document is open: showing the welcome window."));
        m_mainWindowController->windowDidLoad();
        m_mainWindowController->show();
        m_mainWindowController->raise();
        m_mainWindowController->activateWindow();
        return;
    }
    // Without a window the program would run on unseen: the Open dialog stands in for
    // the welcome window, and cancelling it with nothing open ends the program.
    VTLogHelper::sharedInstance().logMessage(QStringLiteral("No document is open: showing the Open dialog."));
    // The document list is read straight after this call, so openDocument must not return before
    // the dialog is finished.
    documentController.openDocument();
    if (documentController.documents().isEmpty())
        QCoreApplication::quit();
}

// Makes the welcome window once and centres it without showing it; a second call changes nothing.
void AppDelegate::createMainWindowController()
{
    if (m_mainWindowController)
        return;
    m_mainWindowController = std::make_unique<MainWindowController>();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = m_mainWindowController->frameGeometry();
        // An 800 by 600 frame on a free area of 1920 by 1040 at the origin gets its centre at
        // (959, 519) and so its top left corner at (560, 220).
        frame.moveCenter(screen->availableGeometry().center());
        m_mainWindowController->move(frame.topLeft());
    }
}

void AppDelegate::onPreferences()
{
    if (!m_preferencesWindowController)
        m_preferencesWindowController = std::make_unique<PreferencesWindowController>();
    m_preferencesWindowController->showWindow();
}

void AppDelegate::onAbout(QWidget* parent)
{
    QMessageBox::about(parent, QStringLiteral("About %1").arg(appTitle()),
                       QStringLiteral("<h3>%1</h3><p>Version %2</p><p>A tool to open, browse, query and edit "
                                      "SQLite databases.</p>")
                           .arg(appTitle(), bundleVersion()));
}

void AppDelegate::startWatchdog()
{
    VTMainThreadChecker::sharedInstance().start();
}

void AppDelegate::openFiles(const QStringList& paths)
{
    // Failures are gathered instead of ending the loop, so one unreadable file does not keep the
    // others from opening.
    QList<VTError> failures;
    for (const QString& path : paths) {
        VTError error;
        if (!VTDocumentController::sharedDocumentController().openDocumentWithContentsOfURL(path, true, &error))
            failures << error;
    }
    presentOpenFailures(failures);
}

// Shows the failures one at a time by passing itself, with the rest of the list, as the callback
// of each alert. With A and B, the first call takes A and keeps [B], A's callback takes B and
// keeps [], and B's callback finds the list empty and turns to the welcome window.
void AppDelegate::presentOpenFailures(QList<VTError> failures)
{
    if (failures.isEmpty()) {
        // The flag is cleared before the call, since displayMainWindowIfRequired returns at once
        // while it is set. If it was not set, no alert came before and nothing follows.
        if (std::exchange(m_presentingOpenFailures, false))
            displayMainWindowIfRequired();
        return;
    }
    m_presentingOpenFailures = true;
    const VTError error = failures.takeFirst();
    // No window is up yet to hold the alert: it stands alone.
    VTDocumentController::sharedDocumentController().presentError(
        error, nullptr, [this, failures] { presentOpenFailures(failures); });
}

void AppDelegate::sessionWillEnd()
{
    for (VTDocument* document : VTDocumentController::sharedDocumentController().documents())
        document->saveBeforeTermination();
}

void AppDelegate::tellOfUnsavedChanges()
{
    const QStringList kept = SQLiteUnsavedChanges::takeUntold();
    if (kept.isEmpty())
        return;
    // The alert belongs to the welcome window if that is visible, else to the first open
    // document's window; with neither, it gets no parent.
    QWidget* window = nullptr;
    if (m_mainWindowController && m_mainWindowController->isVisible())
        window = m_mainWindowController.get();
    else if (const QList<VTDocument*> documents = VTDocumentController::sharedDocumentController().documents();
             !documents.isEmpty())
        window = documents.constFirst()->windowForSheet();
    QStringList lines;
    for (const QString& path : kept)
        lines << QDir::toNativeSeparators(path);
    VTLogHelper::sharedInstance().logMessage(QStringLiteral("Told of the unsaved changes kept in %@"),
                                             lines.join(QStringLiteral(", ")));
    QMessageBox* alert = Blocks::showSheetModalForWindow(
        window,
        kept.size() == 1 ? QStringLiteral("Changes that could not be saved were kept in a file of their own.")
                         : QStringLiteral("Changes that could not be saved were kept in files of their own."),
        QStringLiteral("When the program last ended, these changes could not be written into their databases. Open "
                       "a file to look at them, or copy what you need from it:\n\n")
            + lines.join(QLatin1Char('\n')),
        QMessageBox::Information, QString(), {QStringLiteral("OK")}, nullptr, nullptr);
    // The paths are there to be copied.
    alert->setTextInteractionFlags(Qt::TextSelectableByMouse);
}

void AppDelegate::applicationWillTerminate()
{
    // State is saved before the flush, so anything logged while saving is flushed too.
    TabuloAppStateHelper::sharedInstance().saveStateNow();
    if (m_logger)
        m_logger->flush();
}

QString AppDelegate::logFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/Logs");
}

void AppDelegate::onLogs(QWidget* window)
{
    const QString folder = logFolder();
    // Created if need be, as the opener would fail on a path that does not exist.
    QDir().mkpath(folder);
    // xdg-open tells whether something opened the folder; QDesktopServices only tells
    // whether it could hand the request on, which it can with no file browser at all.
    QPointer<QWidget> target(window);
    // Owned by the application: an opener whose end was not heard of yet when the program
    // ends (its deleteLater() needs one more turn of the event loop) goes with the application,
    // which stops it then; that end is no failure to tell of.
    auto* opener = new QProcess(QCoreApplication::instance());
    // Runs at most once per opener, from one of the two connections below. The window may be
    // destroyed while xdg-open runs; the QPointer is then null and the alert has no parent.
    const auto tell = [target, folder, opener] {
        opener->deleteLater();
        Blocks::showSheetModalForWindow(target, QStringLiteral("The log folder could not be shown."),
                                        vtFormat("No file browser opened it. The logs are in “%@”.",
                                                 QDir::toNativeSeparators(folder)),
                                        QMessageBox::Warning, QString(), {QStringLiteral("OK")}, nullptr, nullptr);
    };
    // A process that could not start emits no finished signal, so this handles those that ran; a
    // crash or a non-zero exit code counts as failure.
    QObject::connect(opener, &QProcess::finished, opener, [opener, tell](int code, QProcess::ExitStatus status) {
        if (QCoreApplication::closingDown())
            return;
        if (status != QProcess::NormalExit || code != 0)
            tell();
        else
            opener->deleteLater();
    });
    // Just the failed start is told here: a crash also emits finished, and telling of it in both
    // places would show two alerts.
    QObject::connect(opener, &QProcess::errorOccurred, opener, [tell](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            tell();
    });
    // Started after both connections are made, as a failure to start may be signalled from within
    // start().
    opener->start(QStringLiteral("xdg-open"), {folder});
}

bool AppDelegate::allowsFeedback()
{
    return VTUserDefaults::standardUserDefaults().boolForKey(SQLiteSchemaFeedback::AllowKey);
}

void AppDelegate::onEnableFeedback(QAction* feedbackMenuItem)
{
    // Flips the stored setting, not the menu item's own check mark, and then brings the mark in
    // line with the result.
    const bool allowed = !allowsFeedback();
    VTUserDefaults::standardUserDefaults().setBool(allowed, SQLiteSchemaFeedback::AllowKey);
    if (feedbackMenuItem)
        feedbackMenuItem->setChecked(allowed);
}

// With a document the item is left as it is and the result is true; without one the item, if
// given, gets a fixed text and is disabled.
bool AppDelegate::updateMenuItems(QAction* hideShowResultsMenuItem, const QObject* currentDocument)
{
    if (currentDocument)
        return true;
    if (hideShowResultsMenuItem) {
        hideShowResultsMenuItem->setText(QStringLiteral("Hide Results"));
        hideShowResultsMenuItem->setEnabled(false);
    }
    return false;
}

QString AppDelegate::currentLogFilePath() const
{
    return m_fileLogger ? m_fileLogger->currentFilePath() : QString();
}

void AppDelegate::initLogging()
{
    // Stands outside the check below, so a repeated call registers the delegate again without
    // building a second logger.
    VTLogHelper::sharedInstance().setDelegate(this);

    if (!m_logger) {
        // Log files last written six or more whole days ago go when the file is opened.
        m_fileLogger = std::make_shared<RollingLogFileSink>(logFolder(), RollingLogFileSink::DefaultRollSeconds,
                                                            RollingLogFileSink::DefaultMaximumFiles, 6);
        std::vector<spdlog::sink_ptr> sinks{
            std::make_shared<spdlog::sinks::stderr_color_sink_mt>(),
            std::make_shared<spdlog::sinks::syslog_sink_mt>("tabulo", LOG_PID, LOG_USER, true),
            m_fileLogger,
        };
        // Every slot of the queue is made (and its memory touched) at once, before the
        // first window: a few hundred messages waiting for the writer are plenty, since a
        // full queue only makes the next message wait for the writer, never drops one.
        if (!spdlog::thread_pool())
            spdlog::init_thread_pool(256, 1);
        // The pool made above has a single worker, which keeps messages in the order they were
        // queued.
        m_logger = std::make_shared<spdlog::async_logger>("tabulo", sinks.begin(), sinks.end(), spdlog::thread_pool(),
                                                          spdlog::async_overflow_policy::block);
        m_logger->set_level(spdlog::level::info);
        // Errors are flushed at once; lesser messages wait for the two-second timer set below or
        // for the flush at termination.
        m_logger->flush_on(spdlog::level::err);
        spdlog::set_default_logger(m_logger);
        spdlog::flush_every(std::chrono::seconds(2));
    }

    VTLogHelper::sharedInstance().logMessage(QStringLiteral("Application %@ v%@ has launched."), bundleIdentifier(),
                                             bundleVersion());
}

// The text is passed as an argument and not as the format, so braces in it are written as they
// are.
void AppDelegate::logMessage(VTLogHelper&, const QString& message)
{
    if (m_logger)
        m_logger->info("{}", message.toStdString());
}

void AppDelegate::logEvent(VTLogHelper&, const QString& event, const QVariantMap& details)
{
    if (m_logger)
        m_logger->info("Event {} {}", event.toStdString(), describe(details));
}

// Logged at error level, which makes the logger flush right away.
void AppDelegate::logError(VTLogHelper&, const VTError& error, const QVariantMap& details)
{
    if (m_logger)
        m_logger->error("Non-fatal error {} ({}): {} {}", error.domain().toStdString(), error.code(),
                        error.localizedDescription().toStdString(), describe(details));
}

void AppDelegate::setCrashDetails(VTLogHelper&, const QVariant& value, const QString& key)
{
    // The lock covers each insertion, so details may be set from several threads.
    std::lock_guard lock(m_crashDetailsMutex);
    m_crashDetails.insert(key, value);
}
