/*
 * Presents the two parallel name lists of a foreign key as a grid of pop-up cells. Reads go from
 * data() to objectValue() and writes from setData() to setObjectValue(), both by way of the
 * strings identifier() returns. A cell is edited as a position in items(), while the key stores
 * names, so each write turns a position back into a name. The key is shared with the caller of
 * setForeignKey(); after changing its columns or target elsewhere, the caller needs reloadData().
 */
#include "SQLiteForeignKeyColumnModel.h"

#include "SQLitePopUpDelegate.h"
#include "SQLiteTable.h"
#include "SQLiteTableColumn.h"
#include "SQLiteTableForeignKey.h"
#include "VTFormat.h"

#include <spdlog/spdlog.h>

namespace {

// Keeps the table's own order, because the positions in this list are what the pop-ups hand back.
// A null table gives an empty list, so its cells offer nothing.
QStringList columnNamesInOrder(const SQLiteTable* table)
{
    QStringList names;
    if (table) {
        for (const auto& column : table->columns())
            names << column->name();
    }
    return names;
}

} // namespace

SQLiteForeignKeyColumnModel::SQLiteForeignKeyColumnModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

// Both pointers change inside one reset, so a view can't combine the new key with the old table's
// choices. A null key leaves the grid without rows.
void SQLiteForeignKeyColumnModel::setForeignKey(const std::shared_ptr<SQLiteTable>& localTable,
                                                const std::shared_ptr<SQLiteTableForeignKey>& foreignKey)
{
    beginResetModel();
    m_localTable = localTable;
    m_foreignKey = foreignKey;
    endResetModel();
}

// The reset makes attached views ask for the row count and cells again; it also clears their
// selection.
void SQLiteForeignKeyColumnModel::reloadData()
{
    beginResetModel();
    endResetModel();
}

QString SQLiteForeignKeyColumnModel::identifier(int column)
{
    switch (column) {
    case LocalColumn:
        return QStringLiteral("localColumn");
    case TargetColumn:
        return QStringLiteral("targetColumn");
    default:
        return QString();
    }
}

QStringList SQLiteForeignKeyColumnModel::items(int column) const
{
    if (column == LocalColumn)
        return columnNamesInOrder(m_localTable.get());
    if (column == TargetColumn && m_foreignKey)
        return columnNamesInOrder(m_foreignKey->targetTable().get());
    return {};
}

// The match is exact, case included: with the items id, name, email, a cell holding "name" gives 1
// and one holding "Name" gives -1.
int SQLiteForeignKeyColumnModel::selectedItem(int column, int row) const
{
    return int(items(column).indexOf(objectValue(identifier(column), row)));
}

QString SQLiteForeignKeyColumnModel::objectValue(const QString& identifier, int row) const
{
    if (!m_foreignKey || row < 0)
        return QString();
    const QStringList names = identifier == QLatin1String("localColumn")    ? m_foreignKey->localColumns()
                              : identifier == QLatin1String("targetColumn") ? m_foreignKey->targetColumns()
                                                                            : QStringList();
    // The target list may be shorter than the local one that sets the row count; the missing names
    // read as empty.
    return row < names.size() ? names.at(row) : QString();
}

void SQLiteForeignKeyColumnModel::setObjectValue(const QVariant& value, const QString& identifier, int row)
{
    spdlog::info("{}", vtFormat("Want to set: %@ to %@", identifier, value.toString()).toStdString());
    bool ok = false;
    // The flag tells a value that is no number from a real 0, which is the first item.
    const int position = value.toInt(&ok);
    // The row limit comes from the local columns, so filling up the target list below can't add a
    // pair.
    if (!ok || position < 0 || !m_foreignKey || row < 0 || row >= rowCount())
        return;
    const bool target = identifier == QLatin1String("targetColumn");
    if (!target && identifier != QLatin1String("localColumn"))
        return;
    const QStringList choices = items(target ? TargetColumn : LocalColumn);
    if (position >= choices.size())
        return;
    // A key read with an empty target list (the target's primary key) gets one name a pair.
    QStringList names = target ? m_foreignKey->targetColumns() : m_foreignKey->localColumns();
    // With no target names and an edit in row 2, three empty names are added and the last is then
    // replaced; rows 0 and 1 stay empty.
    while (names.size() <= row)
        names << QString();
    names[row] = choices.at(position);
    if (target)
        m_foreignKey->setTargetColumns(names);
    else
        m_foreignKey->setLocalColumns(names);
    emit dataChanged(index(row, 0), index(row, TargetColumn));
}

int SQLiteForeignKeyColumnModel::rowCount(const QModelIndex& parent) const
{
    // A table has no child rows, so a valid parent must give 0.
    return parent.isValid() || !m_foreignKey ? 0 : int(m_foreignKey->localColumns().size());
}

int SQLiteForeignKeyColumnModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant SQLiteForeignKeyColumnModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    // The items are made when asked for, so they follow a change of the target table.
    if (role == SQLitePopUpDelegate::ItemsRole)
        return items(index.column());
    // The editor gets the position and the display gets the name, so a name that is missing from
    // the items (position -1) is still shown.
    if (role == Qt::EditRole)
        return selectedItem(index.column(), index.row());
    if (role == Qt::DisplayRole)
        return objectValue(identifier(index.column()), index.row());
    return QVariant();
}

QVariant SQLiteForeignKeyColumnModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case LocalColumn:
        return QStringLiteral("Local Column");
    case TargetColumn:
        return QStringLiteral("Target Column");
    default:
        return QVariant();
    }
}

Qt::ItemFlags SQLiteForeignKeyColumnModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags result = QAbstractTableModel::flags(index);
    if (index.isValid())
        result |= Qt::ItemIsEditable;
    return result;
}

bool SQLiteForeignKeyColumnModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    setObjectValue(value, identifier(index.column()), index.row());
    return true;
}
