#pragma once

#include <QStyledItemDelegate>

// The cell of a section header in a database tree drawn cell by cell: plain text cut at
// its tail, 3 points wider than its text and 100 high.
class OutlineHeaderCell : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit OutlineHeaderCell(QObject* parent = nullptr);

    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};
