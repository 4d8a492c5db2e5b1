/*
 * Plays keyboard and mouse input into an outline view with a menu, a drag handle and a button with
 * an attached menu, and checks what their delegates or actions receive. Key tests go two ways, by
 * a direct call and by the event sequence of a real key stroke, because one stroke must reach the
 * delegate once although it arrives as two events. The mouse tests rely on order: press, move and
 * release build on one another. Small fixture structs put each mouse-driven widget at a fixed
 * place in a window, which the expected coordinates build on.
 */
#include "OutlineViewWithMenu.h"
#include "OutlineViewWithMenuDelegate.h"
#include "SPComboPopupButton.h"
#include "VTHorizontalResizer.h"
#include "VTHorizontalResizerProtocol.h"
#include "WidgetTestSupport.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>

#include <gtest/gtest.h>

using namespace WidgetTestSupport;

namespace {

// Listens to both kinds of keys and returns true for each. The view still reports Delete as not
// consumed, so for that key this answer does not decide the result.
class TreeDelegate : public OutlineViewWithMenuDelegate
{
public:
    QMenu menu;
    int deleteKeys = 0;
    int enterOrSpaceKeys = 0;

    QMenu* menuForEvent(QContextMenuEvent*) override { return &menu; }
    bool tableViewDidRecieveDeleteKey(OutlineViewWithMenu*) override
    {
        ++deleteKeys;
        return true;
    }
    bool tableDidRecieveEnterOrSpaceKey(OutlineViewWithMenu*) override
    {
        ++enterOrSpaceKeys;
        return true;
    }
};

// Implements only the required part.
class MenuOnlyDelegate : public OutlineViewWithMenuDelegate
{
public:
    QMenu* menuForEvent(QContextMenuEvent*) override { return nullptr; }
};

struct KeyCase
{
    const char* name;
    int key;
    QString text;
    // Expected both as the result of performKeyEquivalent and as the view's claim on the shortcut
    // override.
    bool consumed;
    int expectedDeletes;
    int expectedEnterOrSpace;
};

void PrintTo(const KeyCase& c, std::ostream* os)
{
    *os << c.name;
}

class OutlineKeyTest : public ::testing::TestWithParam<KeyCase>
{
protected:
    OutlineViewWithMenu view;
    TreeDelegate delegate;
};

// Sends a key the way the window system does: shortcut override first, then (unless a
// shortcut took it) the press itself, with one timestamp. Returns whether the override
// was claimed by the view.
bool sendKey(QWidget* widget, int key, const QString& text, bool shortcutTookIt)
{
    QKeyEvent override(QEvent::ShortcutOverride, key, Qt::NoModifier, text);
    override.setTimestamp(4711);
    // Events start out accepted, so without this an override that the view left alone would look
    // claimed.
    override.ignore();
    QApplication::sendEvent(widget, &override);
    // Only an unclaimed override leaves the key to a shortcut; once the view has claimed it, the
    // press follows whatever the last argument says.
    if (!override.isAccepted() && shortcutTookIt)
        return false;
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    // Must match the override's timestamp, as it does for the two events of one real key stroke.
    press.setTimestamp(4711);
    QApplication::sendEvent(widget, &press);
    return override.isAccepted();
}

} // namespace

TEST_P(OutlineKeyTest, KeysReachTheDelegateOnce)
{
    const KeyCase& c = GetParam();
    view.setDelegate(&delegate);
    QKeyEvent event(QEvent::KeyPress, c.key, Qt::NoModifier, c.text);
    EXPECT_EQ(view.performKeyEquivalent(&event), c.consumed);
    EXPECT_EQ(delegate.deleteKeys, c.expectedDeletes);
    EXPECT_EQ(delegate.enterOrSpaceKeys, c.expectedEnterOrSpace);

    // Through the event path: the override claims exactly the consumed keys, and the
    // press that follows does not reach the delegate a second time.
    EXPECT_EQ(sendKey(&view, c.key, c.text, false), c.consumed);
    // The counters still hold the direct call, so one more delivery makes two; handling both
    // override and press would make three.
    EXPECT_EQ(delegate.deleteKeys, 2 * c.expectedDeletes);
    EXPECT_EQ(delegate.enterOrSpaceKeys, 2 * c.expectedEnterOrSpace);
}

