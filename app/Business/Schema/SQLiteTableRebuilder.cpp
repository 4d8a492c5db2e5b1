#include "SQLiteTableRebuilder.h"

#include "SQLiteChange.h"
#include "SQLiteConnection.h"
#include "SQLiteLexer.h"
#include "SQLitePragmaSwitch.h"
#include "SQLiteResultCursor.h"
#include "SQLiteSavepoint.h"
#include "SQLiteSchemaEdit.h"
#include "SQLiteSchemaHealth.h"
#include "SQLiteSchemaReader.h"
#include "SQLiteSchemaRehearsal.h"
#include "SQLiteTable.h"
#include "SQLiteTableAlterPlan.h"
#include "SQLiteTableColumn.h"
#include "SQLiteTableForeignKey.h"
#include "SQLTableIndexColumn.h"
#include "SQLiteTableIndex.h"
#include "SQLiteTableTrigger.h"
#include "VTAssert.h"
#include "VTFormat.h"

#include <QMap>

#include <functional>

#include <spdlog/spdlog.h>

#include <algorithm>

namespace {

using ColumnMapping = SQLiteTableRebuilder::ColumnMapping;

const QString AlterSavePointName = QStringLiteral("AlterTableSavePoint");

std::string errorText(const SQLiteConnection& database)
{
    return database.lastError().localizedDescription().toStdString();
}

bool failWith(const SQLiteConnection& database, VTError* error)
{
    VTError::assign(error, database.lastError());
    return false;
}

// SQLite's last error, with the working copy's process-unique name replaced by the name of
// the table it stands for: the user knows the table, not the copy.
bool failNamingTable(const SQLiteConnection& database, const QString& uniqueName, const QString& table,
                     VTError* error)
{
    const VTError last = database.lastError();
    QString message = last.localizedDescription();
    message.replace(uniqueName, table, Qt::CaseInsensitive);
    VTError::assign(error, VTError(last.domain(), last.code(), message, last.userInfo()));
    return false;
}

// Runs the CREATE statements of `objects` (their type and name alongside) one by one; a
// refusal names the object and SQLite's reason.
bool makeObjects(SQLiteConnection& database, const char* type, const QStringList& names, const QStringList& statements,
                 VTError* error)
{
    for (qsizetype i = 0; i < statements.size(); ++i) {
        if (database.executeUpdate(statements.at(i)))
            continue;
        const QString name = names.value(i);
        spdlog::error("Unable to make the {} {} again: {}", type, name.toStdString(), errorText(database));
        VTError::assign(error, VTError(SQLiteSchemaHealth::ErrorDomain, SQLiteSchemaHealth::BrokenObjectErrorCode,
                                       vtFormat("The change would break the %@ %@: %@", QString::fromLatin1(type),
                                                SQLiteTable::escapeTableNamed(name),
                                                database.lastError().localizedDescription()),
                                       {{QStringLiteral("object"), name}}));
        return false;
    }
    return true;
}

QStringList indexNames(const SQLiteTable& table)
{
    QStringList names;
    for (const auto& index : table.indexes())
        names << index->indexName();
    return names;
}

QStringList triggerNames(const SQLiteTable& table)
{
    QStringList names;
    for (const auto& trigger : table.triggers())
        names << trigger->name();
    return names;
}

// Renames the table `from` to `to` with SQLite's legacy rename, which leaves every text
// naming it (views, triggers, other tables' keys) as it is.
bool renameLeavingTexts(SQLiteConnection& database, const QString& from, const QString& to, VTError* error)
{
    SQLitePragmaSwitch legacyAlterTable(database, "legacy_alter_table");
    if (!legacyAlterTable.set(true, error))
        return false;
    if (database.executeUpdate(vtFormat("ALTER TABLE %@ RENAME TO %@", SQLiteTable::escapeTableNamed(from),
                                        SQLiteTable::escapeTableNamed(to))))
        return true;
    spdlog::error("Failed to rename the table {} to {}: {}", from.toStdString(), to.toStdString(),
                  errorText(database));
    return failWith(database, error);
}

// The key of a trigger among storedStatementsOfTable's.
QString triggerKey(const SQLiteTableTrigger& trigger)
{
    return (trigger.isTemporary() ? QStringLiteral("temp trigger/") : QStringLiteral("trigger/")) + trigger.name();
}

// The stored statements of the triggers and indexes of `table`, by type and name (a TEMP
// trigger on it under "temp trigger").
QMap<QString, QString> storedStatementsOfTable(SQLiteConnection& database, const QString& table)
{
    QMap<QString, QString> statements;
    if (auto cursor = database.executeQuery(
            QStringLiteral("SELECT type, name, sql FROM main.sqlite_master WHERE type IN ('trigger', 'index') "
                           "AND tbl_name = ?1 COLLATE NOCASE AND sql IS NOT NULL "
                           "UNION ALL SELECT 'temp trigger', name, sql FROM temp.sqlite_master WHERE type = 'trigger' "
                           "AND tbl_name = ?1 COLLATE NOCASE AND sql IS NOT NULL"),
            QVariantList{table})) {
        while (cursor->next())
            statements.insert(cursor->value(0).toString() + QLatin1Char('/') + cursor->value(1).toString(),
                              cursor->value(2).toString());
    }
    return statements;
}

// After SQLite renamed columns: the triggers and stored indexes of `model` whose text was
// the one stored before take the text SQLite wrote, and a key of the table to itself
// names the renamed columns.
void carryRenamedTexts(SQLiteTable& model, const QString& table, const QList<SQLiteTableAlterPlan::Rename>& renames,
                       const QMap<QString, QString>& before, const QMap<QString, QString>& after)
{
    QList<std::shared_ptr<SQLiteTableTrigger>> triggers;
    for (const auto& trigger : model.triggers()) {
        const QString key = triggerKey(*trigger);
        if (before.value(key) == trigger->sql() && after.contains(key)) {
            std::shared_ptr<SQLiteTableTrigger> carried = trigger->copyTrigger();
            carried->setSql(after.value(key));
            triggers << carried;
        } else {
            triggers << trigger;
        }
    }
    model.setTriggers(triggers);
    for (const auto& index : model.indexes()) {
        const QString key = QStringLiteral("index/") + index->indexName();
        if (!index->origionalSQL().isEmpty() && before.value(key) == index->origionalSQL() && after.contains(key))
            index->setOrigionalSQL(after.value(key));
    }
    for (const auto& key : model.foreignKeys()) {
        const std::shared_ptr<SQLiteTable> target = key->targetTable();
        const QString targetName = target ? target->name() : key->targetTableName();
        if (!SQLiteLexer::sameText(targetName, table) && !SQLiteLexer::sameText(targetName, model.name()))
            continue;
        QStringList columns = key->targetColumns();
        for (const auto& [from, to] : renames) {
            for (QString& column : columns) {
                if (SQLiteLexer::sameText(column, from))
                    column = to;
            }
        }
        key->setTargetColumns(columns);
    }
}

// The keys of a working copy to itself (the designers aim them at the copy, which goes by
// its process-unique name) name the table as it will be called.
void aimSelfReferencesAt(SQLiteTable& definition, const QString& uniqueName, const QString& table)
{
    for (const auto& key : definition.foreignKeys()) {
        const std::shared_ptr<SQLiteTable> target = key->targetTable();
        if (!SQLiteLexer::sameText(target ? target->name() : key->targetTableName(), uniqueName))
            continue;
        key->setTargetTable(nullptr);
        key->setTargetTableName(table);
    }
}

// SQLite's ALTER TABLE names the view or trigger that stops it so.
bool isDependentObjectError(const QString& message)
{
    return message.startsWith(QLatin1String("error in view ")) || message.startsWith(QLatin1String("error in trigger "));
}

VTError dependentObjectError(const QString& message)
{
    return VTError(SQLiteSchemaHealth::ErrorDomain, SQLiteSchemaHealth::BrokenObjectErrorCode,
                   vtFormat("The change would break a dependent object: %@", message));
}

// Renames the columns of `table` with SQLite's own RENAME COLUMN, which rewrites every
// view, trigger, index and key that names them, and carries the texts SQLite rewrote into
// each of `models`. All or none: false when SQLite refuses one, with nothing renamed.
bool renameColumns(SQLiteConnection& database, const QString& table, const QList<SQLiteTableAlterPlan::Rename>& renames,
                   const QList<SQLiteTable*>& models, bool* dependent = nullptr, VTError* error = nullptr)
{
    const QMap<QString, QString> storedBefore = storedStatementsOfTable(database, table);
    SQLiteSavepoint savepoint(database, AlterSavePointName);
    if (!savepoint.isActive())
        return false;
    // Without the legacy behaviour SQLite rewrites the objects that name a column.
    SQLitePragmaSwitch legacyAlterTable(database, "legacy_alter_table");
    VTError pragmaError;
    if (!legacyAlterTable.set(false, &pragmaError))
        return false;
    for (const auto& [from, to] : renames) {
        const QString rename = vtFormat("ALTER TABLE %@ RENAME COLUMN %@ TO %@", SQLiteTable::escapeTableNamed(table),
                                        SQLiteTable::escapeTableNamed(from), SQLiteTable::escapeTableNamed(to));
        if (!database.executeUpdate(rename)) {
            const QString message = database.lastError().localizedDescription();
            // A view or a trigger the rename would break (a name made ambiguous) breaks
            // after a rebuild just the same: SQLite's reason is the one to give.
            if (dependent && isDependentObjectError(message)) {
                *dependent = true;
                VTError::assign(error, dependentObjectError(message));
                return false;
            }
            spdlog::warn("SQLite did not rename the column: {}. The table is rebuilt instead.", message.toStdString());
            return false;
        }
    }
    if (!savepoint.release())
        return false;
    const QMap<QString, QString> storedAfter = storedStatementsOfTable(database, table);
    for (SQLiteTable* model : models)
        carryRenamedTexts(*model, table, renames, storedBefore, storedAfter);
    return true;
}

// Drops columns with SQLite's own DROP COLUMN; all or none. When SQLite refuses because
// a view or a trigger needs a column, `dependent` is set and `error` names it: a rebuild
// would break it just the same. Any other refusal (a key, an index, a constraint naming
// the column) leaves the edit to a rebuild.
bool dropColumns(SQLiteConnection& database, const QString& table, const QStringList& columns, bool* dependent,
                 VTError* error)
{
    SQLiteSavepoint savepoint(database, AlterSavePointName);
    if (!savepoint.isActive())
        return false;
    for (const QString& column : columns) {
        if (database.executeUpdate(vtFormat("ALTER TABLE %@ DROP COLUMN %@", SQLiteTable::escapeTableNamed(table),
                                            SQLiteTable::escapeTableNamed(column))))
            continue;
        const QString message = database.lastError().localizedDescription();
        spdlog::info("SQLite did not drop the column {}: {}", column.toStdString(), message.toStdString());
        if (isDependentObjectError(message)) {
            *dependent = true;
            VTError::assign(error, dependentObjectError(message));
        }
        return false;
    }
    return savepoint.release();
}

// Adds the named columns of `definition` (which has the table's name) with SQLite's own
// ADD COLUMN; all or none.
bool addColumns(SQLiteConnection& database, const SQLiteTable& definition, const QStringList& columns)
{
    SQLiteSavepoint savepoint(database, AlterSavePointName);
    if (!savepoint.isActive())
        return false;
    for (const QString& name : columns) {
        const std::shared_ptr<SQLiteTableColumn> column = definition.getColumnByName(name);
        if (!column)
            return false;
        const QString add = vtFormat("ALTER TABLE %@ ADD COLUMN %@", definition.nameForQuery(),
                                     SQLiteTableStatements::columnDefinition(definition, *column, false));
        if (!database.executeUpdate(add)) {
            spdlog::info("SQLite did not add the column {}: {}. The table is rebuilt instead.", name.toStdString(),
                         errorText(database));
            return false;
        }
    }
    return savepoint.release();
}

// The CREATE INDEX statement of each index of `table`, by index name.
QMap<QString, QString> indexStatements(const SQLiteTable& table)
{
    QStringList statements;
    (void)SQLiteTableStatements::createStatements(table, false, false, nullptr, &statements);
    QMap<QString, QString> byName;
    const QList<std::shared_ptr<SQLiteTableIndex>> indexes = table.indexes();
    for (qsizetype i = 0; i < indexes.size() && i < statements.size(); ++i)
        byName.insert(indexes.at(i)->indexName(), statements.at(i));
    return byName;
}

// The triggers of `table` by key (triggerKey).
QMap<QString, std::shared_ptr<SQLiteTableTrigger>> triggersByKey(const SQLiteTable& table)
{
    QMap<QString, std::shared_ptr<SQLiteTableTrigger>> byKey;
    for (const auto& trigger : table.triggers())
        byKey.insert(triggerKey(*trigger), trigger);
    return byKey;
}

// Makes the indexes and triggers of `definition` that `current` (the table as it stands,
// both under the table's name) does not have as they are, and drops those it has that
// the definition does not. `wroteIndex` tells whether an index was made.
bool applyIndexAndTriggerChanges(SQLiteConnection& database, const SQLiteTable& current, const SQLiteTable& definition,
                                 bool* wroteIndex, VTError* error)
{
    const QMap<QString, QString> indexesNow = indexStatements(current);
    const QMap<QString, QString> indexesWanted = indexStatements(definition);
    const QMap<QString, std::shared_ptr<SQLiteTableTrigger>> triggersNow = triggersByKey(current);
    const QMap<QString, std::shared_ptr<SQLiteTableTrigger>> triggersWanted = triggersByKey(definition);
    const auto creation = [](const std::shared_ptr<SQLiteTableTrigger>& trigger) {
        return trigger ? trigger->creationQuery() : QString();
    };
    QStringList statements;
    for (auto it = triggersNow.constBegin(); it != triggersNow.constEnd(); ++it) {
        if (creation(triggersWanted.value(it.key())) != creation(it.value()))
            statements << it.value()->generateDrop();
    }
    for (auto it = indexesNow.constBegin(); it != indexesNow.constEnd(); ++it) {
        if (indexesWanted.value(it.key()) != it.value())
            statements << vtFormat("DROP INDEX %@", SQLiteTable::escapeTableNamed(it.key()));
    }
    for (auto it = indexesWanted.constBegin(); it != indexesWanted.constEnd(); ++it) {
        if (indexesNow.value(it.key()) != it.value()) {
            statements << it.value();
            *wroteIndex = true;
        }
    }
    for (const auto& trigger : definition.triggers()) {
        if (creation(triggersNow.value(triggerKey(*trigger))) != trigger->creationQuery())
            statements << trigger->creationQuery();
    }
    return SQLiteSchemaEdit::runStatements(database, statements, error);
}

// What describes an index for its statistics: unique, partial, and its key columns.
QString indexSignature(SQLiteConnection& database, const QString& table, const QString& index)
{
    QStringList parts;
    if (auto list = database.executeQuery(
            QStringLiteral("SELECT \"unique\", partial FROM pragma_index_list(?, 'main') WHERE name = ?"),
            QVariantList{table, index});
        list && list->next()) {
        parts << list->value(0).toString() << list->value(1).toString();
    } else {
        return {};
    }
    if (auto info = database.executeQuery(
            QStringLiteral("SELECT cid, name, \"desc\", coll, key FROM pragma_index_xinfo(?, 'main') ORDER BY seqno"),
            QVariantList{index})) {
        while (info->next()) {
            QStringList column;
            for (int i = 0; i < 5; ++i)
                column << info->value(i).toString();
            parts << column.join(QLatin1Char(','));
        }
    }
    return parts.join(QLatin1Char(';'));
}

// The rows of sqlite_stat1 of a table, each with the signature its index had.
struct StatisticsRow
{
    QVariant index;
    QVariant stat;
    QString signature;
};

QList<StatisticsRow> statisticsOfTable(SQLiteConnection& database, const QString& table)
{
    QList<StatisticsRow> rows;
    std::unique_ptr<SQLiteResultCursor> exists = database.executeQuery(
        QStringLiteral("SELECT 1 FROM main.sqlite_master WHERE type = 'table' AND name = 'sqlite_stat1'"));
    if (!exists || !exists->next())
        return rows;
    exists.reset();
    if (auto cursor = database.executeQuery(QStringLiteral("SELECT idx, stat FROM main.sqlite_stat1 WHERE tbl = ?"),
                                            QVariantList{table})) {
        while (cursor->next())
            rows << StatisticsRow{cursor->value(0), cursor->value(1), QString()};
    }
    for (StatisticsRow& row : rows) {
        if (!row.index.isNull())
            row.signature = indexSignature(database, table, row.index.toString());
    }
    return rows;
}

// Gives the rebuilt table back the statistics that still describe it: the table's own
// row, and those of the indexes that came back with the same columns.
bool keepStatistics(SQLiteConnection& database, const QString& table, const QList<StatisticsRow>& rows)
{
    bool kept = false;
    for (const StatisticsRow& row : rows) {
        if (!row.index.isNull()
            && (row.signature.isEmpty() || indexSignature(database, table, row.index.toString()) != row.signature))
            continue;
        if (!database.executeUpdate(QStringLiteral("INSERT INTO main.sqlite_stat1 (tbl, idx, stat) VALUES (?, ?, ?)"),
                                    QVariantList{table, row.index, row.stat}))
            return false;
        kept = true;
    }
    // The query planner reads the statistics again.
    return !kept || database.executeUpdate(QStringLiteral("ANALYZE sqlite_schema"));
}

// The TEMP triggers on `table` (made in the Query tab), which dropping the table takes
// with it, that neither model knows (made since the schema was read): their names and the
// statements that make them again. Those the models know are the edit's to keep, change
// or drop.
void temporaryTriggersOf(SQLiteConnection& database, const QString& table,
                         const QList<const SQLiteTable*>& models, QStringList* names, QStringList* statements)
{
    const auto known = [&models](const QString& name) {
        return std::any_of(models.begin(), models.end(), [&name](const SQLiteTable* model) {
            const auto triggers = model ? model->triggers() : QList<std::shared_ptr<SQLiteTableTrigger>>();
            return std::any_of(triggers.begin(), triggers.end(), [&name](const auto& trigger) {
                return trigger->isTemporary() && SQLiteLexer::sameText(trigger->name(), name);
            });
        });
    };
    SQLiteTable probe;
    probe.setName(table);
    for (const auto& trigger : SQLiteSchemaReader::temporaryTriggersOfTable(probe, database)) {
        if (known(trigger->name()))
            continue;
        *names << trigger->name();
        *statements << SQLiteSchemaHealth::creationStatement(trigger->sql(), true);
    }
}

// The names of the indexes of `table` in the order they were made. SQLite checks a new row
// against a table's later indexes first and names the first one the row breaks: indexes
// made again in another order would give another reason for the same refused row.
QStringList indexesInCreationOrder(SQLiteConnection& database, const QString& table)
{
    QStringList names;
    if (auto cursor = database.executeQuery(
            QStringLiteral("SELECT name FROM main.sqlite_master WHERE type = 'index' AND tbl_name = ? COLLATE NOCASE "
                           "ORDER BY rowid"),
            QVariantList{table})) {
        while (cursor->next())
            names << cursor->value(0).toString();
    }
    return names;
}

// Puts `statements` (one for each of `names`) in the order of `order`; those it does not
// name come last, in the order they had.
void sortByOrder(const QStringList& order, QStringList* names, QStringList* statements)
{
    const auto rank = [&order](const QString& name) {
        for (qsizetype i = 0; i < order.size(); ++i) {
            if (SQLiteLexer::sameText(order.at(i), name))
                return i;
        }
        return order.size();
    };
    QList<qsizetype> positions;
    for (qsizetype i = 0; i < names->size() && i < statements->size(); ++i)
        positions << i;
    std::stable_sort(positions.begin(), positions.end(),
                     [&](qsizetype a, qsizetype b) { return rank(names->at(a)) < rank(names->at(b)); });
    QStringList sortedNames;
    QStringList sortedStatements;
    for (const qsizetype i : std::as_const(positions)) {
        sortedNames << names->at(i);
        sortedStatements << statements->at(i);
    }
    *names = sortedNames;
    *statements = sortedStatements;
}

// Whether `table` has a column of that name, as SQLite compares names.
bool hasColumnNamed(const SQLiteTable& table, const QString& name)
{
    const auto columns = table.columns();
    return std::any_of(columns.begin(), columns.end(),
                       [&name](const auto& column) { return SQLiteLexer::sameText(column->name(), name); });
}

// SQLite's own DROP COLUMN keeps a trigger whose UPDATE OF names the dropped column, and
// the trigger never fires again. A rebuild, which makes a drop SQLite refuses, keeps no
// such trigger without a word: once the table is rebuilt, the edit is refused with the
// trigger named. One that no longer compiles is left to the checks of the schema, which
// give SQLite's error.
bool triggersKeepTheirColumns(SQLiteConnection& database, const SQLiteTable& oldTable, const SQLiteTable& definition,
                              VTError* error)
{
    QStringList names;
    QStringList statements;
    for (const auto& trigger : definition.triggers()) {
        names << trigger->name();
        statements << trigger->sql();
    }
    temporaryTriggersOf(database, oldTable.name(), {&oldTable, &definition}, &names, &statements);
    for (qsizetype i = 0; i < statements.size(); ++i) {
        for (const QString& column : SQLiteSchemaHealth::updateOfColumns(statements.at(i))) {
            if (!hasColumnNamed(oldTable, column) || hasColumnNamed(definition, column))
                continue;
            const SQLiteSchemaHealth now =
                SQLiteSchemaHealth::read(database, {{QStringLiteral("trigger"), names.at(i)}});
            if (const SQLiteSchemaHealth::ObjectState* state = now.object(QStringLiteral("trigger"), names.at(i));
                state && !state->error.isEmpty())
                continue;
            VTError::assign(error, VTError(SQLiteSchemaHealth::ErrorDomain, SQLiteSchemaHealth::BrokenObjectErrorCode,
                                           vtFormat("The trigger %@ would never fire again: its UPDATE OF names the "
                                                    "column %@, which the table would no longer have. Take the column "
                                                    "out of the trigger's UPDATE OF, or drop the trigger, first.",
                                                    SQLiteTable::escapeTableNamed(names.at(i)),
                                                    SQLiteTable::escapeTableNamed(column)),
                                           {{QStringLiteral("object"), names.at(i)}}));
            return false;
        }
    }
    return true;
}

// The rebuild itself, as SQLite's documentation lays it out: the definition is made under
// its process-unique name, filled from the table in one copy, the table dropped and the
// new one given its name (with the legacy rename, which leaves the views and triggers
// that name the table as they are), then the indexes and triggers made again, the
// AUTOINCREMENT counter and the statistics kept.
bool rebuildRows(SQLiteConnection& database, const SQLiteTable& oldTable, SQLiteTable& definition,
                 const ColumnMapping* mapping, VTError* error)
{
    const QString table = oldTable.name();
    const QString uniqueName = definition.name();
    const QStringList create = SQLiteTableStatements::createStatements(definition, false, false, nullptr, nullptr);
    spdlog::info("UpdateTable - Creating: {}", create.join(QString()).toStdString());
    if (!database.executeUpdates(create)) {
        spdlog::error("Unable to create result set. Error: {}.\r\nFailed query was: {}", errorText(database),
                      create.join(QString()).toStdString());
        return failNamingTable(database, uniqueName, table, error);
    }
    const QString copy = SQLiteTableStatements::queryForCopyDataFromTableNamed(table, definition, mapping);
    if (!database.executeUpdate(copy)) {
        spdlog::error("Unable to copy result set. Error: {}.\r\nFailed query was: {}", errorText(database),
                      copy.toStdString());
        return failNamingTable(database, uniqueName, table, error);
    }
    const std::optional<qint64> sequence = SQLiteSchemaEdit::sequenceOfTable(database, table);
    const QList<StatisticsRow> statistics = statisticsOfTable(database, table);
    QStringList temporaryNames;
    QStringList temporaryTriggers;
    temporaryTriggersOf(database, table, {&oldTable, &definition}, &temporaryNames, &temporaryTriggers);
    const QStringList indexOrder = indexesInCreationOrder(database, table);
    if (!database.executeUpdate(vtFormat("DROP TABLE %@", SQLiteTable::escapeTableNamed(table)))) {
        spdlog::error("Failed to drop existing table.");
        return failWith(database, error);
    }
    if (!renameLeavingTexts(database, uniqueName, table, error))
        return false;
    definition.setName(table);
    QStringList triggers;
    QStringList indexes;
    (void)SQLiteTableStatements::createStatements(definition, false, false, &triggers, &indexes);
    QStringList madeIndexes = indexNames(definition);
    sortByOrder(indexOrder, &madeIndexes, &indexes);
    if (!makeObjects(database, "index", madeIndexes, indexes, error)
        || !makeObjects(database, "trigger", triggerNames(definition), triggers, error)
        || !makeObjects(database, "trigger", temporaryNames, temporaryTriggers, error))
        return false;
    // Dropping the table forgot its counter; without it AUTOINCREMENT would hand out the
    // numbers of deleted rows again.
    if (sequence && SQLiteSchemaEdit::hasAutoIncrement(definition)
        && !SQLiteSchemaEdit::keepSequence(database, table, *sequence)) {
        spdlog::error("Failed to keep the AUTOINCREMENT counter.");
        return failWith(database, error);
    }
    if (!keepStatistics(database, table, statistics)) {
        spdlog::error("Failed to keep the statistics: {}", errorText(database));
        return failWith(database, error);
    }
    return true;
}

bool isStrict(const SQLiteTable& table)
{
    const QStringList options = table.clauses().options();
    return std::any_of(options.begin(), options.end(),
                       [](const QString& option) { return option.compare(QLatin1String("STRICT"), Qt::CaseInsensitive) == 0; });
}

// A STRICT table stores a value of its column's type only: a column added with a default
// of another type would fail every row that takes it, and the file's integrity check
// (SQLite's own ADD COLUMN does not look). Each added column's default is stored once in
// a table of the same name, column and type in a private in-memory database; SQLite's
// refusal there is the reason the edit is refused.
bool addedDefaultsFit(const SQLiteTable& definition, const QString& table, const QStringList& added, VTError* error)
{
    if (added.isEmpty() || !isStrict(definition))
        return true;
    std::shared_ptr<SQLiteConnection> scratch;
    for (const QString& name : added) {
        const std::shared_ptr<SQLiteTableColumn> column = definition.getColumnByName(name);
        if (!column || !column->defaultValue() || column->defaultValue()->isEmpty() || column->isGenerated())
            continue;
        if (!scratch) {
            scratch = SQLiteConnection::databaseWithPath(QStringLiteral(":memory:"));
            if (!scratch->open())
                return true;
        }
        const QString type = column->dataType().isEmpty() ? QStringLiteral("ANY") : column->dataType();
        const QString quotedTable = SQLiteTable::escapeTableNamed(table);
        const bool made = scratch->executeUpdate(vtFormat("CREATE TABLE %@ (%@ %@ DEFAULT(%@)) STRICT", quotedTable,
                                                          column->nameForQuery(), type, *column->defaultValue()));
        const bool stored = made && scratch->executeUpdate(vtFormat("INSERT INTO %@ DEFAULT VALUES", quotedTable));
        const QString reason = scratch->lastError().localizedDescription();
        (void)scratch->executeUpdate(vtFormat("DROP TABLE IF EXISTS %@", quotedTable));
        if (stored)
            continue;
        VTError::assign(error, VTError(SQLiteSchemaEdit::ErrorDomain, SQLiteSchemaEdit::RefusedEditErrorCode,
                                       vtFormat("The column %@ cannot be added to the STRICT table %@ with the default "
                                                "%@: %@",
                                                column->nameForQuery(), quotedTable, *column->defaultValue(), reason),
                                       {{QStringLiteral("object"), table}}));
        return false;
    }
    return true;
}

// The clauses of either table that a rebuild from the model would lose; empty when none.
QStringList uncarried(const SQLiteTable& oldTable, const SQLiteTable& newTable)
{
    QStringList unsupported = newTable.uncarriedClauses();
    for (const QString& clause : oldTable.uncarriedClauses()) {
        if (!unsupported.contains(clause))
            unsupported << clause;
    }
    return unsupported;
}

// The edit of an existing table, inside the caller's checked savepoint: SQLite's own
// ALTER TABLE for what it can make exactly (the plan), the rebuild for the rest.
bool editTable(SQLiteConnection& database, const SQLiteTable& oldTable, const SQLiteTable& newTable,
               const ColumnMapping* givenMapping, const SQLiteTableAlterPlan& plan, const SQLiteSchemaHealth& before,
               SQLiteSchemaEdit::EditScope* scope, VTError* error)
{
    const QString table = oldTable.name();
    scope->keyedTables = {table};
    // The definition is worked on in a copy: a second attempt starts from the same one.
    const std::shared_ptr<SQLiteTable> definition = newTable.copyTable();
    const std::shared_ptr<SQLiteTable> current = plan.expected()->copyTable();
    ColumnMapping mapping = givenMapping ? *givenMapping : ColumnMapping();
    bool rebuild = plan.needsRebuild();

    // ALTER TABLE checks the whole schema: what failed already is put aside meanwhile.
    QList<SQLiteSchemaHealth::ObjectState> aside;
    if ((!plan.renames().isEmpty() || (!rebuild && !plan.droppedColumns().isEmpty()))
        && !SQLiteSchemaEdit::setAsideBrokenObjects(database, before, &aside, error))
        return false;
    // SQLite's refusal for a failing object the scoped read did not cover: that object
    // failed already, so every such one is put aside and the ALTER runs once more.
    const auto checkingWholeSchema = [&](const std::function<bool(bool*, VTError*)>& alter, bool* dependent) {
        VTError refusal;
        bool done = alter(dependent, &refusal);
        if (!done && *dependent && SQLiteSchemaEdit::refusedForObjectOutside(before, refusal.localizedDescription())) {
            if (!SQLiteSchemaEdit::setAsideEveryBrokenObject(database, &aside, &refusal)) {
                VTError::assign(error, refusal);
                return false;
            }
            *dependent = false;
            refusal = VTError();
            done = alter(dependent, &refusal);
        }
        if (!done && *dependent)
            VTError::assign(error, refusal);
        return done;
    };
    if (!plan.renames().isEmpty()) {
        bool dependent = false;
        if (checkingWholeSchema(
                [&](bool* refusedForObject, VTError* refusal) {
                    return renameColumns(database, table, plan.renames(), {definition.get(), current.get()},
                                         refusedForObject, refusal);
                },
                &dependent)) {
            // The table has the new names now.
            for (const auto& rename : plan.renames())
                mapping.remove(rename.first);
        } else if (dependent) {
            return false;
        } else {
            rebuild = true;
        }
    }
    if (!rebuild && !plan.droppedColumns().isEmpty()) {
        bool dependent = false;
        if (!checkingWholeSchema(
                [&](bool* refusedForObject, VTError* refusal) {
                    return dropColumns(database, table, plan.droppedColumns(), refusedForObject, refusal);
                },
                &dependent)) {
            if (dependent)
                return false;
            rebuild = true;
        }
    }
    if (!SQLiteSchemaEdit::putBack(database, aside, error))
        return false;

    definition->setName(table);
    if (!rebuild && !plan.addedColumns().isEmpty() && !addColumns(database, *definition, plan.addedColumns()))
        rebuild = true;
    if (!rebuild) {
        bool wroteIndex = false;
        if (!applyIndexAndTriggerChanges(database, *current, *definition, &wroteIndex, error))
            return false;
        if (wroteIndex || !plan.droppedColumns().isEmpty())
            scope->rewrittenTables = {table};
        return true;
    }

    const QStringList unsupported = uncarried(oldTable, *definition);
    if (!unsupported.isEmpty()) {
        VTError::assign(error, SQLiteSchemaEdit::unsupportedClausesError(unsupported));
        return false;
    }
    scope->rewrittenTables = {table};
    definition->setName(newTable.name());
    aimSelfReferencesAt(*definition, newTable.name(), table);
    return rebuildRows(database, oldTable, *definition, givenMapping ? &mapping : nullptr, error)
        && (plan.droppedColumns().isEmpty() || triggersKeepTheirColumns(database, oldTable, *definition, error));
}

// Creates a table or view that does not exist yet, with its indexes and triggers.
bool createTable(SQLiteConnection& database, SQLiteTable& definition, SQLiteSchemaEdit::EditScope* scope,
                 VTError* error)
{
    QStringList triggers;
    QStringList indexes;
    const QStringList statements =
        SQLiteTableStatements::createStatements(definition, false, false, &triggers, &indexes);
    if (!database.executeUpdates(statements)) {
        spdlog::error("Unable to create result set. Error: {}.\r\nFailed query was: {}", errorText(database),
                      statements.join(QString()).toStdString());
        return failWith(database, error);
    }
    if (!database.executeUpdates(indexes) || !database.executeUpdates(triggers)) {
        spdlog::error("Unable to apply index and trigger queries. Error: {}.", errorText(database));
        return failWith(database, error);
    }
    if (!definition.isView())
        scope->keyedTables = {definition.name()};
    return true;
}

// The change for the confirm sheet that a trial of an edit found for one object.
std::shared_ptr<SQLiteChange> dependentChange(const QString& type, const QString& name, const QString& before,
                                              const QString& after, const QString& failure, bool temporary)
{
    auto change = std::make_shared<SQLiteChange>();
    if (type == QLatin1String("trigger")) {
        auto trigger = std::make_shared<SQLiteTableTrigger>();
        trigger->setName(name);
        trigger->setSql(after);
        trigger->setTemporary(temporary);
        change->setTarget(trigger);
    } else {
        auto object = std::make_shared<SQLiteTable>();
        object->setName(name);
        object->setIsView(type == QLatin1String("view"));
        object->setOrigionalSQL(after);
        change->setTarget(object);
    }
    if (!failure.isEmpty())
        change->setChangeDescription(vtFormat("The %@ %@ would fail: %@", type, name, failure));
    else if (type == QLatin1String("table"))
        change->setChangeDescription(vtFormat("Rewriting the table %@, whose foreign key names a renamed column.", name));
    else
        change->setChangeDescription(vtFormat("Rewriting the %@ %@, which names a renamed column.", type, name));
    change->setOrigionalSQL(before);
    change->setUpdatedSQL(after);
    change->setShouldApply(true);
    return change;
}

// The indexes that lose a dropped column or go with it. SQLite's own DROP COLUMN refuses
// while an index names the column: the rebuild makes the edit, and the sheet says first
// what it does to them.
QList<std::shared_ptr<SQLiteChange>> indexChanges(const SQLiteTable& oldTable, const SQLiteTable& newTable,
                                                  const SQLiteTableAlterPlan& plan)
{
    QList<std::shared_ptr<SQLiteChange>> changes;
    if (plan.droppedColumns().isEmpty())
        return changes;
    QStringList before;
    (void)SQLiteTableStatements::createStatements(oldTable, false, false, nullptr, &before);
    const std::shared_ptr<SQLiteTable> edited = newTable.copyTable();
    edited->setName(oldTable.name());
    QStringList after;
    (void)SQLiteTableStatements::createStatements(*edited, false, false, nullptr, &after);
    const QList<std::shared_ptr<SQLiteTableIndex>> oldIndexes = oldTable.indexes();
    const QList<std::shared_ptr<SQLiteTableIndex>> newIndexes = edited->indexes();
    for (qsizetype i = 0; i < oldIndexes.size(); ++i) {
        const std::shared_ptr<SQLiteTableIndex>& index = oldIndexes.at(i);
        QStringList lost;
        for (const auto& column : index->indexColumns()) {
            QString name = column->name();
            for (const auto& [from, to] : plan.renames()) {
                if (SQLiteLexer::sameText(name, from))
                    name = to;
            }
            for (const QString& dropped : plan.droppedColumns()) {
                if (SQLiteLexer::sameText(name, dropped))
                    lost << SQLiteTable::escapeTableNamed(column->name());
            }
        }
        if (lost.isEmpty())
            continue;
        qsizetype kept = -1;
        for (qsizetype n = 0; n < newIndexes.size(); ++n) {
            if (SQLiteLexer::sameText(newIndexes.at(n)->indexName(), index->indexName()))
                kept = n;
        }
        auto change = std::make_shared<SQLiteChange>();
        change->setTarget(kept >= 0 ? newIndexes.at(kept) : index);
        change->setChangeDescription(
            kept >= 0 ? vtFormat("The index %@ loses the dropped column %@.", index->nameForQuery(), lost.join(", "))
                      : vtFormat("Dropping the index %@, which names the dropped column %@.", index->nameForQuery(),
                                 lost.join(", ")));
        change->setOrigionalSQL(before.value(i));
        change->setUpdatedSQL(kept >= 0 ? after.value(kept) : QString());
        change->setShouldApply(true);
        changes << change;
    }
    return changes;
}

// In a rehearsal: stands the edited definition in for the table without touching a row.
// The table is moved aside with the legacy rename (which leaves every text naming it as
// it is), its triggers dropped, and the definition made, empty, under its name with its
// triggers: the views and triggers of the schema then compile against the edited table.
bool standInDefinition(SQLiteConnection& database, const SQLiteTable& oldTable, SQLiteTable& definition,
                       VTError* error)
{
    const QString table = oldTable.name();
    aimSelfReferencesAt(definition, definition.name(), table);
    // The TEMP triggers on the table that the models do not know go on standing on it.
    QStringList temporaryNames;
    QStringList temporaryTriggers;
    temporaryTriggersOf(database, table, {&oldTable, &definition}, &temporaryNames, &temporaryTriggers);
    const QString aside = SQLiteTableStatements::uniqueName();
    if (!renameLeavingTexts(database, table, aside, error))
        return false;
    QStringList drops;
    if (auto cursor = database.executeQuery(
            QStringLiteral("SELECT 'main', name FROM main.sqlite_master WHERE type = 'trigger' AND tbl_name = ?1 COLLATE NOCASE "
                           "UNION ALL SELECT 'temp', name FROM temp.sqlite_master WHERE type = 'trigger' "
                           "AND tbl_name = ?1 COLLATE NOCASE"),
            QVariantList{aside})) {
        while (cursor->next())
            drops << vtFormat("DROP TRIGGER %@.%@", cursor->value(0).toString(),
                              SQLiteTable::escapeTableNamed(cursor->value(1).toString()));
    }
    definition.setName(table);
    QStringList triggers;
    const QStringList create = SQLiteTableStatements::createStatements(definition, false, false, &triggers, nullptr);
    return SQLiteSchemaEdit::runStatements(database, drops + create + triggers + temporaryTriggers, error);
}

} // namespace

