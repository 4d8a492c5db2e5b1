/*
 * Presents a table's foreign keys to a Qt view as a read-only grid. data() turns the column number
 * into a text identifier and passes it with the row to objectValue(), which reads the key from the
 * table at each call. The model keeps only the table pointer, so whoever changes that table in
 * place has to call reloadData() for views to pick up a new row count.
 */
#include "SQLiteForeignKeyListModel.h"

#include "SQLiteTable.h"
#include "SQLiteTableForeignKey.h"

SQLiteForeignKeyListModel::SQLiteForeignKeyListModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

void SQLiteForeignKeyListModel::setTable(const std::shared_ptr<SQLiteTable>& table)
{
    beginResetModel();
    m_table = table;
    endResetModel();
}

// An empty reset is enough because no rows are cached here; attached views then ask for the counts
// and cells again and lose their selection.
void SQLiteForeignKeyListModel::reloadData()
{
    beginResetModel();
    endResetModel();
}

QString SQLiteForeignKeyListModel::identifier(int column)
{
    switch (column) {
    case LocalColumnsColumn:
        return QStringLiteral("localColumns");
    case TargetTableColumn:
        return QStringLiteral("targetTable");
    case TargetColumnsColumn:
        return QStringLiteral("targetColumns");
    default:
        return QString();
    }
}

QVariant SQLiteForeignKeyListModel::objectValue(const QString& identifier, int row) const
{
    // Without a table the list is empty, so the one range check below covers both a missing table
    // and a stale row.
    const auto keys = m_table ? m_table->foreignKeys() : QList<std::shared_ptr<SQLiteTableForeignKey>>();
    if (row < 0 || row >= keys.size())
        return QString();
    const std::shared_ptr<SQLiteTableForeignKey>& key = keys.at(row);
    if (identifier == QLatin1String("localColumns"))
        return key->localColumns().join(QStringLiteral(", "));
    if (identifier == QLatin1String("targetTable")) {
        const std::shared_ptr<SQLiteTable> target = key->targetTable();
        return target ? target->name() : InvalidTableText;
    }
    if (identifier == QLatin1String("targetColumns"))
        return key->targetColumns().join(QStringLiteral(", "));
    return identifier;
}

int SQLiteForeignKeyListModel::rowCount(const QModelIndex& parent) const
{
    // The grid is flat: a valid parent is a cell, and cells have no child rows.
    return parent.isValid() || !m_table ? 0 : int(m_table->foreignKeys().size());
}

int SQLiteForeignKeyListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 3;
}

QVariant SQLiteForeignKeyListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return QVariant();
    return objectValue(identifier(index.column()), index.row());
}

QVariant SQLiteForeignKeyListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Row headers and the other roles keep Qt's defaults, such as the running row number.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case LocalColumnsColumn:
        return QStringLiteral("Columns");
    case TargetTableColumn:
        return QStringLiteral("Target Table");
    case TargetColumnsColumn:
        return QStringLiteral("Target Columns");
    default:
        return QVariant();
    }
}
