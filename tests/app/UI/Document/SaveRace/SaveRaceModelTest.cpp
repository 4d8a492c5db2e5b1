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

#include "DocumentSaveDriver.h"
#include "SaveRaceRunner.h"
#include "VTUserDefaults.h"

#include <gtest/gtest.h>

#include <cstdio>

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