bool SQLiteTableRebuilder::updateTable(const SQLiteTable* oldTable, SQLiteTable& newTable, SQLiteConnection& database,
                                       const ColumnMapping* mappedColumns, VTError* error)
{
    spdlog::info("Table to update has {} columns. From table has: {}", oldTable ? oldTable->columns().size() : 0,
                 newTable.columns().size());
    if (newTable.isView())
        return oldTable ? updateView(database, error, *oldTable, newTable)
                        : SQLiteSchemaEdit::runChecked(database, SavePointName, error,
                                                       [&](const SQLiteSchemaHealth&, SQLiteSchemaEdit::EditScope* scope) {
                                                           return createTable(database, newTable, scope, error);
                                                       });

    bool oldTableExists = false;
    if (oldTable) {
        std::unique_ptr<SQLiteResultCursor> cursor = database.executeQuery(
            QStringLiteral("SELECT name FROM main.sqlite_master WHERE type = 'table' AND name = :tableName"),
            QVariantMap{{QStringLiteral("tableName"), oldTable->name()}});
        oldTableExists = cursor && cursor->next();
    }
    if (!oldTableExists) {
        if (!newTable.uncarriedClauses().isEmpty()) {
            VTError::assign(error, SQLiteSchemaEdit::unsupportedClausesError(newTable.uncarriedClauses()));
            return false;
        }
        if (oldTable)
            newTable.setName(oldTable->name());
        return SQLiteSchemaEdit::runChecked(database, SavePointName, error,
                                            [&](const SQLiteSchemaHealth&, SQLiteSchemaEdit::EditScope* scope) {
                                                return createTable(database, newTable, scope, error);
                                            });
    }

    const SQLiteTableAlterPlan plan(*oldTable, newTable, mappedColumns);
    if (!plan.narrowedRule().isEmpty()) {
        VTError::assign(error, VTError(SQLiteSchemaEdit::ErrorDomain, SQLiteSchemaEdit::RefusedEditErrorCode,
                                       plan.narrowedRule(), {{QStringLiteral("object"), oldTable->name()}}));
        return false;
    }
    if (!addedDefaultsFit(newTable, oldTable->name(), plan.addedColumns(), error))
        return false;
    // A rebuild writes the table from its model and the clauses it keeps from the CREATE
    // text: what neither can hold would be dropped without a word.
    const bool edited = SQLiteSchemaEdit::runCheckedWithoutEnforcement(
        database, SavePointName, plan.needsRebuild() ? uncarried(*oldTable, newTable) : QStringList(), error,
        [&](const SQLiteSchemaHealth& before, SQLiteSchemaEdit::EditScope* scope) {
            return editTable(database, *oldTable, newTable, mappedColumns, plan, before, scope, error);
        },
        {oldTable->name()});
    if (!edited) {
        // A deleted column that gave its name away went by a process-unique name: SQLite's
        // reason names it so, and the user knows it by its own.
        if (error && error->isSet() && !plan.givingWay().isEmpty()) {
            QString text = error->localizedDescription();
            for (const auto& [name, unique] : plan.givingWay())
                text.replace(unique, SQLiteTable::escapeTableNamed(name) + QStringLiteral(" (deleted)"));
            *error = VTError(error->domain(), error->code(), text, error->userInfo());
        }
        spdlog::error("UpdateTable - The edit was undone: {}",
                      error ? error->localizedDescription().toStdString() : std::string());
        return false;
    }
    newTable.setName(oldTable->name());
    spdlog::info("UpdateTable - Finished with success!");
    return true;
}

