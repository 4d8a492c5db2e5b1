#pragma once

#include "SQLiteFileFingerprint.h"
#include "VTError.h"

#include <QDeadlineTimer>
#include <QString>

#include <functional>
#include <optional>

class SQLiteConnection;

// Writes a database over the user's file so that a crash, a power loss or a kill at any
// moment leaves that file either as it was or as written, never part of each. In place
// (write()), that is one write transaction of SQLite's kind on the file itself. Otherwise
// the bytes go to a new file beside it, which is flushed and then renamed over it, and the
// folder is flushed so that the rename itself lasts.
//
// The new file is made without a name where the file system allows it, and named only
// just before the rename; under a name it is always ".<file>.tabulo-save-XXXXXX" and
// locked while its save runs, so that a later save or opening of the same file can tell
// a file that a killed save left behind from one being written now, and remove it.
class SQLiteFileSaver
{
public:
    // The domain of the errors of opening and saving.
    static inline const QString ErrorDomain = QStringLiteral("com.veltrano.tabulo.document");
    // The code of a save that met the file locked by another program (Outcome::Busy).
    static constexpr qint64 FileBusyCode = 30;
    // The code of a save that met its file replaced, removed, cut short or its link pointed
    // elsewhere while it wrote (Outcome::Changed): the message says which.
    static constexpr qint64 NotReachedCode = 31;

    enum class Outcome
    {
        Written,
        // The target differs from the state expected: nothing was written.
        Changed,
        // Another program kept the target locked (a reader in the middle of a read, a
        // writer in the middle of its transaction) for as long as SQLite waits: nothing
        // was written, and a later try may succeed.
        Busy,
        Failed,
    };

    // Writes the database of `source` (a working copy: the caller holds its claim and has
    // folded its log in) to `target`, the one way or the other:
    // - `inPlace` and `target` an SQLite 3 file whose name leaves room for the names SQLite
    //   makes beside it ("-journal", or "-wal" and "-shm" in write-ahead-log mode): into that file, as one transaction under SQLite's locks;
    //   where the file is in rollback-journal mode, its journal made and guarded by
    //   SQLitePageWriter (only the pages that differ, or every page where the document
    //   changed the page size or the journal mode), else (a file in write-ahead-log mode)
    //   every page through SQLite's online backup, into the log, folded in at once. The file
    //   keeps the journal mode of the document.
    //   The file keeps its number, mode and owner; a program that holds it open sees an
    //   ordinary transaction.
    // - otherwise (a new file, a file of another kind, a name without that room, or, where
    //   the user chose to replace the file (no `expected` state), one SQLite finds
    //   malformed): a flushed copy renamed over it (replace()), after which its stale
    //   "-wal" and "-shm" go.
    // A file this process may not write (its mode or owner, a read-only disk) is refused
    // before anything is written into it or beside it, on every road (SQLiteSaveGuard):
    // Failed, with words that say so.
    // A file of several names in write-ahead-log mode is not written in place unless the
    // caller gives no `expected` state (the user chose to replace it): another name's log
    // may hold commits that no state taken by this name shows (Failed, with the reason).
    // With `expected`, the target must still be in that state: it is compared before
    // anything is written, and again under SQLite's write lock (or just before the rename).
    // A difference writes nothing (Changed). Under that lock, before the first page is
    // written and again after the last, the name (links resolved again) must lead to the
    // file SQLite holds open (its device and number), and after the last page that file
    // must hold what was written (its size, header and change counter, and no holes another
    // program's cut left). Otherwise the save is Changed, and `error` says what happened:
    // the file removed, replaced (renamed over or made anew) or cut short, or the link
    // pointed elsewhere; what was written is rolled back where it can be, and where it
    // cannot the user is told whether the other program's file may have taken part of it.
    //
    // `after` receives the target's state as written, taken before any other program could
    // write again: under the lock the write held, or just before the rename. Where another
    // program's commit may have come between the write and that look (SQLite's backup lets
    // its lock go when it commits), `after` is a state no file is ever in, so that the next
    // write is refused rather than made over that commit. A save in place that began to
    // write and failed (a full disk) leaves the file as it was but for its time: `after`
    // then receives that state, taken under the lock again, where nobody else wrote since;
    // otherwise it is left as it is. Links are followed: the file they lead to is the one
    // written and looked at. The reason is in `error` unless Written.
    static Outcome write(SQLiteConnection& source, const QString& target,
                         const std::optional<SQLiteFileFingerprint>& expected, bool inPlace,
                         SQLiteFileFingerprint* after, VTError* error);
    // The moments a write() passes, in this order (those it reaches): Started once the file
    // was found as expected and before SQLite opens it; Locked once SQLite's write lock is
    // held (nothing written yet); JournalCounts once the rollback journal of a write in
    // place counts and before the first page (the write through SQLite's backup has
    // none); PagesWritten once every page is written (through the backup: every page but
    // the last, uncommitted; a copy renamed over: the copy complete, before the rename);
    // Committed once the write is committed; Finished when write() returns.
    enum class Moment
    {
        Started,
        Locked,
        JournalCounts,
        PagesWritten,
        Committed,
        Finished,
    };
    // For tests, which let another program act at these moments: `observer` hears of each
    // moment of every write() of this process, on the thread that writes, which waits until
    // it returns. None (the default) in the program.
    static void setMomentObserver(std::function<void(Moment)> observer);

