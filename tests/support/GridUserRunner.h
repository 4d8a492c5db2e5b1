#pragma once
// The user-side model of the grids: seeded sequences of what a user does to the grids of a
// document window (GridUserGenerator, GridUserScenario), played through a GridUserDriver
// only, and judged after every step by plain SQL on a second file (GridUserOracle, with the
// rules of GridUserRules). The first sequence that differs is shrunk to the fewest steps that
// still differ and reported: the seed, the starting file, the steps and the difference.
//
// Dimensions a sequence draws
//   tables     rowid tables with and without key, INTEGER PRIMARY KEY (AUTOINCREMENT too),
//              composite and text keys, nullable TEXT keys holding NULL twice, WITHOUT ROWID,
//              DATETIME/TIMESTAMP/DATE columns and DATETIME/TIMESTAMP keys, STRICT with a
//              CHECK, generated columns (VIRTUAL, STORED), UNIQUE columns holding NULLs,
//              triggers that change other rows and the edited row, foreign keys that cascade
//              (delete, update), set NULL or refuse, views with INSTEAD OF triggers (rows that
//              repeat, rows over dates) and a view without triggers (GridUserScenario);
//              with a focus on them (RunnerOptions::focus): ON CONFLICT REPLACE on an INTEGER
//              PRIMARY KEY, on a WITHOUT ROWID key and on UNIQUE columns, triggers that INSERT
//              OR REPLACE into the edited table and into another one, and tables whose every
//              column has a default (AUTOINCREMENT, NOT NULL DEFAULT, plain DEFAULT).
//   values     every storage class (also zero-length blobs, 2^53 + 1, 1e20), text that is not
//              UTF-8, line breaks, quotes, the word NULL as text, dates stored as numbers, as
//              shown texts and as ISO texts, a number and a text that show the same date.
//   time       the zone of a sequence (UTC, Europe/Berlin, America/New_York, Asia/Kolkata,
//              Australia/Adelaide), changed when the file is opened again; dates on 29 February
//              and on the days the clocks change, inside a repeated hour too.
//   grids      the Data tab (tables and views) and the Query tab (SELECT * or some columns of
//              one table, its key whole or not).
//   acts       edits by the cell editor, the value popover and the edit-row sheet (typed texts
//              drawn from what other rows show, what the cell shows, dates in both forms,
//              numbers, NULL, words), deletes, "+" with typed cells, sorts, "Show timestamps as
//              dates" switched mid-sequence, File > Save, an outside change between steps, and
//              closing and opening the file again.
//
// Paths the model cannot reach (the driver's acts are whole): several rows deleted at once;
// a popover or an editor left open while the file is reloaded or saved; the arrow keys between
// cells; typing into a cell while a large table is still being read; filters; a Query grid
// left stale by an outside change (the model runs the query again); lower-case "null" and
// NULL through the edit-row sheet's own button; the sheet's import and export; "+" on a view
// and typing an INTEGER PRIMARY KEY into a new row; local times skipped by a clock change;
// the order of an unsorted grid; the texts of blobs; a third click on a sorted title; the
// words of an alert (only its kind is judged, but for an integer key's refusal where
// RunnerOptions::keyRefusalNamesColumn asks); outside changes to tables with foreign keys
// (the other program's enforcement is not known); recursive triggers.

#include "GridUserDriver.h"
#include "GridUserGenerator.h"

#include <QList>
#include <QString>

#include <functional>

namespace GridUserModel {

struct RunnerOptions
{
    bool foreignKeys = true;   // RuleForeignKeys: what the driver's document enforces
    Focus focus = Focus::Catalogue; // which tables the sequences draw (GridUserScenario)
    bool staleRowsAllowed = false;  // RuleStaleRow: the grid may keep rows the file lost
    bool keyRefusalNamesColumn = false; // RuleKeyRefusalNamesColumn: an alert's words judged
    int maxSteps = 28;         // steps of a sequence, at most
    int shrinkRuns = 300;      // sequences run at most while shrinking a difference
    // Told after each sequence that held (for long runs); may be empty.
    std::function<void(quint64 seed, int steps)> progress;
};

struct RunReport
{
    bool differs = false;
    quint64 seed = 0;
    int sequences = 0;     // sequences run before the difference, or in all
    int steps = 0;         // steps run in all
    QList<int> keptSteps;  // the shrunk sequence's steps, by their place in the seed's sequence
    QString text;          // the readable report (empty when nothing differed)
};

class Runner
{
public:
    explicit Runner(GridUserDriver& driver, RunnerOptions options = {});

    // Runs the sequences of `count` seeds from `firstSeed` on; stops at the first that differs
    // and shrinks it.
    RunReport run(quint64 firstSeed, int count);
    // One seed's sequence with only the steps `kept` (all of them when empty), not shrunk.
    RunReport replay(quint64 seed, const QList<int>& kept = {});

private:
    struct Trial
    {
        QString difference;
        int failedStep = -1; // index into the steps played
        int stepsRun = 0;
        QStringList transcript;
    };

    Trial attempt(const Sequence& sequence, const QList<int>& kept);
    RunReport report(const Sequence& sequence, const QList<int>& kept, const Trial& trial) const;

    GridUserDriver& m_driver;
    RunnerOptions m_options;
};

} // namespace GridUserModel
