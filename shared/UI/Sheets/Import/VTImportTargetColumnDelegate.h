#pragma once

#include <QStyledItemDelegate>

class VTImportTableColumnMappingWindowController;

// The pop-up cell of the mapping grid's "targetColumn": its items are rebuilt from the
// sheet each time it opens, and the picked item's index goes back to the sheet.
class VTImportTargetColumnDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit VTImportTargetColumnDelegate(VTImportTableColumnMappingWindowController* sheet);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

private:
    VTImportTableColumnMappingWindowController* m_sheet;
};
