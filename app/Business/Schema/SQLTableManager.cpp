/*
 * Passes each call on to a static method of the class that does the work, with the same arguments
 * in the same order, and hands back its result as it comes. Nothing is checked, cached, locked or
 * wrapped in a transaction on the way, so null pointers, empty names and failures reach the worker
 * class exactly as the caller gave them. Callers therefore get the worker's contract, and a change
 * of behaviour belongs there. The code-text and dump headers are included here because the class
 * declaration uses none of their types.
 */
#include "SQLTableManager.h"

#include "SQLiteCodeText.h"
#include "SQLiteSchemaDump.h"

// No other function in this file calls this first. The forwarders rely on the worker classes to
// prepare the patterns for themselves, so a new forwarder needs no call to it either.
void SQLTableManager::initialize()
{
    SQLiteSchemaReader::initialize();
}

// Hands on the reader's own set by reference. Returning by value here would give each caller a
// separate QSet handle instead of the shared one.
const QSet<QChar>& SQLTableManager::beginQuoteCharacterSet()
{
    return SQLiteSchemaReader::beginQuoteCharacterSet();
}

const QSet<QChar>& SQLTableManager::endQuoteCharacterSet()
{
    return SQLiteSchemaReader::endQuoteCharacterSet();
}

bool SQLTableManager::getDataType(QString* type, std::optional<QString>* size, const QString& declaredType,
                                  VTError* error)
{
    return SQLiteSchemaReader::getDataType(type, size, declaredType, error);
}

bool SQLTableManager::splitDeclaredType(const QString& declaredType, QString* type, std::optional<QString>* size)
{
    return SQLiteSchemaReader::splitDeclaredType(declaredType, type, size);
}

// Grouped with the schema reader in the class declaration, but the work is done by SQLiteCodeText,
// so look there when a pattern sees text it should not.
QString SQLTableManager::sqlWithoutCommentsAndStrings(const QString& sql)
{
    return SQLiteCodeText::withoutCommentsAndStrings(sql);
}

// The connection is a pointer here, while the other operations take a reference. It is passed on
// without a null check, so whatever a null connection means is decided by the reader.
QList<std::shared_ptr<SQLiteTable>> SQLTableManager::tablesForDatabase(SQLiteConnection* database,
                                                                      QList<std::shared_ptr<SQLiteTable>>* systemTables,
                                                                      VTError* error)
{
    return SQLiteSchemaReader::tablesForDatabase(database, systemTables, error);
}

std::shared_ptr<SQLiteTable> SQLTableManager::processTable(const QVariantMap& description, SQLiteConnection& database,
                                                          VTError* error)
{
    return SQLiteSchemaReader::processTable(description, database, error);
}

// `table` travels as the caller's shared_ptr, not as a plain reference. Pass the existing owner: a
// second shared_ptr built from a raw pointer to the same table would delete it twice.
std::shared_ptr<SQLiteTableColumn> SQLTableManager::processColumns(const QVariantMap& column,
                                                                  const std::shared_ptr<SQLiteTable>& table,
                                                                  VTError* error, const QString& regexTarget,
                                                                  QList<SQLiteTable::UniqueGroup>* uniqueColumns)
{
    return SQLiteSchemaReader::processColumns(column, table, error, regexTarget, uniqueColumns);
}

bool SQLTableManager::processUniqueColumns(const std::shared_ptr<SQLiteTableColumn>& column, const SQLiteTable& table,
                                           VTError* error, const QString& regexTarget,
                                           QList<SQLiteTable::UniqueGroup>* uniqueColumns)
{
    return SQLiteSchemaReader::processUniqueColumns(column, table, error, regexTarget, uniqueColumns);
}

// The list is const, but the columns it points to are not, so findings can be written into the
// columns themselves. There is no other output parameter and no VTError, which leaves the bool as
// the only report to the caller.
bool SQLTableManager::processUniqueAndAutoIncrement(const QList<std::shared_ptr<SQLiteTableColumn>>& columns,
                                                    SQLiteConnection& database, const QString& schema,
                                                    const QString& tableName)
{
    return SQLiteSchemaReader::processUniqueAndAutoIncrement(columns, database, schema, tableName);
}

QList<std::shared_ptr<SQLiteTable>> SQLTableManager::loadSystemTables(SQLiteConnection& database, bool hasSequence)
{
    return SQLiteSchemaReader::loadSystemTables(database, hasSequence);
}

