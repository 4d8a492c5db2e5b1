#pragma once
// One round of the save race, drawn from a seed and its number alone, so that any round can be
// replayed by itself: the user's file (journal mode, size, opened through a symbolic link or
// not), the document's edit, and what another program does to the file and when.
//
// The acts (all real, on real files, by a process of their own: SaveRaceOtherProgram):
//
// | act             | what the other program does                                              |
// |-----------------|--------------------------------------------------------------------------|
// | None            | nothing (the control)                                                    |
// | Commit          | commits a row of its own to the file (plain SQLite, its own connection) |
// | RenameOver      | renames a copy it wrote before the save (the file plus a row of its own) |
// |                 | over the file, as editors and sync tools save                            |
// | Delete          | deletes the file                                                         |
// | Recreate        | deletes the file and makes a database of its own under the name         |
// | Retarget        | points the symbolic link the document opened at a file of its own      |
// | Truncate        | cuts the file short (to a whole number of pages, or to nothing)          |
// | ChmodFile       | chmod 0444 on the file                                                   |
// | ChmodFolder     | chmod 0555 on the file's folder                                          |
// | ImmutableFile   | chattr +i on the file (where the file system has the flag)               |
// | ImmutableFolder | chattr +i on the folder                                                  |
// | HoldRead        | holds a read transaction open for a while, then ends it                  |
// | HardLink        | gives the file a second name (a hard link, "hard.db"), and once the save |
// |                 | has ended commits a row through that name, as a program that was handed  |
// |                 | the other name does                                                      |
//
// After RenameOver, Recreate and Retarget the other program may commit once more to the file
// it put there (`commitAfter`), as a program that saved and goes on working does; after
// HardLink, through the second name at once (while the save goes on), besides its commit
// through that name once the save has ended.
//
// When: at one of the driver's moments (`SaveRaceDriver.h`; the first one the save reaches at
// or after the planned one, so a save that skips a moment still meets the act), either inside
// the moment's callback on the saving thread (`delayUs` 0: the save waits for the act) or a
// delay after the moment, from the other program's own clock while the save goes on. Moment
// Started with a delay spreads acts across the whole save; a short delay after JournalWritten
// lands between the journal being written and removed. A save that ends before the moment
// gets the act after it.
//
// The wider rounds (`PlanLimits::wider`) draw, besides, what the user did and what the file is:
// - the file's mode and owner: writable, read-only (0444) from before the document opened it,
//   made read-only while the document is open (before File > Save), or another user's file
//   (0644) in a folder the user may write. The test runs as a user whom file modes bind (root
//   without the capabilities that override them), so that each of these bites;
// - a name too long for SQLite's "-journal" beside it (the "-wal" still fits);
// - the user's own settings, typed in the Query tab before the save: a page size (with VACUUM,
//   leaving WAL for it first where the file is in WAL mode) and a journal mode;
// - a second edit after the first save (rows typed in the Query tab), saved once more;
// - the act HardLink.
// Which of the save's roads a round takes follows from the user's side (`road()`): the page
// writer of a rollback file, SQLite's backup where the user changed the page size or journal
// mode, a copy renamed over a rollback file whose name leaves no room for "-journal", the WAL
// file written in place.

#include "SaveRaceDriver.h"

#include <QList>
#include <QString>

