#pragma once

#include "MachTimer.h"
#include "SQLiteTable.h"
#include "VTError.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <optional>

class SQLiteChange;
class SQLiteConnection;
class SQLiteTableColumn;

// Class operations that read, generate and dump SQLite schemas.
class SQLTableManager
{
public:
    SQLTableManager() = delete;

    // Compiles the schema patterns (running their self-test) and builds the quote
    // sets; every operation that needs them calls it, so calling it is only needed to
    // surface a broken pattern early.
    static void initialize();

    // The characters that may open and close a quoted identifier: " ' ` [ and " ' ` ].
    [[nodiscard]] static const QSet<QChar>& beginQuoteCharacterSet();
    [[nodiscard]] static const QSet<QChar>& endQuoteCharacterSet();

    // Splits a declared column type such as "varchar(10)" into "varchar" and "10".
    // The size is none when the type has none ("integer") and empty for an empty
    // bracket pair ("integer[]"). A text the split cannot parse fails with domain
    // "SQLiteParse", code 200. `error` is required.
    static bool getDataType(QString* type, std::optional<QString>* size, const QString& declaredType,
                            VTError* error);
    // The split a schema read uses: a declared type that getDataType cannot parse
    // (decimal(10,-2), a quoted or non-ASCII type) keeps its whole text as the type and
    // has no size, so that the read can go on. Answers whether the split parsed it.
    static bool splitDeclaredType(const QString& declaredType, QString* type, std::optional<QString>* size);

    // The statement with every comment replaced by a blank and every single-quoted
    // string literal by '' (double-quoted identifiers stay), so that patterns run over
    // it only see what SQLite reads as code.
    [[nodiscard]] static QString sqlWithoutCommentsAndStrings(const QString& sql);

    // Schema reader. Reads every table and view of the main and temporary schemas
    // (tables first, each group by name) into models. A table that cannot be read is
    // left out and named in `error` (required), the others are still returned; a failed
    // listing returns nothing with the connection's error. `systemTables`, when given,
    // receives sqlite_master and, when the file has one, sqlite_sequence.
    [[nodiscard]] static QList<std::shared_ptr<SQLiteTable>>
    tablesForDatabase(SQLiteConnection* database, QList<std::shared_ptr<SQLiteTable>>* systemTables, VTError* error);
    // One table from its description: "tableName", "tableType" ("table" or "view"),
    // "sql" and "schema" ("main" when absent). None with `error` set when SQLite cannot
    // list its columns or indexes.
    [[nodiscard]] static std::shared_ptr<SQLiteTable> processTable(const QVariantMap& description,
                                                                   SQLiteConnection& database, VTError* error);
    // One column from its description: "name", "defaultValue", "type" (lower case),
    // "pk", "notNull", "generated" (absent or invalid values count as none / NO). A
    // column-level UNIQUE adds a one-entry group to `uniqueColumns`.
    [[nodiscard]] static std::shared_ptr<SQLiteTableColumn>
    processColumns(const QVariantMap& column, const std::shared_ptr<SQLiteTable>& table, VTError* error,
                   const QString& regexTarget, QList<SQLiteTable::UniqueGroup>* uniqueColumns);
    // Marks the column unique when its definition in `regexTarget` carries UNIQUE.
    static bool processUniqueColumns(const std::shared_ptr<SQLiteTableColumn>& column, const SQLiteTable& table,
                                     VTError* error, const QString& regexTarget,
                                     QList<SQLiteTable::UniqueGroup>* uniqueColumns);
    // AUTOINCREMENT and COLLATE of each column, as SQLite itself parsed them.
    static bool processUniqueAndAutoIncrement(const QList<std::shared_ptr<SQLiteTableColumn>>& columns,
                                              SQLiteConnection& database, const QString& schema,
                                              const QString& tableName);
    [[nodiscard]] static QList<std::shared_ptr<SQLiteTable>> loadSystemTables(SQLiteConnection& database,
                                                                             bool hasSequence);
    // The triggers of the table's own schema; false when they cannot be queried.
    static bool loadTriggersForTable(SQLiteTable& table, SQLiteConnection& database,
                                     const QString& schema = QStringLiteral("main"));

