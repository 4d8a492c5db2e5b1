/*
 * Checks a set of small widgets and item cells by sending them synthetic events or fixed
 * rectangles and reading back icons, scroll values and geometry. The hover tests send enter and
 * leave to a tracking view and watch a button that the fixture never connects to it; the tracking
 * view posts both events on a shared notification centre. The scroll area tests share a helper
 * that makes the content larger than the view, so that the bars can move. The cell tests start
 * from round numbers, so the expected rectangles can be added up by hand.
 */
#include "MaxLengthFieldFormatter.h"
#include "NSVerticalCenteredCell.h"
#include "NoScrollScrollView.h"
#include "PJColorWellCell.h"
#include "ScrollViewWithTableColumnHeader.h"
#include "VTCascadeAccessoryViewController.h"
#include "VTClickThroughTabView.h"
#include "VTFlatWindow.h"
#include "VTImageAndTextCell.h"
#include "VTMirroredScrollView.h"
#include "VTMouseOverButton.h"
#include "VTNotificationCenter.h"
#include "VTTrackingView.h"
#include "WidgetTestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QPixmap>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace WidgetTestSupport;

namespace {

// Each call makes a new pixmap and so an icon with its own cache key, which keeps the button's
// three icons apart in shows().
QIcon solidIcon(Qt::GlobalColor color)
{
    QPixmap pixmap(12, 12);
    pixmap.fill(color);
    return QIcon(pixmap);
}

class MouseOverButtonTest : public ::testing::Test
{
protected:
    MouseOverButtonTest()
    {
        button.setActive(solidIcon(Qt::green));
        button.setHover(solidIcon(Qt::red));
        button.setInactive(solidIcon(Qt::transparent));
    }

    // Copies of a QIcon keep its cache key, so this tells which of the three icons the button was
    // given last, without comparing pixels.
    [[nodiscard]] bool shows(const QIcon& icon) const { return button.icon().cacheKey() == icon.cacheKey(); }

    // The event goes to the tracking view and not to the button, so a change in the button proves
    // that the news was passed on.
    void enterTrackingView()
    {
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QApplication::sendEvent(&tracking, &enter);
    }
    void leaveTrackingView()
    {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&tracking, &leave);
    }

    VTTrackingView tracking;
    VTMouseOverButton button{QStringLiteral("close")};
};

} // namespace

TEST_F(MouseOverButtonTest, HoveringWhileInactiveShowsHoverThenBlank)
{
    button.goInactive();
    ASSERT_TRUE(shows(button.inactive()));
    enterTrackingView();
    EXPECT_TRUE(button.hoverState());
    EXPECT_TRUE(shows(button.hover()));
    leaveTrackingView();
    EXPECT_FALSE(button.hoverState());
    EXPECT_TRUE(shows(button.inactive()));
}

TEST_F(MouseOverButtonTest, ActiveStateDecidesWhatLeavingShows)
{
    button.goActive();
    EXPECT_TRUE(shows(button.active()));
    enterTrackingView();
    EXPECT_TRUE(shows(button.hover()));
    // Going active during a hover only changes what leaving will show: the hover icon stays until
    // the exit, and then the active one appears.
    button.goActive();
    EXPECT_TRUE(shows(button.hover())) << "hover wins while the mouse is over the group";
    leaveTrackingView();
    EXPECT_TRUE(shows(button.active()));
    button.goInactive();
    EXPECT_TRUE(shows(button.inactive()));
}

TEST_F(MouseOverButtonTest, PressingClearsHoverWithoutChangingTheImage)
{
    button.goActive();
    enterTrackingView();
    mouse(&button, QEvent::MouseButtonPress, QPoint(2, 2));
    // The press drops the hover flag but leaves the hover icon in place; the release, still inside
    // the button, raises the flag again. Flag and icon can therefore disagree while the button is
    // held.
    EXPECT_FALSE(button.hoverState());
    EXPECT_TRUE(shows(button.hover()));
    mouse(&button, QEvent::MouseButtonRelease, QPoint(2, 2), Qt::LeftButton, Qt::NoButton);
    EXPECT_TRUE(button.hoverState());
}

