#pragma once

#include <QObject>
#include <QRect>
#include <QString>

#include <functional>

class QDir;

// The process-wide keeper of the workspace windows' state and of the folder where query
// tabs leave recovery copies of their text. Saves are debounced (2 s after the last
// request) and write the state of every open workspace window and the main window's
// frame to the user defaults; a host may reopen the recovery copies as query tabs once at
// start. Saving and restoring run on the main thread; sharedInstance from any thread.
class TabuloAppStateHelper : public QObject
{
    Q_OBJECT
public:
    static inline const QString AppStateKey = QStringLiteral("InternalAppState");
    static inline const QString LastWindowFrameKey = QStringLiteral("InternalLastWindowFrame");
    static inline const QString UITestingArgument = QStringLiteral("IS_UI_TESTING");
    static constexpr int SaveDelayMilliseconds = 2000;
    // A recovery file above this size is not a tab's text (the tabs stop writing theirs
    // well below it) and is moved aside unread.
    static constexpr qint64 MaximumRecoveryFileSize = 32 * 1024 * 1024;

    static TabuloAppStateHelper& sharedInstance();
    // The recovery folder (0700); empty until the shared instance exists.
    static QString recoverPathBaseDirectory();
    // Where malformed recovery files are moved, beside the recovery folder so that no later
    // restore walks them again.
    static QString malformedRecoveryDirectory();

    void saveState();
    // Cancels a pending save and saves at once.
    void saveStateNow();
    // The saved frame of the main window, or 1270 x 650 at (0, 0) (the window then centres
    // itself); never smaller than 600 x 400.
    [[nodiscard]] QRect mainWindowSize() const;
    // Reopens every recovery file as a query tab and deletes the files it reopened.
    void restoreUIState();

    // Opens one recovered tab: a query document titled `name` holding `text`, attached to a
    // workspace window. Answers whether the text reached a query tab (only then is its
    // file deleted). The workspace installs the real opener; tests may put their own.
    using RecoveredTabOpener = std::function<bool(const QString& name, const QString& text)>;
    void setRecoveredTabOpener(RecoveredTabOpener opener) { m_opener = std::move(opener); }

    // The platform's rectangle text form, "{{x, y}, {w, h}}", and back (a null rectangle
    // for a text of another form).
    [[nodiscard]] static QString stringFromRect(const QRect& rect);
    [[nodiscard]] static QRect rectFromString(const QString& text, bool* ok = nullptr);
    // "Recovered - <name>" unless the name already carries that prefix.
    [[nodiscard]] static QString recoveredTabName(const QString& tabName);

private:
    TabuloAppStateHelper();

    void save();
    void moveAside(const QString& path) const;

    RecoveredTabOpener m_opener;
};
