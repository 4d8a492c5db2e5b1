#pragma once

#include <QString>

class SQLiteFileWatcher;

// Told by a file watcher that one of its files changed since the watcher's last baseline.
class SQLiteFileWatcherDelegate
{
public:
    virtual ~SQLiteFileWatcherDelegate() = default;

    // On the main thread, with the path of the first file found changed.
    virtual void sqliteFileWatcherHasDetectedChange(SQLiteFileWatcher& watcher, const QString& path) = 0;
};
