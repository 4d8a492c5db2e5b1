#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

class SQLiteTable;
class SQLiteTableColumn;

// The SQL text that makes a table model and fills it: CREATE statements, the copy of
// rows between two tables and the process-unique names of working copies. Pure text:
// nothing here reads or writes a database, so the model's own statement builders can
// use it.
class SQLiteTableStatements
{
public:
    SQLiteTableStatements() = delete;

    // A column mapping: a column's name before an edit to its name after it; an added
    // column maps from its own name to none. Unchanged columns need no entry.
    using ColumnMapping = QMap<QString, std::optional<QString>>;

    // CREATE statements of a table model. For a table: one CREATE TABLE statement, and
    // in `triggers` (when given) the trigger statements and in `indexes` (when given) one
    // CREATE INDEX per index. Intermediate mode (`isTempTable`) leaves out what would
    // stop rows from being copied in before the final table exists: AUTOINCREMENT,
    // foreign keys, a multi-column primary key, table-level UNIQUE groups, CHECK
    // constraints and WITHOUT ROWID. The clauses the model keeps from the table's CREATE
    // text (SQLiteTable::clauses()) are written where they stood: constraint names before
    // their constraints, CHECKs and generated columns' AS clauses on their columns or
    // after the columns, STRICT after the closing parenthesis. `ifNotExists` writes IF NOT EXISTS into the table, index and trigger
    // statements; a rebuild leaves it out so that a name already taken fails instead of
    // passing for a table it did not make. A view gives its stored text and its trigger
    // texts as written. Line breaks are CR LF. Partial and expression indexes are written
    // as SQLite stored them, since their columns alone would lose the WHERE clause and
    // the expressions.
    [[nodiscard]] static QStringList createStatements(const SQLiteTable& table, bool isTempTable, bool ifNotExists,
                                                      QStringList* triggers, QStringList* indexes);
    // One column's definition as createStatements writes it in the table's column list
    // (name, type and the column's own constraints), without the comma.
    [[nodiscard]] static QString columnDefinition(const SQLiteTable& table, const SQLiteTableColumn& column,
                                                  bool isTempTable);
    // createStatements with IF NOT EXISTS; `triggers` is required.
    [[nodiscard]] static QStringList createTableQueryForTable(const SQLiteTable& table, bool isTempTable,
                                                              QStringList* triggers, QStringList* indexes);
    // The table's statements as one text, blank lines between them.
    [[nodiscard]] static QString createTableQueryForTable(const SQLiteTable& table, bool includeTriggers,
                                                          bool includeIndexes);

    // INSERT INTO the table `toTable` its columns SELECTed from the table named
    // `tableName`, through the mapping (none: same-named columns). Generated columns
    // are left to SQLite.
    [[nodiscard]] static QString queryForCopyDataFromTableNamed(const QString& tableName, const SQLiteTable& toTable,
                                                                const ColumnMapping* mappedColumns);

    // A process-unique name for working copies and intermediate tables.
    [[nodiscard]] static QString uniqueName();
};