TEST(TrackingViewTest, PostsEnterAndExitWithItselfAsObject)
{
    VTTrackingView tracking;
    QStringList heard;
    const void* sender = nullptr;
    auto& center = VTNotificationCenter::defaultCenter();
    const auto token = center.addObserver(QString(), [&](const VTNotification& n) {
        // The centre is shared, so the prefix keeps unrelated notifications out of the list.
        if (n.name.startsWith(QLatin1String("XVTrafficButton"))) {
            heard << n.name;
            sender = n.object;
        }
    });
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(&tracking, &enter);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&tracking, &leave);
    // The observer holds references to local variables while the centre outlives this test, so it
    // must be removed before they go out of scope.
    center.removeObserver(token);
    EXPECT_EQ(heard, QStringList({"XVTrafficButtonMouseEnter", "XVTrafficButtonMouseExit"}));
    EXPECT_EQ(sender, &tracking);
}

namespace {

class CountingMirror : public VTMirroredScrollView
{
public:
    int scrolls = 0;

protected:
    // Qt calls this whenever a scroll bar changes value, whether the user, the code or the mirror
    // moved it, so an echo from the other view would be counted too.
    void scrollContentsBy(int dx, int dy) override
    {
        ++scrolls;
        VTMirroredScrollView::scrollContentsBy(dx, dy);
    }
};

// The content exceeds the 200 by 200 view in both directions, which gives the bars room for the
// values 300 and 120 used below. setWidget takes ownership of the content.
void fillWithTallContent(QScrollArea& view)
{
    auto* content = new QWidget;
    content->resize(800, 2000);
    view.setWidget(content);
    view.resize(200, 200);
    view.show();
}

} // namespace

TEST(MirroredScrollViewTest, ScrollingOneMovesTheOtherOnceWithoutEcho)
{
    CountingMirror left;
    CountingMirror right;
    fillWithTallContent(left);
    fillWithTallContent(right);
    left.setMirrorView(&right);
    // With each view mirroring the other, an unguarded scroll would travel from left to right and
    // back again; the counters of 1 show that it stops after one step.
    right.setMirrorView(&left);

    left.verticalScrollBar()->setValue(300);
    EXPECT_EQ(right.verticalScrollBar()->value(), 300);
    EXPECT_EQ(left.verticalScrollBar()->value(), 300);
    EXPECT_EQ(left.scrolls, 1) << "the mirror must not scroll the first view back";
    EXPECT_EQ(right.scrolls, 1);
    // The mirroring flag must be down again after the scroll, since the next step scrolls in the
    // opposite direction.
    EXPECT_FALSE(right.isMirroring());

    right.horizontalScrollBar()->setValue(120);
    EXPECT_EQ(left.horizontalScrollBar()->value(), 120);
    // A horizontal scroll has to leave the vertical position from the first step alone, and it
    // raises each counter by one, from 1 to 2.
    EXPECT_EQ(left.verticalScrollBar()->value(), 300);
    EXPECT_EQ(left.scrolls, 2);
    EXPECT_EQ(right.scrolls, 2);
}

TEST(NoScrollScrollViewTest, TheWheelDoesNotScroll)
{
    NoScrollScrollView view;
    fillWithTallContent(view);
    // A delta of -240 is two wheel notches downwards. The view stands at the top with room below
    // it, so a value of 0 afterwards means that the wheel was ignored and not that the bar had
    // reached its end.
    QWheelEvent wheel(QPointF(10, 10), view.mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -240),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.viewport(), &wheel);
    EXPECT_EQ(view.verticalScrollBar()->value(), 0);
    view.verticalScrollBar()->setValue(40);
    EXPECT_EQ(view.verticalScrollBar()->value(), 40) << "code still scrolls";
}

TEST(ScrollViewWithTableColumnHeaderTest, TheSideTableFollowsVerticalScrolling)
{
    // With 200 rows in views 200 pixels high, both bars reach well past 25, so the side table's
    // value is not cut short by its range.
    QStandardItemModel model(200, 3);
    ScrollViewWithTableColumnHeader main;
    QTableView side;
    main.setModel(&model);
    side.setModel(&model);
    main.resize(300, 200);
    side.resize(100, 200);
    main.show();
    side.show();
    main.setHeaderTableView(&side);
    main.verticalScrollBar()->setValue(25);
    EXPECT_EQ(side.verticalScrollBar()->value(), 25);
}

namespace {

struct LengthCase
{
    const char* name;
    qint32 maxLength;
    QString text;
    bool valid;
};

// GoogleTest finds this through the argument's namespace, so it has to stay beside the struct;
// failures then print the case name and not raw bytes.
void PrintTo(const LengthCase& c, std::ostream* os)
{
    *os << c.name;
}

class MaxLengthTest : public ::testing::TestWithParam<LengthCase>
{
};

} // namespace

