/*
 * Swaps a cell for a combo box while it is edited: the list and the preselected position are read
 * from the model, and the position chosen is written back to it.
 */
#include "SQLitePopUpDelegate.h"

#include <QComboBox>

QWidget* SQLitePopUpDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                           const QModelIndex& index) const
{
    Q_UNUSED(option)
    auto* popUp = new QComboBox(parent);
    popUp->addItems(index.data(ItemsRole).toStringList());
    // A choice is made at once, as a pop-up button does.
    connect(popUp, &QComboBox::activated, this, [this, popUp] {
        auto* self = const_cast<SQLitePopUpDelegate*>(this);
        // The commit comes first: it makes the view call setModelData, which still needs the
        // editor that closeEditor gives up.
        emit self->commitData(popUp);
        emit self->closeEditor(popUp);
    });
    return popUp;
}

void SQLitePopUpDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (auto* popUp = qobject_cast<QComboBox*>(editor))
        popUp->setCurrentIndex(index.data(Qt::EditRole).toInt());
}

void SQLitePopUpDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    if (auto* popUp = qobject_cast<QComboBox*>(editor))
        model->setData(index, popUp->currentIndex(), Qt::EditRole);
}