// Both delete keys expect a delegate call together with consumed set to false, which leaves the
// key free for a shortcut. The case with two characters uses the Space key and yet reaches nobody,
// so the key code alone does not decide.
INSTANTIATE_TEST_SUITE_P(
    Cases, OutlineKeyTest,
    ::testing::Values(KeyCase{"Return", Qt::Key_Return, "\r", true, 0, 1},
                      KeyCase{"Space", Qt::Key_Space, " ", true, 0, 1},
                      KeyCase{"Delete", Qt::Key_Backspace, QString(QChar(127)), false, 1, 0},
                      KeyCase{"ForwardDelete", Qt::Key_Delete, QString(QChar(127)), false, 1, 0},
                      KeyCase{"TwoCharacters", Qt::Key_Space, QString::fromUtf8("\xC2\xB4 "), false, 0, 0},
                      KeyCase{"OtherKey", Qt::Key_A, "a", false, 0, 0}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

TEST(OutlineViewWithMenuTest, DeleteStillReachesAMenuShortcut)
{
    OutlineViewWithMenu view;
    TreeDelegate delegate;
    view.setDelegate(&delegate);
    // The shortcut system offers the key to a menu command whenever the view does not
    // claim its override; a command took it here, so no press follows.
    EXPECT_FALSE(sendKey(&view, Qt::Key_Delete, QString(QChar(127)), true));
    EXPECT_EQ(delegate.deleteKeys, 1);
}

TEST(OutlineViewWithMenuTest, KeysTakeTheirUsualCourseWhenTheDelegateDoesNotListen)
{
    OutlineViewWithMenu view;
    MenuOnlyDelegate delegate;
    view.setDelegate(&delegate);
    QKeyEvent ret(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    // This delegate keeps the inherited answers for the key methods, and the result is the same as
    // with no delegate at all.
    EXPECT_FALSE(view.performKeyEquivalent(&ret));
    view.setDelegate(nullptr);
    EXPECT_FALSE(view.performKeyEquivalent(&ret));
}

TEST(OutlineViewWithMenuTest, TheContextMenuComesFromTheMenuDelegate)
{
    OutlineViewWithMenu view;
    TreeDelegate menus;
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(5, 5));
    EXPECT_EQ(view.menuForEvent(&event), nullptr);
    view.setMenuDelegate(&menus);
    // The menu is a member of the delegate, and the view hands back that very object.
    EXPECT_EQ(view.menuForEvent(&event), &menus.menu);
}

namespace {

class DragRecorder : public VTHorizontalResizerProtocol
{
public:
    QList<QPointF> points;
    void horizontalRuler(VTHorizontalResizer*, QPointF point) override { points << point; }
};

// The handle's initialiser uses the window, so the window has to stay declared before it. As the
// parent, the window also owns the handle.
struct ResizerFixture
{
    std::unique_ptr<QWidget> window = makeWindow();
    VTHorizontalResizer* handle = new VTHorizontalResizer(window.get());
    DragRecorder recorder;

    ResizerFixture()
    {
        // The handle covers y 150 to 180 of the window, so a local y turns into a window y by
        // adding 150.
        handle->setGeometry(0, 150, 400, 30);
        handle->show();
        handle->setDragDelegate(&recorder);
    }
};

} // namespace

TEST(HorizontalResizerTest, ReportsThePointAboveTheGrabbedBottomEdge)
{
    ResizerFixture f;
    EXPECT_EQ(f.handle->cursor().shape(), Qt::SizeVerCursor);

    // Grabbed 10 pixels above its bottom edge (y 20 of 30).
    mouse(f.handle, QEvent::MouseButtonPress, QPoint(5, 20));
    ASSERT_EQ(f.recorder.points.size(), 1) << "the delegate hears the press at once";
    EXPECT_EQ(f.handle->lastDragLocation(), QPointF(5, 20));
    // The offset is 27 less the 10 pixels between the grab and the bottom edge, so 17, and the
    // reported y is 150 + 20 - 17 = 153 in window coordinates.
    EXPECT_EQ(f.recorder.points[0], QPointF(5, 150 + 20 - 17));
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::SizeVerCursor);

    mouse(f.handle, QEvent::MouseMove, QPoint(7, -40));
    ASSERT_EQ(f.recorder.points.size(), 2);
    // The offset stays as it was at the press, even with the pointer outside the handle: -40 is
    // window y 110, less 17 gives 93.
    EXPECT_EQ(f.recorder.points[1], QPointF(7, 150 - 40 - 17));

    mouse(f.handle, QEvent::MouseButtonRelease, QPoint(7, -40), Qt::LeftButton, Qt::NoButton);
    // The override cursor belongs to the whole application, so one left behind after the release
    // would stay in every window.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    mouse(f.handle, QEvent::MouseMove, QPoint(7, 0), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(f.recorder.points.size(), 2) << "moving without the button is no drag";
}

TEST(HorizontalResizerTest, TheOffsetFollowsWhereTheHandleWasGrabbed)
{
    ResizerFixture f;
    mouse(f.handle, QEvent::MouseButtonPress, QPoint(5, 3));
    mouse(f.handle, QEvent::MouseMove, QPoint(5, 10));
    mouse(f.handle, QEvent::MouseButtonRelease, QPoint(5, 10), Qt::LeftButton, Qt::NoButton);
    // The press reports the first point, so the move is the second.
    ASSERT_EQ(f.recorder.points.size(), 2);
    // 27 below the top edge the bottom lies 3 pixels under the grab: window y + 27 - 27.
    EXPECT_EQ(f.recorder.points[1], QPointF(5, 150 + 10));
}

namespace {

struct ComboFixture
{
    std::unique_ptr<QWidget> window = makeWindow();
    SPComboPopupButton* button = new SPComboPopupButton(QStringLiteral("Run"), window.get());
    QMenu* menu = new QMenu(window.get());
    // A bare object is enough here: the action goes out only when a target is set, and the handler
    // itself does not use it.
    QObject target;
    int actions = 0;

    ComboFixture()
    {
        menu->addAction(QStringLiteral("Run all"));
        button->setPopupMenu(menu);
        button->setGeometry(10, 10, 100, 24);
        button->show();
        button->setTarget(&target);
        button->setAction([this](SPComboPopupButton*) { ++actions; });
    }
};

} // namespace

TEST(ComboPopupButtonTest, TheBodySendsTheActionAndTheArrowOpensTheMenu)
{
    ComboFixture f;
    EXPECT_EQ(f.button->lineOffset(), 17u);

    // The body is 100 - 16 = 84 pixels wide, so x 80 lies inside it, while x 90 in the next press
    // falls on the arrow.
    click(f.button, QPoint(100 - 20, 12));
    EXPECT_EQ(f.actions, 1);
    EXPECT_FALSE(f.button->menuIsOpen());
    EXPECT_FALSE(f.button->isDown());

    mouse(f.button, QEvent::MouseButtonPress, QPoint(100 - 10, 12));
    // The press alone opens the menu, and sending it returns while the menu is still up, so the
    // test can look at it and then hide it.
    EXPECT_TRUE(f.button->menuIsOpen());
    EXPECT_TRUE(f.menu->isVisible());
    EXPECT_EQ(f.actions, 1) << "the arrow never sends the button's action";
    f.menu->hide();
    EXPECT_FALSE(f.button->menuIsOpen());
}

TEST(ComboPopupButtonTest, TheHighlightFollowsTheMouseAndReleasingOutsideSendsNothing)
{
    ComboFixture f;
    mouse(f.button, QEvent::MouseButtonPress, QPoint(20, 12));
    EXPECT_TRUE(f.button->isDown());
    mouse(f.button, QEvent::MouseMove, QPoint(20, 40));
    // At y 40 the pointer is below the 24 pixel high button, so the highlight goes out; coming
    // back with the button still held lights it again.
    EXPECT_FALSE(f.button->isDown());
    mouse(f.button, QEvent::MouseMove, QPoint(20, 12));
    EXPECT_TRUE(f.button->isDown());
    mouse(f.button, QEvent::MouseMove, QPoint(95, 12));
    EXPECT_FALSE(f.button->isDown()) << "the arrow part is outside the body";
    mouse(f.button, QEvent::MouseButtonRelease, QPoint(95, 12), Qt::LeftButton, Qt::NoButton);
    // The press began in the body, but the release at x 95 is past its right edge at 84, so no
    // action is sent, and passing over the arrow during the drag opens no menu.
    EXPECT_EQ(f.actions, 0);
    EXPECT_FALSE(f.menu->isVisible());
}

TEST(ComboPopupButtonTest, BodyRectangleAndLineOffsetsBySize)
{
    ComboFixture f;
    // Sixteen pixels on the right belong to the arrow, and 2 come off the top and the bottom: 24 -
    // 4 = 20.
    EXPECT_EQ(f.button->bodyRect(), QRect(0, 2, 100 - 16, 20));
    EXPECT_EQ(SPComboPopupButton(nullptr, SPComboPopupButton::ControlSize::Small).lineOffset(), 15u);
    EXPECT_EQ(SPComboPopupButton(nullptr, SPComboPopupButton::ControlSize::Mini).lineOffset(), 13u);
}

TEST(ComboPopupButtonTest, PerformClickNeedsBothActionAndTarget)
{
    ComboFixture f;
    // Takes away the target and then the action, each with the other in place, so both are shown
    // to be needed; an empty action must not be called.
    f.button->setTarget(nullptr);
    f.button->performClick();
    EXPECT_EQ(f.actions, 0);
    f.button->setTarget(&f.target);
    f.button->setAction(nullptr);
    f.button->performClick();
    EXPECT_EQ(f.actions, 0);
}