TEST_P(MaxLengthTest, PartialStringsUpToTheLimit)
{
    const LengthCase& c = GetParam();
    MaxLengthFieldFormatter formatter;
    formatter.setMaximumLength(c.maxLength);
    EXPECT_EQ(formatter.isPartialStringValid(c.text), c.valid);
}

// Length is counted in QString's 16-bit units, so a surrogate pair has length 2 and breaks a limit
// of 1 although it is one character on screen. The case names become parts of test names, so they
// must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, MaxLengthTest,
    ::testing::Values(LengthCase{"EmptyWithLimitOne", 1, "", true}, LengthCase{"OneOfOne", 1, ";", true},
                      LengthCase{"TwoOfOne", 1, ";,", false},
                      LengthCase{"SurrogatePairCountsTwo", 1, QString::fromUtf8("\xF0\x9F\x98\x80"), false},
                      LengthCase{"NoLimitByDefault", std::numeric_limits<qint32>::max(), QString(5000, 'x'), true}),
    [](const ::testing::TestParamInfo<LengthCase>& info) { return std::string(info.param.name); });

TEST(MaxLengthFieldFormatterTest, AFieldTakesOneCharacterAndRefusesASecondOrATwoCharacterPaste)
{
    MaxLengthFieldFormatter formatter;
    EXPECT_EQ(formatter.maximumLength(), 2147483647);
    formatter.setMaximumLength(1);
    QLineEdit field;
    // The field does not own its validator. The formatter is declared first and so outlives the
    // field.
    field.setValidator(&formatter);
    field.show();

    // Qt's key codes for letters equal the upper-case characters, hence toUpper, while the event's
    // text is what gets inserted. After "a" the field is at its limit of 1, so "b" is turned away.
    for (const QString& typed : {QStringLiteral("a"), QStringLiteral("b")}) {
        QKeyEvent press(QEvent::KeyPress, typed.at(0).toUpper().unicode(), Qt::NoModifier, typed);
        QApplication::sendEvent(&field, &press);
    }
    EXPECT_EQ(field.text(), QStringLiteral("a"));

    // Emptied first, so that a paste cut down to the limit would show up as "x".
    field.clear();
    QApplication::clipboard()->setText(QStringLiteral("xy"));
    field.paste();
    EXPECT_EQ(field.text(), QString()) << "the paste is refused as a whole";

    QVariant value;
    // Text and object value are the same string in both directions, and the error argument may be
    // null.
    EXPECT_TRUE(formatter.getObjectValue(&value, QStringLiteral(";"), nullptr));
    EXPECT_EQ(value.toString(), QStringLiteral(";"));
    EXPECT_EQ(formatter.stringForObjectValue(QStringLiteral("|")), QStringLiteral("|"));
}

TEST(VerticalCenteredCellTest, ShortTextIsCentredTallTextStartsAtTheTop)
{
    QStandardItemModel model(2, 1);
    model.setData(model.index(0, 0), QStringLiteral("short"));
    // Forty lines cannot fit into 60 pixels, and centring them would put the start above the cell.
    model.setData(model.index(1, 0), QStringList(40, QStringLiteral("line")).join('\n'));
    NSVerticalCenteredCell cell;
    QStyleOptionViewItem option;
    option.rect = QRect(0, 100, 200, 60);
    option.font = QApplication::font();
    option.fontMetrics = QFontMetrics(option.font);

    const QRect centred = cell.titleRect(option, model.index(0, 0));
    const int lineHeight = option.fontMetrics.height();
    EXPECT_LT(centred.height(), 60);
    // The spare height is split evenly: a text 16 pixels high would start at 100 + (60 - 16) / 2 =
    // 122.
    EXPECT_EQ(centred.y(), 100 + (60 - centred.height()) / 2);
    EXPECT_NEAR(centred.height(), lineHeight, 2);

    const QRect tall = cell.titleRect(option, model.index(1, 0));
    EXPECT_LE(tall.y(), 100 + 4) << "drawn from the top of the usual text rectangle";
    EXPECT_GE(tall.height(), 50);
}

namespace {

class ProbeImageAndTextCell : public VTImageAndTextCell
{
public:
    // Calls the Qt base class directly and so skips the cell's own sizeHint, which gives the width
    // before any allowance for the image.
    QSize plainSizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
    {
        return QStyledItemDelegate::sizeHint(option, index);
    }
};

} // namespace

