#pragma once

#include <QStyledItemDelegate>

// Edits a cell with a pop-up list: the items come from the model under ItemsRole, the
// chosen item's position goes back to the model as the cell's edit value.
class SQLitePopUpDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    // The cell's items (a QStringList); the edit role holds the position of the chosen one
    // (-1 for none).
    static constexpr int ItemsRole = Qt::UserRole + 1;

    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
};
