/*
 * Adds a second line with the row count under the name for rows whose cell identifier asks for it,
 * and leaves other rows to the base class. Painting and measuring both use the font from
 * rowCountFont(), so the width asked for fits the text drawn. The hint is only widened: its height
 * stays the one the base class gives.
 */
#include "TableDetailsWithRowsCellView.h"

#include "SQLiteDatabaseTreeModel.h"

#include <QIcon>
#include <QPainter>

namespace {

bool showsRowCount(const QModelIndex& index)
{
    return index.data(SQLiteDatabaseTreeModel::CellViewIdentifierRole).toString() == SQLiteDatabaseTreeModel::TableRowCell;
}

VTMutableAttributedString rowCountText(const QModelIndex& index)
{
    return index.data(SQLiteDatabaseTreeModel::RowCountTextRole).value<VTMutableAttributedString>();
}

} // namespace

TableDetailsWithRowsCellView::TableDetailsWithRowsCellView(QObject* parent)
    : TableDetailsCellView(parent)
{
}

QFont TableDetailsWithRowsCellView::rowCountFont(const QFont& nameFont)
{
    QFont font = nameFont;
    // A QFont is sized in points or in pixels, and the getter of the other unit returns -1. A size
    // of 13 points becomes 11.5, one of 12 pixels becomes 10.
    if (font.pointSizeF() > 0)
        font.setPointSizeF(qMax(6.0, font.pointSizeF() - 1.5));
    else if (font.pixelSize() > 0)
        font.setPixelSize(qMax(8, font.pixelSize() - 2));
    return font;
}

void TableDetailsWithRowsCellView::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                         const QModelIndex& index) const
{
    if (!showsRowCount(index)) {
        TableDetailsCellView::paint(painter, option, index);
        return;
    }
    const QIcon image = index.data(Qt::DecorationRole).value<QIcon>();
    const bool hasImage = !image.isNull();
    const VTMutableAttributedString name = mainText(index);
    const VTMutableAttributedString count = rowCountText(index);
    const QFont countFont = rowCountFont(option.font);
    const int nameHeight = lineSize(name, 0, option.font).height();
    // lineSize() gives even an empty text the height of its font, so an empty count is set to 0
    // here. The name is then centred alone and the second line is skipped.
    const int countHeight = count.length() > 0 ? lineSize(count, 0, countFont).height() : 0;

    // Name and count as one block, centred in the row.
    const QRect text = mainTextRect(option.rect, hasImage);
    // In a row 40 high, a name of 17 and a count of 14 leave 9, so the name starts 4 below the top
    // and the count at 21. A row too low for both starts at its top edge, not above it.
    const int top = text.top() + qMax(0, (text.height() - nameHeight - countHeight) / 2);
    painter->save();
    if (hasImage)
        image.paint(painter, mainImageRect(option.rect, true));
    drawLine(painter, QRect(text.left(), top, text.width(), nameHeight), name, 0, option.font,
             SQLiteDatabaseTreeModel::nameColor());
    if (countHeight > 0)
        drawLine(painter, QRect(text.left(), top + nameHeight, text.width(), countHeight), count, 0, countFont,
                 SQLiteDatabaseTreeModel::countColor());
    painter->restore();
}

QSize TableDetailsWithRowsCellView::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = TableDetailsCellView::sizeHint(option, index);
    if (showsRowCount(index)) {
        const int countWidth = lineSize(rowCountText(index), 0, rowCountFont(option.font)).width();
        const bool hasImage = !index.data(Qt::DecorationRole).value<QIcon>().isNull();
        const int left = hasImage ? ImageInset + ImageSize + TextGap : ImageInset;
        // The wider line decides: with an image, a name of 40 asks for 67 and a count of 70 for
        // 97, so the width is 97.
        size.setWidth(qMax(size.width(), left + countWidth + ImageInset));
    }
    return size;
}
