#include "SQLiteSchemaCatalog.h"

#include "SQLiteConnection.h"
#include "SQLiteLexer.h"
#include "SQLiteResultCursor.h"

#include <QByteArrayView>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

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

// Column names and types repeat across the tables of a schema (id, name, INTEGER, TEXT):
// the models of ten thousand tables keep each such text once. Keyed by the bytes SQLite
// gives: a text met before is found without decoding it or allocating.
struct BytesHash
{
    using is_transparent = void;
    size_t operator()(std::string_view bytes) const { return std::hash<std::string_view>()(bytes); }
};
using SharedTexts = std::unordered_map<std::string, QString, BytesHash, std::equal_to<>>;

// The current row of a catalog statement. Texts are read from the cursor's cells rather
// than through variants, and a text met before in the same load is not decoded again:
// the statements give tens of thousands of rows that repeat a few column names and types.
class CatalogRow
{
public:
    using Cell = VTResultRows::Cell;

    explicit CatalogRow(SQLiteResultCursor& cursor)
        : m_cursor(cursor)
    {
    }

    // Moves to the next row; false at the end.
    bool next() { return m_cursor.next() && m_cursor.cells(m_cells); }
    [[nodiscard]] QVariant value(int index) const { return m_cursor.value(index); }
    // As value(index).toString() gives it.
    [[nodiscard]] QString text(int index) const
    {
        const Cell& cell = m_cells[size_t(index)];
        switch (cell.type) {
        case Cell::Latin1Text:
            return QString::fromLatin1(static_cast<const char*>(cell.data), cell.size);
        case Cell::Utf16Text:
            return QString(static_cast<const QChar*>(cell.data), cell.size);
        case Cell::Null:
            return {};
        case Cell::Integer:
        case Cell::Real:
        case Cell::Binary:
        case Cell::UndecodedText:
            break;
        }
        return m_cursor.value(index).toString();
    }
    // As value(index).toLongLong() gives it.
    [[nodiscard]] qint64 integer(int index) const
    {
        const Cell& cell = m_cells[size_t(index)];
        return cell.type == Cell::Integer ? cell.integer : m_cursor.value(index).toLongLong();
    }
    [[nodiscard]] bool isNull(int index) const { return m_cells[size_t(index)].type == Cell::Null; }
    // Whether column `index` holds the text `key` was made from (see keyOf); false for a
    // value that is no text.
    [[nodiscard]] bool holds(int index, const QByteArray& key) const
    {
        const QByteArrayView view = keyView(index);
        return !view.isNull() && view == QByteArrayView(key);
    }
    // The bytes that tell the text of column `index` from any other.
    [[nodiscard]] QByteArray keyOf(int index) const { return keyView(index).toByteArray(); }
    // text(index), sharing its memory with the equal texts met before in `texts`.
    [[nodiscard]] QString sharedText(int index, SharedTexts& texts) const
    {
        const QByteArrayView key = keyView(index);
        if (key.isNull())
            return text(index);
        const std::string_view bytes(key.data(), size_t(key.size()));
        if (const auto found = texts.find(bytes); found != texts.end())
            return found->second;
        return texts.emplace(std::string(bytes), text(index)).first->second;
    }

private:
    // A text cell's bytes behind a byte for its kind (ASCII and UTF-16 bytes could match);
    // null for any other cell.
    [[nodiscard]] QByteArrayView keyView(int index) const
    {
        const Cell& cell = m_cells[size_t(index)];
        if (cell.type != Cell::Latin1Text && cell.type != Cell::Utf16Text)
            return {};
        const qsizetype bytes = cell.type == Cell::Utf16Text ? cell.size * qsizetype(sizeof(char16_t)) : cell.size;
        m_key.resize(bytes + 1);
        m_key[0] = char(cell.type);
        if (bytes > 0)
            std::memcpy(m_key.data() + 1, cell.data, size_t(bytes));
        return QByteArrayView(m_key);
    }

    SQLiteResultCursor& m_cursor;
    std::vector<Cell> m_cells;
    mutable QByteArray m_key;
};

// Runs one catalog statement and walks its rows, whose first column names the object they
// belong to; the rows of one object come together. `object` is told of each object as its
// rows begin (false stops the walk) and `row` is handed every row. False, with the reason
// logged, when the statement cannot run, stops early or is stopped.
bool walkObjectRows(SQLiteConnection& database, const QString& query, const QString& schema,
                    const std::function<bool(const QString&)>& object,
                    const std::function<void(const CatalogRow&)>& row)
{
    // Only the pragmas take the schema's name as an argument.
    const QVariantList arguments = query.contains(QLatin1String("?1")) ? QVariantList{schema} : QVariantList();
    std::unique_ptr<SQLiteResultCursor> cursor = database.executeQuery(query.arg(schema), arguments);
    if (!cursor) {
        spdlog::info("Schema catalog read failed, reading table by table: {}", database.lastErrorMessage().toStdString());
        return false;
    }
    CatalogRow current(*cursor);
    QByteArray currentKey;
    bool started = false;
    while (current.next()) {
        if (!started || !current.holds(0, currentKey)) {
            if (!object(current.text(0)))
                return false;
            currentKey = current.keyOf(0);
            started = true;
        }
        row(current);
    }
    if (cursor->stepError().isSet()) {
        spdlog::info("Schema catalog read failed, reading table by table: {}",
                     cursor->stepError().localizedDescription().toStdString());
        return false;
    }
    return true;
}

