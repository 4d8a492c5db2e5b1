/*
 * Checks the shared colour panel and font manager without the pane: a pick reaches the current
 * target only while that target lives, and a font conversion alters only what the user changed.
 * Both are shared by the whole process, so the tests clear their target when they finish.
 */
#include "VTColorPanel.h"
#include "VTColorWellClearTargetsOnClick.h"
#include "VTFontManager.h"

#include <QColorDialog>
#include <QFontDialog>

#include <gtest/gtest.h>

#include <memory>

namespace {

class ColorPanelTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // An action may capture locals of the test by reference, and those are gone by now, so it
        // is dropped before the panel closes.
        panel.setTarget(nullptr, nullptr);
        panel.close();
    }

    VTColorPanel& panel = VTColorPanel::sharedColorPanel();
};

} // namespace

TEST_F(ColorPanelTest, SendsPickedColoursToItsTargetOnlyWhileTheTargetLives)
{
    QList<QColor> received;
    auto target = std::make_unique<QObject>();
    panel.setTarget(target.get(), [&](const QColor& color) { received << color; });
    panel.setColor(QColor(1, 2, 3));
    EXPECT_TRUE(received.isEmpty()) << "showing a colour is no pick";
    EXPECT_EQ(panel.color(), QColor(1, 2, 3));

    panel.dialog()->setCurrentColor(QColor(4, 5, 6));
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received.first(), QColor(4, 5, 6));

    // The target is destroyed without being unregistered first, and the panel has to forget both
    // it and its action.
    target.reset();
    EXPECT_EQ(panel.target(), nullptr);
    EXPECT_FALSE(panel.hasAction());
    panel.dialog()->setCurrentColor(QColor(7, 8, 9));
    EXPECT_EQ(received.size(), 1);
}

TEST_F(ColorPanelTest, AWellThatIsGoneHearsNothing)
{
    auto well = std::make_unique<VTColorWellClearTargetsOnClick>();
    well->setColor(QColor(10, 20, 30));
    well->activate();
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(panel.color(), QColor(10, 20, 30));
    QColor announced;
    QObject::connect(well.get(), &VTColorWell::colorChanged, [&](const QColor& color) { announced = color; });
    panel.dialog()->setCurrentColor(QColor(40, 50, 60));
    EXPECT_EQ(well->color(), QColor(40, 50, 60));
    EXPECT_EQ(announced, QColor(40, 50, 60));

    well.reset();
    EXPECT_EQ(panel.target(), nullptr);
    panel.dialog()->setCurrentColor(QColor(70, 80, 90)); // must not reach the destroyed well
}

TEST(FontManagerTest, ConvertsOnlyWhatTheUserChanged)
{
    VTFontManager& manager = VTFontManager::sharedFontManager();
    QObject target;
    int changes = 0;
    manager.setTarget(&target, [&] { ++changes; });
    QFont start = manager.fontPanel()->currentFont();
    start.setPointSizeF(18);
    // Showing a font in the panel is not a change by the user, so the action stays silent and
    // convertFont() returns its input as it was.
    manager.setSelectedFont(start);
    EXPECT_EQ(changes, 0);
    const QFont mine(QStringLiteral("Some Family"), 7);
    EXPECT_EQ(manager.convertFont(mine), mine) << "before any change";

    QFont bigger = manager.fontPanel()->currentFont();
    bigger.setPointSizeF(30);
    manager.fontPanel()->setCurrentFont(bigger);
    EXPECT_EQ(changes, 1);
    // Only the size was changed, so it goes from 7 to 30 while the family stays "Some Family".
    const QFont converted = manager.convertFont(mine);
    EXPECT_EQ(converted.family(), mine.family());
    EXPECT_EQ(converted.pointSizeF(), 30);
    EXPECT_EQ(converted.italic(), mine.italic());

    // The target and the counter are locals, so the manager has to let go of them before the test
    // returns.
    manager.setTarget(nullptr, nullptr);
    manager.closeFontPanel();
}
