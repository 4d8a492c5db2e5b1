#pragma once

#include "SQLiteTableStatements.h"

#include <QList>
#include <QString>

#include <memory>

class SQLiteChange;
class SQLiteConnection;
class SQLiteTable;
class SQLiteTableColumn;
class VTError;

// Applies an edited table definition to the database (with SQLite's own ALTER TABLE where
// it can make the edit, else by rebuilding the table), lists beforehand what the edit does
// to the rest of the schema, and the two small checks the designers run before they allow
// an edit.
class SQLiteTableRebuilder
{
public:
    SQLiteTableRebuilder() = delete;

    using ColumnMapping = SQLiteTableStatements::ColumnMapping;

    static inline const QString SavePointName = QStringLiteral("UpdateTableSavePoint");

    // Applies `newTable` (a working copy named with a process-unique text, edited from
    // `oldTable`) to the database, inside the savepoint SavePointName. What SQLite's own
    // ALTER TABLE can make exactly it makes (SQLiteTableAlterPlan): renamed columns
    // (RENAME COLUMN, which rewrites every view, trigger, index and key that names them),
    // dropped columns and columns added at the end, and the indexes and triggers that
    // changed are dropped and made again on their own. Anything else rebuilds the table:
    // the definition is made under its unique name, filled from the table through the
    // mapping in one copy, the table dropped and the new one renamed to its name, its
    // indexes and triggers made; the AUTOINCREMENT counter and the statistics of
    // sqlite_stat1 that still describe it are kept. Without an old table (or none of that
    // name in the main schema) the definition is simply created, with its triggers and
    // indexes; a name already taken fails with SQLite's error.
    //
    // Every edit is checked before it is kept (SQLiteSchemaEdit::runChecked): a view or
    // trigger that compiled and no longer does, a quick check of a rewritten table or a
    // foreign-key check of the table and of the tables pointing at it that finds what it
    // did not find before, undoes it, the file as it was, and `error` names the object and
    // SQLite's error. Old faults elsewhere stop nothing.
    //
    // Foreign-key enforcement is switched off for the edit when it is on (which therefore
    // cannot run inside a transaction the caller holds) and switched back on. The CHECKs,
    // generated columns, constraint names and options of the CREATE text that the model
    // does not hold are kept by a rebuild (SQLiteTable::clauses()); a rebuild of a table
    // with clauses that cannot be kept (uncarriedClauses()) is refused. Afterwards
    // `newTable` has the old table's name.
    static bool updateTable(const SQLiteTable* oldTable, SQLiteTable& newTable, SQLiteConnection& database,
                            const ColumnMapping* mappedColumns, VTError* error);
    // What updateTable would change beyond the table: the views, triggers and tables
    // whose text SQLite rewrites (a renamed column) and the views and triggers it would
    // leave failing, one change each (before and after, applied) for the confirm sheet.
    // Worked out by a rehearsal that touches the schema only (SQLiteSchemaRehearsal), so
    // it takes the time of the schema whatever the table holds; nothing is kept,
    // `newTable` is not changed. Empty when no other object names the table; empty, with
    // `error` set, when the rehearsal itself fails.
    [[nodiscard]] static QList<std::shared_ptr<SQLiteChange>> dependentChanges(const SQLiteTable& oldTable,
                                                                              const SQLiteTable& newTable,
                                                                              SQLiteConnection& database,
                                                                              const ColumnMapping* mappedColumns,
                                                                              VTError* error);
    // Replaces a view: DROP VIEW and CREATE VIEW (and its triggers) in one savepoint, so
    // a failure keeps the old view and a transaction the caller holds stays open; checked
    // as every edit is (a view or trigger that used the view and no longer compiles
    // undoes it).
    static bool updateView(SQLiteConnection& database, VTError* error, const SQLiteTable& tableToUpdate,
                           const SQLiteTable& newTable);

    // Whether the column (which has a parent table) holds a NULL; false when the count
    // cannot run.
    [[nodiscard]] static bool doesTableColumnContainNulls(const SQLiteTableColumn& column,
                                                          SQLiteConnection& database);
    // Every name is a valid column name.
    [[nodiscard]] static bool isColumnNameValid(const QString& name);
};
