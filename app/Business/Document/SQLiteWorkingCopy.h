#pragma once

#include "VTError.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <vector>

class SQLiteConnection;
class VTDispatchQueue;

// The document's private copy of its database file, and the versions saved from it.
//
// The user's file is never written while it is open: opening copies it with its "-wal"
// and "-shm" companions into the working folder and every statement runs on that copy;
// saving folds the copy's log into it and writes it over the user's file in one atomic
// step, keeping what it wrote as a private version.
class SQLiteWorkingCopy
{
public:
    // The domain of the errors of opening and saving.
    static inline const QString ErrorDomain = QStringLiteral("com.veltrano.tabulo.document");

    // A working copy and the connection open on it.
    struct Copy
    {
        std::shared_ptr<SQLiteConnection> database;
        QString path;
    };
    // One save made since the document was opened, kept as a private snapshot.
    struct Version
    {
        QDateTime date;
        QString path;
    };

    // Copies `source` with its companions to a new path in the working folder and opens
    // the copy; an empty copy with the reason when the source is missing, is no regular
    // file (checkIsRegularFile), cannot be copied or is no database, and then no file of
    // it is left. Also removes what
    // interrupted saves left beside `source`. Runs on any thread; the copy is private and
    // is not flushed to disk.
    [[nodiscard]] static Copy open(const QString& source, VTError* error);

    // An open() that runs on a thread of its own while the caller goes on (the document's
    // window is made meanwhile): the copying and the copy's opening; finish() waits for it.
    // A copy started and never finished is waited for, closed and removed when this goes.
    class Pending
    {
    public:
        Pending() = default;
        Pending(const Pending&) = delete;
        Pending& operator=(const Pending&) = delete;
        ~Pending();

        // Whether a copy was started and not finished yet.
        [[nodiscard]] bool isActive() const { return m_copied.valid(); }
        // The copy opened as open() opens it, with the same errors; the files of a copy
        // that fails are gone.
        [[nodiscard]] Copy finish(VTError* error);

    private:
        friend class SQLiteWorkingCopy;
        // Takes over the copy `other` started; `other` is left with none.
        void takeOver(Pending& other);
        QString m_source;
        QString m_target;
        struct Opened
        {
            // What copying or opening failed with; no error once the copy is open.
            VTError failure;
            Copy copy;
        };
        std::future<Opened> m_copied;
    };
    // Starts the copy open() makes of `source` (checked a regular file first: false with
    // the reason when it is not).
    static bool startOpening(const QString& source, Pending* pending, VTError* error);
    // Starts copying `source` (an absolute path) at once when it is an SQLite 3 file, for a
    // document about to open it (a file named on the command line, copied while the program
    // starts); startOpening() of the same path takes the copy over. Copies that nobody
    // took go with discardPrefetched().
    static void prefetch(const QString& source);
    static void discardPrefetched();

    // Copies `source` afresh, as open() does, and moves `database` onto the new copy
    // (SQLiteConnection::replaceHandle) once none of its statements runs and none of its
    // cursors is open, so that everyone who holds the connection goes on with the new
    // copy and no statement ever meets a closed connection. `prepare` readies the new
    // copy's connection before anyone can reach it. The earlier copy's files go once it is
    // closed. Gives up, leaving no file of the new copy, when `database` is closed while
    // the new copy is made or while it waits. Waits for the connection, so it belongs on a
    // queue, never on the GUI thread. Answers the new copy's path, or an empty text with
    // the reason (then `database` is untouched).
    [[nodiscard]] static QString reopen(SQLiteConnection& database, const QString& source,
                                        const std::function<void(SQLiteConnection&)>& prepare, VTError* error);
    // A new, empty database in the working folder, opened.
    [[nodiscard]] static Copy create(VTError* error);
    // Registers the CSVFILE virtual-table module on a connection of a document.
    static void prepareConnection(SQLiteConnection& connection);
    // Deletes a database file and its companions, ignoring every error.
    static void removeFiles(const QString& path);
    [[nodiscard]] static const QStringList& companionSuffixes();
    // YES when `path` names a regular file, through links.
    [[nodiscard]] static bool isRegularFile(const QString& path);
    // YES when `path` names a regular file, through links; else NO with what the path is,
    // said plainly (missing, a link to nothing, a folder, a named pipe, a device, a
    // socket). Only looks at it: nothing is opened, so nothing waits and nothing is read.
    [[nodiscard]] static bool checkIsRegularFile(const QString& path, VTError* error);
    [[nodiscard]] static bool looksLikeAccess(const QString& path);
    // Whether the folder of the database at `path` must become writable before it can be
    // used: it is not writable and the database uses a write-ahead log (which needs to
    // write beside the file).
    [[nodiscard]] static bool needsWritableFolder(const QString& path);

