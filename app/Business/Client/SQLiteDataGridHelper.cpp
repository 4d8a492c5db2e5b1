#include "SQLiteDataGridHelper.h"

#include "SQLiteTableColumn.h"
#include "VTResultRows.h"

SQLiteDataGridHelper::SQLiteDataGridHelper()
    : ResultSetViewControllerHelper(nullptr)
{
}

QString SQLiteDataGridHelper::stringValueForRow(qsizetype row, qsizetype column, const VTResultRows& data, bool) const
{
    if (row < 0 || row >= data.size())
        return {};
    const VTResultRows::Row values = data.at(row);
    if (column < 0 || column >= values.size())
        return {};
    const QVariant value = values.at(column);
    if (!value.isValid() || value.isNull())
        return {};
    return SQLiteTableColumn::displayForValue(value);
}

int SQLiteDataGridHelper::dataTypeForTableColumn(const QString&, const QVariant& object)
{
    return object.typeId() == QMetaType::QString ? Text : PlainValue;
}
