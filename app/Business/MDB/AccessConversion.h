#pragma once

#include "VTError.h"

#include <QMutex>
#include <QString>

#include <atomic>
#include <memory>

class SQLiteConnection;

// One conversion of an Access file into a new SQLite database: the script of
// AccessHelper run in one transaction into a fresh file of the private working folder, so
// that two conversions (of one file, or of two files of the same name) never share a
// file and nobody else can read what was converted.
//
// run() does the work on the calling thread; cancel() may come from any thread at any
// time. The finished file belongs to whoever takes it with takeResult(); a conversion
// cancelled before that removes its file, whether it was still running or had already
// ended. Share the object (std::shared_ptr) between the thread that runs it and the one
// that may cancel it.
class AccessConversion
{
public:
    explicit AccessConversion(QString accessPath);
    ~AccessConversion();
    AccessConversion(const AccessConversion&) = delete;
    AccessConversion& operator=(const AccessConversion&) = delete;

    [[nodiscard]] const QString& accessPath() const { return m_accessPath; }

    // Converts once. YES with the new file ready for takeResult(); NO when cancelled (no
    // error) or when the file cannot be read or the database cannot be written (the
    // reason in `error`); then no file of it is left.
    bool run(VTError* error);

    // Stops a running conversion at its next step (a running script is interrupted), or
    // removes the file of a finished one that nobody has taken; a taken file stays.
    void cancel();
    [[nodiscard]] bool isCancelled() const { return m_cancelled.load(); }

    // The converted file, now the caller's; empty when there is none (not run, failed or
    // cancelled). A second call answers the same path.
    [[nodiscard]] QString takeResult();

private:
    bool convert(VTError* error);
    // The reason for a database that cannot be written: SQLite's message.
    static VTError databaseError(const VTError& sqliteError);

    const QString m_accessPath;
    std::atomic<bool> m_cancelled{false};

    QMutex m_mutex;
    std::shared_ptr<SQLiteConnection> m_connection;
    QString m_destination;
    bool m_finished = false;
    bool m_taken = false;
};
