#include "VTLogHelper.h"
#include "VTLogHelperDelegate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace {

// Holds every log line until it is let go.
class HoldingDelegate : public VTLogHelperDelegate
{
public:
    void logMessage(VTLogHelper&, const QString&) override
    {
        entered.store(true);
        while (!released.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        finished.store(true);
    }

    std::atomic<bool> entered{false};
    std::atomic<bool> released{false};
    std::atomic<bool> finished{false};
};

} // namespace

// A delegate taken away while another thread is inside it is not freed under that call:
// setDelegate returns only once the call has ended.
TEST(VTLogHelper, ReplacingTheDelegateWaitsForACallUnderWay)
{
    VTLogHelper& helper = VTLogHelper::sharedInstance();
    HoldingDelegate delegate;
    helper.setDelegate(&delegate);
    std::thread logger([&helper] { helper.logMessage(QStringLiteral("line")); });
    while (!delegate.entered.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    auto cleared = std::async(std::launch::async, [&helper] { helper.setDelegate(nullptr); });
    EXPECT_EQ(cleared.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    delegate.released.store(true);
    cleared.wait();
    EXPECT_TRUE(delegate.finished.load());
    EXPECT_EQ(helper.delegate(), nullptr);
    logger.join();
}
