#include "SQLiteFileWatcher.h"

#include "SQLiteFileWatcherDelegate.h"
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
    , m_walFilePath(sqliteFilePath + QStringLiteral("-wal"))
    , m_shmFilePath(sqliteFilePath + QStringLiteral("-shm"))
    , m_delegate(delegate)
{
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
    struct stat attributes {};
    if (::stat(QFile::encodeName(path).constData(), &attributes) != 0)
        return {};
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

void SQLiteFileWatcher::updateStats()
{
    m_sqliteStats = statsForPath(m_sqliteFilePath);
    m_walStats = statsForPath(m_walFilePath);
    m_shmStats = statsForPath(m_shmFilePath);
}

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
    const FileStats current = statsForPath(path);
    if (!srcFileNumber || !current.fileNumber)
        return false;
    if (*srcFileNumber != *current.fileNumber) {
        spdlog::info("{}", vtFormat("File number has changed. Need to update. (%@).", path).toStdString());
        return true;
    }
    if (srcDate != current.modified) {
        spdlog::info("{}", vtFormat("File date has changed. Need to update. (%@).", path).toStdString());
        return true;
    }
    return false;
}

void SQLiteFileWatcher::checkForModifyOrDelete()
{
    {
        QMutexLocker locker(&m_pausedMutex);
        if (m_paused || m_stopped)
            return;
    }
    for (const auto& [path, stats] : {std::pair{&m_sqliteFilePath, &m_sqliteStats},
                                      std::pair{&m_walFilePath, &m_walStats},
                                      std::pair{&m_shmFilePath, &m_shmStats}}) {
        if (isFileModified(*path, stats->modified, stats->fileNumber)) {
            if (m_delegate)
                m_delegate->sqliteFileWatcherHasDetectedChange(*this, *path);
            return;
        }
    }
}
