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

// Applies an edited table definition to the database by rebuilding the table, and the
// two small checks the designers run before they allow an edit.
class SQLiteTableRebuilder
{
public:
    SQLiteTableRebuilder() = delete;

    using ColumnMapping = SQLiteTableStatements::ColumnMapping;

    static inline const QString SavePointName = QStringLiteral("UpdateTableSavePoint");

    // Rebuilds inside the savepoint SavePointName: `newTable` (a working copy named with
    // a process-unique text) is created beside the old table, filled through the mapping,
    // the old table dropped, the definition created under the old name and filled back,
    // then its triggers and indexes made. Without an old table (or none of that name in
    // the main schema) the definition is simply created, with its triggers and indexes;
    // a name already taken fails with SQLite's error. Any failure leaves the database as
    // it was and the connection outside the savepoint, with `error` set.
    //
    // Renamed columns (in the mapping) are renamed first with SQLite's own RENAME COLUMN,
    // which rewrites every view, trigger, index and foreign key that names them; the
    // table's own triggers and stored indexes take the rewritten texts.
    //
    // Before the release the rebuild checks its result against the database before the
    // edit (SQLiteSchemaHealth): a view or trigger that no longer compiles, an integrity
    // check that is no longer "ok" or a new foreign-key violation undoes it, and `error`
    // names the object and SQLite's error.
    //
    // Foreign-key enforcement is switched off for the rebuild when it is on (which
    // therefore cannot run inside a transaction the caller holds), the foreign keys are
    // checked before the release, and enforcement is switched back on. The CHECKs,
    // generated columns, constraint names and options of the CREATE text that the model
    // does not hold are kept (SQLiteTable::clauses()); tables with clauses that cannot be
    // kept (uncarriedClauses()) are refused.
    static bool updateTable(const SQLiteTable* oldTable, SQLiteTable& newTable, SQLiteConnection& database,
                            const ColumnMapping* mappedColumns, VTError* error);
    // What updateTable would change beyond the table: the views and triggers whose
    // text it rewrites (a renamed column) and those it would leave failing, one change
    // each (before and after, applied) for the confirm sheet. Worked out by running the
    // rebuild on `database` and undoing it (only when a view or trigger names the table);
    // nothing is kept, `newTable` is not changed.
    // Empty, with `error` set, when the rebuild itself fails.
    [[nodiscard]] static QList<std::shared_ptr<SQLiteChange>> dependentChanges(const SQLiteTable& oldTable,
                                                                              const SQLiteTable& newTable,
                                                                              SQLiteConnection& database,
                                                                              const ColumnMapping* mappedColumns,
                                                                              VTError* error);
    // Replaces a view: DROP VIEW and CREATE VIEW (and its triggers) in one savepoint, so
    // a failure keeps the old view and a transaction the caller holds stays open.
    static bool updateView(SQLiteConnection& database, VTError* error, const SQLiteTable& tableToUpdate,
                           const SQLiteTable& newTable);

    // Whether the column (which has a parent table) holds a NULL; false when the count
    // cannot run.
    [[nodiscard]] static bool doesTableColumnContainNulls(const SQLiteTableColumn& column,
                                                          SQLiteConnection& database);
    // Every name is a valid column name.
    [[nodiscard]] static bool isColumnNameValid(const QString& name);

private:
    struct DryRun
    {
        QList<std::shared_ptr<SQLiteChange>> changes;
        bool finished = false;
    };
    static bool rebuild(const SQLiteTable* oldTable, SQLiteTable& newTable, SQLiteConnection& database,
                        const ColumnMapping* givenMapping, VTError* error, DryRun* dryRun);
};
