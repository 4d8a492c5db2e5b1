#pragma once
// What the edit owes the user, made on a copy of the file: SQLite's own ALTER TABLE where
// SQLite has one (rename table, rename column, add column, drop column), else the oracle's
// 12-step rebuild; and, where SQLite refuses, the one result a tool may still stand behind.

#include "SchemaEditDriver.h"

#include <QStringList>

namespace SchemaEditOracle {

struct ReferenceOutcome
{
    bool applied = false;
    QString refusal;
    QString how;            // the statements, for the report
    QStringList givenUp;    // objects (and CHECKs) the fallback had to drop
    QStringList tempSchema; // the session's temp schema afterwards, as EditResult::tempSchema
};

class SchemaEditReference
{
public:
    // The edit on the file at `path` (changed in place when applied), after the session's
    // statements on the same connection. An ALTER that leaves the integrity check failing
    // (an added column whose default does not fit a STRICT type) counts as refused.
    static ReferenceOutcome sqlite(const QString& path, const Edit& edit);
    // Where SQLite refuses: a rename that changes only the letter case of a table's name
    // made in two renames; an added column SQLite's ALTER cannot add made by the strict 12
    // steps; a drop by the 12 steps that give up the indexes, views, triggers and CHECKs the
    // column takes with it. Any other edit has no fallback (`applied` false).
    static ReferenceOutcome fallback(const QString& path, const Edit& edit);

    // The ALTER TABLE statement of the edit, or empty for the kinds SQLite has none for.
    static QString alterStatement(const Edit& edit);
};

} // namespace SchemaEditOracle