bool SQLTableManager::loadTriggersForTable(SQLiteTable& table, SQLiteConnection& database, const QString& schema)
{
    return SQLiteSchemaReader::loadTriggersForTable(table, database, schema);
}

void SQLTableManager::setStopwatchTickSource(MachTimer::TickSource ticks)
{
    // `ticks` was taken by value, so moving it hands the callable over without a second copy. It
    // must not be read after this line.
    SQLiteSchemaReader::setStopwatchTickSource(std::move(ticks));
}

// The worker's method is plainly called execute; the longer name here keeps the one-row rule
// visible to callers. Parameters come in a map, so a key can carry only one value per call.
bool SQLTableManager::executeSingleRowStatement(SQLiteConnection& database, const QString& sql,
                                                const QVariantMap& parameters, VTError* error)
{
    return SQLiteSingleRowStatement::execute(database, sql, parameters, error);
}

QString SQLTableManager::queryForDatabase(SQLiteConnection& database, bool structureOnly, VTError* error)
{
    return SQLiteSchemaDump::queryForDatabase(database, structureOnly, error);
}

QString SQLTableManager::prepareObjectForInsertStatement(const QVariant& value)
{
    return SQLiteSchemaDump::prepareObjectForInsertStatement(value);
}

// This overload is chosen by its two list pointers. Its second argument says whether the table is
// temporary, and the statements come back as a list, with separate lists for triggers and indexes.
QStringList SQLTableManager::createTableQueryForTable(const SQLiteTable& table, bool isTempTable,
                                                      QStringList* triggers, QStringList* indexes)
{
    return SQLiteTableStatements::createTableQueryForTable(table, isTempTable, triggers, indexes);
}

// With three arguments the second bool means something else: a call with (table, true, false) asks
// for triggers without indexes, not for a temporary table. The result is a single string.
QString SQLTableManager::createTableQueryForTable(const SQLiteTable& table, bool includeTriggers, bool includeIndexes)
{
    return SQLiteTableStatements::createTableQueryForTable(table, includeTriggers, includeIndexes);
}

// `newTable` is passed as a mutable reference, so the caller's object may differ after the call.
// Keep a copy beforehand if the edited state is still needed.
bool SQLTableManager::updateTable(const SQLiteTable* oldTable, SQLiteTable& newTable, SQLiteConnection& database,
                                  const ColumnMapping* mappedColumns, VTError* error)
{
    return SQLiteTableRebuilder::updateTable(oldTable, newTable, database, mappedColumns, error);
}

// Takes the old table by reference, where updateTable takes a pointer. A caller holding that
// pointer has to rule out null before dereferencing it for this call.
QList<std::shared_ptr<SQLiteChange>> SQLTableManager::dependentChanges(const SQLiteTable& oldTable,
                                                                       const SQLiteTable& newTable,
                                                                       SQLiteConnection& database,
                                                                       const ColumnMapping* mappedColumns,
                                                                       VTError* error)
{
    return SQLiteTableRebuilder::dependentChanges(oldTable, newTable, database, mappedColumns, error);
}

// Both tables have the same type, so swapping them still compiles. The table as it stands comes
// first and its new form second.
bool SQLTableManager::updateView(SQLiteConnection& database, VTError* error, const SQLiteTable& tableToUpdate,
                                 const SQLiteTable& newTable)
{
    return SQLiteTableRebuilder::updateView(database, error, tableToUpdate, newTable);
}

// Listed with the table rebuild in the class declaration, but generated by SQLiteTableStatements,
// the class that also defines ColumnMapping.
QString SQLTableManager::queryForCopyDataFromTableNamed(const QString& tableName, const SQLiteTable& toTable,
                                                        const ColumnMapping* mappedColumns)
{
    return SQLiteTableStatements::queryForCopyDataFromTableNamed(tableName, toTable, mappedColumns);
}

bool SQLTableManager::doesTableColumnContainNulls(const SQLiteTableColumn& column, SQLiteConnection& database)
{
    return SQLiteTableRebuilder::doesTableColumnContainNulls(column, database);
}

bool SQLTableManager::isColumnNameValid(const QString& name)
{
    return SQLiteTableRebuilder::isColumnNameValid(name);
}

// Takes neither a connection nor a list of tables, so the caller passes in no existing names for
// the result to be compared with.
QString SQLTableManager::uniqueName()
{
    return SQLiteTableStatements::uniqueName();
}

