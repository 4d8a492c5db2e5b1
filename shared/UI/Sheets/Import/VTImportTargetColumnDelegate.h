#pragma once

#include <QStyledItemDelegate>

class VTImportColumnMappingDataSource;

// The pop-up cell of the mapping grid's "targetColumn": its items are rebuilt from the
// sheet each time it opens, and the picked item's index goes back to it.
class VTImportTargetColumnDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    VTImportTargetColumnDelegate(VTImportColumnMappingDataSource* dataSource, QObject* parent);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

private:
    VTImportColumnMappingDataSource* m_sheet;
};
