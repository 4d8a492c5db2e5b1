// The program's schema edits against the independent oracle: each generated edit made in
// a document's window as a user makes it (DesignerSchemaEditDriver), SQLite's own ALTER
// TABLE or its 12-step rebuild the reference. A fixed set of seeds runs here; long runs:
//   scripts/schema-edit-oracle.sh [count] [first seed]

#include "DesignerSchemaEditDriver.h"
#include "SchemaEditRunner.h"

#include "VTUserDefaults.h"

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
    const auto [first, count] = SchemaEditRunner::seeds(1, 40);
    const auto summary = runner.run(first, count);
    std::cout << "seeds " << first << " to " << first + quint64(count) - 1 << ": "
              << SchemaEditRunner::tallyText(summary).toStdString() << "\nlongest wait of the window: "
              << driver.longestWaitMs() << " ms" << std::endl;
    EXPECT_FALSE(summary.failed) << summary.report.toStdString();
}
