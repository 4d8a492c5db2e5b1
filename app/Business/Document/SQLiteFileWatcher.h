#pragma once

#include <QMutex>
#include <QObject>
#include <QString>

#include <optional>

class QTimer;
class SQLiteFileWatcherDelegate;

// Watches a database file and its "-wal" and "-shm" companions for writes by other
// programs, by polling. The companions are those SQLite uses: beside the file a link leads
// to (SQLiteResolvedPath), looked at by their bytes, so a name that is no text is watched
// too. every interval it compares each file's file number (inode) and
// modification time with a baseline, and tells its delegate about the first file that
// changed. A file that appears or disappears is no change (its number is missing on one
// side), and the baseline is renewed only by updateStats(), so a change is reported at
// every check until the owner takes a new baseline or pauses the watcher.
//
// Main thread: the checks run on the thread's timer and the delegate is called there.
// Pausing and resuming may come from any thread.
class SQLiteFileWatcher : public QObject
{
    Q_OBJECT
public:
    // How often the files are compared, and the delays of the document that owns a
    // watcher: the re-arm after a statement, the rest between a reload's schema load and
    // the re-arm, and the step of the wait for a running statement. Tests shorten them.
    static constexpr int DefaultCheckIntervalMs = 10000;
    struct Timing
    {
        int checkIntervalMs = DefaultCheckIntervalMs;
        int rearmDelayMs = 2500;
        int settleDelayMs = 500;
        int busyPollMs = 1000;
    };

    // A file's identity and age at one moment; none where the attribute could not be read.
    struct FileStats
    {
        std::optional<quint64> fileNumber;
        // Nanoseconds since the epoch.
        std::optional<qint64> modified;
    };

    // Takes a baseline and starts checking at once, every `intervalMs`. The delegate is
    // not owned; stopWatching() forgets it.
    SQLiteFileWatcher(const QString& sqliteFilePath, SQLiteFileWatcherDelegate* delegate,
                      int intervalMs = DefaultCheckIntervalMs, QObject* parent = nullptr);
    ~SQLiteFileWatcher() override;

    [[nodiscard]] const QString& sqliteFilePath() const { return m_sqliteFilePath; }
    [[nodiscard]] const QString& walFilePath() const { return m_walFilePath; }
    [[nodiscard]] const QString& shmFilePath() const { return m_shmFilePath; }

    void startWatching();
    void pauseWatching();
    [[nodiscard]] bool isPaused() const;
    // Ends the checks for good and forgets the delegate (its owner is closing).
    void stopWatching();
    [[nodiscard]] bool isStopped() const;

    // Takes the current state of the three files as the new baseline.
    void updateStats();
    [[nodiscard]] FileStats baseline(const QString& path) const;

    [[nodiscard]] static FileStats statsForPath(const QString& path);
    [[nodiscard]] static FileStats statsForPath(const QByteArray& path);
    [[nodiscard]] static std::optional<quint64> fileNumberForPath(const QString& path);
    [[nodiscard]] static std::optional<qint64> lastModifyDateForFile(const QString& path);

    // YES when the file was replaced (another file number) or written (another
    // modification time); NO when either number is missing.
    [[nodiscard]] bool isFileModified(const QString& path, const std::optional<qint64>& srcDate,
                                      const std::optional<quint64>& srcFileNumber) const;
    [[nodiscard]] static bool isFileModified(const QByteArray& path, const QString& shownPath,
                                             const std::optional<qint64>& srcDate,
                                             const std::optional<quint64>& srcFileNumber);
    // One check (the timer's): nothing while paused; otherwise the database file, then
    // "-wal", then "-shm" against their baselines, and the delegate told about the first
    // that changed.
    void checkForModifyOrDelete();

private:
    // Resolves the names again (a link may lead elsewhere now).
    void resolveNames();

    QString m_sqliteFilePath;
    // What is looked at: the resolved file and its companions, in the file system's bytes.
    QByteArray m_resolvedPaths[3];
    QString m_walFilePath;
    QString m_shmFilePath;
    FileStats m_sqliteStats;
    FileStats m_walStats;
    FileStats m_shmStats;

    mutable QMutex m_pausedMutex;
    bool m_paused = false;
    bool m_stopped = false;

    QTimer* m_sqliteWatcherTimer = nullptr;
    SQLiteFileWatcherDelegate* m_delegate = nullptr;
};
