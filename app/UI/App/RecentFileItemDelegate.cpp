/*
 * Paints a list row in two steps: the style draws the background and selection without text, then
 * the two lines are drawn over it in the model's colours. The size hint and the painting share one
 * padding and one line height, so they must change together.
 */
#include "RecentFileItemDelegate.h"

#include "RecentFilesTableModel.h"

#include <QApplication>
#include <QPainter>

namespace {
// Space on all four sides: a font 16 pixels high gives rows of 2 * 16 + 2 * 4 = 40 pixels, with
// the lines starting at 4 and 20.
constexpr int Padding = 4;
}

void RecentFileItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const
{
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    // Left in place, the text would be drawn by the style too, underneath the lines below.
    background.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);

    // The separator must match the one textForRow puts in. Should a part be missing, value() gives
    // an empty string where at() would fail.
    const QStringList lines = index.data(Qt::DisplayRole).toString().split(QStringLiteral("\r\n"));
    const QRect area = option.rect.adjusted(Padding, Padding, -Padding, -Padding);
    const int lineHeight = option.fontMetrics.height();
    // The view uses the same painter for its other rows, so the font and pen are put back
    // afterwards.
    painter->save();
    painter->setFont(option.font);
    painter->setPen(index.data(RecentFilesTableModel::FirstLineColorRole).value<QColor>());
    painter->drawText(QRect(area.left(), area.top(), area.width(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                      option.fontMetrics.elidedText(lines.value(0), Qt::ElideRight, area.width()));
    painter->setPen(index.data(RecentFilesTableModel::SecondLineColorRole).value<QColor>());
    painter->drawText(QRect(area.left(), area.top() + lineHeight, area.width(), lineHeight),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      option.fontMetrics.elidedText(lines.value(1), Qt::ElideRight, area.width()));
    painter->restore();
}

QSize RecentFileItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return QSize(option.rect.width(), 2 * option.fontMetrics.height() + 2 * Padding);
}