namespace SaveRaceModel {

enum class JournalMode
{
    Rollback,
    Wal,
};

enum class Act
{
    None,
    Commit,
    RenameOver,
    Delete,
    Recreate,
    Retarget,
    Truncate,
    ChmodFile,
    ChmodFolder,
    ImmutableFile,
    ImmutableFolder,
    HoldRead,
    HardLink,
};

// The file's mode and owner when the save begins (wider rounds).
enum class FileMode
{
    Writable,
    ReadOnly,          // 0444 before the document opened it
    ReadOnlyWhileOpen, // 0444 once the document is open and edited, before File > Save
    OtherOwner,        // 0644, owned by another user, in a folder the user may write
};

// The save's road, as the user's side draws it.
enum class Road
{
    PageWriter,
    Backup,
    CopyRenamedOver,
    WalInPlace,
};

// Which file the oracle reads to judge a "Saved" given before an act that came after the save.
enum class AfterwardsRead
{
    Name,      // the name still leads to the file the save wrote
    Original,  // the file the link led to before (the link now leads elsewhere)
    Nothing,   // that file is gone or cut: whether it held the save cannot be read
};

// How an act bears on the file: one row per act.
struct ActTraits
{
    Act act;
    const char* name;
    bool changes;          // changes the file or what its name leads to: "changed by another program" is true once it took effect
    bool blocks;           // may keep the save from writing while in force (undone before the next step)
    bool putsOrBreaks;     // the file at the name afterwards is the other program's doing (its own, or cut short)
    bool mayLoseInWindow;  // puts a file of its own at the name, which inherits the save's journal or log living by the name
    bool needsLink;
    AfterwardsRead afterwards;
};

const ActTraits& traitsOf(Act act);
const QList<Act>& allActs();
// The acts of the first rounds (all but HardLink), drawn from unless the rounds are wider.
const QList<Act>& firstActs();
const char* momentName(Moment moment);
const char* modeName(JournalMode mode);
const char* fileModeName(FileMode mode);
const char* roadName(Road road);

// What the rounds may draw from.
struct PlanLimits
{
    int minPages = 4;
    int maxPages = 3000;
    int maxRows = 40;          // rows the document adds
    QList<Act> acts;           // the acts drawn from; empty: firstActs(), or allActs() in wider rounds
    double saveAgainShare = 0.4;
    bool wider = false;        // draw file modes, long names, the user's settings and a second edit too
};

struct Plan
{
    quint64 seed = 0;
    int round = 0;

    JournalMode mode = JournalMode::Rollback;
    int pages = 4;              // the file's size in pages of 4096 bytes
    bool viaLink = false;       // the document opens "link.db", a symbolic link to "a.db"
    int initialRows = 0;        // rows of the table doc before the document opens (ids 1..)
    int rows = 1;               // rows the document adds
    int firstId = 1000;         // the first id it adds

    Act act = Act::None;
    Moment moment = Moment::Started;
    int delayUs = 0;            // 0: in the moment's callback
    bool commitAfter = false;
    int commitBytes = 16;       // size of the blob of each of the other program's rows
    int truncatePages = 0;      // Truncate cuts the file to this many pages
    int holdMs = 0;             // HoldRead holds its read this long
    bool saveAgain = false;     // after the save and the undoing of the act, File > Save once more

    // Wider rounds only (each left as here otherwise).
    FileMode fileMode = FileMode::Writable;
    bool longName = false;      // the file's name leaves no room for "-journal" (250 characters)
    int pageSize = 0;           // the page size the user sets before the save (0: none)
    bool switchMode = false;    // the user switches the journal mode (to the other one) before the save
    int moreRows = 0;           // rows the user adds after the first save (then saves again)

    // The user's statements in the Query tab before the save (empty: none).
    QString userStatements() const;
    // What the file should say once the user's changes are saved.
    int expectedPageSize() const { return pageSize ? pageSize : 4096; }
    JournalMode expectedMode() const
    {
        return switchMode ? (mode == JournalMode::Wal ? JournalMode::Rollback : JournalMode::Wal) : mode;
    }
    Road road() const;
    // Whether the file cannot be written by the user when the save begins.
    bool readOnlyAtSave() const { return fileMode != FileMode::Writable; }
    // The file's name in the round's folder.
    QString fileName() const;

    static Plan draw(quint64 seed, int round, const PlanLimits& limits);
    QString describe() const;
    QString tag(const char* what) const; // the tag of a row of the other program in this round
};

} // namespace SaveRaceModel