    // From now on, until it is set to QDeadlineTimer::Forever again, every write() of
    // this process, one under way included, waits for a file another program keeps
    // locked no longer than until `deadline` (Busy then). For the end of the program,
    // which must be over by a time of its own.
    static void setBusyDeadline(QDeadlineTimer deadline);
    // The deadline set; QDeadlineTimer::Forever when there is none.
    [[nodiscard]] static QDeadlineTimer busyDeadline();
    // How long a write() waits for a lock now: SQLite's usual wait, or less before the
    // deadline.
    [[nodiscard]] static int busyWaitMs();

    // Whether `target`, found in state `now`, differs from `expected` (the state a save
    // left) only because that save's log, which another program's read kept, was folded
    // in since: the same file, no log left, and the very pages the save wrote.
    [[nodiscard]] static bool isOwnLogFoldedIn(const QString& target, const SQLiteFileFingerprint& expected,
                                               const SQLiteFileFingerprint& now);

    // How many names (hard links) the file `target` leads to has; 0 when there is none.
    [[nodiscard]] static int nameCount(const QString& target);
    // Whether `target` is an SQLite 3 file in write-ahead-log mode.
    [[nodiscard]] static bool isInWriteAheadLogMode(const QString& target);

    // Whether write() of `target` in place goes through SQLite (else through a rename).
    [[nodiscard]] static bool canWriteThroughSQLite(const QString& target);

    // Replaces `target` with a copy of the file at `source`. The new file keeps the mode of
    // the file it replaces, and its owner and group where the process may set them; a new
    // file gets the mode any new file of the user gets. A target that the user may not
    // write is refused. The target's "-wal" and "-shm", which belonged to the file
    // replaced, go right after the rename. NO (with the reason) when anything fails; the
    // target is then as it was and nothing is left beside it, except where only those
    // companions could not be removed.
    //
    // When `written` is given and the save succeeds, it receives a descriptor open for
    // reading on the file just written, for copies of exactly those bytes; -1 otherwise.
    // When `replaced` is given, it receives a descriptor of the file that was replaced:
    // its blocks are freed only when that closes, which for a large file takes a good part
    // of a copy's time, so a caller that must not wait closes it later, elsewhere. The
    // caller closes both.
    //
    // `beforeReplacing`, when given, is asked last, with the new file complete and
    // flushed and open at the descriptor it gets: NO leaves the target as it was (and
    // nothing beside it), and the save fails. The new file then takes the target's place
    // by an exchange with what the name holds, and what came out is looked at: a file other
    // than the one found at the start (another program's, put there since) goes back in
    // its place, and the save fails with NotReachedCode; a name where no file was, found
    // taken by then (or a file gone from it), fails as a file changed by another program.
    static bool replace(const QString& source, const QString& target, VTError* error, int* written = nullptr,
                        int* replaced = nullptr, const std::function<bool(int newFile)>& beforeReplacing = {});

    // Removes what interrupted saves, and interrupted upgrades of SQLite 2 files, left
    // beside `target` (SQLiteSideFile: files of their naming whose writer no longer
    // runs), and a rollback journal of `target` that a writer killed before writing into
    // it left (see removeUnusedJournal); answers how many went.
    static int removeLeftovers(const QString& target);

    // Removes SQLite's "-journal" beside `target` when it holds nothing to roll back:
    // empty, or with a zeroed first byte, which SQLite ignores but never removes. It goes
    // only while this process holds SQLite's write lock on `target`, so no writer can be
    // using it; a file that cannot be locked at once keeps it. YES when it went.
    static bool removeUnusedJournal(const QString& target);

    // Deletes the "-wal" and "-shm" beside the file `path` leads to; NO when one stays.
    static bool removeCompanions(const QString& path, VTError* error);

    // The start of the names of the new files beside `target`.
    [[nodiscard]] static QString leftoverPrefix(const QString& target);

private:
    // The file a write() went into, for its last look: the name must still lead to it when
    // the write ends.
    struct Landing
    {
        bool known = false;
        quint64 device = 0;
        quint64 number = 0;
        // SQLite's own name of the file (links resolved when it opened it).
        QByteArray sqlitePath;
        // A write-ahead log of the save still lies beside the name (a reader kept it).
        bool logLeft = false;
        // The holes (bytes) the file had before the write; -1 unknown.
        qint64 holesBefore = -1;
    };
    // write() but for its end (the moment Finished and the last look).
    static Outcome writeOnce(SQLiteConnection& source, const QString& target,
                             const std::optional<SQLiteFileFingerprint>& expected, bool inPlace,
                             SQLiteFileFingerprint* after, VTError* error, Landing* landing);
    // write() in place, through SQLite, of the file `resolved` that `target` leads to.
    // `unsound` turns YES when nothing was written because SQLite found the file no sound
    // database (malformed, or cut short).
    static Outcome writeThroughSQLite(SQLiteConnection& source, const QString& target,
                                      const std::optional<SQLiteFileFingerprint>& expected,
                                      SQLiteFileFingerprint* after, VTError* error, bool* unsound,
                                      Landing* landing);
};
