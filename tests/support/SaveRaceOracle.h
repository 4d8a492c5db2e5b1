#pragma once
// The oracle of the save race. It knows the program only by the door (SaveRaceDriver.h): the
// moments a save reports and the words the user gets. Everything else it learns from the
// outside: the other program's record of its act (what, whether it took, when it was done)
// and the files as the next program to open them sees them (SaveRaceOtherProgram).
//
// Where the act fell, as far as the outside can tell (an act set off in a moment's callback
// is placed by that moment; one set off after a delay by when it was known done):
//
// | phase       | the act took effect                                                   |
// |-------------|-----------------------------------------------------------------------|
// | before lock | before the save reached Locked                                        |
// | locked      | from Locked until the first write was reported (JournalWritten, or    |
// |             | PagesWritten)                                                         |
// | journal     | from then until JournalRemoved (no JournalRemoved: until Finished)    |
// | committed   | from JournalRemoved until Finished                                    |
// | after       | at Finished or later, or (set off after a delay) less than the finish |
// |             | margin before Finished (A1)                                           |
// | not done    | it did not take: refused as busy, unsupported, or failed              |
//
// Facts of one step (the save, the save again, the close), read after it:
//   holds    the file the name leads to exists, is sound (integrity_check, a hot journal rolled
//            back, a log read, as the next reader finds them) and holds the rows from before and
//            every row the document added. For the save and an act after it, the file read is
//            the one the name led to before the act (rule A2), or nothing can be said.
//   changed  an act that changes the file or what its name leads to (Commit, RenameOver,
//            Delete, Recreate, Retarget, Truncate) took, and was under way before the step ended.
//   blocking an act that may keep the save from writing (chmod, chattr +i) took, refused
//            writes (access(2)), and was under way before the save ended; it is undone before
//            the next step.
//   lost     a row the other program committed is not intact in the file it committed it to.
//   told     a word of this round so far was not "Saved" and had a text (rule A5).
//   clean    the step's document had nothing unsaved: an earlier step of the round said "Saved"
//            (rule A6; nothing is edited after the document opens, and a question answered
//            "no" adds nothing to save), and no rows were added since (wider rounds: the
//            second edit).
//
// The rules, each judged at every step (Finding::rule names the one broken):
//
// | rule                 | what happened                                | the words true then         |
// |----------------------|----------------------------------------------|-----------------------------|
// | SavedHolds           | the document had unsaved changes             | "Saved" only if holds       |
// | CommitsKept          | a row of the other program lost              | only where A3 or A4 excuse  |
// | AskedOnlyWhenChanged | nobody changed the file                      | never AskedChanged          |
// |                      |                                              | ("changed by another ...")  |
// | KeptWhenNotSaved     | any word but "Saved", the document had       | the changes kept            |
// |                      | unsaved changes                              |                             |
// | NoFalseAlarm         | the file holds the save (unless clean, and   | never NotSaved or KeptAside |
// |                      | another program changed the file)            |                             |
// | QuietSaves           | nothing changed, nothing blocking (a busy    | "Saved"                     |
// |                      | file, a chmod root writes past, a refusal    |                             |
// |                      | undone before this step), and not the close  |                             |
// |                      | after saves that all failed (A9)             |                             |
// | NoDamage             | the user's own file (not one the other       | sound, the rows from before |
// |                      | program put at the name or cut short; after  | all there, the document's   |
// |                      | Retarget, the file the link left)            | rows all or none            |
// | NoLockOut            | the step ended (wider rounds)                | the file at the name can be |
// |                      |                                              | opened and read where it    |
// |                      |                                              | lies by the user's next     |
// |                      |                                              | program; a file the user    |
// |                      |                                              | cannot write has no hot     |
// |                      |                                              | journal beside it (A10)     |
// | ReadOnlyTold         | the user could not write the file when the   | not "Saved"; an alert says  |
// |                      | save began, and no other file was put at the | so: "read-only", "read      |
// |                      | name nor the file taken away (wider)         |                             |
// |                      |                                              | only", "readonly",          |
// |                      |                                              | "permission", "owned by",   |
// |                      |                                              | "not writable" (A11)        |
// | SettingsKept         | "Saved" of the user's changes, the file      | the page size and journal   |
// |                      | holds them (wider)                           | mode the user set           |
// | ModeKept             | the user's own file after a step (wider; no  | the mode and owner it had   |
// |                      | act that replaces it or changes its mode)    | when the step began         |
//
// Assumptions, where the README leaves a case open:
// - A1 FinishMargin: the program's last look comes a little before it reports Finished; an act
//   set off after a delay that was done less than the margin (RunnerOptions) before Finished
//   counts as after the save. Acts in a callback are placed by their moment exactly.
// - A2 AfterTheSave: a "Saved" given before an act that came after the save is judged on the
//   file the name led to before it (the link's old target after Retarget); after a Delete,
//   RenameOver, Recreate or Truncate that came after, whether it held the save is not judged.
// - A3 JournalWindow: a file another program puts at the name (RenameOver, Recreate) while
//   the save's journal or log lives by that name (phases locked and journal; in WAL mode
//   committed too, the log living until the save folds it in) inherits it, and SQLite there
//   may roll that file back: the design cannot close this. Its rows may be lost only if the
//   user was told (A5). Any other loss (a commit overwritten, a file written through a link
//   that no longer leads to it, a file written after it was replaced) is a fault.
// - A4 WalLogAfter: in WAL mode a file put at the name after the save inherits the log the
//   save left beside it; rows lost so are not counted against the program.
// - A5 Told: the oracle cannot read a sentence's meaning. "Told" is a word other than
//   "Saved" with a text; the runner lists such texts where a loss was excused, for a person.
// - A6 Clean: a document that was once told "Saved" holds nothing unsaved from then on (the
//   round edits only before its first save; a question answered "no" later adds nothing); a
//   later save or close may say nothing more, whatever became of the file since (it must still
//   write nothing over the other program's rows, and say nothing untrue), and has no changes
//   to keep whatever it says. In wider rounds the second edit (before the save again) makes it
//   unsaved once more, until a later step says "Saved".
// - A7 Outcome: a save that goes ahead over another program's change is judged by what it
//   left (the README says it asks; the model does not demand the question).
// - A8 Close: the driver answers "no" to every question; the changes must still be in the
//   file or kept (KeptWhenNotSaved at the close too).
// - A9 AsksFirst: the README says a save that failed stops the document saving itself until
//   the user saves with File > Save, and that closing it then asks first. A close whose
//   document still holds unsaved changes (no step of the round said "Saved") may therefore
//   ask, even when nothing blocks the file any more; answered "no", the changes are not in
//   the file, which is true. The other rules still hold at that close (no "changed by
//   another program" unless it was, the changes kept, no alarm over a file that holds them).
//
// - A10 LockOut: the read in place is made as the user, after the scratch read of the step; it
//   counts only where SQLite could not open or read the file (cannot open, read-only, I/O
//   error, busy, locked, permission), not a file the other program damaged or cut.
// - A11 ReadOnlyWords: the only place the oracle reads a word's text: a refusal of a file the
//   user cannot write must say why in one of those words.
// - A13 SecondName: another program that writes through a second name of the file (HardLink)
//   while the save holds it does so under locks of its own name, which the save's locks do not
//   see: its rows may be lost only if the user was told (A5). Rows it writes through that name
//   after the save has ended must stay.
// - A12 Wider: in wider rounds the test works as a user whom file modes bind; a file read-only
//   from before the save (or another user's) is made writable again before the next step, as
//   the acts are; the rows of the second edit count in every later step's "holds".
//
// What it cannot reach: more than one act a round (and its commit after); what a word's text
// says (but A11); where inside a save, between two moments, the program looks; whether a file
// destroyed after the save held it; what a kept-aside file holds (the driver's word only); a
// close while the other program still holds the file or keeps it unwritable (acts are undone
// before the next step); crashes, kills, full disks, failing flushes (a file system that fails
// them on purpose needs FUSE), two documents of one file; flags a file system lacks (chattr +i
// where unsupported counts as not done); chmod as root outside the wider rounds (writes go on:
// such an act is quiet).

