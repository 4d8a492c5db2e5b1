#pragma once

#include <QStyledItemDelegate>

// Draws a row of the welcome window's list: the two lines of its text, each in the
// colour the model gives it, the second cut at its end when it does not fit.
class RecentFileItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