QList<std::shared_ptr<SQLiteChange>> SQLiteTableRebuilder::dependentChanges(const SQLiteTable& oldTable,
                                                                            const SQLiteTable& newTable,
                                                                            SQLiteConnection& database,
                                                                            const ColumnMapping* mappedColumns,
                                                                            VTError* error)
{
    if (oldTable.isView())
        return {};
    const QString table = oldTable.name();
    const SQLiteTableAlterPlan plan(oldTable, newTable, mappedColumns);
    QList<std::shared_ptr<SQLiteChange>> changes = indexChanges(oldTable, newTable, plan);
    // Only an object that depends on the table can be changed by its edit.
    const QList<SQLiteSchemaHealth::ObjectName> naming = SQLiteSchemaHealth::objectsNaming(database, {table});
    if (naming.isEmpty())
        return changes;

    const std::unique_ptr<SQLiteSchemaRehearsal> started = SQLiteSchemaRehearsal::start(database, {table}, naming);
    SQLiteSchemaRehearsal& rehearsal = *started;
    if (!rehearsal.isActive()) {
        VTError::assign(error, rehearsal.error());
        return {};
    }
    // The edit's statements run where the rehearsal is: a private copy, or the database.
    SQLiteConnection& target = rehearsal.database();
    const std::shared_ptr<SQLiteTable> definition = newTable.copyTable();
    bool renamed = plan.renames().isEmpty();
    if (!plan.renames().isEmpty()) {
        QList<SQLiteSchemaHealth::ObjectState> aside;
        VTError ignored;
        if (SQLiteSchemaEdit::setAsideBrokenObjects(target, rehearsal.before(), &aside, &ignored)) {
            bool dependent = false;
            VTError refusal;
            renamed = renameColumns(target, table, plan.renames(), {definition.get()}, &dependent, &refusal);
            if (!renamed && dependent
                && SQLiteSchemaEdit::refusedForObjectOutside(rehearsal.before(), refusal.localizedDescription())
                && SQLiteSchemaEdit::setAsideEveryBrokenObject(target, &aside, &ignored))
                renamed = renameColumns(target, table, plan.renames(), {definition.get()});
            (void)SQLiteSchemaEdit::putBack(target, aside, &ignored);
        }
    }
    // What SQLite's renames rewrote, before the stand-in moves the table.
    QList<SQLiteSchemaRehearsal::Rewrite> rewrites;
    for (const SQLiteSchemaRehearsal::Rewrite& rewrite : rehearsal.rewrites()) {
        if (!(rewrite.type == QLatin1String("table") && SQLiteLexer::sameText(rewrite.name, table)))
            rewrites << rewrite;
    }
    if (!renamed || !plan.onlyRenames()) {
        if (!standInDefinition(target, oldTable, *definition, error))
            return {};
    }
    const QList<SQLiteSchemaHealth::ObjectState> broken = rehearsal.newlyBroken();
    for (const SQLiteSchemaHealth::ObjectState& object : broken) {
        const SQLiteSchemaHealth::ObjectState* earlier = rehearsal.before().object(object.type, object.name);
        changes << dependentChange(object.type, object.name, earlier ? earlier->sql : object.sql, object.sql,
                                   object.error, object.temporary);
    }
    for (const SQLiteSchemaRehearsal::Rewrite& rewrite : std::as_const(rewrites)) {
        const bool listed = std::any_of(broken.begin(), broken.end(), [&rewrite](const auto& object) {
            return object.type == rewrite.type && object.name == rewrite.name && object.temporary == rewrite.temporary;
        });
        if (!listed)
            changes << dependentChange(rewrite.type, rewrite.name, rewrite.before, rewrite.after, QString(),
                                       rewrite.temporary);
    }
    return changes;
}

