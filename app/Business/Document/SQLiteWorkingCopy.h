#pragma once

#include "SQLiteFileFingerprint.h"
#include "SQLiteFileSaver.h"
#include "SQLiteVersionStore.h"
#include "VTError.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <vector>

class SQLiteConnection;

// The document's private copy of its database file, and the versions saved from it.
//
// The user's file is never written while it is open: opening copies it into the working
// folder under SQLite's own read lock (so the copy is a state some commit left, never a
// mix of two) and every statement runs on that copy; saving writes the copy into the
// user's file as one SQLite transaction (see write()), keeping what it wrote as a version
// (SQLiteVersionStore). The state of the user's file that the document last read or wrote
// (its fingerprint) is kept too: no write goes over a file that differs from it, unless
// the user says so.
class SQLiteWorkingCopy
{
public:
    // The domain of the errors of opening and saving.
    static inline const QString& ErrorDomain = SQLiteFileSaver::ErrorDomain;

    // A working copy and the connection open on it (opened through SQLiteFileLayer, so
    // that the versions see every write).
    struct Copy
    {
        std::shared_ptr<SQLiteConnection> database;
        QString path;
        // The source as it was copied.
        SQLiteFileFingerprint fingerprint;
        // Copied from the user's file (not made empty, nor converted).
        bool fromUserFile = false;
    };
    // The file as it was opened, or one save made since.
    using Version = SQLiteVersionStore::Version;

    // Copies `source` to a new path in the working folder and opens the copy; an empty copy
    // with the reason when the source is missing, is no regular file (checkIsRegularFile),
    // cannot be copied or is no database, and then no file of it is left. Also removes what
    // interrupted saves left beside `source`. Runs on any thread; the copy is private and
    // is not flushed to disk.
    //
    // The copy is one state of the file that a commit left: in rollback-journal mode it is
    // made while SQLite's read lock on the file keeps every writer from committing (a
    // journal that a killed writer left is rolled back by SQLite first); in write-ahead-log
    // mode through SQLite's online backup, while SQLite's write lock keeps writers from
    // committing. A writer in the middle of its commit is waited for. Only a file SQLite
    // cannot lock (no database, or a folder this process may not write where a journal
    // waits to be rolled back) is copied as its bytes lie, its journal with it.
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
    // copy's connection before anyone can reach it. `versions`, when given, are carried
    // over to the new copy before anything can write it. The earlier copy's files go once
    // it is closed. Gives up, leaving no file of the new copy, when `database` is closed
    // while the new copy is made or while it waits. Waits for the connection, so it
    // belongs on a queue, never on the GUI thread. Answers the new copy's path, or an
    // empty text with the reason (then `database` is untouched).
    // `fingerprint` receives the source's state as copied.
    [[nodiscard]] static QString reopen(SQLiteConnection& database, const QString& source,
                                        const std::function<void(SQLiteConnection&)>& prepare, VTError* error,
                                        SQLiteFileFingerprint* fingerprint = nullptr,
                                        const std::shared_ptr<SQLiteVersionStore>& versions = {});
    // A new, empty database in the working folder, opened.
    [[nodiscard]] static Copy create(VTError* error);
    // Registers the CSVFILE virtual-table module on a connection of a document, and lets
    // its commits go without waiting for the disk.
    static void prepareConnection(SQLiteConnection& connection);
    // Deletes a database file and its companions, ignoring every error.
    static void removeFiles(const QString& path);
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
    // Makes `copy` the copy in use; the earlier one is left as it is (its files are still
    // there: the versions are carried over from it). Its fingerprint becomes the state the
    // document last read. The first copy of the user's file is the first version.
    void install(const Copy& copy);
    // Sets the path of a working database made elsewhere (a converted file).
    void setPath(const QString& path) { m_copy.path = path; }

    // A write-ahead-log checkpoint in TRUNCATE mode; NO (with SQLite's reason) when it
    // could not fold the whole log into the copy.
    bool checkpoint(VTError* error);
    // The bytes of the copy after a checkpoint.
    [[nodiscard]] QByteArray data(VTError* error);

    // The user's file as the document last read or wrote it.
    [[nodiscard]] const SQLiteFileFingerprint& fingerprint() const { return m_fingerprint; }
    void setFingerprint(const SQLiteFileFingerprint& fingerprint) { m_fingerprint = fingerprint; }

