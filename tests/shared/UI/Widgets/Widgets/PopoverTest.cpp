#include "TestSupport.h"
#include "VTPopover.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

TEST(VTPopover, ShowsBesideItsControlOnThePreferredSideAndSaysWhenItCloses)
{
    auto window = std::make_unique<QWidget>();
    window->resize(600, 600);
    auto* button = new QPushButton(QStringLiteral("History"), window.get());
    button->move(250, 400);
    window->show();
    const QRect screen = window->screen()->availableGeometry();
    window->move(screen.topLeft() + QPoint(50, 50));
    QCoreApplication::processEvents();

    auto* popover = new VTPopover(button);
    auto* content = new QLineEdit;
    content->setMinimumSize(200, 120);
    popover->setContentView(content);
    EXPECT_EQ(popover->contentView(), content);
    int closes = 0;
    QObject::connect(popover, &VTPopover::popoverDidClose, [&closes] { ++closes; });

    const QRect anchor(button->mapToGlobal(QPoint(0, 0)), button->size());
    popover->showRelativeToRect(button->rect(), button, Qt::TopEdge);
    EXPECT_TRUE(popover->isShown());
    EXPECT_LE(popover->geometry().bottom(), anchor.top()) << "above the button";
    EXPECT_GE(popover->width(), 200);
    EXPECT_TRUE(TestSupport::pumpUntil([&] { return content->hasFocus(); }, 2000)) << "the content takes the keys";

    QTest::keyClick(content, Qt::Key_Escape);
    EXPECT_TRUE(TestSupport::pumpUntil([&] { return !popover->isShown(); }, 2000));
    EXPECT_EQ(closes, 1);

    // No room above the top of the screen: below.
    button->move(250, 0);
    window->move(screen.topLeft());
    QCoreApplication::processEvents();
    popover->showRelativeToRect(button->rect(), button, Qt::TopEdge);
    EXPECT_GE(popover->geometry().top(), button->mapToGlobal(QPoint(0, button->height())).y() - 1);
    popover->performClose();
    EXPECT_EQ(closes, 2);
}