TEST(ImageAndTextCellTest, WidthAndTitleRectMakeRoomForTheImage)
{
    QStandardItemModel model(1, 1);
    model.setData(model.index(0, 0), QStringLiteral("customers"));
    ProbeImageAndTextCell cell;
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 200, 24);
    const QModelIndex index = model.index(0, 0);

    const int plain = cell.plainSizeHint(option, index).width();
    EXPECT_EQ(cell.sizeHint(option, index).width(), plain + 3);
    // Without an image the allowance is 3: x becomes 10 + 3 + 2 = 15 and the width 200 - 3 = 197,
    // while 2 pixels come off the top and the bottom, 24 - 4 = 20.
    EXPECT_EQ(cell.titleRectForBounds(QRect(10, 20, 200, 24)), QRect(10 + 3 + 2, 22, 197, 20));

    QPixmap icon(16, 16);
    icon.fill(Qt::blue);
    cell.setMyImage(icon);
    // The 16 pixel image adds to the fixed 3, so the allowance is 19 and the title keeps 200 - 19
    // = 181.
    EXPECT_EQ(cell.sizeHint(option, index).width(), plain + 19);
    EXPECT_EQ(cell.titleRectForBounds(QRect(10, 20, 200, 24)), QRect(10 + 19 + 2, 22, 181, 20));
}

TEST(ColorWellCellTest, TheSwatchIsInsetTenByTwo)
{
    // The inset applies on both sides: 100 - 2 * 10 = 80 wide and 20 - 2 * 2 = 16 high.
    EXPECT_EQ(PJColorWellCell::swatchRect(QRect(0, 0, 100, 20)), QRect(10, 2, 80, 16));
}

TEST(ClickThroughTabViewTest, AClickOnTheEmptyAreaGoesToTheSiblingUnderIt)
{
    struct Recorder : QWidget
    {
        int presses = 0;
        void mousePressEvent(QMouseEvent*) override { ++presses; }
    };
    auto window = makeWindow();
    // Created before the tab view, so it lies below it in the stacking order although both cover
    // the same area.
    auto* under = new Recorder;
    under->setParent(window.get());
    under->setGeometry(0, 0, 400, 300);
    auto* tabs = new VTClickThroughTabView(window.get());
    tabs->setGeometry(0, 0, 400, 300);
    under->show();
    tabs->show();

    EXPECT_EQ(tabs->siblingAt(QPoint(50, 150)), under);
    mouse(tabs, QEvent::MouseButtonPress, QPoint(50, 150));
    EXPECT_EQ(under->presses, 1);

    // A hidden sibling does not count as lying under the point, so there is nothing left to pass
    // the click to.
    under->hide();
    EXPECT_EQ(tabs->siblingAt(QPoint(50, 150)), nullptr);
}

TEST(FlatWindowTest, CloseButtonClosesUnlessTheQuestionSaysNo)
{
    VTFlatWindow window;
    auto* content = new QWidget;
    window.setContentView(content);
    auto* close = new QPushButton(content);
    window.setCloseButton(close);
    window.resize(200, 120);
    window.show();
    EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_FALSE(content->mask().isEmpty());
    EXPECT_FALSE(content->mask().contains(QPoint(0, 0))) << "the corners are cut off";

    bool allow = false;
    // The answer is read through a reference at each click, so one window can refuse the first
    // close and accept the second.
    window.setWindowShouldClose([&](VTFlatWindow*) { return allow; });
    close->click();
    EXPECT_TRUE(window.isVisible());
    allow = true;
    close->click();
    EXPECT_FALSE(window.isVisible());
}

TEST(CascadeAccessoryViewControllerTest, AnEmptyViewThatHoldsWhatItsHostPutsIn)
{
    VTCascadeAccessoryViewController accessory;
    EXPECT_EQ(accessory.objectName(), QStringLiteral("VTCascadeAccessoryViewController"));
    ASSERT_NE(accessory.contentLayout(), nullptr);
    EXPECT_EQ(accessory.layout(), accessory.contentLayout());
    EXPECT_EQ(accessory.contentLayout()->count(), 0);
    EXPECT_EQ(accessory.contentLayout()->contentsMargins(), QMargins());
    auto* field = new QLineEdit;
    // Adding through the layout makes the accessory view the field's parent, and with that its
    // owner.
    accessory.contentLayout()->addWidget(field);
    EXPECT_EQ(field->parentWidget(), &accessory);
}
