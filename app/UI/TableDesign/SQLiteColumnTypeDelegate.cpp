/*
 * Opens an editable combo box as the cell's editor, fills it from the model's edit role and writes
 * its text back to that role.
 */
#include "SQLiteColumnTypeDelegate.h"

#include "SQLiteColumnGridModel.h"

#include <QComboBox>
#include <QLineEdit>

QWidget* SQLiteColumnTypeDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                                const QModelIndex& index) const
{
    Q_UNUSED(option)
    Q_UNUSED(index)
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QStringLiteral("DataTypeComboBox"));
    combo->setEditable(true);
    // Pressing Enter does not add the typed text to the list.
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->addItems(SQLiteColumnGridModel::suggestedColumnTypes());
    return combo;
}

void SQLiteColumnTypeDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* combo = qobject_cast<QComboBox*>(editor);
    if (!combo)
        return;
    const QString type = index.data(Qt::EditRole).toString();
    const int item = combo->findText(type, Qt::MatchFixedString);
    // Without a match the index is -1. Choosing an entry also replaces the edit text, so the
    // cell's own text is set after it: "integer" matching an entry "INTEGER" still shows as
    // "integer".
    combo->setCurrentIndex(item);
    combo->setEditText(type);
    if (combo->lineEdit())
        combo->lineEdit()->selectAll();
}

void SQLiteColumnTypeDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    if (auto* combo = qobject_cast<QComboBox*>(editor))
        model->setData(index, combo->currentText(), Qt::EditRole);
}