QList<std::shared_ptr<SQLiteChange>> SQLTableManager::changesForTableRename(
    const SQLiteTable& table, const QString& newName, const QList<std::shared_ptr<SQLiteTable>>& allTables)
{
    return SQLiteTableRenamer::changesForTableRename(table, newName, allTables);
}

// Overload resolution picks this form when a connection and an error are passed as well. The two
// forms reach separate overloads in the renamer, so a change to one must be weighed for the other.
QList<std::shared_ptr<SQLiteChange>> SQLTableManager::changesForTableRename(
    const SQLiteTable& table, const QString& newName, const QList<std::shared_ptr<SQLiteTable>>& allTables,
    SQLiteConnection& database, VTError* error)
{
    return SQLiteTableRenamer::changesForTableRename(table, newName, allTables, database, error);
}

// This and the next two functions return nothing and report through `changes`, the caller's own
// list. One list can be passed through all three in turn to gather views, triggers and foreign
// keys.
void SQLTableManager::changesForViews(QList<std::shared_ptr<SQLiteChange>>& changes, const QString& newTableName,
                                      const SQLiteTable& tableToRename,
                                      const QList<std::shared_ptr<SQLiteTable>>& tables)
{
    SQLiteTableRenamer::changesForViews(changes, newTableName, tableToRename, tables);
}

void SQLTableManager::changesForTriggers(QList<std::shared_ptr<SQLiteChange>>& changes, const QString& newTableName,
                                         const SQLiteTable& tableToRename,
                                         const QList<std::shared_ptr<SQLiteTable>>& tables)
{
    SQLiteTableRenamer::changesForTriggers(changes, newTableName, tableToRename, tables);
}

void SQLTableManager::changesForForeignKey(QList<std::shared_ptr<SQLiteChange>>& changes,
                                           const QString& newTableName, const SQLiteTable& tableToRename,
                                           const QList<std::shared_ptr<SQLiteTable>>& tables)
{
    SQLiteTableRenamer::changesForForeignKey(changes, newTableName, tableToRename, tables);
}

// The list is const but its elements are pointers to mutable changes, so running them can still
// update each change object.
bool SQLTableManager::executeTableRename(const SQLiteTable& table, const QString& newName,
                                         const QList<std::shared_ptr<SQLiteChange>>& changes,
                                         SQLiteConnection& database, VTError* error)
{
    return SQLiteTableRenamer::executeTableRename(table, newName, changes, database, error);
}

// The return type needs the class prefix because it is read before the compiler enters the class's
// scope; the parameter list after the function name does not.
SQLTableManager::SchemaEditPlan SQLTableManager::queriesForTableDrop(const SQLiteTable& table,
                                                                     const QList<std::shared_ptr<SQLiteTable>>& allTables)
{
    return SQLiteDropPlanner::queriesForTableDrop(table, allTables);
}

SQLTableManager::SchemaEditPlan
SQLTableManager::queriesForRemoveColumn(const SQLiteTableColumn& column,
                                        const QList<std::shared_ptr<SQLiteTable>>& allTables)
{
    return SQLiteDropPlanner::queriesForRemoveColumn(column, allTables);
}

bool SQLTableManager::executeSchemaEditPlan(const SchemaEditPlan& plan, SQLiteConnection& database, VTError* error)
{
    return SQLiteDropPlanner::executeSchemaEditPlan(plan, database, error);
}

bool SQLTableManager::executeTableDrop(const SQLiteTable& table, const QList<std::shared_ptr<SQLiteTable>>& allTables,
                                       SQLiteConnection& database, VTError* error)
{
    return SQLiteDropPlanner::executeTableDrop(table, allTables, database, error);
}

bool SQLTableManager::executeColumnRemoval(const SQLiteTableColumn& column,
                                           const QList<std::shared_ptr<SQLiteTable>>& allTables,
                                           SQLiteConnection& database, VTError* error)
{
    return SQLiteDropPlanner::executeColumnRemoval(column, allTables, database, error);
}

// `position` is signed and goes on without a range check, so -1 from a failed index search would
// reach the planner as it is.
QList<std::shared_ptr<SQLiteChange>> SQLTableManager::changesForColumnRemoval(const SQLiteTable& table,
                                                                              qsizetype position)
{
    return SQLiteDropPlanner::changesForColumnRemoval(table, position);
}

bool SQLTableManager::allApplied(const QList<std::shared_ptr<SQLiteChange>>& changes)
{
    return SQLiteDropPlanner::allApplied(changes);
}
