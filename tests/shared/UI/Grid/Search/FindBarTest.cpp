/*
 * Tests the find bar and the floating panel that appears when a search wraps round. PlacedBar puts
 * a bar into a shown, active dialog and connects it to a Searcher, which records each request and
 * returns a preset answer; a test acts on the bar and then reads the Searcher. The panel belongs
 * to one shared controller that keeps the same window from one call to the next, so its test runs
 * the fade to its end.
 */
#include "EventPump.h"
#include "VTSearchTableViewController.h"
#include "VTSearchTableViewControllerDelegate.h"
#include "VTSearchWrappedBezelController.h"
#include "VTSearchWrappedBezelWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPropertyAnimation>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// A grid stand-in that records what the bar asks and answers as told.
struct Searcher : VTSearchTableViewControllerDelegate
{
    void searchTableViewControllerFinished(VTSearchTableViewController*) override { ++finished; }
    bool searchForString(const QString& text, bool forward) override
    {
        requests.append({text, forward});
        return answer;
    }

    QList<QPair<QString, bool>> requests;
    int finished = 0;
    // Stands for whether a match was found; a test sets it to false to make the bar beep.
    bool answer = true;
};

// The bar placed in a dialog, as a grid places it in its view.
struct PlacedBar
{
    PlacedBar()
    {
        bar.setSearchTableViewControllerDelegate(&searcher);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(bar.view());
        window.show();
        QApplication::setActiveWindow(&window);
        // Comes after the window is shown and active, because a field can only hold keyboard focus
        // in an active window.
        bar.activate();
        QApplication::processEvents();
    }
    // Runs before any member is destroyed, so the bar no longer refers to the searcher while the
    // bar and the window are torn down.
    ~PlacedBar() { bar.setSearchTableViewControllerDelegate(nullptr); }

    Searcher searcher;
    QDialog window;
    VTSearchTableViewController bar;
};

} // namespace

TEST(FindBar, EscapeClosesTheBarThroughTheDelegateOnly)
{
    PlacedBar placed;
    // A QDialog rejects itself when Escape reaches it, so this spy shows whether the bar let the
    // key pass on to its window.
    QSignalSpy rejected(&placed.window, &QDialog::rejected);
    placed.bar.searchField()->setText(QStringLiteral("abc"));
    QTest::keyClick(placed.bar.searchField(), Qt::Key_Escape);
    EXPECT_EQ(placed.searcher.finished, 1);
    EXPECT_EQ(rejected.count(), 0) << "the key went no further than the bar";
    EXPECT_TRUE(placed.window.isVisible());
    // The bar only reports that it is finished. Hiding it is left to the delegate, and the text
    // stays for the next search.
    EXPECT_EQ(placed.bar.searchField()->text(), QStringLiteral("abc"));
}

