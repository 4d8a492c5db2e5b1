/*
 * Declares a single static entry point for schema work, so that callers depend on one class while
 * the work is spread over several. The usual path is to read the tables, plan an edit as a list of
 * changes or a SchemaEditPlan, and then execute it on the same connection. Planning and executing
 * are separate calls, which lets a caller look at a plan before anything runs. The type aliases
 * and constants at the end of the groups let callers name plans, savepoints and errors without
 * naming the worker classes.
 */
#pragma once

#include "MachTimer.h"
#include "SQLiteDropPlanner.h"
#include "SQLiteSchemaEdit.h"
#include "SQLiteSchemaReader.h"
#include "SQLiteSingleRowStatement.h"
#include "SQLiteTable.h"
#include "SQLiteTableRebuilder.h"
#include "SQLiteTableRenamer.h"
#include "SQLiteTableStatements.h"
#include "VTError.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <optional>

// Declarations are enough for these three, since they appear below only as references, pointers or
// shared_ptr arguments. SQLiteTable needs its full header because its nested UniqueGroup is used,
// and a nested type cannot be declared ahead.
class SQLiteChange;
class SQLiteConnection;
class SQLiteTableColumn;

// Class operations that read, generate and dump SQLite schemas and change them. Each
// job has a class of its own, which states the contract: the schema reader
// (SQLiteSchemaReader), CREATE generation (SQLiteTableStatements), the schema dump
// (SQLiteSchemaDump), the table rebuild (SQLiteTableRebuilder), rename planning
// (SQLiteTableRenamer) and drop planning (SQLiteDropPlanner). This class keeps the one
// place callers go to.
class SQLTableManager
{
public:
    // With no instance possible, the class holds no per-caller state; whatever is passed between
    // calls goes through the arguments.
    SQLTableManager() = delete;

    // Compiles the schema patterns (running their self-test) and builds the quote
    // sets; every operation that needs them calls it, so calling it is only needed to
    // surface a broken pattern early.
    static void initialize();

    // Schema reader (SQLiteSchemaReader).
    [[nodiscard]] static const QSet<QChar>& beginQuoteCharacterSet();
    [[nodiscard]] static const QSet<QChar>& endQuoteCharacterSet();
    // `size` is an optional so that a type without a size can be told apart from one whose size is
    // an empty string.
    static bool getDataType(QString* type, std::optional<QString>* size, const QString& declaredType,
                            VTError* error);
    static bool splitDeclaredType(const QString& declaredType, QString* type, std::optional<QString>* size);
    // The statement with every comment replaced by a blank and every single-quoted
    // string literal by '' (double-quoted identifiers stay), so that patterns run over
    // it only see what SQLite reads as code.
    [[nodiscard]] static QString sqlWithoutCommentsAndStrings(const QString& sql);
    // Two lists come out of one call: the returned one and `systemTables`. An empty returned list
    // does not by itself say whether the database has no tables or reading failed, so look at
    // `error` too.
    [[nodiscard]] static QList<std::shared_ptr<SQLiteTable>>
    tablesForDatabase(SQLiteConnection* database, QList<std::shared_ptr<SQLiteTable>>* systemTables, VTError* error);
    // The result is a shared_ptr, which can be null; test it before use.
    [[nodiscard]] static std::shared_ptr<SQLiteTable> processTable(const QVariantMap& description,
                                                                   SQLiteConnection& database, VTError* error);
    [[nodiscard]] static std::shared_ptr<SQLiteTableColumn>
    processColumns(const QVariantMap& column, const std::shared_ptr<SQLiteTable>& table, VTError* error,
                   const QString& regexTarget, QList<SQLiteTable::UniqueGroup>* uniqueColumns);
    // `uniqueColumns` has the same type as in processColumns, so one list can serve a whole table
    // while its columns are handled one by one.
    static bool processUniqueColumns(const std::shared_ptr<SQLiteTableColumn>& column, const SQLiteTable& table,
                                     VTError* error, const QString& regexTarget,
                                     QList<SQLiteTable::UniqueGroup>* uniqueColumns);
    static bool processUniqueAndAutoIncrement(const QList<std::shared_ptr<SQLiteTableColumn>>& columns,
                                              SQLiteConnection& database, const QString& schema,
                                              const QString& tableName);
    [[nodiscard]] static QList<std::shared_ptr<SQLiteTable>> loadSystemTables(SQLiteConnection& database,
                                                                             bool hasSequence);
    // When the schema is left out, "main" is passed on explicitly. A table of another schema needs
    // its name given: for a temporary table SQLite calls that schema "temp", and the default would
    // point at a different one.
    static bool loadTriggersForTable(SQLiteTable& table, SQLiteConnection& database,
                                     const QString& schema = QStringLiteral("main"));
    // Static, so it takes no connection: the source is set for the reader as a whole and not for
    // one database. Code that replaces it for a while has to put a suitable one back.
    static void setStopwatchTickSource(MachTimer::TickSource ticks);