#include "SaveRaceDriver.h"
#include "SaveRaceOtherProgram.h"
#include "SaveRacePlan.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace SaveRaceModel {

enum class Phase
{
    BeforeLock,
    Locked,
    Journal,
    Committed,
    After,
    NotDone,
};
const char* phaseName(Phase phase);

enum class Step
{
    Save,
    SaveAgain,
    Close,
};
const char* stepName(Step step);
const char* wordName(Word::Kind kind);

// When the save reached each moment (0: not reached), and when it began and ended.
struct MomentLog
{
    qint64 startNs = 0;
    qint64 endNs = 0;
    qint64 entryNs[6] = {};
};

struct CommitFacts
{
    CommitRecord commit;
    bool intact = false;
};

// What the outside saw at the end of one step.
struct StepFacts
{
    Step step = Step::Save;
    Word word;
    qint64 endNs = 0;
    FileFacts atName;
    FileFacts original;        // after a Retarget: the file the link led to before
    QList<CommitFacts> commits;
    QString lockOut;              // wider rounds: why the user's next program could not read the file (empty: it could)
    bool settingsApplied = false; // the user's statements ran in the Query tab
    int expectedMode = -1;        // wider rounds: the mode and owner the file should have (-1: not judged)
    uint expectedOwner = 0;
};

struct Finding
{
    QString rule;
    QString says;
};

class Oracle
{
public:
    Oracle(const Plan& plan, const OtherProgram::Files& files, const ActRecord& act, const MomentLog& moments,
           qint64 finishMarginNs);

    Phase phase() const { return where; }
    // The rules broken at this step (empty: every rule holds). Steps are judged in order, each
    // once: what earlier steps said bears on the later ones (A6, A9).
    QList<Finding> judge(const StepFacts& step);
    // Rows lost where A3 or A4 excused it, so far.
    int excusedLosses() const { return excused; }

private:
    Phase placeAct() const;

    const Plan& plan;
    const OtherProgram::Files& files;
    const ActRecord& act;
    const MomentLog& moments;
    qint64 marginNs;
    Phase where;
    bool told = false;
    bool savedOnce = false; // a step of the round said "Saved" (A6)
    int excused = 0;
    QSet<QString> excusedTags;
};

} // namespace SaveRaceModel
