/*
 * Fills a rectangle with the item's colour and never calls the base paint, so no text or selection
 * is drawn.
 */
#include "PJColorWellCell.h"

#include <QColor>
#include <QPainter>

PJColorWellCell::PJColorWellCell(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

QRect PJColorWellCell::swatchRect(const QRect& cellFrame)
{
    // A 100 by 20 cell gives an 80 by 16 swatch.
    return cellFrame.adjusted(10, 2, -10, -2);
}

void PJColorWellCell::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QVariant value = index.data(Qt::DisplayRole);
    if (value.metaType().id() != QMetaType::QColor)
        return;
    painter->save();
    painter->fillRect(swatchRect(option.rect), value.value<QColor>());
    painter->restore();
}
