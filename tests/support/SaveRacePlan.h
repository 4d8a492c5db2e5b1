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
//
// Before the save the user may have changed the file's make in the document's Query tab
// (`userChange`): its page size (with a VACUUM), or its journal mode (to the other one),
// which the save carries into the file.
//
// After RenameOver, Recreate and Retarget the other program may commit once more to the file
// it put there (`commitAfter`), as a program that saved and goes on working does.
//
// When: at one of the driver's moments (`SaveRaceDriver.h`; the first one the save reaches at
// or after the planned one, so a save that skips a moment still meets the act), either inside
// the moment's callback on the saving thread (`delayUs` 0: the save waits for the act) or a
// delay after the moment, from the other program's own clock while the save goes on. Moment
// Started with a delay spreads acts across the whole save; a short delay after JournalWritten
// lands between the journal being written and removed. A save that ends before the moment
// gets the act after it.

#include "SaveRaceDriver.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace SaveRaceModel {

enum class JournalMode
{
    Rollback,
    Wal,
};

// What the user changed in the document, besides its rows, before the save.
enum class UserChange
{
    None,
    PageSize,    // PRAGMA page_size = 8192; VACUUM
    JournalMode, // PRAGMA journal_mode = WAL on a rollback file, DELETE on a WAL one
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
const char* momentName(Moment moment);
const char* modeName(JournalMode mode);

// What the rounds may draw from.
struct PlanLimits
{
    int minPages = 4;
    int maxPages = 3000;
    int maxRows = 40;          // rows the document adds
    QList<Act> acts;           // the acts drawn from; empty: every act
    double saveAgainShare = 0.4;
    bool userChanges = true;   // the user may change the page size or the journal mode first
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
    UserChange userChange = UserChange::None;

    // The statements the user runs in the document for `userChange`; none for None.
    [[nodiscard]] QStringList userStatements() const;

    static Plan draw(quint64 seed, int round, const PlanLimits& limits);
    QString describe() const;
    QString tag(const char* what) const; // the tag of a row of the other program in this round
};

} // namespace SaveRaceModel
