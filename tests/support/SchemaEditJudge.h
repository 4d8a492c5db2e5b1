#pragma once
// One case judged: the file made from the case's statements, the program's edit of one copy
// (through the driver), SQLite's of another (SchemaEditReference), both files read and
// compared fact by fact (SchemaEditSnapshot), the same probes run on both (SchemaEditProbes),
// and the confirm sheet held against what changed.
//
// Outcomes (failures marked *):
//   Right                the program's file is the reference's, and the sheet named every
//                        object the edit changed or dropped;
//   BothRefuse           both refused, and the program's file is as it was;
//   RightlyRefused       the program refused an edit SQLite makes, for a reason one of the
//                        refusal rules below states;
//   BeyondSQLite         SQLite refused, the program made the edit, and its file is the
//                        fallback's (SchemaEditReference::fallback), or, where there is no
//                        fallback, nothing was lost or broken;
//   RefusedValidEdit *   the program refused an edit SQLite makes, and no rule says why it may;
//   RefusalChangedFile * the program refused, yet its file changed;
//   LostOrBroken *       an object, constraint or row the reference keeps is gone, or a view or
//                        trigger no longer compiles;
//   Differs *            the files differ otherwise (a column, key, foreign key, index, a
//                        view's rows, a probe's outcome or effect);
//   UnnamedChange *      an object changed or dropped that the confirm sheet did not name.
//
// Rules the judge had to assume (each named in a verdict that relies on it):
//   TablesAsSQLiteNamesThem  names compare exactly, as sqlite_master keeps them; letter case is
//                            the user's.
//   RowsAsAMultiset          rows compare as a sorted multiset with their storage classes;
//                            the rowids of a table without INTEGER PRIMARY KEY are not compared;
//                            of sqlite_sequence only the rows of AUTOINCREMENT tables, a
//                            counter of 0 as no row (SQLite reads a missing row as 0).
//   FormattingIsFree         texts compare in normal form (SchemaEditSqlText::normalized):
//                            spacing, comments, quoting and the letter case of names may change.
//                            What SQLite reports of a constraint is compared as reported: a
//                            foreign key's parent table and columns keep the spelling the key
//                            was written with (PRAGMA foreign_key_list shows it, and SQLite's
//                            own ALTER keeps it), as a rebuild carries a constraint as written.
//   ReferenceMustPassIntegrity  an ALTER after which integrity_check fails counts as refused.
//   IndexesFollowTheirTable  for a rename of the table or of one of its columns, the table's
//                            own indexes may be rewritten without a line on the sheet; so may
//                            its triggers' ON clauses for a rename of the table (their bodies
//                            may not).
//   DroppedObjectsNamed      where the fallback gives up an index, view or trigger, the
//                            program may drop it (or keep it, compiling) but must name it on
//                            the sheet; a CHECK naming a dropped column may go, and so may a
//                            PRIMARY KEY or UNIQUE over the dropped column alone, as its own
//                            CHECK and foreign key go with SQLite's DROP COLUMN (the sheet
//                            names objects, so no line is asked for them).
//   ConstraintsCarriedAsWritten  a key, UNIQUE or foreign-key constraint over a dropped column
//                            and others, or a generated column computed from it, cannot be
//                            carried as written: making the drop anyway loses it.
// Refusal rules (a refusal of an edit SQLite makes that is right):
//   NothingToChange          the reference's file is the original's: the edit changes nothing.
//   UpdateOfDroppedColumn    the dropped column is named in a trigger's UPDATE OF list: SQLite
//                            keeps a trigger that can never fire again.
//   ReferenceBreaksObject    after SQLite's edit a view or trigger that compiled no longer does.
//   TempObjectHidesFileObject  a TEMP table or view of the session has the name of a table or
//                            view of the file (as SQLite compares names): an unqualified name
//                            then reads the TEMP one, and the program may refuse to edit
//                            rather than guess, in words the user reads. Where it makes the edit, the TEMP tables and
//                            views keep their CREATE text.
//   ForeignKeyGoesWithColumn the dropped column carries a foreign key of its own, which SQLite's
//                            DROP COLUMN drops with it: a refusal keeps the constraint.
//
// What it cannot reach: what the program shows besides EditResult (the sheet's wording, a
// CHECK listed on it, progress and the window's waits); TEMP triggers beyond their text
// (they die with the document's connection, so they are neither probed nor compiled); the
// order of rows and rowids of tables without INTEGER PRIMARY KEY; sqlite_stat tables; the
// difference between deferred and immediate foreign keys at run time (it is read from the
// text instead); what the generator does not draw: time-dependent defaults, ON CONFLICT
// clauses and sort orders in key clauses, attached databases, virtual tables, the rows of the
// session's TEMP tables (only their text is read), and schemas wider than a handful of tables (the time an edit takes is a benchmark's).

#include "SchemaEditCaseGenerator.h"
#include "SchemaEditReference.h"
#include "SchemaEditSnapshot.h"

namespace SchemaEditOracle {

enum class Outcome
{
    Right,
    BothRefuse,
    RightlyRefused,
    BeyondSQLite,
    RefusedValidEdit,
    RefusalChangedFile,
    LostOrBroken,
    Differs,
    UnnamedChange,
};

struct Verdict
{
    Outcome outcome = Outcome::Right;
    QString rule; // the rule that decided it, where one did
    QStringList differences;
    QStringList statements; // those SQLite took when the file was made
    EditResult program;
    ReferenceOutcome reference;
    ReferenceOutcome fallback;
};

class SchemaEditJudge
{
public:
    static bool isFailure(Outcome outcome);
    static QString name(Outcome outcome);

    // Judges the case in `folder` (its files are left there for a look).
    static Verdict judge(SchemaEditDriver& driver, const SchemaCase& schemaCase, const QString& folder);

private:
    static QString refusalRule(const SchemaCase& schemaCase, const Facts& original, const Facts& reference);
    static QStringList losses(const Edit& edit, const Facts& original, const Facts& program);
    static QStringList unnamedChanges(const Edit& edit, const QString& originalPath, const QStringList& tempBefore,
                                      const QString& programPath, const EditResult& program);
};

} // namespace SchemaEditOracle
