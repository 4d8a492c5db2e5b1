#pragma once

#include "ApplicationIdentity.h"
#include "VTError.h"
#include "VTLogHelperDelegate.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <mutex>

class MainWindowController;
class QAction;
class PreferencesWindowController;
class QWidget;
class RollingLogFileSink;
namespace spdlog { class logger; }

// The application's delegate: start-up, logging and the application-wide commands.
// It receives the shared library's log lines, usage events and error reports; all of
// them go to the local log only, nothing leaves the machine.
class AppDelegate : public QObject, public VTLogHelperDelegate
{
    Q_OBJECT
public:
    explicit AppDelegate(QObject* parent = nullptr);
    ~AppDelegate() override;

    static QString appTitle() { return ApplicationIdentity::appTitle(); }
    static QString bundleIdentifier() { return ApplicationIdentity::bundleIdentifier(); }
    static QString bundleVersion() { return ApplicationIdentity::bundleVersion(); }

    // Asks the keychain, on a thread of its own, whether a master password guards the
    // program: a round trip to another process, started as soon as the application object
    // exists, so that the answer is there when the launch asks for it (which waits for it
    // when it is not).
    static void startKeychainLookup();
    // Runs once before the first delegate exists: registers the preference defaults.
    static void initializeClass();

    void applicationDidFinishLaunching();
    // Asks for the master password when one is stored; false when it was not given.
    bool requestMasterPassword();
    // Makes the welcome window, centred on the screen and not shown yet (once, at launch,
    // after the master password).
    void createMainWindowController();
    [[nodiscard]] MainWindowController* mainWindowController() const { return m_mainWindowController.get(); }
    // Shows the welcome window when no document is open (a second after launch, or once
    // the alerts of files that failed to open were answered; not while they are up).
    // Without a welcome window (a delegate that did not launch) the Open dialog takes its
    // place, and the program ends when it is cancelled with no document open.
    void displayMainWindowIfRequired();
    // File > Preferences…: the preferences window, made on first use.
    void onPreferences();
    [[nodiscard]] PreferencesWindowController* preferencesWindowController() const
    {
        return m_preferencesWindowController.get();
    }
    // The About box: the application's title and version.
    void onAbout(QWidget* parent);
    void startWatchdog();
    // Opens each file in a document window. A file that cannot be opened gets no window:
    // an alert of its own says why, one after the other, and then the welcome window
    // shows when nothing opened.
    void openFiles(const QStringList& paths);
    // Observes the preferences from launch on: the shared library's editor switches
    // follow them (then every editor is told), and the logging facade follows the
    // feedback switch.
    void applicationPreferencesChanged();
    void applicationWillTerminate();
    // The desktop session ends (the user logs out): each document saves what it can now,
    // and keeps aside what it cannot, as at a termination signal.
    void sessionWillEnd();
    // Names the changes that an earlier run kept aside because it could not write them
    // (SQLiteUnsavedChanges), once, in an alert over the welcome window or the first
    // document's window.
    void tellOfUnsavedChanges();

    // Console, system log and the rolling file; then the launch line and the clean-up
    // of old log files.
    void initLogging();
    // The private folder of the rolling log files.
    static QString logFolder();
    // File > Show Logs: the log folder in the desktop's file browser through xdg-open
    // (made first when missing); when it cannot start or opens nothing, an alert on
    // `window` says where the folder is.
    static void onLogs(QWidget* window);
    // File > Send Feedback: turns "AllowFeedback" over and checks the item as it now is.
    static void onEnableFeedback(QAction* feedbackMenuItem);
    [[nodiscard]] static bool allowsFeedback();
    // The Hide/Show Results item of a window: with no current document it reads "Hide
    // Results" and is disabled. Answers whether the item may be used.
    static bool updateMenuItems(QAction* hideShowResultsMenuItem, const QObject* currentDocument);
    [[nodiscard]] QString currentLogFilePath() const;

    void logMessage(VTLogHelper& helper, const QString& message) override;
    void logEvent(VTLogHelper& helper, const QString& event, const QVariantMap& details) override;
    void logError(VTLogHelper& helper, const VTError& error, const QVariantMap& details) override;
    void setCrashDetails(VTLogHelper& helper, const QVariant& value, const QString& key) override;

private:
    void presentOpenFailures(QList<VTError> failures);

    std::unique_ptr<MainWindowController> m_mainWindowController;
    // Alerts of files that failed to open are still to be answered.
    bool m_presentingOpenFailures = false;
    std::unique_ptr<PreferencesWindowController> m_preferencesWindowController;
    std::shared_ptr<spdlog::logger> m_logger;
    std::shared_ptr<RollingLogFileSink> m_fileLogger;
    std::mutex m_crashDetailsMutex;
    QVariantMap m_crashDetails;
};
