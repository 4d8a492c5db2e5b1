/*
 * Checks that reading a schema reports column loads and tables that take too long, and stays quiet
 * otherwise. Time is faked: the fixture installs a tick source whose readings grow by a fixed
 * step, so durations follow from the number of readings alone. The fixture's delegate collects
 * what the shared log helper passes on, and each test looks at that list after readSchema.
 */
#include "SchemaTestDatabase.h"
#include "VTLogHelper.h"

#include <atomic>

namespace {

class SlowReports : public VTLogHelperDelegate
{
public:
    QList<std::pair<VTError, QVariantMap>> errors;
    Operations supportedOperations() const override { return LogError; }
    void logError(VTLogHelper&, const VTError& e, const QVariantMap& d) override { errors.append({e, d}); }
};

class SlowReportTest : public SchemaTestDatabase
{
protected:
    void SetUp() override
    {
        SchemaTestDatabase::SetUp();
        run(QStringLiteral("CREATE TABLE t (a, b);"));
        VTLogHelper::sharedInstance().setDelegate(&reports);
    }
    void TearDown() override
    {
        // Both hooks are global and outlive the fixture: the helper would keep a pointer to the
        // destroyed reports, and later tests would run on the fake clock.
        VTLogHelper::sharedInstance().setDelegate(nullptr);
        SQLTableManager::setStopwatchTickSource({});
    }

    // Every reading of the clock moves it on by `step` seconds.
    void clockStepping(double step)
    {
        auto now = std::make_shared<std::atomic<quint64>>(0);
        const auto nanoseconds = quint64(step * 1e9);
        // fetch_add returns the value before the addition, so a step of 0.2 s reads 0, 0.2, 0.4,
        // 0.6 s: 0.2 for the column load and 0.6 for the table.
        SQLTableManager::setStopwatchTickSource([now, nanoseconds] { return now->fetch_add(nanoseconds); });
    }

    SlowReports reports;
};

} // namespace

TEST_F(SlowReportTest, ReportsSlowColumnLoadsAndSlowTables)
{
    // Each table reads the clock four times: table start, column start, column end, table end.
    clockStepping(0.2);
    readSchema();
    ASSERT_EQ(reports.errors.size(), 2);
    EXPECT_EQ(reports.errors.at(0).first.domain(), QStringLiteral("com.veltrano.tabulo.slow.processTable"));
    EXPECT_EQ(reports.errors.at(0).first.localizedDescription(), QStringLiteral("Column load took: 0.200 seconds."));
    EXPECT_EQ(reports.errors.at(0).second.value(QStringLiteral("timeTaken")), QVariant(QStringLiteral("200.00ms")));
    EXPECT_EQ(reports.errors.at(1).first.domain(), QStringLiteral("com.veltrano.tabulo.slow.tablesForDatabase"));
    EXPECT_EQ(reports.errors.at(1).first.localizedDescription(), QStringLiteral("Table t took: 0.600 seconds."));
}

TEST_F(SlowReportTest, StaysQuietAtOrBelowTheThresholds)
{
    // Columns take 0.05 s and the table 0.15 s: both under their thresholds.
    clockStepping(0.05);
    readSchema();
    EXPECT_TRUE(reports.errors.isEmpty());
    clockStepping(0.0);
    readSchema();
    EXPECT_TRUE(reports.errors.isEmpty());
}