    // Runs a row statement meant for exactly one row inside a savepoint. When SQLite
    // reports another number of changed rows, the change is undone and the result is
    // false with an error of SQLiteTable::RowStatementErrorDomain.
    static bool executeSingleRowStatement(SQLiteConnection& database, const QString& sql,
                                          const QVariantMap& parameters, VTError* error);

    // The clock of the reader's slow-operation reports; an empty source restores the
    // steady clock.
    static void setStopwatchTickSource(MachTimer::TickSource ticks);

    // Every table (by name) and then every view (by name) of the main schema as its
    // stored CREATE statement; unless `structureOnly`, each table is followed by one
    // INSERT line per row. Failed queries leave their part out; `error` is not set.
    [[nodiscard]] static QString queryForDatabase(SQLiteConnection& database, bool structureOnly,
                                                  VTError* error = nullptr);

    // A cell value as a MySQL-style literal: NULL, numbers as SQLite reads them back
    // (SQLiteValueLiteral), text in single quotes with backslash escapes, bytes as X'..'
    // in lower-case hexadecimal.
    [[nodiscard]] static QString prepareObjectForInsertStatement(const QVariant& value);

    // CREATE statements of a table model. For a table: one CREATE TABLE statement, and
    // in `triggers` (required) the trigger statements and in `indexes` (when given) one
    // CREATE INDEX per index. Intermediate mode (`isTempTable`) leaves out what would
    // stop rows from being copied in before the final table exists: AUTOINCREMENT,
    // foreign keys, a multi-column primary key, table-level UNIQUE groups and WITHOUT
    // ROWID. A view gives its stored text and its trigger texts as written. Line breaks
    // are CR LF. Partial and expression indexes are written as SQLite stored them,
    // since their columns alone would lose the WHERE clause and the expressions.
    [[nodiscard]] static QStringList createTableQueryForTable(const SQLiteTable& table, bool isTempTable,
                                                              QStringList* triggers, QStringList* indexes);
    // The table's statements as one text, blank lines between them.
    [[nodiscard]] static QString createTableQueryForTable(const SQLiteTable& table, bool includeTriggers,
                                                          bool includeIndexes);

    // A column mapping: a column's name before an edit to its name after it; an added
    // column maps from its own name to none. Unchanged columns need no entry.
    using ColumnMapping = QMap<QString, std::optional<QString>>;

    // Applies an edited definition to the database by rebuilding the table inside the
    // savepoint "UpdateTableSavePoint": `newTable` (a working copy named with a
    // process-unique text) is created beside the old table, filled through the mapping,
    // the old table dropped, the definition created under the old name and filled back,
    // then its triggers and indexes made. Without an old table (or none of that name in
    // the main schema) the definition is simply created, with its triggers and indexes;
    // a name already taken fails with SQLite's error. Any failure leaves the database
    // as it was and the connection outside the savepoint, with `error` set.
    //
    // Foreign-key enforcement would turn the drop of a parent table into deletes that
    // cascade into its children, so when it is on it is switched off for the rebuild
    // (which therefore cannot run inside a transaction the caller holds), the foreign
    // keys are checked before the release, and enforcement is switched back on.
    // Tables with clauses the model cannot carry (clausesOutsideModel()) are refused.
    static bool updateTable(const SQLiteTable* oldTable, SQLiteTable& newTable, SQLiteConnection& database,
                            const ColumnMapping* mappedColumns, VTError* error);
    // Replaces a view: DROP VIEW and CREATE VIEW (and its triggers) in one savepoint, so
    // a failure keeps the old view and a transaction the caller holds stays open.
    static bool updateView(SQLiteConnection& database, VTError* error, const SQLiteTable& tableToUpdate,
                           const SQLiteTable& newTable);
    // INSERT INTO the table `toTable` its columns SELECTed from the table named
    // `tableName`, through the mapping (none: same-named columns).
    [[nodiscard]] static QString queryForCopyDataFromTableNamed(const QString& tableName, const SQLiteTable& toTable,
                                                                const ColumnMapping* mappedColumns);
    // Whether the column (which has a parent table) holds a NULL; false when the count
    // cannot run.
    [[nodiscard]] static bool doesTableColumnContainNulls(const SQLiteTableColumn& column,
                                                          SQLiteConnection& database);
    // Every name is a valid column name.
    [[nodiscard]] static bool isColumnNameValid(const QString& name);