    // How a write went.
    struct Written
    {
        enum Outcome
        {
            Saved,
            // The target differs from the state expected: nothing was written.
            Changed,
            // A statement or a transaction of the copy's connection was in progress:
            // nothing was written; a later try may succeed.
            Busy,
            // Another program kept the target locked: nothing was written; a later try
            // may succeed.
            FileBusy,
            Failed,
        };
        Outcome outcome = Failed;
        VTError error;
        // The target as written.
        SQLiteFileFingerprint fingerprint;
    };
    // Writes `database` (a working copy) to `target` (SQLiteFileSaver::write) under a claim
    // of the connection taken without waiting; a transaction in progress is no state to
    // save, and neither is a file another program keeps locked (Busy, FileBusy). With
    // `expected`, the target must still be in that state. With `versions`, what was
    // written is kept as a version. Runs on any thread; touches no member of a working
    // copy, so that a queue can run it while the document goes on.
    [[nodiscard]] static Written write(const std::shared_ptr<SQLiteConnection>& database, const QString& target,
                                       const std::optional<SQLiteFileFingerprint>& expected, bool inPlace,
                                       const std::shared_ptr<SQLiteVersionStore>& versions = {});
    // Takes in what write() did: the new state of the user's file (after a save, or after a
    // failed one that left the file as it was but for its time).
    void wrote(const Written& written);
    // write() and wrote() at once, for the document's own file (`inPlace`, expected in its
    // last state unless `force`) or a new one. NO with the reason when nothing was saved;
    // `outcome` tells why. Without `keepVersion` (a save at closing) no version is kept.
    bool saveTo(const QString& target, VTError* error, bool inPlace = false, bool force = false,
                Written::Outcome* outcome = nullptr, bool keepVersion = true);

    // Whether an automatic save should keep what it writes as a version: only when no save
    // of this session is kept yet or the newest is AutomaticVersionInterval old. Every
    // explicit save keeps one; a version a few seconds apart from the last would only
    // crowd the list.
    [[nodiscard]] bool wantsAutomaticVersion() const;
    static constexpr qint64 AutomaticVersionInterval = 10 * 60 * 1000; // milliseconds

    // The versions, kept as the blocks each save changed.
    [[nodiscard]] const std::shared_ptr<SQLiteVersionStore>& versionStore() const { return m_versions; }
    // The file as it was opened, then the versions in the order they were saved.
    [[nodiscard]] QList<Version> versions() const;
    // Writes the version at `index` of versions() into a new private file at `target`: the
    // working copy as that save wrote it out. Against the user's file as that save left
    // it, every page is the same but for the header fields a save into the user's file
    // sets anew in page 1 (the change counter, bytes 24-27; the schema cookie, 40-43; the
    // version fields, 92-99), which may differ.
    bool copyVersion(qsizetype index, const QString& target, VTError* error) const;
    // Writes the version back into `target` as a save writes (the target must be in the
    // state last read or written). Not the file as that save left it byte for byte, on
    // purpose: every page is the version's, and page 1's change counter and schema cookie
    // are one past the target's before the restore (its version fields follow them), as
    // any save leaves them, so that the programs that hold the file open see a new state
    // rather than an old one they may have cached.
    bool restoreVersion(qsizetype index, const QString& target, VTError* error);
    // Drops every version.
    void removeVersions();

    SQLiteWorkingCopy();
    ~SQLiteWorkingCopy();
    SQLiteWorkingCopy(const SQLiteWorkingCopy&) = delete;
    SQLiteWorkingCopy& operator=(const SQLiteWorkingCopy&) = delete;

private:
    // The bytes part of open(): what interrupted saves left beside `source` goes, then
    // `source` is copied privately to `target` (see open()); nothing of the copy is left
    // when it fails. `fingerprint` receives the state copied.
    static bool copyFiles(const QString& source, const QString& target, VTError* error,
                          SQLiteFileFingerprint* fingerprint);
    // The connection part of open() on a copy made by copyFiles(); the copy's files go
    // when it fails.
    static Copy openCopy(const QString& source, const QString& target, VTError* error);
    // Starts copying `source` to a new path in the working folder.
    static void startCopy(const QString& source, Pending* pending);
    // The copies prefetch() started that nobody took yet.
    static std::vector<std::unique_ptr<Pending>>& prefetchedCopies();

    Copy m_copy;
    SQLiteFileFingerprint m_fingerprint;
    std::shared_ptr<SQLiteVersionStore> m_versions;
};
