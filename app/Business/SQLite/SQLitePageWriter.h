#pragma once

#include "VTError.h"

#include <QByteArray>

#include <functional>

class SQLiteConnection;
class SQLiteDatabaseFile;

// Writes one database file over another in place, as one write transaction of the
// destination that SQLite itself could have made in rollback-journal mode, but touching
// only the pages that differ: a save after a small change writes a few pages, not the
// whole file.
//
// Under SQLite's EXCLUSIVE lock on the destination (taken as SQLite takes it, so that
// every other reader and writer waits), the two files are read through SQLite's own file
// objects and compared page by page. The original of every page that differs or that a
// shrink cuts off goes into a rollback journal in SQLite's format beside the destination
// ("-journal", created here and nowhere else), flushed with its folder before its header
// makes it count; then the pages are written, the file takes its new size, is flushed,
// and the journal is deleted, which commits. A kill or crash at any moment leaves either
// the untouched file or a hot journal that SQLite rolls back at the next opening to the
// old file byte for byte. Page 1 gets the header fields SQLite's online backup would give
// it (the change counter and the schema cookie one past the destination's, the page
// count, the library's version), so readers that cached pages see a new state.
//
// While the journal counts, its name is guarded (SQLiteJournalGuard): another program that
// renames a file over the destination, or removes it, gets the journal taken back rather
// than rolled back into its file, and the write stops there.
//
// Only where all of that is known to hold: the destination in rollback-journal mode, each
// file a whole number of pages, the source's header valid, and no journal beside the
// destination. Otherwise nothing is written and the caller takes another way. Where the
// source's page size, reserved bytes or journal mode differ from the destination's (the
// user changed them), no page can stay: every page of the destination is journaled (in
// its own page size, which SQLite's rollback restores) and every page of the source
// written, under the same guard.
class SQLitePageWriter
{
public:
    enum class Outcome
    {
        Written,
        // A check answered NO: nothing was written, or what was written has been rolled back.
        Declined,
        // Another connection kept the file locked (a reader in the middle of a read, a
        // writer) for as long as SQLite waits: nothing was written; a later try may succeed.
        Busy,
        // The files are not of the kind this writer handles: nothing was written.
        NotApplicable,
        // Nothing was written, or what was written has been rolled back (or will be, by
        // SQLite at the next opening, when even that failed); `error` says why.
        Failed,
        // Another program renamed a file over the destination's name, or removed it, while
        // the journal counted: the journal was taken back (SQLiteJournalGuard), so that no
        // other file is rolled back with it, and what was written went into a file that no
        // name reaches.
        Replaced,
        // The same, and another program may have rolled the journal back into the file the
        // name leads to now, before it could be taken back.
        ReplacedJournalMayBeUsed,
    };

    // What the caller is asked, and told, while a write runs; each may be left empty. The
    // header is the destination's first 100 bytes, read through SQLite's own file.
    struct Checks
    {
        // Under the lock, before anything is written: once the destination is locked, and
        // again once the journal is written, just before it comes to count. NO writes
        // nothing (Declined).
        std::function<bool(const QByteArray& header, const SQLiteDatabaseFile& file)> beforeWriting;
        // The journal counts, and no page is written yet.
        std::function<void()> journalCounts;
        // Every page is written and flushed, and the journal still counts: NO rolls the
        // write back (Declined).
        std::function<bool(const QByteArray& header, const SQLiteDatabaseFile& file)> beforeCommitting;
        // The write is committed and the lock still held (no other program can have written
        // since, but one that ignores SQLite's locks): the first 100 bytes written.
        std::function<void(const QByteArray& header, const SQLiteDatabaseFile& file)> afterWriting;
    };

    // Writes the main database of `source` (the caller holds its claim: nothing changes it
    // meanwhile) into that of `destination` (open, the caller's alone, outside any
    // transaction; it ends outside one), asking and telling `checks` on the way.
    static Outcome write(SQLiteConnection& source, SQLiteConnection& destination, const Checks& checks,
                         VTError* error);
};