    // A process-unique name for working copies and intermediate tables.
    [[nodiscard]] static QString uniqueName();

    // Rename planning. The changes that renaming `table` to `newName` brings to the
    // other objects of `allTables` (every table and view): rewritten views, rewritten
    // triggers, and tables whose foreign keys reference it, in that order, all to be
    // applied. Nothing is run.
    [[nodiscard]] static QList<std::shared_ptr<SQLiteChange>>
    changesForTableRename(const SQLiteTable& table, const QString& newName,
                          const QList<std::shared_ptr<SQLiteTable>>& allTables);
    // The three collectors of changesForTableRename; each appends to `changes`.
    static void changesForViews(QList<std::shared_ptr<SQLiteChange>>& changes, const QString& newTableName,
                                const SQLiteTable& tableToRename, const QList<std::shared_ptr<SQLiteTable>>& tables);
    static void changesForTriggers(QList<std::shared_ptr<SQLiteChange>>& changes, const QString& newTableName,
                                   const SQLiteTable& tableToRename,
                                   const QList<std::shared_ptr<SQLiteTable>>& tables);
    static void changesForForeignKey(QList<std::shared_ptr<SQLiteChange>>& changes, const QString& newTableName,
                                     const SQLiteTable& tableToRename,
                                     const QList<std::shared_ptr<SQLiteTable>>& tables);

    // Renames `table` to `newName` and applies the changes whose shouldApply is set, in
    // list order, in one savepoint: all of it or nothing. The statements run with
    // legacy_alter_table on, so SQLite neither rewrites nor checks the other objects
    // (a change switched off leaves its object as it was, and a table that a view uses
    // can be dropped and renamed back), and with foreign-key enforcement off as in the
    // table rebuild (checked before the release). A table a change rebuilds is made
    // again with the triggers it has at that moment and keeps its AUTOINCREMENT counter;
    // one whose definition the model cannot carry is refused before anything runs.
    static bool executeTableRename(const SQLiteTable& table, const QString& newName,
                                   const QList<std::shared_ptr<SQLiteChange>>& changes, SQLiteConnection& database,
                                   VTError* error);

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

    static inline const QString UpdateTableSavePointName = QStringLiteral("UpdateTableSavePoint");
    static inline const QString RenameTableSavePointName = QStringLiteral("RenameTableSavePoint");
    static inline const QString SchemaEditSavePointName = QStringLiteral("SchemaEditSavePoint");
    // Rebuild refusals and failed foreign-key checks.
    static inline const QString RebuildErrorDomain = QStringLiteral("SQLiteRebuild");
    // The table has clauses a rebuild would lose; userInfo "clauses" names them.
    static constexpr int UnsupportedClausesErrorCode = 300;
    // Enforcement is on inside a transaction the caller holds, where it cannot be switched off.
    static constexpr int ForeignKeysInTransactionErrorCode = 301;
    // The rebuilt table breaks foreign keys; userInfo "violations" lists them.
    static constexpr int ForeignKeyViolationErrorCode = 302;
    // A view whose stored text cannot be read cannot be renamed.
    static constexpr int UnreadableViewErrorCode = 303;

    static inline const QString ParseErrorDomain = QStringLiteral("SQLiteParse");
    static constexpr int ParseErrorCode = 200;
    // Tables that could not be read; userInfo "tableNames" lists them.
    static constexpr int UnreadableTableErrorCode = 201;
};
