/*
 * Edits a grid cell through a combo box filled from the data source, exchanging the item's
 * position, not its text, with the model under Qt::EditRole.
 */
#include "VTImportTargetColumnDelegate.h"

#include "VTImportColumnMappingDataSource.h"

#include <QComboBox>

VTImportTargetColumnDelegate::VTImportTargetColumnDelegate(VTImportColumnMappingDataSource* dataSource, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_sheet(dataSource)
{
}

QWidget* VTImportTargetColumnDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const
{
    auto* popup = new QComboBox(parent);
    popup->addItems(m_sheet->targetColumnTitles());
    // A pick is a whole edit: it goes to the sheet at once.
    auto* self = const_cast<VTImportTargetColumnDelegate*>(this);
    // The activated signal comes only from a user's choice, so setCurrentIndex in setEditorData
    // commits nothing.
    connect(popup, &QComboBox::activated, self, [self, popup] { emit self->commitData(popup); });
    return popup;
}

void VTImportTargetColumnDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    // A value that cannot convert to int becomes 0 and selects the first title.
    static_cast<QComboBox*>(editor)->setCurrentIndex(index.data(Qt::EditRole).toInt());
}

void VTImportTargetColumnDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    model->setData(index, static_cast<QComboBox*>(editor)->currentIndex(), Qt::EditRole);
}
