#pragma once
// The independent oracle of schema edits: seeded schemas and edits made by the program
// through a SchemaEditDriver and by SQLite itself (its own ALTER TABLE where it has one: rename
// table, rename column, add column, drop column; else the oracle's 12-step rebuild,
// SchemaEditTwelveStep), the two files compared. Nothing of the program is read: objects are
// looked up by the oracle's own queries (SchemaEditObjects: tbl_name compared as SQLite
// compares names, main and temp), texts read by its own tokenizer (SchemaEditSqlText).
//
// Dimensions (SchemaEditCaseGenerator lists them whole): every key kind, WITHOUT ROWID and
// STRICT tables, NOT NULL, DEFAULT, COLLATE, CHECKs, generated columns, foreign keys with
// actions, deferrability and ON UPDATE CASCADE chains, plain, UNIQUE, partial and expression
// indexes, views and views over views, triggers with WHEN and INSTEAD OF, TEMP triggers run in
// the session, every quoting and letter case of every reference ('x' strings included), names
// with spaces, quotes, brackets and non-ASCII letters, tables named like common columns; and
// every Edit kind, SQLite's refusals included.
//
// What is compared (SchemaEditSnapshot): every table's columns, kind, keys, CHECKs, generated
// columns, foreign keys as SQLite lists them and as written (deferrability), rows with their
// storage classes; every index; every view's text and rows; every trigger's text and whether
// it compiles; the temp triggers' texts; integrity_check and foreign_key_check; then the same
// probe statements on both files (SchemaEditProbes) and their effects, and the confirm sheet
// against every object the edit changed or dropped. The outcomes, the rules assumed and what
// the oracle cannot reach are listed in SchemaEditJudge.h.
//
// From a test:
//     SchemaEditRunner runner(driver);
//     const auto summary = runner.run(firstSeed, count);
//     EXPECT_FALSE(summary.failed) << summary.report.toStdString();
// The run stops at the first failing seed and shrinks its schema to the fewest statements
// that still fail the same way; `report` then names the seed, the statements, the session's,
// the edit, both outcomes and every difference. `tally` counts the outcomes by name.
// A long run reads its seeds from the environment (seeds()); SCHEMA_EDIT_VERBOSE prints a
// line for every case.

#include "SchemaEditJudge.h"

#include <QMap>
#include <QTemporaryDir>

namespace SchemaEditOracle {

class SchemaEditRunner
{
public:
    struct Summary
    {
        int cases = 0;
        QMap<QString, int> tally; // by SchemaEditJudge::name()
        bool failed = false;
        SchemaCase failing; // shrunk
        Verdict verdict;
        QString report;
    };

    // `sessionTriggers` false when the driver cannot run Query-tab statements.
    explicit SchemaEditRunner(SchemaEditDriver& driver, bool sessionTriggers = true);

    // The cases drawn from SchemaEditCaseGenerator::makeTwins instead of make.
    void drawTwins() { m_twins = true; }
    SchemaCase draw(quint64 seed) const;

    Verdict check(const SchemaCase& schemaCase);
    Summary run(quint64 firstSeed, int count);
    // The case with as few statements as still give `outcome`.
    SchemaCase shrink(const SchemaCase& schemaCase, Outcome outcome);

    static QString describe(const Edit& edit);
    static QString report(const SchemaCase& schemaCase, const Verdict& verdict);
    static QString tallyText(const Summary& summary);

    // SCHEMA_EDIT_SEEDS (count) and SCHEMA_EDIT_FIRST_SEED from the environment, or the defaults.
    static QPair<quint64, int> seeds(quint64 defaultFirst, int defaultCount);

private:
    SchemaEditDriver& m_driver;
    bool m_sessionTriggers;
    bool m_verbose; // SCHEMA_EDIT_VERBOSE: one line a case
    bool m_twins = false;
    QTemporaryDir m_folder;
};

} // namespace SchemaEditOracle
