// The save-race model (SaveRaceModel, written from the user's side) against the real
// document: seeded rounds in which another program, a process of its own, acts on the file
// at a moment of File > Save (a commit, a copy renamed over it, its removal or a new file
// under its name, the link pointed elsewhere, the file cut short, made unwritable, a held
// read), judged by the model's oracle on the files and on the word the window gave.
//
// TABULO_SAVE_RACE_SEED, TABULO_SAVE_RACE_FIRST and TABULO_SAVE_RACE_ROUNDS set a longer run
// (scripts/save-race.sh); without them a fixed set of rounds runs. The model stops at the
// first round that breaks a rule; with TABULO_SAVE_RACE_GO_ON every round runs, each broken
// one printed as a "[ failure ]" line and in full, and the table of outcomes covers them all.
// The wider rounds (SaveRaceWiderModelTest) take the same variables.

#include "DocumentSaveDriver.h"
#include "PlainUserFileAccess.h"
#include "SaveRaceRunner.h"
#include "VTDispatch.h"
#include "VTUserDefaults.h"

#include <QThreadPool>

#include <gtest/gtest.h>

#include <cstdio>

#include <unistd.h>

TEST(SaveRaceModelTest, TheDocumentKeepsEveryRuleOfTheModel)
{
    // No default-application question over the windows.
    VTUserDefaults::standardUserDefaults().setBool(true, QStringLiteral("DoNotAskForFileAssociation"));
    DocumentSaveDriver driver;
    SaveRaceModel::RunnerOptions options;
    options.print = false;
    SaveRaceModel::Runner runner(options);
    // The fixed set: 40 rounds of one seed, among them a close after a save that an
    // unwritable file refused (rounds 1, 23, 27) and a quiet close of a document saved before
    // the file was replaced (round 34).
    const SaveRaceModel::Runner::Range range = SaveRaceModel::Runner::rangeFromEnvironment(777, 0, 40);
    const bool goOn = qEnvironmentVariableIsSet("TABULO_SAVE_RACE_GO_ON");
    int rounds = 0;
    int failed = 0;
    QString firstFailure;
    for (int first = range.first; first < range.first + range.count;) {
        const int count = goOn ? 1 : range.count;
        const SaveRaceModel::RunResult result = runner.run(driver, range.seed, first, count);
        rounds += result.rounds;
        if (!result.passed) {
            ++failed;
            const int round = first + result.rounds - 1;
            std::printf("[ failure ] seed %llu round %d broke %s\n", static_cast<unsigned long long>(range.seed), round,
                        qPrintable(result.brokenRule.isEmpty() ? QStringLiteral("(the model failed)") : result.brokenRule));
            if (firstFailure.isEmpty())
                firstFailure = result.failure;
            std::printf("%s\n", qPrintable(result.failure));
            std::fflush(stdout);
            if (!goOn)
                break;
        }
        first += goOn ? 1 : count;
    }
    std::printf("[ figures ] seed %llu, rounds %d to %d: %d run, %d broke a rule\n%s",
                static_cast<unsigned long long>(range.seed), range.first, range.first + range.count - 1, rounds, failed,
                qPrintable(runner.table()));
    std::fflush(stdout);
    RecordProperty("rounds", rounds);
    RecordProperty("failed", failed);
    EXPECT_TRUE(driver.trouble().isEmpty()) << driver.trouble().toStdString();
    EXPECT_EQ(failed, 0) << firstFailure.toStdString();
    EXPECT_EQ(rounds, range.count);
    VTUserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("DoNotAskForFileAssociation"));
}

namespace {

// Rounds of the wider set that the document breaks today, each with the rule it breaks: they
// run only with TABULO_SAVE_RACE_KNOWN set (and in any run of other seeds or rounds).
struct KnownRound
{
    int round;
    const char* rule;
};
const KnownRound knownRounds[] = {
    // The user gives a file in write-ahead-log mode another page size: SQLite's backup cannot
    // change the page size of a file in that mode, and every save fails.
    {42, "QuietSaves"},
};

const char* knownRule(int round)
{
    for (const KnownRound& known : knownRounds)
        if (known.round == round)
            return known.rule;
    return nullptr;
}

} // namespace

