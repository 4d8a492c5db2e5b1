/*
 * Presents the columns of one edited record as a two-column table, one row per column with its
 * name and its value as text. The text and the grey colouring both start from whether a current
 * value is present, so the two rules have to change together. The selected row is stored here only
 * to choose text colours.
 */
#include "EditRowColumnsTableModel.h"
#include "VTNull.h"

#include "NSNumberStringValue.h"
#include "VTEditRowValueConverter.h"
#include "VTTableResources.h"
#include "VTUndecodedText.h"

#include <QDateTime>

using VTNull::isNull;

namespace {

const QString AutoIncrementText = QStringLiteral("<auto increment>");

bool hasShownDefault(const VTEditRowColumn& column)
{
    // A null default counts as none, so valueText() goes on to the identity marker or the null
    // text.
    return !isNull(column.columnDefaultValue);
}

} // namespace

EditRowColumnsTableModel::EditRowColumnsTableModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

void EditRowColumnsTableModel::setColumns(const QList<VTEditRowColumn>& columns)
{
    beginResetModel();
    m_columns = columns;
    // A selection still in range survives the reset: with 3 new columns, row 2 stays selected
    // while row 4 becomes -1.
    if (m_selectedRow >= m_columns.size())
        m_selectedRow = -1;
    endResetModel();
}

void EditRowColumnsTableModel::setColumnAt(int row, const VTEditRowColumn& column)
{
    if (row < 0 || row >= m_columns.size())
        return;
    m_columns[row] = column;
    emit dataChanged(index(row, ColumnName), index(row, ColumnValue));
}

void EditRowColumnsTableModel::setSelectedRow(int row)
{
    if (row == m_selectedRow)
        return;
    const int previous = m_selectedRow;
    // Stored before the signals go out, because views answer them by asking for colours again. The
    // row is not range checked; -1 means no selection, and the loop skips it.
    m_selectedRow = row;
    for (const int changed : {previous, row}) {
        if (changed >= 0 && changed < m_columns.size())
            emit dataChanged(index(changed, ColumnName), index(changed, ColumnValue), {Qt::ForegroundRole});
    }
}

QString EditRowColumnsTableModel::valueText(const VTEditRowColumn& column)
{
    // No current value differs from a current value that is null. Here the default wins over the
    // identity marker: an identity column with default 5 shows 5.
    if (!column.columnCurrentValue) {
        if (hasShownDefault(column))
            return column.columnDefaultValue.toString();
        if (column.isIdentity)
            return AutoIncrementText;
        return VTTableResources::nullAttributedString().string;
    }
    const QVariant& value = *column.columnCurrentValue;
    if (isNull(value))
        return VTTableResources::nullAttributedString().string;
    if (value.typeId() == QMetaType::QString || VTUndecodedText::isUndecodedText(value))
        return value.toString();
    if (NumberStringValue::isNumber(value))
        return NumberStringValue::stringValue(value);
    if (value.typeId() == QMetaType::QByteArray)
        return VTEditRowValueConverter::hexString(value.toByteArray());
    if (value.typeId() == QMetaType::QDateTime)
        return VTEditRowValueConverter::dateString(value.toDateTime());
    // Other types show their type name, so a QDate value reads "QDate".
    return QString::fromLatin1(value.typeName());
}

bool EditRowColumnsTableModel::isValueGrey(const VTEditRowColumn& column)
{
    // A shown default or identity marker is grey too, since neither is a value entered for the
    // row.
    if (!column.columnCurrentValue)
        return true;
    return isNull(*column.columnCurrentValue);
}

int EditRowColumnsTableModel::rowCount(const QModelIndex& parent) const
{
    // The table is flat: a valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : int(m_columns.size());
}

int EditRowColumnsTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant EditRowColumnsTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_columns.size())
        return {};
    const VTEditRowColumn& column = m_columns.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return index.column() == ColumnName ? column.columnName : valueText(column);
    case Qt::ForegroundRole:
        return foreground(index.row(), index.column());
    default:
        return {};
    }
}

// An empty result leaves the colour to the view. Names are coloured only for primary keys, values
// only when grey, and each has its own variant for the selected row.
QVariant EditRowColumnsTableModel::foreground(int row, int column) const
{
    const VTEditRowColumn& record = m_columns.at(row);
    const bool selected = row == m_selectedRow;
    if (column == ColumnName) {
        if (!record.isPrimaryKey)
            return {};
        return selected ? QColor(Qt::white) : VTTableResources::primaryKeyColor();
    }
    if (!isValueGrey(record))
        return {};
    return selected ? VTTableResources::selectedNullAttributedString().foregroundColor
                    : VTTableResources::nullAttributedString().foregroundColor;
}

QVariant EditRowColumnsTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    return section == ColumnName ? QStringLiteral("Column") : QStringLiteral("Value");
}
