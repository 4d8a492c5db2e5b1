#include "SQLiteSchemaCatalog.h"

#include "SQLiteConnection.h"
#include "SQLiteResultCursor.h"

#include <QSet>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

// Each statement joins a pragma to the schema table of one schema; %1 is that schema
// and ?1 its name. Tables are joined only when ordinary (rootpage 0 marks views and
// virtual tables): a virtual table whose module is missing would stop the statement.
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
// Only the indexes with a text go into the model: a table without one has an empty list
// whatever SQLite made for its constraints.
const QString IndexListQuery = QStringLiteral(
    "SELECT m.name, l.name, l.\"unique\", l.partial "
    "FROM %1.sqlite_master AS m, pragma_index_list(m.name, ?1) AS l "
    "WHERE m.type = 'table' AND m.rootpage > 0 "
    "AND m.name IN (SELECT tbl_name FROM %1.sqlite_master WHERE type = 'index' AND sql IS NOT NULL)");
// The indexes SQLite makes for UNIQUE and PRIMARY KEY clauses have no text and are not
// read into the model.
const QString IndexColumnsQuery = QStringLiteral(
    "SELECT m.name, m.sql, x.seqno, x.cid, x.name, x.\"desc\", x.coll "
    "FROM %1.sqlite_master AS m, pragma_index_xinfo(m.name, ?1) AS x "
    "WHERE m.type = 'index' AND m.sql IS NOT NULL AND x.key = 1");
// A foreign key needs the word REFERENCES in its table's text; the other tables have no
// list to read.
const QString ForeignKeyListQuery = QStringLiteral(
    "SELECT m.name, f.id, f.seq, f.\"table\", f.\"from\", f.\"to\", f.on_update, f.on_delete, f.\"match\" "
    "FROM %1.sqlite_master AS m, pragma_foreign_key_list(m.name, ?1) AS f "
    "WHERE m.type = 'table' AND m.rootpage > 0 AND instr(lower(m.sql), 'references') > 0");
const QString TriggerQuery = QStringLiteral("SELECT tbl_name, name, sql FROM %1.sqlite_master WHERE type = 'trigger'");

// Runs one statement and hands each row to `row` with the list of the object named in
// its first column; the rows of one object come together, so the list is looked up once
// per object. False when the statement cannot run or stops early, so that the caller
// keeps nothing of a partial read.
template <typename Row>
bool readGroupedRows(SQLiteConnection& database, const QString& query, const QString& schema,
                     QHash<QString, QList<Row>>* groups, const std::function<Row(const SQLiteResultCursor&)>& row)
{
    // Only the pragmas take the schema's name as an argument.
    const QVariantList arguments = query.contains(QLatin1String("?1")) ? QVariantList{schema} : QVariantList();
    std::unique_ptr<SQLiteResultCursor> cursor = database.executeQuery(query.arg(schema), arguments);
    if (!cursor) {
        spdlog::info("Schema catalog read failed, reading table by table: {}", database.lastErrorMessage().toStdString());
        return false;
    }
    QString current;
    QList<Row>* rows = nullptr;
    while (cursor->next()) {
        if (QString name = cursor->value(0).toString(); !rows || name != current) {
            rows = &(*groups)[name];
            current = std::move(name);
        }
        rows->append(row(*cursor));
    }
    if (cursor->stepError().isSet()) {
        spdlog::info("Schema catalog read failed, reading table by table: {}",
                     cursor->stepError().localizedDescription().toStdString());
        return false;
    }
    return true;
}

// Column names and types repeat across the tables of a schema (id, name, INTEGER, TEXT):
// the models of ten thousand tables keep each such text once.
class SharedTexts
{
public:
    QString operator()(const QString& text)
    {
        const auto found = m_texts.constFind(text);
        if (found != m_texts.cend())
            return *found;
        m_texts.insert(text);
        return text;
    }

private:
    QSet<QString> m_texts;
};

SQLiteSchemaCatalog::ColumnRow columnRow(const SQLiteResultCursor& cursor, SharedTexts& shared)
{
    const QVariant defaultValue = cursor.value(4);
    return {shared(cursor.value(1).toString()), shared(cursor.value(2).toString()), cursor.value(3).toLongLong() != 0,
            defaultValue.isValid() ? QVariant(defaultValue.toString()) : QVariant(), cursor.value(5).toLongLong(),
            cursor.value(6).toLongLong()};
}

} // namespace

void SQLiteSchemaCatalog::load(SQLiteConnection& database)
{
    m_main = Schema();
    m_temp = Schema();
    loadSchema(database, QStringLiteral("main"), &m_main);
    loadSchema(database, QStringLiteral("temp"), &m_temp);
}

