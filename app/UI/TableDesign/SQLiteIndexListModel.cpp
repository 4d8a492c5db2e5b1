/*
 * Presents a table's indexes to a Qt view, with name and columns as text and uniqueness as a check
 * box. data() maps the column to an identifier, and objectValue() uses it to pick the value from
 * the index at that row. The same identifiers serve as header titles, so changing one affects both
 * the look-up and what the user sees. Only the table pointer is stored, so changes made inside the
 * table need reloadData().
 */
#include "SQLiteIndexListModel.h"

#include "SQLiteTable.h"
#include "SQLiteTableIndex.h"
#include "VTFormat.h"

#include <spdlog/spdlog.h>

SQLiteIndexListModel::SQLiteIndexListModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

void SQLiteIndexListModel::setTable(const std::shared_ptr<SQLiteTable>& table)
{
    beginResetModel();
    m_table = table;
    endResetModel();
}

void SQLiteIndexListModel::reloadData()
{
    beginResetModel();
    endResetModel();
}

QString SQLiteIndexListModel::identifier(int column)
{
    switch (column) {
    case NameColumn:
        return QStringLiteral("Name");
    case ColumnsColumn:
        return QStringLiteral("Columns");
    case UniqueColumn:
        return QStringLiteral("Unique");
    default:
        return QString();
    }
}

QVariant SQLiteIndexListModel::objectValue(const QString& identifier, int row) const
{
    // A missing table counts as an empty list, so each row is then out of range and gives an empty
    // text.
    const auto indexes = m_table ? m_table->indexes() : QList<std::shared_ptr<SQLiteTableIndex>>();
    if (row < 0 || row >= indexes.size())
        return QString();
    const std::shared_ptr<SQLiteTableIndex>& index = indexes.at(row);
    if (identifier == QLatin1String("Name"))
        return index->indexName();
    if (identifier == QLatin1String("Columns"))
        return index->columnDisplay();
    if (identifier == QLatin1String("Unique"))
        return index->unique();
    spdlog::info("{}", vtFormat("Want row for column id: %@", identifier).toStdString());
    return QString();
}

int SQLiteIndexListModel::rowCount(const QModelIndex& parent) const
{
    // Only the root has rows; a valid parent means a cell, which has no children in a flat table.
    return parent.isValid() || !m_table ? 0 : int(m_table->indexes().size());
}

int SQLiteIndexListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 3;
}

QVariant SQLiteIndexListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    const QVariant value = objectValue(identifier(index.column()), index.row());
    // The check state is the only role answered here, so the words true or false do not appear
    // beside the box. An empty value from a row out of range converts to false and shows as
    // unchecked.
    if (index.column() == UniqueColumn)
        return role == Qt::CheckStateRole ? QVariant(value.toBool() ? Qt::Checked : Qt::Unchecked) : QVariant();
    return role == Qt::DisplayRole || role == Qt::ToolTipRole ? value : QVariant();
}

QVariant SQLiteIndexListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    // The identifiers double as titles; a section outside the three columns gets an empty one.
    return identifier(section);
}
