// The user-side grid model (GridUserRunner) played through the program's own document
// window (WindowGridUserDriver): a fixed set of seeds in the suite; scripts/grid-user-model.sh
// runs any number of them and prints the first sequence that differs, shrunk.
//
// TABULO_GRID_MODEL_SEED (first seed) and TABULO_GRID_MODEL_SEQUENCES (how many) choose other
// seeds; TABULO_GRID_MODEL_REPLAY="seed" or "seed:step,step,..." plays one sequence (its kept
// steps) as a report printed it; TABULO_GRID_MODEL_COUNT_ALL plays every seed whole and lists
// each one that differs; with TABULO_GRID_MODEL_REPORTS naming a folder, each difference's whole
// report (its steps and what differed) is written there as seed-N.txt.
// TABULO_GRID_MODEL_FOCUS=replace draws every sequence over the tables whose rows SQLite deletes
// or puts in by REPLACE (ON CONFLICT REPLACE keys and UNIQUE columns, triggers that INSERT OR
// REPLACE) and tables whose every column has a default; =all draws them among the rest.
// TABULO_GRID_MODEL_STALE_ROWS=1 lets a grid keep rows the file no longer holds, and judges
// the next act on such a row instead (it must be refused, nothing written).
#include "GridUserRunner.h"
#include "WindowGridUserDriver.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

quint64 gridModelNumber(const char* name, quint64 fallback)
{
    bool given = false;
    const quint64 value = qEnvironmentVariable(name).toULongLong(&given);
    return given ? value : fallback;
}

bool seedsChosenOutside()
{
    for (const char* name : {"TABULO_GRID_MODEL_SEED", "TABULO_GRID_MODEL_SEQUENCES", "TABULO_GRID_MODEL_REPLAY",
                             "TABULO_GRID_MODEL_COUNT_ALL"})
        if (qEnvironmentVariableIsSet(name))
            return true;
    return false;
}

GridUserModel::RunnerOptions environmentOptions(GridUserModel::Focus focus)
{
    GridUserModel::RunnerOptions options;
    options.focus = focus;
    options.staleRowsAllowed = qEnvironmentVariableIntValue("TABULO_GRID_MODEL_STALE_ROWS") != 0;
    options.keyRefusalNamesColumn = true;
    options.progress = [](quint64 seed, int steps) {
        if (qEnvironmentVariableIsSet("TABULO_GRID_MODEL_PROGRESS"))
            std::fprintf(stderr, "seed %llu held (%d steps)\n", static_cast<unsigned long long>(seed), steps);
    };
    return options;
}

} // namespace

TEST(GridUserWindow, TheFixedSeedsAgreeWithPlainSql)
{
    WindowGridUserDriver driver;
    const GridUserModel::RunnerOptions options =
        environmentOptions(GridUserModel::Scenario::focusNamed(qEnvironmentVariable("TABULO_GRID_MODEL_FOCUS")));
    GridUserModel::Runner runner(driver, options);
    const QString replay = qEnvironmentVariable("TABULO_GRID_MODEL_REPLAY");
    if (!replay.isEmpty()) {
        QList<int> kept;
        for (const QString& step : replay.section(QLatin1Char(':'), 1).split(QLatin1Char(','), Qt::SkipEmptyParts))
            kept << step.toInt();
        const GridUserModel::RunReport report = runner.replay(replay.section(QLatin1Char(':'), 0, 0).toULongLong(), kept);
        EXPECT_FALSE(report.differs) << report.text.toStdString();
        return;
    }
    const quint64 first = gridModelNumber("TABULO_GRID_MODEL_SEED", 1);
    const int count = int(gridModelNumber("TABULO_GRID_MODEL_SEQUENCES", 16));
    if (qEnvironmentVariableIsSet("TABULO_GRID_MODEL_COUNT_ALL")) {
        // Counting only: every seed played whole, each difference's seed and first line, on
        // to the next (not shrunk: replay a seed to see it shrunk).
        GridUserModel::RunnerOptions counting = options;
        counting.shrinkRuns = 0;
        GridUserModel::Runner counter(driver, counting);
        int differing = 0;
        int steps = 0;
        for (int i = 0; i < count; ++i) {
            const GridUserModel::RunReport report = counter.run(first + quint64(i), 1);
            steps += report.steps;
            if (!report.differs)
                continue;
            ++differing;
            const QString last = report.text.section(QStringLiteral("difference after step"), 1);
            std::fprintf(stderr, "DIFFERS seed %llu: %s\n", static_cast<unsigned long long>(report.seed),
                         qPrintable(last.section(QLatin1Char('\n'), 1, 1)));
            if (const QString folder = qEnvironmentVariable("TABULO_GRID_MODEL_REPORTS"); !folder.isEmpty()) {
                QFile file(QDir(folder).filePath(QStringLiteral("seed-%1.txt").arg(report.seed)));
                if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                    file.write(report.text.toUtf8());
            }
        }
        std::fprintf(stderr, "GRID MODEL SEQUENCES RAN %d, STEPS %d, DIFFERED %d\n", count, steps, differing);
        EXPECT_EQ(differing, 0);
        return;
    }
    const GridUserModel::RunReport report = runner.run(first, count);
    std::fprintf(stderr, "GRID MODEL SEQUENCES RAN %d, STEPS %d, DIFFERED %d\n", report.sequences, report.steps,
                 report.differs ? 1 : 0);
    EXPECT_FALSE(report.differs) << "differs.\n" << report.text.toStdString();
}

// A fixed set of sequences over the tables whose rows SQLite deletes or puts in by REPLACE and
// the tables whose every column has a default. The seeds of the second list met the grids'
// faults before they were mended (a replaced row left shown, "+" asking for values that every
// column defaults); both tests judge that the refusal of a text an integer key cannot take
// names the column.
TEST(GridUserWindow, TheReplaceSeedsAgreeWithPlainSql)
{
    if (seedsChosenOutside())
        GTEST_SKIP() << "seeds chosen outside: the first test plays them";
    const QList<quint64> holding{2, 3, 8, 9, 10, 12, 13, 14, 15, 16, 17, 18, 21, 22, 23, 24};
    const QList<quint64> mended{1, 4, 5, 7, 11, 20, 33, 35, 52, 58};
    const QList<quint64> seeds = holding + mended;
    WindowGridUserDriver driver;
    GridUserModel::Runner runner(driver, environmentOptions(GridUserModel::Focus::Replace));
    int steps = 0;
    for (const quint64 seed : seeds) {
        const GridUserModel::RunReport report = runner.run(seed, 1);
        steps += report.steps;
        ASSERT_FALSE(report.differs) << "differs.\n" << report.text.toStdString();
    }
    std::fprintf(stderr, "GRID MODEL SEQUENCES RAN %d, STEPS %d, DIFFERED 0\n", int(seeds.size()), steps);
}
