// The program's schema edits against the independent oracle: each generated edit made in
// a document's window as a user makes it (DesignerSchemaEditDriver), SQLite's own ALTER
// TABLE or its 12-step rebuild the reference. A fixed set of seeds runs here; long runs:
//   scripts/schema-edit-oracle.sh [count] [first seed]

#include "DesignerSchemaEditDriver.h"
#include "SchemaEditCaseGenerator.h"
#include "SchemaEditRunner.h"

#include "VTUserDefaults.h"

#include <QMap>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <thread>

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

// Names the seed that hangs: when one seed takes longer than only a hang takes (a case,
// shrinking aside, is done in seconds), says which and ends the program, so that a long
// run's slice reports the seed instead of standing still.
class HangWatch
{
public:
    explicit HangWatch(std::chrono::minutes limit)
        : m_limit(limit)
        , m_thread([this] { watch(); })
    {
    }
    ~HangWatch()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_over = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    void started(quint64 seed)
    {
        const std::lock_guard lock(m_mutex);
        m_seed = seed;
        m_since = std::chrono::steady_clock::now();
    }

private:
    void watch()
    {
        std::unique_lock lock(m_mutex);
        while (!m_over) {
            m_wake.wait_for(lock, std::chrono::seconds(5));
            if (!m_over && m_seed && std::chrono::steady_clock::now() - m_since > m_limit) {
                std::cout << "seed " << m_seed << " hung: no answer within " << m_limit.count() << " minutes"
                          << std::endl;
                std::_Exit(3);
            }
        }
    }

    std::chrono::minutes m_limit;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_over = false;
    quint64 m_seed = 0;
    std::chrono::steady_clock::time_point m_since;
    std::thread m_thread;
};

// Runs the runner's cases over the seeds of the environment or the fixed set, names each
// failing one, and prints the tally.
void runSeeds(DesignerSchemaEditDriver& driver, SchemaEditRunner& runner, int fixedCount)
{
    const auto [first, count] = SchemaEditRunner::seeds(1, fixedCount);
    // A long run may go on past a failing seed (SCHEMA_EDIT_KEEP_GOING=1): each seed is
    // named as it starts and each failing one reported as it failed, unshrunk (shrinking
    // runs the case hundreds of times); a single seed shrinks as ever.
    const bool keepGoing = qEnvironmentVariable("SCHEMA_EDIT_KEEP_GOING") == QLatin1String("1");
    HangWatch watch(std::chrono::minutes(keepGoing ? 10 : 30));
    QMap<QString, int> tally;
    for (quint64 seed = first; seed < first + quint64(count); ++seed) {
        watch.started(seed);
        if (keepGoing) {
            std::cout << "seed " << seed << " started" << std::endl;
            const SchemaCase schemaCase = runner.draw(seed);
            const Verdict verdict = runner.check(schemaCase);
            ++tally[SchemaEditJudge::name(verdict.outcome)];
            if (!SchemaEditJudge::isFailure(verdict.outcome))
                continue;
            ADD_FAILURE() << SchemaEditRunner::report(schemaCase, verdict).toStdString();
            std::cout << "seed " << seed << " failed: " << SchemaEditJudge::name(verdict.outcome).toStdString()
                      << std::endl;
            continue;
        }
        const auto summary = runner.run(seed, 1);
        for (auto it = summary.tally.cbegin(); it != summary.tally.cend(); ++it)
            tally[it.key()] += it.value();
        if (!summary.failed)
            continue;
        ADD_FAILURE() << summary.report.toStdString();
        break;
    }
    QStringList counts;
    for (auto it = tally.cbegin(); it != tally.cend(); ++it)
        counts << QStringLiteral("%1 %2").arg(it.value()).arg(it.key());
    std::cout << "seeds " << first << " to " << first + quint64(count) - 1 << ": " << counts.join(", ").toStdString()
              << "\nlongest wait of the window: " << driver.longestWaitMs() << " ms" << std::endl;
}

} // namespace

TEST_F(SchemaEditOracleTest, DesignerEditsAnswerAsSQLiteOverAFixedSetOfSeeds)
{
    DesignerSchemaEditDriver driver;
    SchemaEditRunner runner(driver);
    runSeeds(driver, runner, 30);
}

// Columns and tables whose names a Unicode case fold would make one (SQLite keeps them
// apart), joined by cascading foreign keys, edited with and without a TEMP object of the
// same name in the session.
TEST_F(SchemaEditOracleTest, TwinNamesAndTempObjectsAnswerAsSQLiteOverAFixedSetOfSeeds)
{
    DesignerSchemaEditDriver driver;
    SchemaEditRunner runner(driver);
    runner.drawTwins();
    runSeeds(driver, runner, 20);
}
