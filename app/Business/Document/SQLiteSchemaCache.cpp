#include "SQLiteSchemaCache.h"

#include "SQLiteTable.h"
#include "SQLiteTableColumn.h"

#include <QCollator>

#include <algorithm>

namespace {

// The distinct names, sorted case-insensitively in the user's language; names equal under
// that order keep a fixed order between them.
QStringList sortedNameSet(QStringList names)
{
    names.removeDuplicates();
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(names.begin(), names.end(), [&collator](const QString& left, const QString& right) {
        const int order = collator.compare(left, right);
        return order != 0 ? order < 0 : left < right;
    });
    return names;
}

QStringList plainSortedNameSet(QStringList names)
{
    names.removeDuplicates();
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

std::shared_ptr<const SQLiteSchemaCache::Snapshot> SQLiteSchemaCache::snapshot() const
{
    QMutexLocker locker(&m_mutex);
    static const auto empty = std::make_shared<const Snapshot>();
    return m_snapshot ? m_snapshot : empty;
}

void SQLiteSchemaCache::replace(const QList<std::shared_ptr<SQLiteTable>>& tables)
{
    auto loaded = std::make_shared<Snapshot>();
    loaded->tables = tables;
    QStringList tableNames;
    QStringList columnNames;
    for (const auto& table : tables) {
        tableNames << table->name();
        for (const auto& column : table->columns())
            columnNames << column->name();
    }
    loaded->tableNames = sortedNameSet(tableNames);
    loaded->columnNames = sortedNameSet(columnNames);
    QMutexLocker locker(&m_mutex);
    m_snapshot = loaded;
}

void SQLiteSchemaCache::setTables(const QList<std::shared_ptr<SQLiteTable>>& tables)
{
    auto replaced = std::make_shared<Snapshot>(*snapshot());
    replaced->tables = tables;
    QMutexLocker locker(&m_mutex);
    m_snapshot = replaced;
}

QList<std::shared_ptr<SQLiteTable>> SQLiteSchemaCache::tables() const
{
    return snapshot()->tables;
}

QStringList SQLiteSchemaCache::tableNames() const
{
    return snapshot()->tableNames;
}

QStringList SQLiteSchemaCache::columnNames() const
{
    return snapshot()->columnNames;
}

std::shared_ptr<SQLiteTable> SQLiteSchemaCache::tableFromTableName(const QString& name) const
{
    for (const auto& table : snapshot()->tables)
        if (table->name().compare(name, Qt::CaseInsensitive) == 0)
            return table;
    return nullptr;
}

QStringList SQLiteSchemaCache::tableAndViewNames() const
{
    QStringList names;
    for (const auto& table : snapshot()->tables)
        names << table->name();
    return names;
}

QStringList SQLiteSchemaCache::generateKeywords() const
{
    QStringList keywords;
    const auto add = [&keywords](const QString& name) {
        if (!keywords.contains(name))
            keywords << name;
    };
    for (const auto& table : snapshot()->tables) {
        add(table->name());
        for (const auto& column : table->columns())
            add(column->name());
    }
    return keywords;
}

QStringList SQLiteSchemaCache::columnsInTable(const QString& tableName) const
{
    const std::shared_ptr<SQLiteTable> table = tableFromTableName(tableName);
    if (!table)
        return {};
    QStringList names;
    for (const auto& column : table->columns())
        names << column->name();
    return plainSortedNameSet(names);
}

QStringList SQLiteSchemaCache::primaryKeyColumnsInTable(const QString& tableName) const
{
    const std::shared_ptr<SQLiteTable> table = tableFromTableName(tableName);
    if (!table)
        return {};
    QStringList names;
    for (const auto& column : table->columns())
        if (column->isPrimaryKey())
            names << column->name();
    return plainSortedNameSet(names);
}
