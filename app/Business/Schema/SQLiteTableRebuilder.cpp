#include "SQLiteTableRebuilder.h"

#include "SQLiteConnection.h"
#include "SQLitePragmaSwitch.h"
#include "SQLiteChange.h"
#include "SQLiteResultCursor.h"
#include "SQLiteSavepoint.h"
#include "SQLiteSchemaEdit.h"
#include "SQLiteSchemaHealth.h"
#include "SQLiteTable.h"
#include "SQLiteTableColumn.h"
#include "SQLiteTableIndex.h"
#include "SQLiteTableTrigger.h"
#include "VTAssert.h"
#include "VTFormat.h"

#include <QMap>

#include <spdlog/spdlog.h>

#include <algorithm>

namespace {

std::string errorText(const SQLiteConnection& database)
{
    return database.lastError().localizedDescription().toStdString();
}

// Creates a view that does not exist yet, with its triggers.
bool createView(SQLiteConnection& database, const SQLiteTable& view, VTError* error)
{
    QStringList triggers;
    const QStringList statements = SQLiteTableStatements::createTableQueryForTable(view, false, &triggers, nullptr);
    return SQLiteSchemaEdit::withSavepoint(database, SQLiteTableRebuilder::SavePointName, error, [&] {
        if (!database.executeUpdates(statements) || !database.executeUpdates(triggers)) {
            VTError::assign(error, database.lastError());
            return false;
        }
        return true;
    });
}


// The stored statements of the triggers and indexes of `table`, by type and name.
QMap<QString, QString> storedStatementsOfTable(SQLiteConnection& database, const QString& table)
{
    QMap<QString, QString> statements;
    if (auto cursor = database.executeQuery(
            QStringLiteral("SELECT type, name, sql FROM sqlite_master WHERE type IN ('trigger', 'index') "
                           "AND tbl_name = ? AND sql IS NOT NULL"),
            QVariantList{table})) {
        while (cursor->next())
            statements.insert(cursor->value(0).toString() + QLatin1Char('/') + cursor->value(1).toString(),
                              cursor->value(2).toString());
    }
    return statements;
}

// Renames the columns of the existing table `table` with SQLite's own RENAME COLUMN,
// which rewrites every view, trigger, index and foreign key that names them, and takes
// the carried renames out of `mapping` (the table has the new names now). The texts of
// the triggers and stored indexes of `newTable` that the edit left as they were take
// what SQLite wrote. When SQLite refuses (a view that was already broken makes it
// refuse), nothing is renamed and the rebuild goes on as before; its checks tell
// whether a dependent breaks.
void carryColumnRenames(SQLiteConnection& database, const SQLiteTable& table, SQLiteTable& newTable,
                        SQLiteTableRebuilder::ColumnMapping& mapping)
{
    QList<QPair<QString, QString>> renames;
    for (auto it = mapping.constBegin(); it != mapping.constEnd(); ++it) {
        if (it.value() && *it.value() != it.key() && !it.key().isEmpty() && !it.value()->isEmpty())
            renames << qMakePair(it.key(), *it.value());
    }
    if (renames.isEmpty())
        return;
    // A new name that another column still has (two columns swapping names) goes
    // through a process-unique name first.
    QStringList taken;
    for (const auto& column : table.columns())
        taken << column->name().toLower();
    bool throughUniqueNames = false;
    for (const auto& [from, to] : renames) {
        if (from.compare(to, Qt::CaseInsensitive) != 0 && taken.contains(to.toLower()))
            throughUniqueNames = true;
    }
    QList<QPair<QString, QString>> steps;
    if (throughUniqueNames) {
        QList<QPair<QString, QString>> second;
        for (const auto& [from, to] : renames) {
            const QString unique = SQLiteTableStatements::uniqueName();
            steps << qMakePair(from, unique);
            second << qMakePair(unique, to);
        }
        steps << second;
    } else {
        steps = renames;
    }

    const QMap<QString, QString> storedBefore = storedStatementsOfTable(database, table.name());
    SQLiteSavepoint savepoint(database, QStringLiteral("RenameColumnsSavePoint"));
    if (!savepoint.isActive())
        return;
    {
        // Without the legacy behaviour SQLite rewrites the objects that name a column.
        SQLitePragmaSwitch legacyAlterTable(database, "legacy_alter_table");
        VTError pragmaError;
        if (!legacyAlterTable.set(false, &pragmaError))
            return;
        for (const auto& [from, to] : steps) {
            const QString rename = vtFormat("ALTER TABLE %@ RENAME COLUMN %@ TO %@", table.nameForQuery(),
                                            SQLiteTable::escapeTableNamed(from), SQLiteTable::escapeTableNamed(to));
            if (!database.executeUpdate(rename)) {
                spdlog::warn("SQLite did not rename the column: {}. The dependents are checked instead.",
                             errorText(database));
                savepoint.rollback();
                return;
            }
        }
    }
    if (!savepoint.release())
        return;
    for (const auto& rename : std::as_const(renames))
        mapping.remove(rename.first);

    const QMap<QString, QString> storedAfter = storedStatementsOfTable(database, table.name());
    QList<std::shared_ptr<SQLiteTableTrigger>> triggers;
    for (const auto& trigger : newTable.triggers()) {
        const QString key = QStringLiteral("trigger/") + trigger->name();
        if (storedBefore.value(key) == trigger->sql() && storedAfter.contains(key)) {
            std::shared_ptr<SQLiteTableTrigger> carried = trigger->copyTrigger();
            carried->setSql(storedAfter.value(key));
            triggers << carried;
        } else {
            triggers << trigger;
        }
    }
    newTable.setTriggers(triggers);
    for (const auto& index : newTable.indexes()) {
        const QString key = QStringLiteral("index/") + index->indexName();
        if (!index->origionalSQL().isEmpty() && storedBefore.value(key) == index->origionalSQL()
            && storedAfter.contains(key))
            index->setOrigionalSQL(storedAfter.value(key));
    }
}

// The changes a dry run of an edit found: the views and triggers whose text SQLite
// rewrote, and those that compiled before and would not afterwards.
QList<std::shared_ptr<SQLiteChange>> changesBetween(const SQLiteSchemaHealth& before, const SQLiteSchemaHealth& after)
{
    QList<std::shared_ptr<SQLiteChange>> changes;
    const QList<SQLiteSchemaHealth::ObjectState> broken = SQLiteSchemaHealth::newlyBroken(before, after);
    for (const SQLiteSchemaHealth::ObjectState& state : after.objects()) {
        const SQLiteSchemaHealth::ObjectState* earlier = before.object(state.type, state.name);
        if (!earlier)
            continue;
        const bool rewritten = earlier->sql != state.sql;
        const bool breaks = std::any_of(broken.begin(), broken.end(), [&](const auto& object) {
            return object.type == state.type && object.name == state.name;
        });
        if (!rewritten && !breaks)
            continue;
        auto change = std::make_shared<SQLiteChange>();
        const bool isView = state.type == QLatin1String("view");
        if (isView) {
            auto view = std::make_shared<SQLiteTable>();
            view->setName(state.name);
            view->setIsView(true);
            view->setOrigionalSQL(state.sql);
            change->setTarget(view);
        } else {
            auto trigger = std::make_shared<SQLiteTableTrigger>();
            trigger->setName(state.name);
            trigger->setSql(state.sql);
            change->setTarget(trigger);
        }
        change->setChangeDescription(
            breaks ? vtFormat("The %@ %@ would fail: %@", state.type, state.name, state.error)
                   : vtFormat("Rewriting the %@ %@, which names a renamed column.", state.type, state.name));
        change->setOrigionalSQL(earlier->sql);
        change->setUpdatedSQL(state.sql);
        change->setShouldApply(true);
        changes << change;
    }
    return changes;
}

} // namespace

