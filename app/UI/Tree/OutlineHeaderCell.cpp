/*
 * Styles section header cells: the text is elided at its end, and the size hint takes its width
 * from the base class but fixes the height.
 */
#include "OutlineHeaderCell.h"

OutlineHeaderCell::OutlineHeaderCell(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

void OutlineHeaderCell::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    option->textElideMode = Qt::ElideRight;
}

QSize OutlineHeaderCell::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    return {QStyledItemDelegate::sizeHint(option, index).width() + 3, 100};
}
