#include "SQLiteSchemaCache.h"
#include "SQLiteLexer.h"

#include "SQLiteTable.h"
#include "SQLiteTableColumn.h"
#include "VTDispatchQueue.h"

#include <QCollator>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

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
    names.squeeze();
    return names;
}

QStringList plainSortedNameSet(QStringList names)
{
    if (std::adjacent_find(names.cbegin(), names.cend(), std::greater_equal<QString>()) == names.cend())
        return names;
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    names.squeeze();
    return names;
}

// The distinct column names of a table by plain string order.
QStringList columnNamesOf(const SQLiteTable& table)
{
    return plainSortedNameSet(table.columnNames());
}

} // namespace

// The names derived from one load's models, made on a queue. Until `ready` is set only
// the queue touches the fields; after that they are only read.
struct SQLiteSchemaCache::Names
{
    QStringList tableNames;
    QStringList columnNames;
    // The first table or view of each name, by the name case-folded: the places of the
    // tables in open addressing (-1 for none), a tenth of the room a hash of the names
    // would take.
    QList<std::shared_ptr<SQLiteTable>> tables;
    std::vector<qint32> tableSlots;
    // The distinct column names of each table by plain string order (completion asks for
    // those of every table at once): the place in `columnLists` of the table's list.
    // Tables often have the same columns (a table a month, a client, a shard): each such
    // list is kept once, and a table keeps a place rather than a list of its own. A list
    // no other table shares is not kept (-1): made when asked for, from the table, it
    // costs a moment then, where kept for ten thousand tables it would cost megabytes.
    QList<QStringList> columnLists;
    QList<qint32> columnListOfTable;

    std::mutex mutex;
    std::condition_variable derived;
    bool ready = false;

    // The slot of the table named `folded` (as SQLiteLexer::foldedName gives it), or the empty slot where it
    // would go.
    [[nodiscard]] size_t slotOf(const QString& folded) const
    {
        const size_t mask = tableSlots.size() - 1;
        for (size_t slot = qHash(folded) & mask;; slot = (slot + 1) & mask) {
            const qint32 place = tableSlots[slot];
            if (place < 0 || SQLiteLexer::foldedName(tables.at(place)->name()) == folded)
                return slot;
        }
    }
    // The place of the first table named `name` as SQLite compares names, -1 for none.
    [[nodiscard]] qsizetype placeOf(const QString& name) const
    {
        return tableSlots.empty() ? -1 : tableSlots[slotOf(SQLiteLexer::foldedName(name))];
    }

    void derive(const QList<std::shared_ptr<SQLiteTable>>& loaded)
    {
        tables = loaded;
        QStringList allTableNames;
        QSet<QString> allColumnNames;
        // Each distinct column list: how many tables have it, and its place once kept.
        struct ListUse
        {
            qint32 tables = 0;
            qint32 place = -1;
        };
        QHash<QStringList, ListUse> uses;
        allTableNames.reserve(tables.size());
        size_t capacity = 1;
        while (capacity < size_t(tables.size()) * 2)
            capacity *= 2;
        tableSlots.assign(capacity, -1);
        columnListOfTable.reserve(tables.size());
        QList<QStringList> sortedLists;
        sortedLists.reserve(tables.size());
        for (qsizetype i = 0; i < tables.size(); ++i) {
            const SQLiteTable& table = *tables.at(i);
            allTableNames << table.name();
            if (const size_t slot = slotOf(SQLiteLexer::foldedName(table.name())); tableSlots[slot] < 0)
                tableSlots[slot] = qint32(i);
            const QStringList names = table.columnNames();
            for (const QString& name : names)
                allColumnNames.insert(name);
            sortedLists << plainSortedNameSet(names);
            ++uses[sortedLists.constLast()].tables;
        }
        for (const QStringList& sorted : std::as_const(sortedLists)) {
            ListUse& use = uses[sorted];
            if (use.tables > 1 && use.place < 0) {
                use.place = qint32(columnLists.size());
                columnLists << sorted;
            }
            columnListOfTable << use.place;
        }
        columnLists.squeeze();
        tableNames = sortedNameSet(allTableNames);
        columnNames = sortedNameSet(allColumnNames.values());
        {
            std::lock_guard lock(mutex);
            ready = true;
        }
        derived.notify_all();
    }

