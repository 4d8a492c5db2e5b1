#pragma once

#include <QStyledItemDelegate>

// Edits a column's type in an editable combo box that offers the suggested type names;
// the entry equal to the column's type ignoring case is chosen, and a type that is not
// offered is kept as it is written.
class SQLiteColumnTypeDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
};
