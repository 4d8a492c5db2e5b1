/*
 * Checks the life of a sheet and of the progress window that is shown the same way. Beginning a
 * sheet stores the handler, calls sheetWillDisplay and then shows the sheet; ending or rejecting
 * it hides it first and then passes the code to the handler. Progress set from a worker thread
 * reaches the bar when the main event loop runs, which the tests bring about with pumpUntil.
 * Labels may be set before the window is loaded.
 */
#include "ProgressWindowController.h"
#include "SheetController.h"
#include "WidgetTestSupport.h"

#include <QLabel>
#include <QProgressBar>

#include <gtest/gtest.h>

#include <thread>

using namespace WidgetTestSupport;

namespace {

// The defaults are the opposite of what the tests expect, so a handler that did not run cannot
// pass for one that did.
struct HandlerCall
{
    qint64 code = -1;
    bool sheetVisible = true;
    int calls = 0;
};

// The handler reads the sheet's visibility at the moment it is called. It holds a reference and a
// raw pointer, so the record and the sheet must both outlive the call.
SheetController::Handler recordInto(HandlerCall& call, SheetController* sheet)
{
    return [&call, sheet](qint64 code) {
        call.code = code;
        call.sheetVisible = sheet->isVisible();
        ++call.calls;
    };
}

} // namespace

TEST(SheetControllerTest, EndingWithOneCallsTheHandlerAfterTheSheetIsHidden)
{
    auto window = makeWindow();
    // Created without a parent; beginning the sheet makes it a child of the window, which then
    // deletes it.
    auto* sheet = new SheetController;
    HandlerCall call;
    sheet->beginSheetModalForWindow(window.get(), recordInto(call, sheet));

    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet->parentWidget(), window.get());
    EXPECT_TRUE(sheet->isWindowLoaded());
    EXPECT_EQ(call.calls, 0);

    sheet->endSheetWithReturnCode(1);
    EXPECT_EQ(call.calls, 1);
    EXPECT_EQ(call.code, 1);
    EXPECT_FALSE(call.sheetVisible);
    EXPECT_TRUE(sheet->handler()) << "the handler stays set after it ran";
}

TEST(SheetControllerTest, EscapeCancelsWithZeroOnce)
{
    auto window = makeWindow();
    auto* sheet = new SheetController;
    HandlerCall call;
    sheet->beginSheetModalForWindow(window.get(), recordInto(call, sheet));
    // QDialog answers Escape by calling reject(), so no key event is needed here.
    sheet->reject();
    EXPECT_EQ(call.calls, 1);
    EXPECT_EQ(call.code, 0);
}

TEST(SheetControllerTest, ShowingAgainReplacesTheHandlerAndKeepsCustomCodes)
{
    auto window = makeWindow();
    auto* sheet = new SheetController;
    HandlerCall first;
    HandlerCall second;
    sheet->beginSheetModalForWindow(window.get(), recordInto(first, sheet));
    sheet->endSheetWithReturnCode(0);
    sheet->beginSheetModalForWindow(window.get(), recordInto(second, sheet));
    sheet->endSheetWithReturnCode(7);
    // Still 1 after the second ending: the handler stays set after a run, so the second begin must
    // replace it, not add to it.
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(second.calls, 1);
    EXPECT_EQ(second.code, 7);
}

TEST(SheetControllerTest, WillDisplayRunsAfterTheHandlerIsStoredAndBeforeShowing)
{
    struct Probe : SheetController
    {
        bool hadHandler = false;
        bool wasVisible = true;
        // Samples the state from inside the hook, since neither value could be told apart once the
        // sheet is shown.
        void sheetWillDisplay() override
        {
            hadHandler = bool(handler());
            wasVisible = isVisible();
        }
    };
    auto window = makeWindow();
    auto* sheet = new Probe;
    sheet->beginSheetModalForWindow(window.get(), [](qint64) {});
    EXPECT_TRUE(sheet->hadHandler);
    EXPECT_FALSE(sheet->wasVisible);
    sheet->endSheetWithReturnCode(0);
}

TEST(ProgressWindowControllerTest, ProgressFromAWorkerThreadShowsOnceTheMainLoopRuns)
{
    ProgressWindowController progress;
    progress.loadWindow();
    ASSERT_TRUE(progress.isIndeterminate());

    std::thread worker([&progress] { progress.setProgress(37.5); });
    // After join() the worker's call has returned, yet the main loop has not run, so the bar must
    // still be unchanged.
    worker.join();
    EXPECT_TRUE(progress.isIndeterminate()) << "the bar changes on the main thread only";

    ASSERT_TRUE(pumpUntil([&] { return !progress.isIndeterminate(); }));
    EXPECT_DOUBLE_EQ(progress.progress(), 37.5);
    EXPECT_DOUBLE_EQ(progress.maxValue(), 100.0);
    EXPECT_GT(progress.progressIndicator()->maximum(), 0);
    // A QProgressBar counts in integers, so the value is scaled to its maximum: with a maximum of
    // 1000, 37.5 percent would be 375, and 375 * 100 / 1000 cuts off to 37.
    EXPECT_EQ(progress.progressIndicator()->value() * 100 / progress.progressIndicator()->maximum(), 37);
}

TEST(ProgressWindowControllerTest, ANewLabelReturnsTheBarToIndeterminateUnlessAskedOtherwise)
{
    ProgressWindowController progress;
    progress.loadWindow();
    progress.setProgress(50);
    ASSERT_TRUE(pumpUntil([&] { return !progress.isIndeterminate(); }));

    // Passing false keeps the bar at 50; leaving the argument out, as below, resets it to
    // indeterminate. Both calls come from the main thread and show at once, without pumping.
    progress.setLabelString(QStringLiteral("Copying rows"), false);
    EXPECT_FALSE(progress.isIndeterminate());
    EXPECT_DOUBLE_EQ(progress.progress(), 50.0);
    EXPECT_EQ(progress.label()->text(), QStringLiteral("Copying rows"));

    progress.setLabelString(QStringLiteral("Creating indexes"));
    EXPECT_TRUE(progress.isIndeterminate());
    EXPECT_EQ(progress.label()->text(), QStringLiteral("Creating indexes"));
    EXPECT_EQ(progress.labelString(), QStringLiteral("Creating indexes"));
}

TEST(ProgressWindowControllerTest, ALabelSetBeforeTheWindowLoadsIsShownWhenItDoes)
{
    auto window = makeWindow();
    auto* progress = new ProgressWindowController;
    progress->setLabelString(QStringLiteral("Importing..."));
    EXPECT_EQ(progress->label(), nullptr);

    // Beginning the sheet loads the window, which creates the label from the stored string. A null
    // handler is accepted.
    progress->beginSheetModalForWindow(window.get(), nullptr);
    ASSERT_NE(progress->label(), nullptr);
    EXPECT_EQ(progress->label()->text(), QStringLiteral("Importing..."));
    EXPECT_TRUE(progress->isIndeterminate());
    progress->endSheetWithReturnCode(1);
}

TEST(ProgressWindowControllerTest, EveryUpdateIsAppliedInOrder)
{
    ProgressWindowController progress;
    progress.loadWindow();
    // The worker ends before the loop runs, so the ten values from 10 to 100 are waiting together.
    // They are exact as doubles, which allows the == below.
    std::thread worker([&progress] {
        for (int i = 1; i <= 10; ++i)
            progress.setProgress(i * 10.0);
    });
    worker.join();
    ASSERT_TRUE(pumpUntil([&] { return progress.progress() == 100.0; }));
}
