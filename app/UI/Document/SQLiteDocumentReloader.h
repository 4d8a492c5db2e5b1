#pragma once

#include "SQLiteFileFingerprint.h"
#include "SQLiteFileWatcher.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <memory>

class ProgressWindowController;
class QTimer;
class SQLiteDocument;
class VTError;

// A document's reloading after outside changes. With the preference
// sqliteAutoReloadDatabase on, the user's file and its companions are watched
// (SQLiteFileWatcher, reporting to the document) from the first schema load on; a change
// made by another program reloads the document. The watch rests while the connection runs
// a statement and is re-armed a while after the last one; it ends when the document
// closes.
class SQLiteDocumentReloader : public QObject
{
    Q_OBJECT
public:
    explicit SQLiteDocumentReloader(SQLiteDocument& document);
    ~SQLiteDocumentReloader() override;

    // Copies the user's file again and moves the document's connection onto the new copy
    // (SQLiteWorkingCopy::reopen), then reads the schema, under a progress sheet. One
    // reload at a time; with unsaved changes the user chooses between reloading and
    // keeping the changes (the next save then asks before it writes over the file). A copy that cannot be made or opened closes the document after
    // an alert.
    void reloadDatabase();
    // The menu command and the watcher's report: the watch rests, the reload starts and
    // the files' present state becomes the baseline.
    void onReloadDatabase();
    [[nodiscard]] bool isReloading() const { return m_isReloading; }
    // Reloads without asking about unsaved changes: the user chose to drop them.
    void reloadDiscardingChanges();

    // Arms the watch (making the watcher on first use) when the preference is on; does
    // nothing otherwise, leaving a paused watcher paused.
    void resetFileWatcher();
    // Arms the watch once the re-arming delay has passed.
    void resetFileWatcherLater();
    // The document wrote its own file: the watcher takes a new baseline.
    void updateStats();
    // The user's file as the document last knew it: its modification time is recorded and
    // the watcher takes a new baseline.
    void syncFileModificationDate();
    [[nodiscard]] const QDateTime& fileModificationDate() const { return m_fileModificationDate; }
    [[nodiscard]] SQLiteFileWatcher* fileWatcher() const { return m_fileWatcher.get(); }
    [[nodiscard]] const SQLiteFileWatcher::Timing& timing() const { return m_timing; }
    void setTiming(const SQLiteFileWatcher::Timing& timing);
    // The document's file moved: the new one is watched from the next arming on.
    void filePathChanged();
    // The document closes: no arming is pending and the watcher goes.
    void stop();

    // The connection started or ended a statement (any thread). Calls from other threads
    // are gathered into one job of the main thread, so that thousands of row counts do
    // not become thousands of events.
    void beganExecution();
    void finishedExecution();

private:
    void continueReload();
    void askAboutUnsavedChanges();
    void startReload();
    void finishReload(const QString& path, const VTError& error, const SQLiteFileFingerprint& fingerprint);
    void endReload();
    // The watcher reports nothing more and goes.
    void stopFileWatcher();
    // The state the execution hooks of other threads left since the last look.
    void applyExecutionHooks();
    void executionHookGatheringEnded();
    void executionBegan();
    void executionFinished();

    SQLiteDocument& m_document;
    QTimer* m_rearmTimer = nullptr;
    bool m_isReloading = false;
    // The user chose to lose the unsaved changes for the reload in progress.
    bool m_reloadDropsChanges = false;
    // The next reload drops the changes without asking.
    bool m_dropChangesWithoutAsking = false;
    QPointer<ProgressWindowController> m_progressWindowController;
    std::unique_ptr<SQLiteFileWatcher> m_fileWatcher;
    SQLiteFileWatcher::Timing m_timing;
    QDateTime m_fileModificationDate;

    // Written by the execution hooks of other threads, read on the main thread: the
    // calls are counted, and one job of the main thread at a time (at most one per
    // gathering interval) looks at them.
    std::atomic<quint64> m_executionHookCount{0};
    quint64 m_executionHooksApplied = 0;
    QTimer* m_executionHookGatherTimer = nullptr;
    std::atomic<bool> m_executionHookQueued{false};
    std::atomic<bool> m_executionBeganMeanwhile{false};
    std::atomic<bool> m_executionLastFinished{false};
};
