#pragma once
// The oracle's own rebuild of one table, as SQLite's documentation of ALTER TABLE lays out
// its 12 steps ("Making Other Kinds Of Table Schema Changes"): foreign keys off, one
// transaction, the table's indexes and triggers (main and temp) remembered, the new table
// made under a free name and filled, the old one dropped, the new one renamed (with
// legacy_alter_table on, so that the rename neither rewrites nor checks the views and
// triggers that name the table, all of which still read it by its own name), the indexes
// and triggers made again from their texts, every view and trigger checked, the foreign-key
// check and the integrity check run, and the transaction committed. Three things are kept
// that the documented steps leave to the reader: the AUTOINCREMENT counter (a table whose
// last rows were deleted must not give their ids again), the rowids of a table that has no
// INTEGER PRIMARY KEY, and a TEMP trigger's schema (its stored text has lost the word TEMP,
// so it is made again as TEMP, as SQLite's own ALTER TABLE keeps it).
//
// The steps are virtual so that the self-check can break them on purpose.

#include "SchemaEditDriver.h"
#include "SchemaEditObjects.h"

#include <QStringList>

namespace SchemaEditOracle {

class SchemaEditDatabase;

class SchemaEditTwelveStep
{
public:
    enum class Mode
    {
        // Any object or constraint the edit would break refuses it.
        Strict,
        // For an edit SQLite's own ALTER refuses: indexes, views and triggers that no longer
        // compile are given up (dropped, and named in `givenUp`), and so are CHECKs naming a
        // dropped column and a PRIMARY KEY or UNIQUE over it alone (they go with it, as its own
        // CHECK and foreign key go with SQLite's DROP COLUMN); keys, UNIQUE and foreign-key
        // constraints over it and other columns still refuse.
        GiveUpObjects,
    };
    struct Result
    {
        bool applied = false;
        QString refusal;
        QStringList givenUp; // names of the objects dropped, and "constraint ..." texts
        QStringList statements; // what was run, for the report
    };

    virtual ~SchemaEditTwelveStep() = default;

    // The edit (any kind but the renames) on the open database; it is left as before when
    // refused.
    Result apply(SchemaEditDatabase& db, const Edit& edit, Mode mode);

protected:
    // Step 3: the indexes and triggers to make again.
    virtual QList<SchemaObject> dependents(SchemaEditDatabase& db, const QString& table);
    // Step 4: the new table's CREATE text under `newName`, or an empty text and `refusal`.
    virtual QString newTableText(const QString& original, const Edit& edit, const QString& newName, Mode mode,
                                 QStringList* givenUp, QString* refusal);
    // Step 8: one object made again; the error, or empty.
    virtual QString remake(SchemaEditDatabase& db, const SchemaObject& object);

private:
    Result run(SchemaEditDatabase& db, const Edit& edit, Mode mode);
};

} // namespace SchemaEditOracle
