#pragma once

#include "SQLiteTableForeignKey.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include <optional>
#include <span>
#include <vector>

class SQLiteConnection;

// What the schema reader asks SQLite about each table, read for the whole database at
// once: a fixed number of statements per load (each pragma joined with the schema table)
// instead of a few statements per table, and lookups by name instead of a search of the
// schema table per table. Where the load did not cover an object (a virtual table needs
// a statement of its own; a statement that failed leaves its part unread) the answer is
// none, and the reader asks SQLite about that one object, which also names the object
// that cannot be read.
class SQLiteSchemaCatalog
{
public:
    // A row of PRAGMA table_xinfo.
    struct ColumnRow
    {
        QString name;
        QString type;
        bool notNull = false;
        QVariant defaultValue;
        qint64 pk = 0;
        qint64 hidden = 0;
    };
    // A row of PRAGMA index_list.
    struct IndexRow
    {
        QString name;
        bool unique = false;
        bool partial = false;
    };
    // A key column of an index (PRAGMA index_xinfo with key = 1).
    struct IndexColumnRow
    {
        qint64 cid = 0;
        QString name;
        bool descending = false;
        QString collation;
    };
    struct Index
    {
        // As stored in the schema table; empty for the indexes SQLite makes itself.
        QString sql;
        // In index order.
        QList<IndexColumnRow> keyColumns;
    };
    // What the load read of one ordinary table or view.
    struct Table
    {
        // Rows kept by the catalog, valid as long as it is.
        std::span<const ColumnRow> columns;
        // In SQLite's order; none when the lists could not be read.
        std::optional<QList<IndexRow>> indexes;
        // In SQLite's order (descending id, then ascending seq); none when the lists
        // could not be read.
        std::optional<QList<SQLiteTableForeignKey::ListRow>> foreignKeys;
    };
    // A trigger of the schema table, in the schema table's order.
    struct TriggerRow
    {
        QString name;
        QString sql;
    };

    // Reads the main and temporary schemas, forgetting an earlier load. `expectedObjects`,
    // the tables and views the main schema is thought to hold, sizes the lookups once.
    void load(SQLiteConnection& database, qsizetype expectedObjects = 0);

    // `schema` is "main" or "temp"; names are compared exactly, as the schema table
    // stores them. None when the load did not cover the object.
    [[nodiscard]] const Table* table(const QString& schema, const QString& name) const;
    [[nodiscard]] const Index* index(const QString& schema, const QString& name) const;
    // The triggers whose tbl_name is `table` (compared as SQLite compares names) in that
    // schema's own schema table.
    [[nodiscard]] std::optional<QList<TriggerRow>> triggers(const QString& schema, const QString& table) const;

private:
    struct Schema
    {
        Schema() = default;
        // The tables' column spans point into `columnRows`: moved, never copied.
        Schema(Schema&&) = default;
        Schema& operator=(Schema&&) = default;
        Schema(const Schema&) = delete;
        Schema& operator=(const Schema&) = delete;

        // The column rows of all tables and views, each one's rows together. One block
        // rather than a list a table: ten thousand small lists, freed at the end of a
        // load, would leave as many gaps among what stays.
        std::vector<ColumnRow> columnRows;
        QHash<QString, Table> tables;
        QHash<QString, Index> indexes;
        QHash<QString, QList<TriggerRow>> triggers;
        bool triggersRead = false;
    };

    static void loadSchema(SQLiteConnection& database, const QString& name, qsizetype expectedObjects, Schema* schema);
    [[nodiscard]] const Schema& schemaNamed(const QString& name) const;

    Schema m_main;
    Schema m_temp;
};
