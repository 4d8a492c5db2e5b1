#pragma once

#include <QByteArray>

#include <atomic>
#include <mutex>
#include <thread>

#include <sys/types.h>

// SQLite finds a database's rollback journal by name alone: the "-journal" beside the name
// the database is opened by. While a writer's journal counts, another program that renames
// a file over the database, or removes it and makes a new one, leaves that journal beside
// a name that leads to another file, and the next program that opens the name rolls the
// journal back into that file (its commits overwritten, or the file cut to the old size).
// No lock keeps the name where it is, so the guard watches it (inotify on the folder)
// from just before the journal comes to count until it is removed, and takes the journal
// back the moment the name leads elsewhere or nowhere: the writer stops (what it wrote
// went into a file no name reaches) and no other file is rolled back with it. While it
// takes the journal back it holds a reader's lock (SQLite's) on the file at the name, so
// that nobody can begin to roll the journal back into it meanwhile. Between the other
// program's rename and that lock lies a gap of microseconds: another program that opens
// the new file within it may roll the journal back, and the guard then tells so
// (JournalMayBeUsed): its lock was refused, or the journal was gone.
//
// The name is looked at in the folder that held it (a folder renamed with the database in
// it leaves the journal beside the database, where it belongs), and only the writer's own
// journal is ever removed (by its file number).
class SQLiteJournalGuard
{
public:
    // `database` is the database's path as SQLite names it, `databaseFile` the status of the
    // file SQLite holds open, `journalFile` that of the journal made beside it ("-journal").
    SQLiteJournalGuard(const QByteArray& database, const struct stat& databaseFile, const struct stat& journalFile);
    ~SQLiteJournalGuard();
    SQLiteJournalGuard(const SQLiteJournalGuard&) = delete;
    SQLiteJournalGuard& operator=(const SQLiteJournalGuard&) = delete;

    enum class State
    {
        // The name leads to the database: the journal is where it belongs.
        Holding,
        // The name led to another file, or to none, and the journal was taken back before
        // any other program could have used it.
        Withdrawn,
        // The name led elsewhere and another program may have rolled the journal back into
        // the file it leads to (it was at that file with a writer's lock, or the journal
        // was gone before the guard could take it back).
        JournalMayBeUsed,
    };

    // Starts watching, before the journal comes to count. NO when the folder cannot be
    // watched (the guard then looks only when asked: holds(), remove()).
    bool start();
    // Whether the name still leads to the database, looked at now; when it does not, the
    // journal is taken back first (once). Any thread.
    bool holds();
    // The journal's removal, which commits the writer's transaction: the watching ends, and
    // the journal goes (only when it is the writer's own). When the name no longer leads to
    // the database, that removal is what takes it back, and the state says so. NO with
    // errno when the journal could not be removed.
    bool remove();
    [[nodiscard]] State state() const;

private:
    // Whether the name in the folder leads to the database.
    bool nameLeadsToDatabase() const;
    // Takes the journal back (the name no longer leads to the database), once.
    void withdraw();
    // Removes the writer's journal (under the mutex): the commit while the name leads to the
    // database (`committing`), else its withdrawal, the state set to what another program
    // may have done with it. NO with errno when the journal, the writer's own, could not be
    // removed.
    bool takeJournal(bool committing);
    void watch(int notifier);
    void stopWatching();

    QByteArray m_name;
    QByteArray m_journalName;
    int m_folder = -1;
    dev_t m_databaseDevice = 0;
    ino_t m_databaseNumber = 0;
    dev_t m_journalDevice = 0;
    ino_t m_journalNumber = 0;
    mutable std::mutex m_mutex;
    State m_state = State::Holding;
    bool m_removed = false;
    std::thread m_watcher;
    int m_stop = -1;
};
