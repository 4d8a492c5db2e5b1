#pragma once

#include <QStyledItemDelegate>

// Shows an item whose value is a colour as a swatch, inset 10 points left and right and
// 2 points top and bottom; other values draw nothing.
class PJColorWellCell : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit PJColorWellCell(QObject* parent = nullptr);

    [[nodiscard]] static QRect swatchRect(const QRect& cellFrame);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
