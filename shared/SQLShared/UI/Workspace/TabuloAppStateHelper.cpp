/*
 * Saves the open workspaces' UI state and the last window frame to the user defaults, and at start
 * turns the files of the recovery folder back into query tabs. Save requests go through a debounce
 * or run at once, and both paths end in save(), which does nothing off the main thread. Restoring
 * walks the folder, hands each readable file to the opener callback and deletes the files it
 * accepted, while oversized or malformed ones move to a sibling folder. The recovery path is
 * shared between threads under a mutex and stays empty until the shared instance has been built.
 */
#include "TabuloAppStateHelper.h"

#include "Document.h"
#include "VTDebounce.h"
#include "VTDocumentController.h"
#include "VTFormat.h"
#include "VTLogHelper.h"
#include "VTUserDefaults.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <QUuid>
#include <QWidget>

#include <mutex>

namespace {

const QString SaveRequest = QStringLiteral("TabuloAppStateHelper.save");
const QString RecoveredPrefix = QStringLiteral("Recovered - ");

std::mutex& pathMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Read or assign the returned reference only while holding pathMutex().
QString& recoveryPath()
{
    static QString path;
    return path;
}

// False as well when no application object exists, so saves requested then do nothing.
bool onMainThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

// An existing folder gets its permissions tightened again on each call. Parents that mkpath
// creates along the way keep their default permissions.
void makePrivateFolder(const QString& path)
{
    QDir().mkpath(path);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

} // namespace

TabuloAppStateHelper& TabuloAppStateHelper::sharedInstance()
{
    // The initializer runs once even when several threads call first. The instance is never
    // deleted, so it stays usable during shutdown.
    static TabuloAppStateHelper* instance = [] {
        auto* helper = new TabuloAppStateHelper;
        // The instance lives on the main thread so that its debounce timer fires there.
        if (QCoreApplication::instance())
            helper->moveToThread(QCoreApplication::instance()->thread());
        return helper;
    }();
    return *instance;
}

TabuloAppStateHelper::TabuloAppStateHelper()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    const QString path = QDir(base).filePath(QStringLiteral("Recovery"));
    makePrivateFolder(path);
    std::lock_guard lock(pathMutex());
    recoveryPath() = path;
}

QString TabuloAppStateHelper::recoverPathBaseDirectory()
{
    // Returns a copy made under the lock, so callers on other threads need no locking of their
    // own.
    std::lock_guard lock(pathMutex());
    return recoveryPath();
}

QString TabuloAppStateHelper::malformedRecoveryDirectory()
{
    const QString base = recoverPathBaseDirectory();
    // For a base of ".../Recovery" this gives ".../Recovery (Unreadable)", a sibling and not a
    // subfolder: the restore walks subfolders too and would otherwise meet the set-aside files
    // again.
    return base.isEmpty() ? QString() : base + QStringLiteral(" (Unreadable)");
}

void TabuloAppStateHelper::saveState()
{
    if (!onMainThread())
        return;
    VTDebounce::perform(this, SaveRequest, SaveDelayMilliseconds, [this] { save(); });
}

void TabuloAppStateHelper::saveStateNow()
{
    if (!onMainThread())
        return;
    // Drops the pending delayed save, since the direct one below already stores the current state.
    VTDebounce::cancel(this, SaveRequest);
    save();
}

void TabuloAppStateHelper::save()
{
    if (!onMainThread())
        return;
    auto& log = VTLogHelper::sharedInstance();
    auto& defaults = VTUserDefaults::standardUserDefaults();
    log.logMessage(QStringLiteral("Want to save state"));
    QVariantList states;
    for (VTDocument* document : VTDocumentController::sharedDocumentController().documents()) {
        if (auto* workspace = qobject_cast<Document*>(document))
            states.append(workspace->UIState());
    }
    if (!states.isEmpty()) {
        defaults.setObject(states, AppStateKey);
    } else {
        log.logMessage(QStringLiteral("SavedState: No windows open. No state to store."));
        // Without this the state of windows closed since the last save would stay stored.
        defaults.removeObjectForKey(AppStateKey);
    }
    // With no active window the previously stored frame is kept.
    if (QWidget* mainWindow = QApplication::activeWindow()) {
        const QString frame = stringFromRect(mainWindow->window()->geometry());
        defaults.setString(frame, LastWindowFrameKey);
        log.logMessage(QStringLiteral("Saved window rect as: %@"), frame);
    }
    defaults.synchronize();
}

