/*
 * Turns stored values into the text of grid cells and tells the grid which cells count as text.
 * The constructor resolves the date column names to positions once, and later lookups use those
 * positions. Text and cell type both ask SQLiteTimestamp::shownDate and fall back when it gives
 * nothing, so the two answers agree.
 */
#include "SQLiteDataGridHelper.h"

#include "SQLiteTableColumn.h"
#include "SQLiteTimestamp.h"
#include "VTResultRows.h"
#include "VTUndecodedText.h"

SQLiteDataGridHelper::SQLiteDataGridHelper(const QStringList& columns, const QStringList& dateColumns)
    : ResultSetViewControllerHelper(nullptr)
    , m_columns(columns)
{
    // Goes by position, so two result columns with the same name are both marked.
    for (qsizetype column = 0; column < columns.size(); ++column) {
        if (dateColumns.contains(columns.at(column)))
            m_dateColumns.insert(column);
    }
}

QString SQLiteDataGridHelper::shownText(qsizetype column, const QVariant& value) const
{
    if (!value.isValid() || value.isNull())
        return {};
    if (showsDates(column)) {
        if (const std::optional<QString> date = SQLiteTimestamp::shownDate(value))
            return *date;
    }
    return SQLiteTableColumn::displayForValue(value);
}

QString SQLiteDataGridHelper::stringValueForRow(qsizetype row, qsizetype column, const VTResultRows& data, bool) const
{
    if (row < 0 || row >= data.size())
        return {};
    const VTResultRows::Row values = data.at(row);
    if (column < 0 || column >= values.size())
        return {};
    return shownText(column, values.at(column));
}

int SQLiteDataGridHelper::dataTypeForTableColumn(const QString& column, const QVariant& object)
{
    if (object.typeId() == QMetaType::QString || VTUndecodedText::isUndecodedText(object))
        return Text;
    // Finds the first column of that name; an unknown name gives -1 and ends as PlainValue.
    const qsizetype at = m_columns.indexOf(column);
    if (at >= 0 && showsDates(at) && SQLiteTimestamp::shownDate(object))
        return Text;
    return PlainValue;
}