    // A row statement meant for exactly one row (SQLiteSingleRowStatement).
    static bool executeSingleRowStatement(SQLiteConnection& database, const QString& sql,
                                          const QVariantMap& parameters, VTError* error);

    // Schema dump and value literals (SQLiteSchemaDump).
    [[nodiscard]] static QString queryForDatabase(SQLiteConnection& database, bool structureOnly,
                                                  VTError* error = nullptr);
    // Takes any QVariant and gives back SQL text, not a value to bind. The result is meant to
    // stand in a statement as it is, so quoting it again would change the value.
    [[nodiscard]] static QString prepareObjectForInsertStatement(const QVariant& value);

    // CREATE generation (SQLiteTableStatements). `triggers` is required.
    [[nodiscard]] static QStringList createTableQueryForTable(const SQLiteTable& table, bool isTempTable,
                                                              QStringList* triggers, QStringList* indexes);
    [[nodiscard]] static QString createTableQueryForTable(const SQLiteTable& table, bool includeTriggers,
                                                          bool includeIndexes);

    // Table rebuild (SQLiteTableRebuilder).
    using ColumnMapping = SQLiteTableStatements::ColumnMapping;
    // `oldTable` and `mappedColumns` are pointers and so can be null, while `newTable` must exist.
    // The bool is not marked [[nodiscard]], so the compiler will not warn a caller who drops it.
    static bool updateTable(const SQLiteTable* oldTable, SQLiteTable& newTable, SQLiteConnection& database,
                            const ColumnMapping* mappedColumns, VTError* error);
    static bool updateView(SQLiteConnection& database, VTError* error, const SQLiteTable& tableToUpdate,
                           const SQLiteTable& newTable);
    // Shares its old table, new table and mapping with updateTable. Pass the same mapping to both,
    // or the changes listed here may not match the rebuild that follows.
    [[nodiscard]] static QList<std::shared_ptr<SQLiteChange>>
    dependentChanges(const SQLiteTable& oldTable, const SQLiteTable& newTable, SQLiteConnection& database,
                     const ColumnMapping* mappedColumns, VTError* error);
    [[nodiscard]] static QString queryForCopyDataFromTableNamed(const QString& tableName, const SQLiteTable& toTable,
                                                                const ColumnMapping* mappedColumns);
    // Answers with a bare bool and has no VTError, so a caller cannot learn about a failed query
    // from this call.
    [[nodiscard]] static bool doesTableColumnContainNulls(const SQLiteTableColumn& column,
                                                          SQLiteConnection& database);
    [[nodiscard]] static bool isColumnNameValid(const QString& name);
    [[nodiscard]] static QString uniqueName();

    // Rename planning (SQLiteTableRenamer).
    [[nodiscard]] static QList<std::shared_ptr<SQLiteChange>>
    changesForTableRename(const SQLiteTable& table, const QString& newName,
                          const QList<std::shared_ptr<SQLiteTable>>& allTables);
    // The form above has only the tables already loaded in memory to plan from; this one can also
    // consult the database and explain a failure.
    [[nodiscard]] static QList<std::shared_ptr<SQLiteChange>>
    changesForTableRename(const SQLiteTable& table, const QString& newName,
                          const QList<std::shared_ptr<SQLiteTable>>& allTables, SQLiteConnection& database,
                          VTError* error);
    static void changesForViews(QList<std::shared_ptr<SQLiteChange>>& changes, const QString& newTableName,
                                const SQLiteTable& tableToRename, const QList<std::shared_ptr<SQLiteTable>>& tables);
    static void changesForTriggers(QList<std::shared_ptr<SQLiteChange>>& changes, const QString& newTableName,
                                   const SQLiteTable& tableToRename,
                                   const QList<std::shared_ptr<SQLiteTable>>& tables);
    static void changesForForeignKey(QList<std::shared_ptr<SQLiteChange>>& changes, const QString& newTableName,
                                     const SQLiteTable& tableToRename,
                                     const QList<std::shared_ptr<SQLiteTable>>& tables);
    // Takes the changes as an argument instead of planning them, so call changesForTableRename
    // first with the same table and new name.
    static bool executeTableRename(const SQLiteTable& table, const QString& newName,
                                   const QList<std::shared_ptr<SQLiteChange>>& changes, SQLiteConnection& database,
                                   VTError* error);