QRect TabuloAppStateHelper::mainWindowSize() const
{
    auto& defaults = VTUserDefaults::standardUserDefaults();
    QRect frame(0, 0, 1270, 650);
    if (defaults.hasStoredValue(LastWindowFrameKey)) {
        bool ok = false;
        const QRect saved = rectFromString(defaults.stringForKey(LastWindowFrameKey), &ok);
        if (ok)
            frame = saved;
    }
    // The minimum applies to stored frames too: a saved {{5, 5}, {300, 900}} comes back 600 wide
    // and 900 high at the same origin. Text that does not parse leaves the default frame.
    frame.setWidth(std::max(frame.width(), 600));
    frame.setHeight(std::max(frame.height(), 400));
    return frame;
}

void TabuloAppStateHelper::restoreUIState()
{
    if (QCoreApplication::arguments().contains(UITestingArgument))
        return;
    auto& log = VTLogHelper::sharedInstance();
    log.logMessage(QStringLiteral("Started restoring UIState."));
    const QString folder = recoverPathBaseDirectory();
    QStringList reopened;
    QDirIterator entries(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (!folder.isEmpty() && entries.hasNext()) {
        const QString path = entries.next();
        const QFileInfo info(path);
        // A link could make the restore read (and then delete) a file outside the folder.
        if (info.isSymLink() || !info.isFile())
            continue;
        // Checked before opening, so an oversized file is never loaded into memory.
        if (info.size() > MaximumRecoveryFileSize) {
            moveAside(path);
            continue;
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QJsonParseError parseError;
        // The limit on the read holds even if the file has grown since its size was checked.
        const QJsonDocument json = QJsonDocument::fromJson(file.read(MaximumRecoveryFileSize + 1), &parseError);
        file.close();
        const QJsonObject object = json.object();
        if (parseError.error != QJsonParseError::NoError || !json.isObject() || !object.value(QStringLiteral("tabName")).isString()
            || !object.value(QStringLiteral("fileContents")).isString()) {
            // Left in place it would open as an empty tab at every start.
            moveAside(path);
            continue;
        }
        const QString name = recoveredTabName(object.value(QStringLiteral("tabName")).toString());
        // Without an opener, or when it returns false, the file stays in the folder and is tried
        // again at the next restore.
        if (m_opener && m_opener(name, object.value(QStringLiteral("fileContents")).toString()))
            reopened.append(path);
    }
    // Removal comes only after the walk, and only for files whose text a tab has taken over.
    for (const QString& path : std::as_const(reopened))
        QFile::remove(path);
    log.logMessage(QStringLiteral("Finished restoring UIState."));
}

void TabuloAppStateHelper::moveAside(const QString& path) const
{
    const QString target = malformedRecoveryDirectory();
    if (target.isEmpty())
        return;
    makePrivateFolder(target);
    // Files from different subfolders can share a name, and QFile::rename refuses to overwrite, so
    // a fresh UUID keeps each target unique. If the move still fails, the file stays where it was.
    const QString name = QFileInfo(path).fileName() + QLatin1Char('-') + QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (!QFile::rename(path, QDir(target).filePath(name)))
        VTLogHelper::sharedInstance().logMessage(QStringLiteral("Could not move aside the recovery file %@"), path);
}

QString TabuloAppStateHelper::stringFromRect(const QRect& rect)
{
    // QRect(10, 20, 800, 600) becomes "{{10, 20}, {800, 600}}", a form that rectFromString reads
    // back.
    return vtFormat(QStringLiteral("{{%ld, %ld}, {%ld, %ld}}"), static_cast<long>(rect.x()), static_cast<long>(rect.y()),
                    static_cast<long>(rect.width()), static_cast<long>(rect.height()));
}

QRect TabuloAppStateHelper::rectFromString(const QString& text, bool* ok)
{
    // The whole text must match, with spaces allowed between the parts. The origin may be
    // negative, but a signed width or height is rejected.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral(R"(\s*\{\s*\{\s*(-?\d+(?:\.\d+)?)\s*,\s*(-?\d+(?:\.\d+)?)\s*\}\s*,\s*\{\s*(\d+(?:\.\d+)?)\s*,\s*(\d+(?:\.\d+)?)\s*\}\s*\}\s*)")));
    const QRegularExpressionMatch match = pattern.match(text);
    if (ok)
        *ok = match.hasMatch();
    if (!match.hasMatch())
        return {};
    // Fractions are accepted but cut toward zero: "-12.7" gives -12.
    auto number = [&match](int group) { return static_cast<int>(match.captured(group).toDouble()); };
    return QRect(number(1), number(2), number(3), number(4));
}

QString TabuloAppStateHelper::recoveredTabName(const QString& tabName)
{
    // A tab recovered repeatedly keeps a single prefix: "Query 1" becomes "Recovered - Query 1",
    // which then stays as it is.
    return tabName.startsWith(RecoveredPrefix) ? tabName : vtFormat(QStringLiteral("Recovered - %@"), tabName);
}
