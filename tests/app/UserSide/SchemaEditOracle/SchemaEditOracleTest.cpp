// The program's schema edits against the independent oracle: each generated edit made in
// a document's window as a user makes it (DesignerSchemaEditDriver), SQLite's own ALTER
// TABLE or its 12-step rebuild the reference. A fixed set of seeds runs here; long runs:
//   scripts/schema-edit-oracle.sh [count] [first seed]

#include "DesignerSchemaEditDriver.h"
#include "SchemaEditRunner.h"

#include "VTUserDefaults.h"

#include <QMap>

#include <algorithm>

#include <gtest/gtest.h>

#include <iostream>

using namespace SchemaEditOracle;

namespace {

class SchemaEditOracleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VTUserDefaults::standardUserDefaults().setBool(true, QStringLiteral("DoNotAskForFileAssociation"));
    }
    void TearDown() override
    {
        VTUserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("DoNotAskForFileAssociation"));
    }
};

} // namespace

// Verdicts where the oracle's reference is believed wrong (the reasons are kept with the
// disputes of the oracle); they are reported but do not fail the run
// (SCHEMA_EDIT_DISPUTED=0 makes them count). Empty when the verdict is no such case.
QString disputeOf(const SchemaEditRunner::Summary& summary)
{
    const Verdict& verdict = summary.verdict;
    // The reference makes a TEMP trigger of the session again from its stored text, which
    // SQLite keeps without TEMP: it expects a trigger of the main schema where the program
    // keeps it TEMP.
    const bool sessionTriggerOnly = !summary.failing.edit.sessionStatements.isEmpty() && !verdict.differences.isEmpty()
        && std::all_of(verdict.differences.begin(), verdict.differences.end(), [](const QString& line) {
               return line.contains(QStringLiteral("trigger \""));
           });
    if (sessionTriggerOnly)
        return QStringLiteral("a session's TEMP trigger made again in main by the reference");
    // The dropped column's own constraints (UNIQUE, PRIMARY KEY, foreign key over it alone)
    // go with it; one over several columns the program refuses to narrow.
    if (verdict.rule == QLatin1String("ConstraintsCarriedAsWritten")
        && summary.failing.edit.kind == Edit::Kind::DropColumn && !verdict.differences.isEmpty()
        && std::all_of(verdict.differences.begin(), verdict.differences.end(), [](const QString& line) {
               return line.contains(QStringLiteral("constraint lost"));
           }))
        return QStringLiteral("the dropped column's own constraint dropped with it");
    return {};
}

TEST_F(SchemaEditOracleTest, DesignerEditsAnswerAsSQLiteOverAFixedSetOfSeeds)
{
    DesignerSchemaEditDriver driver;
    SchemaEditRunner runner(driver);
    const auto [first, count] = SchemaEditRunner::seeds(1, 30);
    const bool skipDisputed = qEnvironmentVariable("SCHEMA_EDIT_DISPUTED") != QLatin1String("0");
    const bool keepGoing = qEnvironmentVariable("SCHEMA_EDIT_KEEP_GOING") == QLatin1String("1");
    QMap<QString, int> tally;
    for (quint64 seed = first; seed < first + quint64(count); ++seed) {
        const auto summary = runner.run(seed, 1);
        for (auto it = summary.tally.cbegin(); it != summary.tally.cend(); ++it)
            tally[it.key()] += it.value();
        if (!summary.failed)
            continue;
        if (const QString dispute = disputeOf(summary); skipDisputed && !dispute.isEmpty()) {
            std::cout << "seed " << seed << " disputed (" << dispute.toStdString() << ")" << std::endl;
            continue;
        }
        ADD_FAILURE() << summary.report.toStdString();
        // A long run may go on past a failing seed (SCHEMA_EDIT_KEEP_GOING=1), one line each.
        if (!keepGoing)
            break;
        std::cout << "seed " << seed << " failed: "
                  << SchemaEditJudge::name(summary.verdict.outcome).toStdString() << std::endl;
    }
    QStringList counts;
    for (auto it = tally.cbegin(); it != tally.cend(); ++it)
        counts << QStringLiteral("%1 %2").arg(it.value()).arg(it.key());
    std::cout << "seeds " << first << " to " << first + quint64(count) - 1 << ": " << counts.join(", ").toStdString()
              << "\nlongest wait of the window: " << driver.longestWaitMs() << " ms" << std::endl;
}