bool SQLiteTableRebuilder::updateTable(const SQLiteTable* oldTable, SQLiteTable& newTable, SQLiteConnection& database,
                                       const ColumnMapping* mappedColumns, VTError* error)
{
    return rebuild(oldTable, newTable, database, mappedColumns, error, nullptr);
}

QList<std::shared_ptr<SQLiteChange>> SQLiteTableRebuilder::dependentChanges(const SQLiteTable& oldTable,
                                                                            const SQLiteTable& newTable,
                                                                            SQLiteConnection& database,
                                                                            const ColumnMapping* mappedColumns,
                                                                            VTError* error)
{
    if (oldTable.isView())
        return {};
    // Only a view or trigger whose text names the table can be changed by its rebuild.
    std::unique_ptr<SQLiteResultCursor> dependent = database.executeQuery(
        QStringLiteral("SELECT 1 FROM sqlite_master WHERE type IN ('view', 'trigger') "
                       "AND instr(lower(sql), lower(?)) > 0 LIMIT 1"),
        QVariantList{oldTable.name()});
    if (!dependent || !dependent->next())
        return {};
    dependent.reset();
    std::shared_ptr<SQLiteTable> copy = newTable.copyTable();
    copy->setName(newTable.name());
    DryRun dryRun;
    if (!rebuild(&oldTable, *copy, database, mappedColumns, error, &dryRun))
        return {};
    return dryRun.changes;
}