    const Names& waitUntilDerived()
    {
        std::unique_lock lock(mutex);
        derived.wait(lock, [this] { return ready; });
        return *this;
    }
};

SQLiteSchemaCache::SQLiteSchemaCache() = default;

SQLiteSchemaCache::~SQLiteSchemaCache() = default;

std::shared_ptr<const SQLiteSchemaCache::Snapshot> SQLiteSchemaCache::snapshot() const
{
    QMutexLocker locker(&m_mutex);
    static const auto empty = [] {
        auto none = std::make_shared<Snapshot>();
        none->names = std::make_shared<Names>();
        none->names->ready = true;
        return std::shared_ptr<const Snapshot>(none);
    }();
    return m_snapshot ? m_snapshot : empty;
}

const SQLiteSchemaCache::Names& SQLiteSchemaCache::namesOf(const Snapshot& snapshot)
{
    return snapshot.names->waitUntilDerived();
}

void SQLiteSchemaCache::replace(const QList<std::shared_ptr<SQLiteTable>>& tables)
{
    auto loaded = std::make_shared<Snapshot>();
    loaded->tables = tables;
    loaded->names = std::make_shared<Names>();
    // A queue of the cache's own, never the shared pool: a question about names may come
    // from any thread, and one waiting in the pool must not keep the answer from starting.
    if (!m_queue)
        m_queue = std::make_unique<VTDispatchQueue>(QStringLiteral("com.veltrano.tabulo.schemanames"));
    m_queue->async([names = loaded->names, tables] { names->derive(tables); });
    QMutexLocker locker(&m_mutex);
    m_snapshot = loaded;
}

void SQLiteSchemaCache::setTables(const QList<std::shared_ptr<SQLiteTable>>& tables)
{
    auto replaced = std::make_shared<Snapshot>(*snapshot());
    replaced->tables = tables;
    replaced->tablesOfNames = false;
    QMutexLocker locker(&m_mutex);
    m_snapshot = replaced;
}

QList<std::shared_ptr<SQLiteTable>> SQLiteSchemaCache::tables() const
{
    return snapshot()->tables;
}

QStringList SQLiteSchemaCache::tableNames() const
{
    return namesOf(*snapshot()).tableNames;
}

QStringList SQLiteSchemaCache::columnNames() const
{
    return namesOf(*snapshot()).columnNames;
}

std::shared_ptr<SQLiteTable> SQLiteSchemaCache::tableIn(const Snapshot& snapshot, const QString& name)
{
    if (snapshot.tablesOfNames) {
        const Names& names = namesOf(snapshot);
        const qsizetype place = names.placeOf(name);
        return place < 0 ? nullptr : snapshot.tables.at(place);
    }
    for (const auto& table : snapshot.tables)
        if (SQLiteLexer::sameText(table->name(), name))
            return table;
    return nullptr;
}

std::shared_ptr<SQLiteTable> SQLiteSchemaCache::tableFromTableName(const QString& name) const
{
    return tableIn(*snapshot(), name);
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
    QSet<QString> added;
    const auto add = [&](const QString& name) {
        if (!added.contains(name)) {
            added.insert(name);
            keywords << name;
        }
    };
    for (const auto& table : snapshot()->tables) {
        add(table->name());
        for (const QString& name : table->columnNames())
            add(name);
    }
    return keywords;
}

QStringList SQLiteSchemaCache::columnsInTable(const QString& tableName) const
{
    return columnsInTables({tableName}).constFirst();
}

QList<QStringList> SQLiteSchemaCache::columnsInTables(const QStringList& tableNames) const
{
    const std::shared_ptr<const Snapshot> current = snapshot();
    QList<QStringList> columns;
    columns.reserve(tableNames.size());
    if (!current->tablesOfNames) {
        for (const QString& name : tableNames) {
            const std::shared_ptr<SQLiteTable> table = tableIn(*current, name);
            columns << (table ? columnNamesOf(*table) : QStringList());
        }
        return columns;
    }
    const Names& names = namesOf(*current);
    for (const QString& name : tableNames) {
        const qsizetype place = names.placeOf(name);
        if (place < 0) {
            columns << QStringList();
            continue;
        }
        const qint32 list = names.columnListOfTable.at(place);
        columns << (list < 0 ? columnNamesOf(*names.tables.at(place)) : names.columnLists.at(list));
    }
    return columns;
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
