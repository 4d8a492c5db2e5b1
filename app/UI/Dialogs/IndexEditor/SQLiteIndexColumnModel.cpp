/*
 * Shows the columns of an index as rows with a name, a sort order and a collation. The first two
 * are pop-up cells, edited as a position in items(), and the third is plain text, so data() and
 * setObjectValue() treat them differently. Positions become names or sort words before they are
 * stored in the index's own column objects. Nothing is cached, so after the index gains or loses a
 * column elsewhere, reloadData() must follow.
 */
#include "SQLiteIndexColumnModel.h"

#include "SQLTableIndexColumn.h"
#include "SQLitePopUpDelegate.h"
#include "SQLiteTable.h"
#include "SQLiteTableColumn.h"
#include "SQLiteTableIndex.h"

namespace {

// The empty first entry stands for no sort order. selectedItem() and setObjectValue() both use
// positions in this list: 0 is none, 1 is ASC and 2 is DESC.
const QStringList& sortOrders()
{
    static const QStringList list{QString(), QStringLiteral("ASC"), QStringLiteral("DESC")};
    return list;
}

} // namespace

SQLiteIndexColumnModel::SQLiteIndexColumnModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

// Table and index are swapped in one reset, so no view reads the new index against the old table's
// names. Without an index there are no rows.
void SQLiteIndexColumnModel::setIndex(const std::shared_ptr<SQLiteTable>& table,
                                      const std::shared_ptr<SQLiteTableIndex>& index)
{
    beginResetModel();
    m_table = table;
    m_index = index;
    endResetModel();
}

void SQLiteIndexColumnModel::reloadData()
{
    beginResetModel();
    endResetModel();
}

QString SQLiteIndexColumnModel::identifier(int column)
{
    switch (column) {
    case ColumnColumn:
        return QStringLiteral("Column");
    case SortOrderColumn:
        return QStringLiteral("SortOrder");
    case CollationColumn:
        return QStringLiteral("Collation");
    default:
        return QString();
    }
}

// The collation column gets an empty list, as does the name column while no table is set.
QStringList SQLiteIndexColumnModel::items(int column) const
{
    if (column == SortOrderColumn)
        return sortOrders();
    QStringList names;
    if (column == ColumnColumn && m_table) {
        for (const auto& each : m_table->columns())
            names << each->name();
    }
    return names;
}

int SQLiteIndexColumnModel::selectedItem(int column, int row) const
{
    if (!m_index || row < 0 || row >= m_index->numberOfColumns())
        return -1;
    const std::shared_ptr<SQLTableIndexColumn> indexColumn = m_index->columnAtIndex(row);
    if (column == ColumnColumn)
        return int(items(ColumnColumn).indexOf(indexColumn->name()));
    // Upper case makes a stored "desc" match DESC and give 2. An empty mode gives 0, and a word
    // outside the list gives -1.
    if (column == SortOrderColumn)
        return int(sortOrders().indexOf(indexColumn->sortMode().toUpper()));
    return -1;
}

// Answers for the collation only; the text of the pop-up cells comes from selectedItem() and
// items() in data().
QVariant SQLiteIndexColumnModel::objectValue(const QString& identifier, int row) const
{
    if (!m_index || row < 0 || row >= m_index->numberOfColumns())
        return QString();
    if (identifier == QLatin1String("Collation"))
        return m_index->columnAtIndex(row)->collate();
    return QString();
}

void SQLiteIndexColumnModel::setObjectValue(const QVariant& value, const QString& identifier, int row)
{
    if (!m_index || row < 0 || row >= m_index->numberOfColumns())
        return;
    const std::shared_ptr<SQLTableIndexColumn> indexColumn = m_index->columnAtIndex(row);
    if (identifier == QLatin1String("Column")) {
        const QStringList names = items(ColumnColumn);
        const int position = value.toInt();
        if (position >= 0 && position < names.size())
            indexColumn->setName(names.at(position));
    } else if (identifier == QLatin1String("Collation")) {
        // The text is stored as typed, without a check against known collations.
        indexColumn->setCollate(value.toString());
    } else if (identifier == QLatin1String("SortOrder")) {
        bool ok = false;
        const int position = value.toInt(&ok);
        // Without the flag, a value that is no number would count as position 0 and clear the sort
        // order.
        if (!ok || position < 0 || position >= sortOrders().size())
            return;
        indexColumn->setSortMode(sortOrders().at(position));
    } else {
        return;
    }
    // The signal covers all three cells of the row, whichever one was edited.
    emit dataChanged(index(row, 0), index(row, CollationColumn));
}

int SQLiteIndexColumnModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() || !m_index ? 0 : int(m_index->numberOfColumns());
}

int SQLiteIndexColumnModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 3;
}

QVariant SQLiteIndexColumnModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    const int column = index.column();
    if (role == SQLitePopUpDelegate::ItemsRole)
        return items(column);
    // This has to come before the role checks below, which would treat the cell as a pop-up and
    // return a position instead of its text.
    if (column == CollationColumn)
        return role == Qt::DisplayRole || role == Qt::EditRole ? objectValue(identifier(column), index.row()) : QVariant();
    if (role == Qt::EditRole)
        return selectedItem(column, index.row());
    if (role == Qt::DisplayRole) {
        // The text is the title of the matching item, so a stored "desc" is shown as "DESC". A
        // value without a match is shown as empty, which also avoids calling at() with -1.
        const int item = selectedItem(column, index.row());
        return item >= 0 ? items(column).at(item) : QString();
    }
    return QVariant();
}

QVariant SQLiteIndexColumnModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Row headers and other roles, such as alignment, are left to the base class.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case ColumnColumn:
        return QStringLiteral("Column");
    case SortOrderColumn:
        return QStringLiteral("Sort Order");
    case CollationColumn:
        return QStringLiteral("Collation");
    default:
        return QVariant();
    }
}

Qt::ItemFlags SQLiteIndexColumnModel::flags(const QModelIndex& index) const
{
    // The base flags don't include editing, and without it the view would open neither the pop-ups
    // nor the collation editor.
    Qt::ItemFlags result = QAbstractTableModel::flags(index);
    if (index.isValid())
        result |= Qt::ItemIsEditable;
    return result;
}

bool SQLiteIndexColumnModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    // The column number becomes an identifier here, and setObjectValue() ignores the empty one
    // given for an unknown column.
    setObjectValue(value, identifier(index.column()), index.row());
    return true;
}