    // Drop and column-removal planning (SQLiteDropPlanner).
    using TableRebuild = SQLiteDropPlanner::TableRebuild;
    using SchemaEditPlan = SQLiteDropPlanner::SchemaEditPlan;
    // `allTables` matters because other tables can refer to the one being dropped. The plan can
    // only take account of tables in this list, so pass the full current list.
    [[nodiscard]] static SchemaEditPlan queriesForTableDrop(const SQLiteTable& table,
                                                           const QList<std::shared_ptr<SQLiteTable>>& allTables);
    [[nodiscard]] static SchemaEditPlan
    queriesForRemoveColumn(const SQLiteTableColumn& column, const QList<std::shared_ptr<SQLiteTable>>& allTables);
    // The plan was made from tables in memory. If the schema changes between planning and this
    // call, make a new plan, since the old one describes tables that may no longer look that way.
    static bool executeSchemaEditPlan(const SchemaEditPlan& plan, SQLiteConnection& database, VTError* error);
    // Takes the planning inputs together with the connection, for callers who do not need to see
    // the plan first.
    static bool executeTableDrop(const SQLiteTable& table, const QList<std::shared_ptr<SQLiteTable>>& allTables,
                                 SQLiteConnection& database, VTError* error);
    static bool executeColumnRemoval(const SQLiteTableColumn& column,
                                     const QList<std::shared_ptr<SQLiteTable>>& allTables,
                                     SQLiteConnection& database, VTError* error);
    [[nodiscard]] static QList<std::shared_ptr<SQLiteChange>> changesForColumnRemoval(const SQLiteTable& table,
                                                                                      qsizetype position);
    // Copying a change list copies the pointers, not the changes. A list kept from before
    // execution therefore shows the same state as the one that was executed.
    [[nodiscard]] static bool allApplied(const QList<std::shared_ptr<SQLiteChange>>& changes);

    // These are references, not copies, so each name here and the one in the worker class denote
    // the same string and cannot drift apart. Being inline, they can be defined in the header
    // without clashing between source files. Avoid reading them while other static objects are
    // still being constructed, as the strings behind them may not be ready yet.
    static inline const QString& UpdateTableSavePointName = SQLiteTableRebuilder::SavePointName;
    static inline const QString& RenameTableSavePointName = SQLiteTableRenamer::SavePointName;
    static inline const QString& SchemaEditSavePointName = SQLiteDropPlanner::SavePointName;
    // The domain for the four SQLiteSchemaEdit codes below. Compare domain and code together,
    // because the reader's codes are numbered in a class of their own and a number alone may not
    // tell the two apart.
    static inline const QString& RebuildErrorDomain = SQLiteSchemaEdit::ErrorDomain;
    // The codes are compile-time constants, so they can be used as case labels; two that share a
    // value could not stand in one switch.
    static constexpr int UnsupportedClausesErrorCode = SQLiteSchemaEdit::UnsupportedClausesErrorCode;
    static constexpr int ForeignKeysInTransactionErrorCode = SQLiteSchemaEdit::ForeignKeysInTransactionErrorCode;
    static constexpr int ForeignKeyViolationErrorCode = SQLiteSchemaEdit::ForeignKeyViolationErrorCode;
    static constexpr int UnreadableViewErrorCode = SQLiteSchemaEdit::UnreadableViewErrorCode;
    // Pairs with the two reader codes that follow, not with the schema-edit codes above.
    static inline const QString& ParseErrorDomain = SQLiteSchemaReader::ParseErrorDomain;
    static constexpr int ParseErrorCode = SQLiteSchemaReader::ParseErrorCode;
    static constexpr int UnreadableTableErrorCode = SQLiteSchemaReader::UnreadableTableErrorCode;
};