    // The copy in use (none before the first opening).
    [[nodiscard]] const std::shared_ptr<SQLiteConnection>& database() const { return m_copy.database; }
    [[nodiscard]] const QString& path() const { return m_copy.path; }
    // Makes `copy` the copy in use; the earlier one is left as it is.
    void install(const Copy& copy) { m_copy = copy; }
    // Sets the path of a working database made elsewhere (a converted file).
    void setPath(const QString& path) { m_copy.path = path; }

    // A write-ahead-log checkpoint in TRUNCATE mode; NO (with SQLite's reason) when it
    // could not fold the whole log into the copy.
    bool checkpoint(VTError* error);
    // The bytes of the copy after a checkpoint.
    [[nodiscard]] QByteArray data(VTError* error);

    // Saves the copy over `target`: no statement may run meanwhile (background work such
    // as row counts is interrupted for it, a statement of the user's fails the save), the
    // checkpoint must succeed and the write is atomic (SQLiteFileSaver); then the target's
    // stale "-wal" and "-shm" go. Any step that fails fails the save, with the target as it was.
    //
    // What was written is kept as a new version: an in-kernel copy of the file just
    // written (through its still-open descriptor, so a later save cannot change it), made
    // on a queue of its own once the save has returned, never flushed. A version whose
    // copy fails is logged and no longer listed.
    bool saveTo(const QString& target, VTError* error);

    // The versions in the order they were saved; one still being copied is listed.
    [[nodiscard]] QList<Version> versions() const;
    // Writes the saved version back over `target` (atomically) and drops the target's
    // companions.
    bool restoreVersion(qsizetype index, const QString& target, VTError* error);
    // Deletes every version's file.
    void removeVersions();
    // Returns once every version copy queued so far has ended.
    void waitForVersions() const;

    SQLiteWorkingCopy();
    ~SQLiteWorkingCopy();
    SQLiteWorkingCopy(const SQLiteWorkingCopy&) = delete;
    SQLiteWorkingCopy& operator=(const SQLiteWorkingCopy&) = delete;

private:
    // The bytes part of open(): what interrupted saves left beside `source` goes, then
    // `source` and its companions are copied privately to `target`; nothing of the copy
    // is left when it fails.
    static bool copyFiles(const QString& source, const QString& target, VTError* error);
    // The connection part of open() on a copy made by copyFiles(); the copy's files go
    // when it fails.
    static Copy openCopy(const QString& source, const QString& target, VTError* error);
    // Starts copying `source` to a new path in the working folder.
    static void startCopy(const QString& source, Pending* pending);
    // The copies prefetch() started that nobody took yet.
    static std::vector<std::unique_ptr<Pending>>& prefetchedCopies();

    struct KeptVersion
    {
        Version version;
        // Set by the queue when the copy failed.
        std::shared_ptr<std::atomic<bool>> failed;
    };
    Copy m_copy;
    QList<KeptVersion> m_versions;
    std::unique_ptr<VTDispatchQueue> m_versionQueue;
};
