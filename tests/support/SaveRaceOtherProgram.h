#pragma once
// The other program of the save race: a process of its own (this test program started again,
// which serves a line protocol on a socket and never reaches main), so that its SQLite locks,
// its file descriptors and its reads are those of another program, as the user's other
// programs are. It makes the round's files, does the plan's act on them (plain sqlite3 C API
// for its own commits and reads, POSIX calls for the rest), and reads every file afterwards
// on a scratch copy, as the next program to open it would see it (a journal left hot beside
// it rolled back, a log beside it read), without touching the file itself.
//
// The files of a round, in its folder:
//   a.db        the user's file (the document opens it, or link.db)
//   link.db     a symbolic link to "a.db" (plans that open through a link)
//   a.db.copy   the copy RenameOver renames over a.db: a.db as it was, plus a row of its own
//   b.db        the other program's own file, where Retarget points the link: the same, plus a row
//   hard.db     the second name HardLink gives the file
// In wider rounds the user's file may bear a name of 250 characters instead of "a.db", be
// read-only or another user's (made so before the document opens it, or `makeReadOnly`), and
// the other program's checks of what the user may write, and its reads in place (`probe`), are
// made as that user, whom file modes bind.
//
// Times are CLOCK_MONOTONIC nanoseconds, one clock for both processes.

#include "SaveRacePlan.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <mutex>
#include <sys/types.h>

namespace SaveRaceModel {

// A row the other program committed, and the file (by path) it lives in.
struct CommitRecord
{
    QString tag;
    QString path;
};

struct ActRecord
{
    enum class Status
    {
        NotYet,       // not triggered
        Done,         // it took effect
        Refused,      // SQLite said busy: nothing happened
        Unsupported,  // the file system has no such flag
        Failed,       // it could not be done (detail says why)
    };
    Status status = Status::NotYet;
    qint64 startNs = 0;
    qint64 endNs = 0;           // known done by then
    bool blocksWrites = false;  // after it, the file or folder refused writing (access(2) W_OK)
    bool inCallback = false;
    int triggeredAt = -1;       // the moment it was set off at; -1: after the save
    QString detail;
    QList<CommitRecord> commits; // rows it committed that took
    qint64 releasedNs = 0;      // HoldRead: when the read ended
};
const char* statusName(ActRecord::Status status);

// A file as the next reader sees it.
struct FileFacts
{
    QString resolved;       // the file the path led to (empty: nothing there)
    bool exists = false;
    bool readable = false;  // the tables doc and other could be read
    bool sound = false;     // and integrity_check says ok
    bool initialOk = false; // the rows that were there before the document opened are all there
    int added = 0;          // of the rows the document added
    QStringList tags;       // of the tags asked for, those present
    QString note;           // what SQLite said when it could not read
    int added2 = 0;         // of the rows the user added after the first save
    int pageSize = 0;       // PRAGMA page_size, as the reader found it
    QString journalMode;    // PRAGMA journal_mode ("wal", "delete")
    int mode = 0;           // the file's permission bits
    uint owner = 0;         // and its owner
    bool hotJournal = false; // a rollback journal to be played back lies beside it
    QString describe() const;
};

class OtherProgram
{
public:
    OtherProgram();
    ~OtherProgram();
    OtherProgram(const OtherProgram&) = delete;
    OtherProgram& operator=(const OtherProgram&) = delete;

    // Empty while the process answers; else what went wrong (the model's failure, not the program's).
    QString error() const;

    struct Files
    {
        QString dir, file, link, copy, own, hard;
        QString name;                   // what the document opens
        QList<CommitRecord> standing;   // rows committed before the save that must stay (b.db's)
    };
    // `plainUser`: the document works as a user whom file modes bind; the other program's checks
    // of what the user may write and its reads in place are made as that user.
    Files prepare(const Plan& plan, const QString& dir, bool plainUser = false);

    // Sets the act off: now, waiting for it to be done (`atNs` 0), or at `atNs` while the caller
    // goes on. `triggeredAt` is the moment, -1 after the save.
    void act(const Plan& plan, const Files& files, qint64 atNs, int triggeredAt);
    // Waits until the act is done (for HoldRead, until its read ended) and gives its record.
    ActRecord finishAct();
    FileFacts inspect(const QString& path, const Plan& plan, const QStringList& tags);
    // The file at `path` read where it lies, by a new connection of the user's, as the sqlite3
    // shell would read it: SQLite's (extended) result code, 0 when it read, and its message. It
    // may play a hot journal back, as that reader would.
    int probe(const QString& path, QString& message);
    // The user's file made read-only (0444) while the document has it open; undone by `undo`.
    void makeReadOnly(const Files& files);
    // Commits a row tagged `tag` through `path` (another name of the file); false if it did not take.
    bool commitThrough(const QString& path, const QString& tag, int bytes, QString& why);
    // Takes the immutable flags and permissions back, so the next step (and the clean-up) can write.
    void undo(const Files& files);

    static qint64 nowNs();
    // In the started process: serves and ends it. Elsewhere: false.
    static bool serveIfAsked();

private:
    bool sendLine(const QByteArray& line);
    QByteArray readLine();
    void readRecord();
    void fail(const QString& what);

    mutable std::mutex lock;
    int socketFd = -1;
    pid_t child = -1;
    QByteArray buffer;
    QString failure;
    ActRecord record;
    bool actSent = false;
    bool recordRead = false;
    bool holding = false;
};

} // namespace SaveRaceModel
