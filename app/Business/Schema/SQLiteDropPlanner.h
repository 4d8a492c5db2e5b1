#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class SQLiteChange;
class SQLiteConnection;
class SQLiteTable;
class SQLiteTableColumn;
class VTError;

// Dropping a table and removing a column: the foreign keys of other tables that would
// point at nothing afterwards are detached by rebuilding those tables without them. The
// plans are worked out on copies of the models; running one is all or nothing.
class SQLiteDropPlanner
{
public:
    SQLiteDropPlanner() = delete;

    static inline const QString SavePointName = QStringLiteral("SchemaEditSavePoint");

    // A table rebuilt from a new definition: `newDefinition` is a working copy of
    // `table` (same name) with the edit applied.
    struct TableRebuild
    {
        std::shared_ptr<SQLiteTable> table;
        std::shared_ptr<SQLiteTable> newDefinition;
    };
    // What a drop or a column removal does to the schema: `statements` first, then each
    // table rebuilt with the table rebuild, then `finalStatements`.
    struct SchemaEditPlan
    {
        QStringList statements;
        QList<TableRebuild> rebuilds;
        QStringList finalStatements;
    };

    // Dropping `table` (a table or a view): its DROP statement, a rebuild of every other
    // table whose foreign keys reference it without those keys, then "ANALYZE".
    [[nodiscard]] static SchemaEditPlan queriesForTableDrop(const SQLiteTable& table,
                                                           const QList<std::shared_ptr<SQLiteTable>>& allTables);
    // Removing `column` (which has a parent table): a rebuild of every table without its
    // foreign keys that reference the column in the column's own table (a key without
    // target columns references the primary key), then "ANALYZE"; empty when no key
    // references it. The column's own table is listed when it references itself.
    [[nodiscard]] static SchemaEditPlan
    queriesForRemoveColumn(const SQLiteTableColumn& column, const QList<std::shared_ptr<SQLiteTable>>& allTables);
    // The constraints of `table` that removing its column at `position` drops with it (the
    // CHECKs that name the column), one change each for the confirm sheet: the table's
    // statement before and after, applied. Empty when none is dropped.
    [[nodiscard]] static QList<std::shared_ptr<SQLiteChange>> changesForColumnRemoval(const SQLiteTable& table,
                                                                                      qsizetype position);
    // Whether every change is still to be applied (a removal goes only with all of them).
    [[nodiscard]] static bool allApplied(const QList<std::shared_ptr<SQLiteChange>>& changes);
    // Runs a plan in one savepoint, foreign-key enforcement handled as in the table
    // rebuild: all of it or nothing.
    static bool executeSchemaEditPlan(const SchemaEditPlan& plan, SQLiteConnection& database, VTError* error);
    // Drops `table` and detaches the foreign keys that reference it.
    static bool executeTableDrop(const SQLiteTable& table, const QList<std::shared_ptr<SQLiteTable>>& allTables,
                                 SQLiteConnection& database, VTError* error);
    // Removes `column` from its table (rebuilt without it) and detaches the foreign keys
    // that reference it, in one savepoint.
    static bool executeColumnRemoval(const SQLiteTableColumn& column,
                                     const QList<std::shared_ptr<SQLiteTable>>& allTables,
                                     SQLiteConnection& database, VTError* error);
};
