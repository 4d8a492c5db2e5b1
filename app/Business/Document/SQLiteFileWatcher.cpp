/*
 * Polls the inode number and modification time of a database file and its two companions, and
 * tells a delegate when one no longer matches the recorded state. updateStats() resolves the names
 * and records the baseline; each timer tick runs checkForModifyOrDelete(), which looks at those
 * same resolved paths and compares. The timer keeps ticking through a pause: the flags under
 * m_pausedMutex decide whether a tick does anything. Paths, baselines and the delegate pointer
 * have no lock, so they belong to the timer's thread.
 */
#include "SQLiteFileWatcher.h"

#include "SQLiteFileWatcherDelegate.h"
#include "SQLiteResolvedPath.h"
#include "VTAssert.h"
#include "VTFormat.h"

#include <QFile>
#include <QTimer>

#include <spdlog/spdlog.h>

#include <sys/stat.h>

SQLiteFileWatcher::SQLiteFileWatcher(const QString& sqliteFilePath, SQLiteFileWatcherDelegate* delegate,
                                     int intervalMs, QObject* parent)
    : QObject(parent)
    , m_sqliteFilePath(sqliteFilePath)
    , m_delegate(delegate)
{
    // The baseline and resolved paths must exist before the first tick, which compares against
    // them.
    updateStats();
    m_sqliteWatcherTimer = new QTimer(this);
    m_sqliteWatcherTimer->setInterval(intervalMs);
    connect(m_sqliteWatcherTimer, &QTimer::timeout, this, &SQLiteFileWatcher::checkForModifyOrDelete);
    m_sqliteWatcherTimer->start();
}

SQLiteFileWatcher::~SQLiteFileWatcher() = default;

void SQLiteFileWatcher::startWatching()
{
    QMutexLocker locker(&m_pausedMutex);
    // Leaves m_stopped alone, so a stopped watcher stays stopped.
    m_paused = false;
}

void SQLiteFileWatcher::pauseWatching()
{
    QMutexLocker locker(&m_pausedMutex);
    m_paused = true;
}

bool SQLiteFileWatcher::isPaused() const
{
    QMutexLocker locker(&m_pausedMutex);
    return m_paused;
}

void SQLiteFileWatcher::stopWatching()
{
    VT_ASSERT_MAIN_THREAD();
    m_sqliteWatcherTimer->stop();
    m_delegate = nullptr;
    QMutexLocker locker(&m_pausedMutex);
    m_stopped = true;
}

bool SQLiteFileWatcher::isStopped() const
{
    QMutexLocker locker(&m_pausedMutex);
    return m_stopped;
}

SQLiteFileWatcher::FileStats SQLiteFileWatcher::statsForPath(const QString& path)
{
    return statsForPath(QFile::encodeName(path));
}

SQLiteFileWatcher::FileStats SQLiteFileWatcher::statsForPath(const QByteArray& path)
{
    struct stat attributes {};
    if (::stat(path.constData(), &attributes) != 0)
        return {};
    // Seconds and nanoseconds become one number, so two writes within the same second can still
    // differ: 5 s and 20 ns give 5000000020.
    return {quint64(attributes.st_ino),
            qint64(attributes.st_mtim.tv_sec) * 1'000'000'000 + qint64(attributes.st_mtim.tv_nsec)};
}

std::optional<quint64> SQLiteFileWatcher::fileNumberForPath(const QString& path)
{
    return statsForPath(path).fileNumber;
}

std::optional<qint64> SQLiteFileWatcher::lastModifyDateForFile(const QString& path)
{
    return statsForPath(path).modified;
}

void SQLiteFileWatcher::resolveNames()
{
    const QByteArray resolved = SQLiteResolvedPath::of(m_sqliteFilePath);
    m_resolvedPaths[0] = resolved;
    // SQLite's suffixes are appended to the resolved bytes, not to decoded text, so a name that
    // doesn't survive decoding still leads to the right companion.
    m_resolvedPaths[1] = resolved + "-wal";
    m_resolvedPaths[2] = resolved + "-shm";
    // The companions are named as SQLite names them; a name that is no text shows as
    // well as it can.
    m_walFilePath = QFile::decodeName(m_resolvedPaths[1]);
    m_shmFilePath = QFile::decodeName(m_resolvedPaths[2]);
}

void SQLiteFileWatcher::updateStats()
{
    resolveNames();
    m_sqliteStats = statsForPath(m_resolvedPaths[0]);
    m_walStats = statsForPath(m_resolvedPaths[1]);
    m_shmStats = statsForPath(m_resolvedPaths[2]);
}

// Matches the path exactly as the getters spell it; any other spelling gets empty stats, which
// isFileModified() takes as unchanged.
SQLiteFileWatcher::FileStats SQLiteFileWatcher::baseline(const QString& path) const
{
    if (path == m_sqliteFilePath)
        return m_sqliteStats;
    if (path == m_walFilePath)
        return m_walStats;
    if (path == m_shmFilePath)
        return m_shmStats;
    return {};
}

bool SQLiteFileWatcher::isFileModified(const QString& path, const std::optional<qint64>& srcDate,
                                       const std::optional<quint64>& srcFileNumber) const
{
    return isFileModified(QFile::encodeName(path), path, srcDate, srcFileNumber);
}

bool SQLiteFileWatcher::isFileModified(const QByteArray& path, const QString& shownPath,
                                       const std::optional<qint64>& srcDate,
                                       const std::optional<quint64>& srcFileNumber)
{
    const FileStats current = statsForPath(path);
    // Covers a "-wal" that comes or goes: with a number on one side only, there is nothing to
    // compare.
    if (!srcFileNumber || !current.fileNumber)
        return false;
    if (*srcFileNumber != *current.fileNumber) {
        spdlog::info("{}", vtFormat("File number has changed. Need to update. (%@).", shownPath).toStdString());
        return true;
    }
    // Any difference counts, an earlier time included, as when an older copy's time is restored
    // onto the same inode.
    if (srcDate != current.modified) {
        spdlog::info("{}", vtFormat("File date has changed. Need to update. (%@).", shownPath).toStdString());
        return true;
    }
    return false;
}

void SQLiteFileWatcher::checkForModifyOrDelete()
{
    {
        // The lock ends with this block, before the delegate is called: the mutex is not
        // recursive, so a delegate that pauses the watcher from its callback would otherwise
        // deadlock.
        QMutexLocker locker(&m_pausedMutex);
        if (m_paused || m_stopped)
            return;
    }
    const struct
    {
        const QByteArray& looked;
        const QString& shown;
        const FileStats& stats;
    } files[] = {{m_resolvedPaths[0], m_sqliteFilePath, m_sqliteStats},
                 {m_resolvedPaths[1], m_walFilePath, m_walStats},
                 {m_resolvedPaths[2], m_shmFilePath, m_shmStats}};
    for (const auto& file : files) {
        if (isFileModified(file.looked, file.shown, file.stats.modified, file.stats.fileNumber)) {
            if (m_delegate)
                m_delegate->sqliteFileWatcherHasDetectedChange(*this, file.shown);
            // One report per tick, even if several files changed. The entries refer to members
            // that the delegate may have renewed through updateStats(), so the loop doesn't go on
            // after the call.
            return;
        }
    }
}