TEST(FindBar, TheControlsAndKeysAskForTheirDirection)
{
    struct Case
    {
        const char* name;
        std::function<void(VTSearchTableViewController&)> act;
        bool forward;
    };
    // Segment 0 alone means backwards; other numbers, such as 5, count as forward. The buttons and
    // keys must arrive at the same two directions, with Shift reversing Return.
    const QList<Case> cases{
        {"segment 0", [](VTSearchTableViewController& b) { b.onForwardBackwardSegmentedControl(0); }, false},
        {"segment 1", [](VTSearchTableViewController& b) { b.onForwardBackwardSegmentedControl(1); }, true},
        {"any other segment", [](VTSearchTableViewController& b) { b.onForwardBackwardSegmentedControl(5); }, true},
        {"the left button", [](VTSearchTableViewController& b) { b.segmentButton(0)->click(); }, false},
        {"the right button", [](VTSearchTableViewController& b) { b.segmentButton(1)->click(); }, true},
        {"Return", [](VTSearchTableViewController& b) { QTest::keyClick(b.searchField(), Qt::Key_Return); }, true},
        {"Shift+Return",
         [](VTSearchTableViewController& b) { QTest::keyClick(b.searchField(), Qt::Key_Return, Qt::ShiftModifier); },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new bar for each case starts with an empty list of requests.
        PlacedBar placed;
        placed.bar.searchField()->setText(QStringLiteral("Needle"));
        c.act(placed.bar);
        // Exactly one request shows that a click or key is not handled twice, and makes the
        // first() calls below valid.
        ASSERT_EQ(placed.searcher.requests.size(), 1);
        EXPECT_EQ(placed.searcher.requests.first().first, QStringLiteral("Needle"));
        EXPECT_EQ(placed.searcher.requests.first().second, c.forward);
    }
}

TEST(FindBar, AnEmptyTextOrNoMatchBeeps)
{
    PlacedBar placed;
    QSignalSpy beeps(&placed.bar, &VTSearchTableViewController::beeped);
    // The beep count runs on through the test: 1 for the empty field, still 1 after a match, 2
    // after the search without one.
    placed.bar.onSearchForward();
    EXPECT_EQ(beeps.count(), 1) << "an empty field beeps";
    EXPECT_TRUE(placed.searcher.requests.isEmpty()) << "and asks nothing";

    placed.bar.searchField()->setText(QStringLiteral("x"));
    placed.bar.onSearchBackwards();
    EXPECT_EQ(beeps.count(), 1) << "a match is silent";
    placed.searcher.answer = false;
    placed.bar.onSearchBackwards();
    EXPECT_EQ(beeps.count(), 2) << "no match beeps";

    VTSearchTableViewController alone;
    QSignalSpy aloneBeeps(&alone, &VTSearchTableViewController::beeped);
    // Creates the view, so that the delegate is the only thing this bar lacks.
    alone.view();
    alone.requestSearchForString(QStringLiteral("x"), true);
    EXPECT_EQ(aloneBeeps.count(), 0) << "without a delegate nothing happens";
    // Nothing is compared afterwards; closing a bar without a delegate only has to return
    // normally.
    alone.onDone();
}

TEST(FindBar, HiddenWhenItsViewOrItsPlaceIsOutOfSight)
{
    VTSearchTableViewController bar;
    EXPECT_TRUE(bar.isHidden()) << "no view yet";
    QWidget* view = bar.view();
    EXPECT_TRUE(bar.isHidden()) << "not placed";
    QWidget place;
    auto* layout = new QVBoxLayout(&place);
    layout->addWidget(view);
    place.show();
    // Showing the parent is enough, since a widget added to its layout is shown with it.
    EXPECT_FALSE(bar.isHidden());
    view->hide();
    EXPECT_TRUE(bar.isHidden()) << "the view hidden";
    // Undoes the explicit hide, so that the last check depends on the parent alone.
    view->show();
    // The view itself was not hidden, so QWidget::isHidden() would answer false for it here. The
    // bar has to take its parent's visibility into account.
    place.hide();
    EXPECT_TRUE(bar.isHidden()) << "its place hidden";
}

TEST(WrappedBezel, IsAFramelessPanelThatNeverTakesFocusOrClicks)
{
    // Asks for an ordinary titled window on purpose, to show that the class puts its own flags in
    // place.
    VTSearchWrappedBezelWindow window(nullptr, Qt::Window | Qt::WindowTitleHint);
    const Qt::WindowFlags flags = window.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint)) << "whatever it was made with";
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(flags.testFlag(Qt::WindowTransparentForInput));
    EXPECT_TRUE(flags.testFlag(Qt::NoDropShadowWindowHint));
    EXPECT_TRUE(window.testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(window.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_EQ(window.focusPolicy(), Qt::NoFocus);
}

TEST(WrappedBezel, ShowsCentredAndRestartsItsFadeWithoutTakingFocus)
{
    PlacedBar placed;
    // The check at the end that focus stayed in the field proves something only if the field had
    // it at the start.
    ASSERT_TRUE(placed.bar.searchField()->hasFocus());
    VTSearchWrappedBezelController::displayFloatingPanelAt(QPoint(500, 400));
    VTSearchWrappedBezelController& bezel = VTSearchWrappedBezelController::sharedController();
    VTSearchWrappedBezelWindow* panel = bezel.window();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    // The given point is the panel's middle, so its top left corner lies half the width to the
    // left and half the height above, in whole pixels.
    EXPECT_EQ(panel->geometry().center(), QRect(QPoint(500, 400) - QPoint(panel->width() / 2, panel->height() / 2),
                                                 panel->size())
                                              .center());
    // The duration is in milliseconds, so the fade takes just under a second.
    EXPECT_EQ(bezel.fade()->duration(), 900);
    EXPECT_EQ(bezel.fade()->state(), QAbstractAnimation::Running);

    // Part way through the fade, a second wrap: the same panel, moved, opaque again.
    TestSupport::pumpUntil([&] { return panel->windowOpacity() < 0.9; });
    // The wait's result is not used, so this line reports a fade that did not get under way.
    EXPECT_LT(panel->windowOpacity(), 0.9);
    VTSearchWrappedBezelController::displayFloatingPanelAt(QPoint(300, 200));
    // The second call reuses the panel, so two wraps in quick succession do not leave two panels
    // on screen.
    EXPECT_EQ(bezel.window(), panel);
    EXPECT_EQ(panel->pos(), QPoint(300 - panel->width() / 2, 200 - panel->height() / 2));
    EXPECT_GT(panel->windowOpacity(), 0.9);
    // No events are processed since the second call, so the call itself must have moved the panel
    // and set the fade back to its start.
    EXPECT_EQ(bezel.fade()->currentTime(), 0);

    EXPECT_TRUE(placed.bar.searchField()->hasFocus()) << "the panel took no focus";
    EXPECT_EQ(QApplication::activeWindow(), &placed.window);

    // It fades out and goes.
    TestSupport::pumpUntil([&] { return bezel.fade()->state() == QAbstractAnimation::Stopped; });
    // The fade ends fully transparent, but the panel must be hidden as well, or an invisible
    // window would stay on top of the others.
    EXPECT_DOUBLE_EQ(panel->windowOpacity(), 0.0);
    EXPECT_FALSE(panel->isVisible());
}
