#include "VTCoreTasks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

TEST(VTCoreTasks, EveryTaskRunsOnceAndItsResultIsThereAfterwards)
{
    for (const size_t count : {size_t(0), size_t(1), size_t(3), size_t(1000)}) {
        std::vector<int> runs(count, 0);
        VTCoreTasks::run(count, [&runs](size_t task) { runs[task] += 1; });
        EXPECT_EQ(runs, std::vector<int>(count, 1)) << count << " tasks";
    }
}

TEST(VTCoreTasks, AFailingTaskIsReportedToTheCallerOnceEveryThreadHasEnded)
{
    std::atomic<int> running{0};
    std::atomic<int> ended{0};
    EXPECT_THROW(VTCoreTasks::run(64,
                                  [&](size_t task) {
                                      running += 1;
                                      if (task == 5)
                                          throw std::runtime_error("task 5 failed");
                                      ended += 1;
                                      running -= 1;
                                  }),
                 std::runtime_error);
    EXPECT_EQ(running.load(), 1) << "only the failed task is left unfinished: the others ended before the call did";
    EXPECT_LT(ended.load(), 64);
}