bool SQLiteTableRebuilder::rebuild(const SQLiteTable* oldTable, SQLiteTable& newTable, SQLiteConnection& database,
                                   const ColumnMapping* givenMapping, VTError* error, DryRun* dryRun)
{
    spdlog::info("Table to update has {} columns. From table has: {}", oldTable ? oldTable->columns().size() : 0,
                 newTable.columns().size());
    if (newTable.isView())
        return oldTable ? updateView(database, error, *oldTable, newTable) : createView(database, newTable, error);

    // A rebuild writes the table from its model and the clauses it keeps from the CREATE
    // text: what neither can hold would be dropped without a word.
    QStringList unsupported = newTable.uncarriedClauses();
    if (oldTable) {
        for (const QString& clause : oldTable->uncarriedClauses()) {
            if (!unsupported.contains(clause))
                unsupported << clause;
        }
    }
    if (!unsupported.isEmpty()) {
        VTError::assign(error, SQLiteSchemaEdit::unsupportedClausesError(unsupported));
        return false;
    }

    bool oldTableExists = false;
    if (oldTable) {
        std::unique_ptr<SQLiteResultCursor> cursor = database.executeQuery(
            QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name = :tableName"),
            QVariantMap{{QStringLiteral("tableName"), oldTable->name()}});
        oldTableExists = cursor && cursor->next();
    }
    const QString uniqueName = newTable.name();

    SQLitePragmaSwitch foreignKeys(database, "foreign_keys");
    if (oldTableExists && !SQLiteSchemaEdit::switchForeignKeysOff(foreignKeys, database, error))
        return false;

    const auto fail = [&]() {
        VTError::assign(error, database.lastError());
        return false;
    };
    bool started = false;
    const bool rebuilt = SQLiteSchemaEdit::withSavepoint(database, SavePointName, error, [&] {
        started = true;
        // What the edit must leave as it was; a dry run only lists what it changes.
        std::optional<SQLiteSchemaHealth> before;
        if (oldTableExists)
            before = SQLiteSchemaHealth::read(database, !dryRun);
        ColumnMapping mapping = givenMapping ? *givenMapping : ColumnMapping();
        if (oldTableExists)
            carryColumnRenames(database, *oldTable, newTable, mapping);
        const ColumnMapping* mappedColumns = givenMapping ? &mapping : nullptr;
        std::optional<qint64> oldSequence;
        const QString rowsMoved = dryRun ? QStringLiteral(" WHERE 0") : QString();
        if (oldTableExists) {
            const QStringList statements = SQLiteTableStatements::createStatements(newTable, true, false, nullptr,
                                                                                   nullptr);
            spdlog::info("UpdateTable - Testing: {}", statements.join(QString()).toStdString());
            if (!database.executeUpdates(statements)) {
                spdlog::error("Unable to create result set. Error: {}.\r\nFailed query was: {}", errorText(database),
                              statements.join(QString()).toStdString());
                return fail();
            }
            // A dry run only lists schema changes: its copies are compiled (a column that does
            // not map still fails) but move no row.
            const QString copy =
                SQLiteTableStatements::queryForCopyDataFromTableNamed(oldTable->name(), newTable, mappedColumns)
                + rowsMoved;
            if (!database.executeUpdate(copy)) {
                spdlog::error("Unable to copy result set. Error: {}.\r\nFailed query was: {}", errorText(database),
                              copy.toStdString());
                return fail();
            }
            oldSequence = SQLiteSchemaEdit::sequenceOfTable(database, oldTable->name());
            if (!database.executeUpdate(vtFormat("DROP TABLE %@", oldTable->nameForQuery()))) {
                spdlog::error("Failed to drop existing table.");
                return fail();
            }
        }

        if (oldTable)
            newTable.setName(oldTable->name());
        QStringList triggers;
        QStringList indexes;
        const QStringList statements =
            SQLiteTableStatements::createStatements(newTable, false, false, &triggers, &indexes);
        if (!database.executeUpdates(statements)) {
            spdlog::error("Unable to create result set. Error: {}.\r\nFailed query was: {}", errorText(database),
                          statements.join(QString()).toStdString());
            return fail();
        }

        if (oldTableExists) {
            const QString copy =
                SQLiteTableStatements::queryForCopyDataFromTableNamed(uniqueName, newTable, nullptr) + rowsMoved;
            if (!database.executeUpdate(copy)) {
                spdlog::error("Unable to copy result set with queries: {}. Error: {}.", copy.toStdString(),
                              errorText(database));
                return fail();
            }
            if (!database.executeUpdate(vtFormat("DROP TABLE %@", SQLiteTable::escapeTableNamed(uniqueName)))) {
                spdlog::error("Failed to drop temp table.");
                return fail();
            }
            // Dropping the table forgot its counter; without it AUTOINCREMENT would hand
            // out the numbers of deleted rows again.
            if (oldSequence && SQLiteSchemaEdit::hasAutoIncrement(newTable)
                && !SQLiteSchemaEdit::keepSequence(database, newTable.name(), *oldSequence)) {
                spdlog::error("Failed to keep the AUTOINCREMENT counter.");
                return fail();
            }
        }

        if (!database.executeUpdates(triggers)) {
            spdlog::error("Unable to apply trigger queries: {}. Error: {}.", triggers.join(QString()).toStdString(),
                          errorText(database));
            return fail();
        }
        if (!database.executeUpdates(indexes)) {
            spdlog::error("Unable to apply indexes queries: {}. Error: {}.", indexes.join(QString()).toStdString(),
                          errorText(database));
            return fail();
        }

        if (before) {
            const SQLiteSchemaHealth after = SQLiteSchemaHealth::read(database, !dryRun);
            if (dryRun) {
                // Everything is undone: the savepoint is rolled back.
                dryRun->changes = changesBetween(*before, after);
                dryRun->finished = true;
                return false;
            }
            // A view or trigger that no longer compiles, or checks that answer worse
            // than before: the rebuild is undone, the error names what broke.
            if (!SQLiteSchemaHealth::holds(*before, after, error)) {
                spdlog::error("UpdateTable - The result fails its checks: {}",
                              error ? error->localizedDescription().toStdString() : std::string());
                return false;
            }
        }

        // With enforcement off the drop did not cascade, so the edit itself may have
        // broken a key (a renamed or retyped parent column): such a rebuild is undone.
        if (foreignKeys.changed() && !SQLiteSchemaEdit::foreignKeysHold(database, error))
            return false;

        spdlog::info("UpdateTable - Finished with success!");
        return true;
    });
    if (!started)
        spdlog::info("UpdateTable - Failed to create save point.");
    if (dryRun)
        return dryRun->finished;
    return rebuilt;
}

bool SQLiteTableRebuilder::updateView(SQLiteConnection& database, VTError* error, const SQLiteTable& tableToUpdate,
                                      const SQLiteTable& newTable)
{
    return SQLiteSchemaEdit::withSavepoint(database, SavePointName, error, [&] {
        if (!database.executeUpdate(vtFormat("DROP VIEW %@", tableToUpdate.nameForQuery()))) {
            spdlog::error("Failed to drop existing view.");
            VTError::assign(error, database.lastError());
            return false;
        }
        QStringList triggers;
        const QStringList statements =
            SQLiteTableStatements::createTableQueryForTable(newTable, false, &triggers, nullptr);
        if (!database.executeUpdates(statements)) {
            spdlog::error("Unable to create result set. Error: {}.\r\nFailed query was: {}", errorText(database),
                          statements.join(QString()).toStdString());
            VTError::assign(error, database.lastError());
            return false;
        }
        if (!database.executeUpdates(triggers)) {
            spdlog::error("Unable to apply trigger queries: {}. Error: {}.", triggers.join(QString()).toStdString(),
                          errorText(database));
            VTError::assign(error, database.lastError());
            return false;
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