bool SQLiteTableRebuilder::updateView(SQLiteConnection& database, VTError* error, const SQLiteTable& tableToUpdate,
                                      const SQLiteTable& newTable)
{
    return SQLiteSchemaEdit::runChecked(
        database, SavePointName, error, [&](const SQLiteSchemaHealth&, SQLiteSchemaEdit::EditScope*) {
            if (!database.executeUpdate(vtFormat("DROP VIEW %@", tableToUpdate.nameForQuery()))) {
                spdlog::error("Failed to drop existing view.");
                return failWith(database, error);
            }
            QStringList triggers;
            const QStringList statements =
                SQLiteTableStatements::createTableQueryForTable(newTable, false, &triggers, nullptr);
            if (!database.executeUpdates(statements)) {
                spdlog::error("Unable to create result set. Error: {}.\r\nFailed query was: {}", errorText(database),
                              statements.join(QString()).toStdString());
                return failWith(database, error);
            }
            if (!database.executeUpdates(triggers)) {
                spdlog::error("Unable to apply trigger queries: {}. Error: {}.", triggers.join(QString()).toStdString(),
                              errorText(database));
                return failWith(database, error);
            }
            return true;
        });
}

bool SQLiteTableRebuilder::doesTableColumnContainNulls(const SQLiteTableColumn& column, SQLiteConnection& database)
{
    const std::shared_ptr<SQLiteTable> table = column.parentTable();
    VT_ASSERT(table != nullptr, "Table is not available.");
    std::unique_ptr<SQLiteResultCursor> cursor = database.executeQuery(
        vtFormat("SELECT COUNT(*) FROM %@ WHERE %@ IS NULL", table->nameForQuery(), column.nameForQuery()));
    return cursor && cursor->next() && cursor->value(0).toLongLong() > 0;
}

bool SQLiteTableRebuilder::isColumnNameValid(const QString& name)
{
    Q_UNUSED(name);
    return true;
}
