/*
 * Shows shared change objects as a flat table with two text columns and a checkbox column. Reading
 * goes from data through identifier to objectValue; a tick goes from setData to setObjectValue,
 * which writes to the change object and then notifies the views. The identifier strings tie column
 * numbers to values, so a new column has to be added to the enum, identifier, objectValue,
 * headerData and columnCount together.
 */
#include "SQLiteChangeListModel.h"

#include "SQLObject.h"
#include "SQLiteChange.h"

SQLiteChangeListModel::SQLiteChangeListModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

void SQLiteChangeListModel::setChanges(const QList<std::shared_ptr<SQLiteChange>>& changes)
{
    // The reset tells attached views that their indexes no longer hold, so they drop the selection
    // and read the rows anew.
    beginResetModel();
    m_changes = changes;
    endResetModel();
}

QString SQLiteChangeListModel::identifier(int column)
{
    switch (column) {
    case ObjectColumn:
        return QStringLiteral("object");
    case DetailsColumn:
        return QStringLiteral("details");
    case ApplyColumn:
        return QStringLiteral("apply");
    default:
        return QString();
    }
}

QVariant SQLiteChangeListModel::objectValue(const QString& identifier, int row) const
{
    if (row < 0 || row >= m_changes.size())
        return QVariant();
    const std::shared_ptr<SQLiteChange>& change = m_changes.at(row);
    // A change without a target shows an empty object name.
    if (identifier == QLatin1String("object"))
        return change->target() ? change->target()->displayName() : QString();
    if (identifier == QLatin1String("details"))
        return change->changeDescription();
    if (identifier == QLatin1String("apply"))
        return change->shouldApply();
    return QStringLiteral("?");
}

void SQLiteChangeListModel::setObjectValue(const QVariant& value, const QString& identifier, int row)
{
    // A bad row or another identifier is ignored without a signal.
    if (row < 0 || row >= m_changes.size() || identifier != QLatin1String("apply"))
        return;
    m_changes.at(row)->setShouldApply(value.toBool());
    const QModelIndex cell = index(row, ApplyColumn);
    emit dataChanged(cell, cell, {Qt::CheckStateRole});
}

int SQLiteChangeListModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and cells have no children in a flat table.
    return parent.isValid() ? 0 : int(m_changes.size());
}

int SQLiteChangeListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 3;
}

QVariant SQLiteChangeListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    const QVariant value = objectValue(identifier(index.column()), index.row());
    // This column answers for the check state alone; giving its boolean for the display role as
    // well would print text beside the box.
    if (index.column() == ApplyColumn)
        return role == Qt::CheckStateRole ? QVariant(value.toBool() ? Qt::Checked : Qt::Unchecked) : QVariant();
    // The tooltip repeats the cell's text, so a value cut off by the column width can still be
    // read.
    return role == Qt::DisplayRole || role == Qt::ToolTipRole ? value : QVariant();
}

QVariant SQLiteChangeListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case ObjectColumn:
        return QStringLiteral("Object");
    case DetailsColumn:
        return QStringLiteral("Change");
    case ApplyColumn:
        return QStringLiteral("Apply");
    default:
        return QVariant();
    }
}

Qt::ItemFlags SQLiteChangeListModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags result = QAbstractTableModel::flags(index);
    // The base flags already make the cell enabled and selectable; this one lets a click toggle
    // the box.
    if (index.isValid() && index.column() == ApplyColumn)
        result |= Qt::ItemIsUserCheckable;
    return result;
}

bool SQLiteChangeListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.column() != ApplyColumn || role != Qt::CheckStateRole)
        return false;
    // The check state arrives as a number: 2 is Qt::Checked and gives true, while 0 and the
    // partial state 1 give false.
    setObjectValue(value.toInt() == Qt::Checked, identifier(index.column()), index.row());
    return true;
}
