#pragma once

#include "TableDetailsCellView.h"

// The cell of a counted table or view in the database tree: its image, its name and
// under it the row count (rowCountTextField, the model's RowCountTextRole). Rows of any
// other kind are shown as a TableDetailsCellView shows them, so the tree needs only
// this one delegate.
class TableDetailsWithRowsCellView : public TableDetailsCellView
{
    Q_OBJECT
public:
    explicit TableDetailsWithRowsCellView(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The count is set a little smaller than the name.
    [[nodiscard]] static QFont rowCountFont(const QFont& nameFont);
};
