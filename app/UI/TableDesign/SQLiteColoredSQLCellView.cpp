/*
 * Paints a cell in two passes: the style draws the item without its text, then
 * TableDetailsCellView draws the attributed text in the rectangle the style sets aside for text.
 */
#include "SQLiteColoredSQLCellView.h"

#include "SQLiteTriggerListModel.h"
#include "TableDetailsCellView.h"
#include "VTMutableAttributedString.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

void SQLiteColoredSQLCellView::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const
{
    // A cell whose data under this role is missing or of another type is painted by the base class
    // as a plain item.
    const QVariant coloured = index.data(SQLiteTriggerListModel::AttributedTextRole);
    if (!coloured.canConvert<VTMutableAttributedString>()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    // With the text left in, the style would draw it as well, under the coloured text.
    cell.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);
    const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &cell, widget);
    const QColor plain = cell.palette.color(cell.state & QStyle::State_Selected ? QPalette::HighlightedText
                                                                                 : QPalette::Text);
    painter->save();
    TableDetailsCellView::drawLine(painter, textRect.adjusted(2, 0, -2, 0), coloured.value<VTMutableAttributedString>(),
                                   0, cell.font, plain);
    painter->restore();
}