void SQLiteSchemaCatalog::loadSchema(SQLiteConnection& database, const QString& name, Schema* schema)
{
    SharedTexts shared;
    // Views first: SQLite works out a view's columns when first asked and keeps them as
    // long as the schema. Asked among the rows of ten thousand tables, they would keep
    // those rows' pages from going back to the system once the rows are gone.
    for (const QString& query : {ViewColumnsQuery, TableColumnsQuery}) {
        QHash<QString, QList<ColumnRow>> columns;
        if (!readGroupedRows<ColumnRow>(database, query, name, &columns,
                                        [&shared](const SQLiteResultCursor& cursor) { return columnRow(cursor, shared); }))
            continue;
        for (auto it = columns.begin(); it != columns.end(); ++it)
            schema->tables[it.key()].columns = std::move(it.value());
    }

    QHash<QString, QList<IndexRow>> indexLists;
    if (readGroupedRows<IndexRow>(database, IndexListQuery, name, &indexLists, [](const SQLiteResultCursor& cursor) {
            return IndexRow{cursor.value(1).toString(), cursor.value(2).toLongLong() != 0,
                            cursor.value(3).toLongLong() != 0};
        })) {
        for (auto it = schema->tables.begin(); it != schema->tables.end(); ++it)
            it->indexes = indexLists.value(it.key());
    }

    struct KeyColumn
    {
        QString sql;
        qint64 seqno;
        IndexColumnRow row;
    };
    QHash<QString, QList<KeyColumn>> keyColumns;
    if (readGroupedRows<KeyColumn>(database, IndexColumnsQuery, name, &keyColumns,
                                   [](const SQLiteResultCursor& cursor) {
                                       return KeyColumn{cursor.value(1).toString(), cursor.value(2).toLongLong(),
                                                        {cursor.value(3).toLongLong(), cursor.value(4).toString(),
                                                         cursor.value(5).toLongLong() != 0,
                                                         cursor.value(6).toString()}};
                                   })) {
        for (auto it = keyColumns.begin(); it != keyColumns.end(); ++it) {
            std::stable_sort(it->begin(), it->end(), [](const auto& a, const auto& b) { return a.seqno < b.seqno; });
            Index& index = schema->indexes[it.key()];
            index.sql = it->constFirst().sql;
            for (const KeyColumn& column : std::as_const(*it))
                index.keyColumns << column.row;
        }
    }

    QHash<QString, QList<SQLiteTableForeignKey::ListRow>> keys;
    if (readGroupedRows<SQLiteTableForeignKey::ListRow>(
            database, ForeignKeyListQuery, name, &keys, [](const SQLiteResultCursor& cursor) {
                return SQLiteTableForeignKey::ListRow{cursor.value(1).toLongLong(), cursor.value(2).toLongLong(),
                                                      cursor.value(3).toString(),   cursor.value(4).toString(),
                                                      cursor.value(5),              cursor.value(6).toString(),
                                                      cursor.value(7).toString(),   cursor.value(8).toString()};
            })) {
        for (auto it = keys.begin(); it != keys.end(); ++it) {
            // SQLite numbers a table's keys from the last declared one.
            std::stable_sort(it->begin(), it->end(), [](const auto& a, const auto& b) {
                return a.id != b.id ? a.id > b.id : a.seq < b.seq;
            });
        }
        for (auto it = schema->tables.begin(); it != schema->tables.end(); ++it)
            it->foreignKeys = keys.value(it.key());
    }

    schema->triggersRead =
        readGroupedRows<TriggerRow>(database, TriggerQuery, name, &schema->triggers, [](const SQLiteResultCursor& cursor) {
            return TriggerRow{cursor.value(1).toString(), cursor.value(2).toString()};
        });
    if (!schema->triggersRead)
        schema->triggers.clear();
}

const SQLiteSchemaCatalog::Schema& SQLiteSchemaCatalog::schemaNamed(const QString& name) const
{
    return name == QLatin1String("temp") ? m_temp : m_main;
}

const SQLiteSchemaCatalog::Table* SQLiteSchemaCatalog::table(const QString& schema, const QString& name) const
{
    const Schema& read = schemaNamed(schema);
    const auto found = read.tables.constFind(name);
    return found == read.tables.cend() ? nullptr : &found.value();
}

const SQLiteSchemaCatalog::Index* SQLiteSchemaCatalog::index(const QString& schema, const QString& name) const
{
    const Schema& read = schemaNamed(schema);
    const auto found = read.indexes.constFind(name);
    return found == read.indexes.cend() ? nullptr : &found.value();
}

std::optional<QList<SQLiteSchemaCatalog::TriggerRow>> SQLiteSchemaCatalog::triggers(const QString& schema,
                                                                                    const QString& table) const
{
    const Schema& read = schemaNamed(schema);
    if (!read.triggersRead)
        return std::nullopt;
    return read.triggers.value(table);
}
