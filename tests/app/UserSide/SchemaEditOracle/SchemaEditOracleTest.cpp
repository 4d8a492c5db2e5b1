// The program's schema edits against the independent oracle: each generated edit made in
// a document's window as a user makes it (DesignerSchemaEditDriver), SQLite's own ALTER
// TABLE or its 12-step rebuild the reference. A fixed set of seeds runs here; long runs:
//   scripts/schema-edit-oracle.sh [count] [first seed]

#include "DesignerSchemaEditDriver.h"
#include "SchemaEditRunner.h"

#include "VTUserDefaults.h"

#include <QMap>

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

TEST_F(SchemaEditOracleTest, DesignerEditsAnswerAsSQLiteOverAFixedSetOfSeeds)
{
    DesignerSchemaEditDriver driver;
    SchemaEditRunner runner(driver);
    const auto [first, count] = SchemaEditRunner::seeds(1, 30);
    const bool keepGoing = qEnvironmentVariable("SCHEMA_EDIT_KEEP_GOING") == QLatin1String("1");
    QMap<QString, int> tally;
    for (quint64 seed = first; seed < first + quint64(count); ++seed) {
        const auto summary = runner.run(seed, 1);
        for (auto it = summary.tally.cbegin(); it != summary.tally.cend(); ++it)
            tally[it.key()] += it.value();
        if (!summary.failed)
            continue;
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
