/*
 * Asks the tree's cells directly for rectangles, size hints and hit areas, and paints one into an
 * image whose pixels are then measured. The size checks compare with a plain QStyledItemDelegate
 * on the same index, so they hold whatever font the machine has. The painting check needs a real
 * tree, since the cell draws from an index of the tree's own model.
 */
#include "VTImageAndTextCell.h"
#include "OutlineHeaderCell.h"
#include "TableDetailsWithRowsCellView.h"
#include "TreeTestSupport.h"
#include "VTOutlineView.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QStandardItemModel>

#include <gtest/gtest.h>

using namespace TreeTestSupport;

namespace {

QIcon squareIcon(int side)
{
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::red);
    return QIcon(pixmap);
}

QStyleOptionViewItem optionFor(const QRect& rect)
{
    QStyleOptionViewItem option;
    option.rect = rect;
    option.font = QFont();
    // Assigning the font of a style option leaves its fontMetrics as they were, so both are set.
    option.fontMetrics = QFontMetrics(option.font);
    return option;
}

} // namespace

TEST(ImageAndTextCellTest, TheImageAreaIsSixteenSquareWhateverTheImage)
{
    VTImageAndTextCell cell(VTImageAndTextCell::ImageLayout::FixedArea);
    cell.setImage(squareIcon(32));
    // The frame starts at x 10, so a lost offset would show. The image begins 3 further in, at 13,
    // and (22 - 16) / 2 = 3 down; the title takes the rest from 13 + 16 = 29, which is 110 - 29 =
    // 81 wide.
    const QRect frame(10, 0, 100, 22);
    EXPECT_EQ(cell.imageRectForBounds(frame), QRect(13, 3, 16, 16));
    EXPECT_EQ(cell.titleRectForBounds(frame), QRect(29, 0, 81, 22));
    EXPECT_EQ(cell.textFrameForFrame(frame).left(), 32);
    EXPECT_EQ(cell.textFrameForFrame(frame).right(), frame.right());

    // The image area for hits sits at the top of the left slice.
    EXPECT_EQ(cell.hitTest(QPoint(14, 1), frame), VTImageAndTextCell::HitContentArea);
    EXPECT_EQ(cell.hitTest(QPoint(11, 20), frame), VTImageAndTextCell::HitNone);
    EXPECT_EQ(cell.hitTest(QPoint(60, 10), frame), VTImageAndTextCell::HitContentArea);

    // A copy has its own image.
    std::unique_ptr<VTImageAndTextCell> copy(cell.copy());
    cell.setImage(QIcon());
    EXPECT_FALSE(copy->image().isNull());
}

TEST(ImageAndTextCellTest, WithoutAnImageTheCellIsAPlainTextCellThreeWider)
{
    QStandardItemModel model(1, 1);
    model.setItem(0, 0, new QStandardItem(QStringLiteral("Orders")));
    const QModelIndex index = model.index(0, 0);
    const QStyleOptionViewItem option = optionFor(QRect(0, 0, 100, 22));
    const QSize plain = QStyledItemDelegate().sizeHint(option, index);

    VTImageAndTextCell cell(VTImageAndTextCell::ImageLayout::FixedArea);
    EXPECT_EQ(cell.imageRectForBounds(option.rect), QRect());
    EXPECT_EQ(cell.titleRectForBounds(option.rect), option.rect);
    EXPECT_EQ(cell.sizeHint(option, index).width(), plain.width() + 3);
    EXPECT_EQ(cell.hitTest(QPoint(1, 1), option.rect), VTImageAndTextCell::HitContentArea);
    cell.setImage(squareIcon(16));
    // 19 is the 3 of a cell without an image plus the 16 of the image area.
    EXPECT_EQ(cell.sizeHint(option, index).width(), plain.width() + 19);

    OutlineHeaderCell header;
    EXPECT_EQ(header.sizeHint(option, index), QSize(plain.width() + 3, 100));
}

TEST(TableDetailsCellViewTest, ACountedTableShowsItsNameAndCountInTheirColours)
{
    // Declared before the tree, so that the preferences are put back only after the tree is gone.
    TreePreferences preferences;
    SQLiteDatabaseTreeViewController tree;
    QWidget* view = tree.view();
    view->resize(260, 200);
    tree.setTables({makeTable("Orders", {{"id", true}}, 25)}, {}, {});
    const QModelIndex orders = rowTitled(tree, "Orders");

    QImage image(260, 30, QImage::Format_ARGB32);
    image.fill(VTOutlineView::backgroundColor());
    QPainter painter(&image);
    TableDetailsWithRowsCellView cell;
    cell.paint(&painter, optionFor(QRect(0, 0, 260, 30)), orders);
    painter.end();

    // Light name pixels in the top half, the greyer count in the bottom half.
    const auto brightest = [&image](int top, int bottom) {
        int best = 0;
        // Starting at x 24 leaves out whatever is drawn at the left edge.
        for (int y = top; y < bottom; ++y)
            for (int x = 24; x < 260; ++x)
                best = qMax(best, qGray(image.pixel(x, y)));
        return best;
    };
    EXPECT_GT(brightest(0, 15), 200);
    // The count must be visible (above 120) yet darker than the name (below 200).
    EXPECT_GT(brightest(15, 30), 120);
    EXPECT_LT(brightest(15, 30), 200);
    EXPECT_GE(cell.sizeHint(optionFor(QRect(0, 0, 260, 30)), orders).height(), 30);
}
