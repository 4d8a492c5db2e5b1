#pragma once

#include <QStyledItemDelegate>

// Draws a cell's coloured one-line text (SQLiteTriggerListModel::AttributedTextRole) over
// the row's usual background; the parts without a colour take the cell's text colour.
class SQLiteColoredSQLCellView : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
