#pragma once
// The save race, run from the user's side: rounds of a document saving its changes while
// another program acts on the file (SaveRacePlan.h lists the acts and when they fall), judged
// from the outside (SaveRaceOracle.h holds the rules). A round:
//
//   1. the other program makes the round's files (SaveRaceOtherProgram.h) in a folder of its own;
//   2. the driver opens the document on the name (a.db, or link.db) and adds its rows;
//   3. File > Save; the act is set off at its moment (or after it, or after the save);
//   4. the files are read and the word judged; the act is undone (flags, permissions, a read);
//   5. where the plan asks, File > Save once more, judged the same way;
//   6. the document is closed, and the close judged.
//
// Wider rounds (`PlanLimits::wider`) add: the file's mode and owner set before the document
// opens it or before the save; the user's statements typed in the Query tab before the save;
// after a HardLink, a commit through the second name once the save has ended (before the
// save's files are read); the second edit, typed in the Query tab before the save again; the
// read in place as the user at each step where a read-only file is still read-only, and once
// more after the round, every act undone (NoLockOut). The table then also counts the rounds by
// the save's road and file mode.
//
// On the first broken rule the runner stops and prints the round: its seed and number, which
// replay it alone (`run(driver, seed, round, 1)`), its plan, the save's moments, the act's
// record, each step's word and files. Every round is tallied by act and phase; `table()`
// prints it.
//
// From a gtest:
//     SaveRaceModel::Runner runner;
//     const auto range = SaveRaceModel::Runner::rangeFromEnvironment(20240611, 0, 14);
//     const auto result = runner.run(driver, range.seed, range.first, range.count);
//     EXPECT_TRUE(result.passed) << result.failure.toStdString();
// A long-run script sets TABULO_SAVE_RACE_SEED, TABULO_SAVE_RACE_FIRST and
// TABULO_SAVE_RACE_ROUNDS for the same test.

#include "SaveRaceDriver.h"
#include "SaveRacePlan.h"

#include <QMap>
#include <QString>

#include <memory>

class QTemporaryDir;

namespace SaveRaceModel {

class OtherProgram;

struct RunnerOptions
{
    QString folder;                 // where the rounds' folders are made; empty: a temporary folder
    PlanLimits limits;
    qint64 finishMarginUs = 500;    // rule A1
    bool print = true;              // the failing round and the table to stderr
    bool plainUser = false;         // the test works as a user whom file modes bind (PlainUserFileAccess)
};

struct RunResult
{
    bool passed = true;
    int rounds = 0;                 // rounds run, the failing one included
    QString failure;                // the failing round, as printed
    QString brokenRule;             // the first rule it broke (empty: the model itself failed)
};

class Runner
{
public:
    explicit Runner(RunnerOptions options = {});
    ~Runner();

    RunResult run(SaveDriver& driver, quint64 seed, int firstRound, int count);
    // Rounds by act and phase, with the first word of each and the rows lost where excused.
    QString table() const;

    struct Range
    {
        quint64 seed;
        int first;
        int count;
    };
    static Range rangeFromEnvironment(quint64 seed, int first, int count);

private:
    struct Tally
    {
        int rounds = 0;
        int words[4] = {};
        int excusedLosses = 0;
        int failed = 0;
    };
    // Empty when the round kept every rule.
    QString runRound(SaveDriver& driver, const Plan& plan, QString& brokenRule);

    RunnerOptions options;
    std::unique_ptr<QTemporaryDir> ownFolder;
    std::unique_ptr<OtherProgram> other;
    QMap<QPair<int, int>, Tally> tallies; // (act, phase)
    QMap<QPair<int, int>, Tally> roads;   // (road, file mode), wider rounds
    QStringList excusedTexts;             // words that excused a loss, for a person to read
};

} // namespace SaveRaceModel
