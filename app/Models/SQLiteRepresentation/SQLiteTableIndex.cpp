/*
 * Edits the column list of an index and writes its names, its DROP statement and its key
 * signature. The signature links the edits to the stored CREATE INDEX text: once it differs from
 * the one noted at reading, keysAreAsRead turns false and the statement is no longer reused on
 * that ground.
 */
#include "SQLiteTableIndex.h"
#include "SQLiteTable.h"

#include "VTFormat.h"

#include "SQLTableIndexColumn.h"
#include "SQLiteTableColumn.h"

#include <spdlog/spdlog.h>

void SQLiteTableIndex::addColumn(const SQLiteTableColumn& column, const QString& sortDirection,
                                 const QString& collation)
{
    addColumn(column.name(), sortDirection, collation);
}

void SQLiteTableIndex::addColumn(const QString& columnName, const QString& sortDirection, const QString& collation)
{
    // A list read earlier shares its data and keeps it: appending detaches this one.
    m_indexColumns.append(std::make_shared<SQLTableIndexColumn>(columnName, sortDirection, collation));
}

std::shared_ptr<SQLTableIndexColumn> SQLiteTableIndex::columnAtIndex(qsizetype index) const
{
    return m_indexColumns.at(index);
}

void SQLiteTableIndex::deleteColumnAtIndex(qsizetype index)
{
    // The position must be from 0 to numberOfColumns() - 1; it is not tested here.
    QList<std::shared_ptr<SQLTableIndexColumn>> columns = m_indexColumns;
    columns.removeAt(index);
    m_indexColumns = columns;
}

void SQLiteTableIndex::renameColumn(const QString& oldName, const QString& newName)
{
    // The column objects are shared, so lists handed out earlier by indexColumns() show the new
    // name as well.
    for (const std::shared_ptr<SQLTableIndexColumn>& column : std::as_const(m_indexColumns)) {
        if (column->name() == oldName) {
            spdlog::info("Column being renamed in index: {} to {}", oldName.toStdString(), newName.toStdString());
            column->setName(newName);
        }
    }
}

QString SQLiteTableIndex::columnDisplay() const
{
    QString display;
    for (const std::shared_ptr<SQLTableIndexColumn>& column : m_indexColumns) {
        display += column->name();
        if (!column->collate().isEmpty())
            display += QStringLiteral(" COLLATE ") + column->collate();
        if (!column->sortMode().isEmpty())
            display += QLatin1Char(' ') + column->sortMode();
        display += QStringLiteral(", ");
    }
    // Each column leaves a separator behind it; the last one is cut, and an empty list has none.
    if (display.endsWith(QStringLiteral(", ")))
        display.chop(2);
    return display;
}

QString SQLiteTableIndex::displayName() const
{
    return vtFormat("Index: %@", m_indexName);
}

QString SQLiteTableIndex::generateDrop() const
{
    return vtFormat("DROP INDEX %@", nameForQuery());
}

QString SQLiteTableIndex::nameForQuery() const
{
    return SQLiteTable::escapeTableNamed(m_indexName);
}

QString SQLiteTableIndex::keySignature() const
{
    // Control characters separate columns and their parts, so blanks or commas in a name cannot
    // blur them. The leading word keeps the signature from being empty even without columns, which
    // lets keysAreAsRead take an empty one as not noted.
    QStringList keys{m_unique ? QStringLiteral("unique") : QStringLiteral("plain")};
    for (const auto& column : m_indexColumns)
        keys << column->name() + QChar(0x1f) + column->sortMode() + QChar(0x1f) + column->collate();
    return keys.join(QChar(0x1e));
}
