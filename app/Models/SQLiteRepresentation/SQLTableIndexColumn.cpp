/*
 * Holds an index column's texts and escapes its name on each request.
 */
#include "SQLTableIndexColumn.h"

#include "SQLiteTable.h"

// The sort mode comes before the collation; both are QStrings, so swapped arguments still compile.
SQLTableIndexColumn::SQLTableIndexColumn(QString name, QString sortMode, QString collate)
    : m_name(std::move(name))
    , m_collate(std::move(collate))
    , m_sortMode(std::move(sortMode))
{
}

QString SQLTableIndexColumn::nameForQuery() const
{
    return SQLiteTable::escapeTableNamed(m_name);
}
