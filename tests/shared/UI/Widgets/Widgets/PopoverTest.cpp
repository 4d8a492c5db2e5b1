/*
 * Opens a popover against a button at several heights and checks that it lies on the preferred
 * side, or on the opposite one where the screen leaves too little room. The cases share one window
 * and run in turn. Each moves the button, shows a popover with new content and waits until the
 * closed popover is destroyed.
 */
#include "TestSupport.h"
#include "VTPopover.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

struct PlacementCase
{
    const char* name;
    int buttonY;
    Qt::Edge preferred;
    bool above;
};

} // namespace

TEST(VTPopover, ShowsOnThePreferredSideOfItsControlWhereTheScreenHasRoom)
{
    auto window = std::make_unique<QWidget>();
    window->resize(600, 600);
    auto* button = new QPushButton(QStringLiteral("History"), window.get());
    window->show();
    const QRect screen = window->screen()->availableGeometry();
    window->move(screen.topLeft());
    const PlacementCase cases[] = {
        {"TopWithRoom", 400, Qt::TopEdge, true},
        {"TopWithoutRoom", 0, Qt::TopEdge, false},
        {"BottomWithRoom", 0, Qt::BottomEdge, false},
        {"BottomWithoutRoom", screen.height() - 40, Qt::BottomEdge, true},
    };
    for (const PlacementCase& c : cases) {
        // The window grows to keep the button inside it: with 1000 pixels of screen, the last case
        // puts the button at 960 and makes the window 1000 high, leaving about 40 below for
        // content at least 120 high.
        window->resize(600, std::max(600, c.buttonY + 40));
        button->move(250, c.buttonY);
        QCoreApplication::processEvents();
        auto* content = new QLineEdit;
        content->setMinimumSize(200, 120);
        QPointer<VTPopover> popover = new VTPopover(content, button);
        popover->showRelativeToRect(button->rect(), button, c.preferred);
        // QRect::bottom() is top + height - 1, the last row inside. With the anchor's top at 400
        // the popover may end at 399 at the latest, so the two do not overlap.
        const QRect anchor(button->mapToGlobal(QPoint(0, 0)), button->size());
        if (c.above)
            EXPECT_LE(popover->geometry().bottom(), anchor.top() - 1) << c.name;
        else
            EXPECT_GE(popover->geometry().top(), anchor.bottom() + 1) << c.name;
        EXPECT_GE(popover->height(), 120) << c.name;
        EXPECT_TRUE(TestSupport::pumpUntil([&] { return content->hasFocus(); })) << c.name;
        popover->close();
        EXPECT_TRUE(TestSupport::pumpUntil([&] { return popover.isNull(); })) << "a closed popover goes";
    }
}
