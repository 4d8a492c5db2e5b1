#include "SQLiteSchemaCatalog.h"

#include "SQLiteConnection.h"
#include "SQLiteResultCursor.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

// Each statement joins a pragma to the schema table of one schema; %1 is that schema
// and ?1 its name. Only ordinary tables are joined (rootpage 0 marks views and virtual
// tables): a virtual table whose module is missing would stop the whole statement.
const QString TableColumnsQuery = QStringLiteral(
    "SELECT m.name, p.name, p.type, p.\"notnull\", p.dflt_value, p.pk, p.hidden "
    "FROM %1.sqlite_master AS m, pragma_table_xinfo(m.name, ?1) AS p "
    "WHERE m.type = 'table' AND m.rootpage > 0 AND p.hidden <> 1");
// Views apart: one view over a missing table stops its statement, which must not cost
// the tables their single read.
const QString ViewColumnsQuery = QStringLiteral(
    "SELECT m.name, p.name, p.type, p.\"notnull\", p.dflt_value, p.pk, p.hidden "
    "FROM %1.sqlite_master AS m, pragma_table_xinfo(m.name, ?1) AS p "
    "WHERE m.type = 'view' AND p.hidden <> 1");
const QString IndexListQuery = QStringLiteral(
    "SELECT m.name, l.name, l.\"unique\", l.partial "
    "FROM %1.sqlite_master AS m, pragma_index_list(m.name, ?1) AS l "
    "WHERE m.type = 'table' AND m.rootpage > 0");
const QString IndexColumnsQuery = QStringLiteral(
    "SELECT m.name, m.sql, x.seqno, x.cid, x.name, x.\"desc\", x.coll "
    "FROM %1.sqlite_master AS m, pragma_index_xinfo(m.name, ?1) AS x "
    "WHERE m.type = 'index' AND x.key = 1");
const QString ForeignKeyListQuery = QStringLiteral(
    "SELECT m.name, f.id, f.seq, f.\"table\", f.\"from\", f.\"to\", f.on_update, f.on_delete, f.\"match\" "
    "FROM %1.sqlite_master AS m, pragma_foreign_key_list(m.name, ?1) AS f "
    "WHERE m.type = 'table' AND m.rootpage > 0");
const QString TriggerQuery = QStringLiteral("SELECT tbl_name, name, sql FROM %1.sqlite_master WHERE type = 'trigger'");

// Runs one statement over every row; false when it cannot run or stops early, so that
// the caller keeps nothing of a partial read.
bool readRows(SQLiteConnection& database, const QString& query, const QString& schema,
              const std::function<void(const SQLiteResultCursor&)>& row)
{
    std::unique_ptr<SQLiteResultCursor> cursor = database.executeQuery(query.arg(schema), QVariantList{schema});
    if (!cursor) {
        spdlog::info("Schema catalog read failed, reading table by table: {}", database.lastErrorMessage().toStdString());
        return false;
    }
    while (cursor->next())
        row(*cursor);
    if (cursor->stepError().isSet()) {
        spdlog::info("Schema catalog read failed, reading table by table: {}",
                     cursor->stepError().localizedDescription().toStdString());
        return false;
    }
    return true;
}

bool readColumns(SQLiteConnection& database, const QString& query, const QString& schema,
                 QHash<QString, QList<SQLiteSchemaCatalog::ColumnRow>>* columns)
{
    QHash<QString, QList<SQLiteSchemaCatalog::ColumnRow>> read;
    const bool complete = readRows(database, query, schema, [&read](const SQLiteResultCursor& cursor) {
        const QVariant defaultValue = cursor.value(4);
        read[cursor.value(0).toString()].append(
            {cursor.value(1).toString(), cursor.value(2).toString(), cursor.value(3).toLongLong() != 0,
             defaultValue.isValid() ? QVariant(defaultValue.toString()) : QVariant(), cursor.value(5).toLongLong(),
             cursor.value(6).toLongLong()});
    });
    if (!complete)
        return false;
    columns->insert(read);
    return true;
}

} // namespace

void SQLiteSchemaCatalog::load(SQLiteConnection& database)
{
    m_schemas.clear();
    loadSchema(database, QStringLiteral("main"));
    loadSchema(database, QStringLiteral("temp"));
}