// Reads one statement into the lists of the objects its rows belong to, each row made by
// `row`. False when the read fails, so that the caller keeps nothing of a partial read.
template <typename Row>
bool readGroupedRows(SQLiteConnection& database, const QString& query, const QString& schema,
                     QHash<QString, QList<Row>>* groups, const std::function<Row(const CatalogRow&)>& row)
{
    QList<Row>* rows = nullptr;
    return walkObjectRows(
        database, query, schema,
        [&](const QString& name) {
            rows = &(*groups)[name];
            return true;
        },
        [&](const CatalogRow& current) { rows->append(row(current)); });
}

SQLiteSchemaCatalog::ColumnRow columnRow(const CatalogRow& row, SharedTexts& shared)
{
    return {row.sharedText(1, shared),
            row.sharedText(2, shared),
            row.integer(3) != 0,
            row.isNull(4) ? QVariant() : QVariant(row.sharedText(4, shared)),
            row.integer(5),
            row.integer(6)};
}

// Reads the rows of one column statement onto the end of `rows` and notes where the rows of
// each object are. False, with nothing kept of it, when the statement cannot run, stops
// early, or gives the rows of one object apart.
bool readColumnRows(SQLiteConnection& database, const QString& query, const QString& schema, SharedTexts& shared,
                    std::vector<SQLiteSchemaCatalog::ColumnRow>* rows,
                    QHash<QString, std::pair<size_t, size_t>>* ranges)
{
    const size_t start = rows->size();
    QHash<QString, std::pair<size_t, size_t>> read;
    std::pair<size_t, size_t>* range = nullptr;
    const bool whole = walkObjectRows(
        database, query, schema,
        [&](const QString& name) {
            if (read.contains(name) || ranges->contains(name)) {
                spdlog::info("Schema catalog read failed, reading table by table: the rows of {} came apart",
                             name.toStdString());
                return false;
            }
            range = &read.insert(name, {rows->size(), 0}).value();
            return true;
        },
        [&](const CatalogRow& current) {
            rows->push_back(columnRow(current, shared));
            ++range->second;
        });
    if (!whole) {
        rows->erase(rows->begin() + qsizetype(start), rows->end());
        return false;
    }
    ranges->insert(read);
    return true;
}

} // namespace

void SQLiteSchemaCatalog::load(SQLiteConnection& database, qsizetype expectedObjects)
{
    m_main = Schema();
    m_temp = Schema();
    loadSchema(database, QStringLiteral("main"), expectedObjects, &m_main);
    loadSchema(database, QStringLiteral("temp"), 0, &m_temp);
}

void SQLiteSchemaCatalog::loadSchema(SQLiteConnection& database, const QString& name, qsizetype expectedObjects,
                                     Schema* schema)
{
    SharedTexts shared;
    schema->tables.reserve(expectedObjects);
    // Views first: SQLite works out a view's columns when first asked and keeps them as
    // long as the schema. Asked among the rows of ten thousand tables, they would keep
    // those rows' pages from going back to the system once the rows are gone.
    QHash<QString, std::pair<size_t, size_t>> columnRanges;
    columnRanges.reserve(expectedObjects);
    for (const QString& query : {ViewColumnsQuery, TableColumnsQuery})
        readColumnRows(database, query, name, shared, &schema->columnRows, &columnRanges);
    for (auto it = columnRanges.cbegin(); it != columnRanges.cend(); ++it) {
        schema->tables[it.key()].columns =
            std::span<const ColumnRow>(schema->columnRows).subspan(it->first, it->second);
    }

    QHash<QString, QList<IndexRow>> indexLists;
    indexLists.reserve(expectedObjects);
    if (readGroupedRows<IndexRow>(database, IndexListQuery, name, &indexLists, [](const CatalogRow& row) {
            return IndexRow{row.text(1), row.integer(2) != 0, row.integer(3) != 0};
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
                                   [&shared](const CatalogRow& row) {
                                       return KeyColumn{row.text(1), row.integer(2),
                                                        {row.integer(3), row.sharedText(4, shared),
                                                         row.integer(5) != 0, row.sharedText(6, shared)}};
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
            database, ForeignKeyListQuery, name, &keys, [](const CatalogRow& row) {
                return SQLiteTableForeignKey::ListRow{row.integer(1), row.integer(2), row.text(3), row.text(4),
                                                      row.value(5),   row.text(6),    row.text(7), row.text(8)};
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

    // A trigger's tbl_name is its ON clause as written: SQLite finds the table whatever
    // the letter case, and so do the look-ups here.
    QHash<QString, QList<TriggerRow>> triggers;
    schema->triggersRead =
        readGroupedRows<TriggerRow>(database, TriggerQuery, name, &triggers, [](const CatalogRow& row) {
            return TriggerRow{row.text(1), row.text(2)};
        });
    if (schema->triggersRead) {
        for (auto it = triggers.cbegin(); it != triggers.cend(); ++it)
            schema->triggers[SQLiteLexer::foldedName(it.key())] << it.value();
    }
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
    return read.triggers.value(SQLiteLexer::foldedName(table));
}