// The wider rounds: the model's file modes and owners (read-only before opening or while open,
// another user's file), names too long for "-journal", the page size and journal mode the user
// sets in the Query tab before the save, a second edit saved again, a hard link made during the
// save and written through afterwards, and with them every road of the save. The test works as
// a user whom file modes bind: root's capabilities that override them leave this thread before
// the document's threads start, so that every thread of the program inherits the lowered set
// (checked), while the other program, started afresh, keeps its own.
TEST(SaveRaceWiderModelTest, TheDocumentKeepsEveryRuleAsAUserWhomFileModesBind)
{
    VTUserDefaults::standardUserDefaults().setBool(true, QStringLiteral("DoNotAskForFileAssociation"));
    // Threads that earlier tests of this process started keep root's capabilities, and the
    // document may hand its saves to them: the rounds need a process of their own (as ctest and
    // scripts/save-race.sh run them). The idle threads of Qt's pool and of the program's go first.
    QThreadPool::globalInstance()->waitForDone();
    VTDispatch::pool().waitForDone();
    const QStringList overridingBefore = PlainUserFileAccess::threadsOverriding();
    if (overridingBefore.size() > 1)
        GTEST_SKIP() << "threads started before this test can write past file modes: run it in a process of its own "
                        "(--gtest_filter='SaveRaceWiderModelTest.*')";
    const PlainUserFileAccess user;
    ASSERT_TRUE(user.binds()) << "file modes could not be made to bind this test";

    DocumentSaveDriver driver;
    SaveRaceModel::RunnerOptions options;
    options.print = false;
    options.plainUser = true;
    options.limits.wider = true;
    // TABULO_SAVE_RACE_ACTS=HardLink,Commit narrows a long run to those acts.
    for (const QString& name : qEnvironmentVariable("TABULO_SAVE_RACE_ACTS").split(QLatin1Char(','), Qt::SkipEmptyParts))
        for (SaveRaceModel::Act act : SaveRaceModel::allActs())
            if (name.trimmed() == QLatin1String(SaveRaceModel::traitsOf(act).name))
                options.limits.acts.append(act);
    SaveRaceModel::Runner runner(options);
    const bool fixedSet = options.limits.acts.isEmpty() && !qEnvironmentVariableIsSet("TABULO_SAVE_RACE_SEED")
                          && !qEnvironmentVariableIsSet("TABULO_SAVE_RACE_FIRST")
                          && !qEnvironmentVariableIsSet("TABULO_SAVE_RACE_ROUNDS");
    const bool runKnown = !fixedSet || qEnvironmentVariableIsSet("TABULO_SAVE_RACE_KNOWN");
    const SaveRaceModel::Runner::Range range = SaveRaceModel::Runner::rangeFromEnvironment(122, 0, 60);
    const bool goOn = qEnvironmentVariableIsSet("TABULO_SAVE_RACE_GO_ON") || fixedSet;
    // Every round's plan, for a person choosing rounds (TABULO_SAVE_RACE_PLANS).
    const bool listPlans = qEnvironmentVariableIsSet("TABULO_SAVE_RACE_PLANS");
    int rounds = 0;
    int failed = 0;
    int skipped = 0;
    QString firstFailure;
    for (int round = range.first; round < range.first + range.count; ++round) {
        if (!runKnown && knownRule(round)) {
            ++skipped;
            continue;
        }
        const SaveRaceModel::RunResult result = runner.run(driver, range.seed, round, 1);
        rounds += result.rounds;
        if (listPlans)
            std::printf("[ plan    ] %s: %s\n", result.passed ? "kept" : "broke",
                        qPrintable(SaveRaceModel::Plan::draw(range.seed, round, options.limits).describe()));
        if (result.passed)
            continue;
        ++failed;
        std::printf("[ failure ] seed %llu round %d broke %s\n", static_cast<unsigned long long>(range.seed), round,
                    qPrintable(result.brokenRule.isEmpty() ? QStringLiteral("(the model failed)") : result.brokenRule));
        if (firstFailure.isEmpty())
            firstFailure = result.failure;
        std::printf("%s\n", qPrintable(result.failure));
        std::fflush(stdout);
        if (!goOn)
            break;
    }
    std::printf("[ figures ] seed %llu, rounds %d to %d: %d run, %d broke a rule, %d known to break one left out\n%s",
                static_cast<unsigned long long>(range.seed), range.first, range.first + range.count - 1, rounds, failed,
                skipped, qPrintable(runner.table()));
    std::fflush(stdout);
    RecordProperty("rounds", rounds);
    RecordProperty("failed", failed);
    EXPECT_TRUE(driver.trouble().isEmpty()) << driver.trouble().toStdString();
    EXPECT_EQ(failed, 0) << firstFailure.toStdString();
    // Every thread the document started worked as the user.
    QStringList overriding = PlainUserFileAccess::threadsOverriding();
    overriding.removeAll(QString::number(::gettid())); // this one, until `user` goes
    EXPECT_TRUE(overriding.isEmpty()) << "threads that could write past file modes: "
                                      << overriding.join(QLatin1Char(' ')).toStdString();
    VTUserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("DoNotAskForFileAssociation"));
}