void SQLiteSchemaCatalog::loadSchema(SQLiteConnection& database, const QString& name)
{
    Schema& schema = m_schemas[name];

    QHash<QString, QList<ColumnRow>> columns;
    readColumns(database, TableColumnsQuery, name, &columns);
    readColumns(database, ViewColumnsQuery, name, &columns);
    for (auto it = columns.cbegin(); it != columns.cend(); ++it)
        schema.tables[it.key()].columns = it.value();

    QHash<QString, QList<IndexRow>> indexLists;
    schema.indexesRead = readRows(database, IndexListQuery, name, [&indexLists](const SQLiteResultCursor& cursor) {
        indexLists[cursor.value(0).toString()].append(
            {cursor.value(1).toString(), cursor.value(2).toLongLong() != 0, cursor.value(3).toLongLong() != 0});
    });
    if (schema.indexesRead) {
        for (auto it = indexLists.cbegin(); it != indexLists.cend(); ++it) {
            if (const auto table = schema.tables.find(it.key()); table != schema.tables.end())
                table->indexes = it.value();
        }
    }

    struct KeyColumn
    {
        qint64 seqno;
        IndexColumnRow row;
    };
    QHash<QString, QString> indexSQL;
    QHash<QString, QList<KeyColumn>> keyColumns;
    const bool indexColumnsRead =
        readRows(database, IndexColumnsQuery, name, [&](const SQLiteResultCursor& cursor) {
            const QString index = cursor.value(0).toString();
            QList<KeyColumn>& list = keyColumns[index];
            if (list.isEmpty())
                indexSQL.insert(index, cursor.value(1).toString());
            list.append({cursor.value(2).toLongLong(),
                         {cursor.value(3).toLongLong(), cursor.value(4).toString(), cursor.value(5).toLongLong() != 0,
                          cursor.value(6).toString()}});
        });
    if (indexColumnsRead) {
        for (auto it = keyColumns.begin(); it != keyColumns.end(); ++it) {
            std::stable_sort(it->begin(), it->end(), [](const auto& a, const auto& b) { return a.seqno < b.seqno; });
            Index& index = schema.indexes[it.key()];
            index.sql = indexSQL.value(it.key());
            for (const KeyColumn& column : std::as_const(*it))
                index.keyColumns << column.row;
        }
    }

    QHash<QString, QList<SQLiteTableForeignKey::ListRow>> keys;
    schema.foreignKeysRead = readRows(database, ForeignKeyListQuery, name, [&keys](const SQLiteResultCursor& cursor) {
        keys[cursor.value(0).toString()].append({cursor.value(1).toLongLong(), cursor.value(2).toLongLong(),
                                                 cursor.value(3).toString(), cursor.value(4).toString(),
                                                 cursor.value(5), cursor.value(6).toString(),
                                                 cursor.value(7).toString(), cursor.value(8).toString()});
    });
    if (schema.foreignKeysRead) {
        for (auto it = keys.begin(); it != keys.end(); ++it) {
            // SQLite numbers a table's keys from the last declared one.
            std::stable_sort(it->begin(), it->end(), [](const auto& a, const auto& b) {
                return a.id != b.id ? a.id > b.id : a.seq < b.seq;
            });
            if (const auto table = schema.tables.find(it.key()); table != schema.tables.end())
                table->foreignKeys = it.value();
        }
    }

    QHash<QString, QList<TriggerRow>> triggers;
    schema.triggersRead = readRows(database, TriggerQuery, name, [&triggers](const SQLiteResultCursor& cursor) {
        triggers[cursor.value(0).toString()].append({cursor.value(1).toString(), cursor.value(2).toString()});
    });
    if (schema.triggersRead)
        schema.triggers = triggers;
}

std::optional<QList<SQLiteSchemaCatalog::ColumnRow>> SQLiteSchemaCatalog::columns(const QString& schema,
                                                                                  const QString& table) const
{
    const auto found = m_schemas.constFind(schema);
    if (found == m_schemas.cend())
        return std::nullopt;
    const auto entry = found->tables.constFind(table);
    if (entry == found->tables.cend())
        return std::nullopt;
    return entry->columns;
}

std::optional<QList<SQLiteSchemaCatalog::IndexRow>> SQLiteSchemaCatalog::indexes(const QString& schema,
                                                                                 const QString& table) const
{
    const auto found = m_schemas.constFind(schema);
    if (found == m_schemas.cend() || !found->indexesRead)
        return std::nullopt;
    const auto entry = found->tables.constFind(table);
    if (entry == found->tables.cend())
        return std::nullopt;
    return entry->indexes;
}

const SQLiteSchemaCatalog::Index* SQLiteSchemaCatalog::index(const QString& schema, const QString& name) const
{
    const auto found = m_schemas.constFind(schema);
    if (found == m_schemas.cend())
        return nullptr;
    const auto entry = found->indexes.constFind(name);
    return entry == found->indexes.cend() ? nullptr : &entry.value();
}

std::optional<QList<SQLiteTableForeignKey::ListRow>> SQLiteSchemaCatalog::foreignKeys(const QString& schema,
                                                                                     const QString& table) const
{
    const auto found = m_schemas.constFind(schema);
    if (found == m_schemas.cend() || !found->foreignKeysRead)
        return std::nullopt;
    const auto entry = found->tables.constFind(table);
    if (entry == found->tables.cend())
        return std::nullopt;
    return entry->foreignKeys;
}

std::optional<QList<SQLiteSchemaCatalog::TriggerRow>> SQLiteSchemaCatalog::triggers(const QString& schema,
                                                                                    const QString& table) const
{
    const auto found = m_schemas.constFind(schema);
    if (found == m_schemas.cend() || !found->triggersRead)
        return std::nullopt;
    return found->triggers.value(table);
}
