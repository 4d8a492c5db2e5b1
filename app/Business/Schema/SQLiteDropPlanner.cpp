/*
 * Plans and runs the two schema edits that can leave foreign keys pointing at nothing: dropping a
 * table and removing a column. Planning works on copies of the table models and collects
 * statements and rebuilds in a SchemaEditPlan without touching the database. Both edits then go
 * through executeSchemaEditPlan, which runs the plan inside one savepoint with foreign keys
 * switched off. The table list passed in must hold the whole schema, since a table left out of it
 * keeps its keys.
 */
#include "SQLiteDropPlanner.h"

#include "SQLTableReferenceRewriter.h"
#include "SQLiteChange.h"
#include "SQLiteConnection.h"
#include "SQLiteLexer.h"
#include "SQLitePragmaSwitch.h"
#include "SQLiteSchemaEdit.h"
#include "SQLiteTable.h"
#include "SQLiteTableColumn.h"
#include "SQLiteTableForeignKey.h"
#include "SQLiteTableRebuilder.h"
#include "SQLiteTableStatements.h"
#include "VTAssert.h"
#include "VTFormat.h"

#include <spdlog/spdlog.h>

#include <algorithm>

namespace {

// Whether a foreign key references `table` (compared as SQLite compares names).
bool referencesTable(const SQLiteTableForeignKey& key, const QString& table)
{
    // A key whose target model is resolved is judged by that model's name; the name stored in the
    // key counts only when there is no model.
    const std::shared_ptr<SQLiteTable> target = key.targetTable();
    return SQLTableReferenceRewriter::sameName(target ? target->name() : key.targetTableName(), table);
}

} // namespace

SQLiteDropPlanner::SchemaEditPlan SQLiteDropPlanner::queriesForTableDrop(const SQLiteTable& table,
                                                                     const QList<std::shared_ptr<SQLiteTable>>& allTables)
{
    SchemaEditPlan plan;
    plan.statements << table.generateDrop();
    for (const std::shared_ptr<SQLiteTable>& other : allTables) {
        // The dropped table itself goes: a rebuild would make it again.
        if (other->isView() || SQLTableReferenceRewriter::sameName(other->name(), table.name()))
            continue;
        const std::shared_ptr<SQLiteTable> copy = other->copyTable();
        QList<std::shared_ptr<SQLiteTableForeignKey>> kept;
        for (const std::shared_ptr<SQLiteTableForeignKey>& key : copy->foreignKeys()) {
            if (!referencesTable(*key, table.name()))
                kept << key;
        }
        // Equal sizes mean that no key was left out and no rebuild is needed. With keys into users
        // and cities, dropping users keeps 1 of 2, so the table is rebuilt.
        if (kept.size() == copy->foreignKeys().size())
            continue;
        copy->setForeignKeys(kept);
        spdlog::info("Test: {}", SQLiteTableStatements::createTableQueryForTable(*copy, false, false).toStdString());
        plan.rebuilds << TableRebuild{other, copy};
    }
    plan.finalStatements << QStringLiteral("ANALYZE");
    return plan;
}

SQLiteDropPlanner::SchemaEditPlan
SQLiteDropPlanner::queriesForRemoveColumn(const SQLiteTableColumn& column,
                                        const QList<std::shared_ptr<SQLiteTable>>& allTables)
{
    SchemaEditPlan plan;
    const std::shared_ptr<SQLiteTable> parent = column.parentTable();
    if (!parent)
        return plan;
    for (const std::shared_ptr<SQLiteTable>& table : allTables) {
        if (table->isView())
            continue;
        const std::shared_ptr<SQLiteTable> copy = table->copyTable();
        QList<std::shared_ptr<SQLiteTableForeignKey>> kept;
        for (const std::shared_ptr<SQLiteTableForeignKey>& key : copy->foreignKeys()) {
            // Only keys into the column's own table: a same-named column elsewhere is
            // another column.
            const QStringList targets = key->targetColumns();
            // One matching target column is enough to lose the whole key: a key on (a, b) of the
            // parent goes when only a is removed. Without target columns, each column of the
            // primary key counts as a target.
            const bool targetsColumn = referencesTable(*key, parent->name())
                && (std::any_of(targets.begin(), targets.end(),
                                [&](const QString& target) { return SQLiteLexer::sameText(target, column.name()); })
                    || (targets.isEmpty() && column.isPrimaryKey()));
            if (!targetsColumn)
                kept << key;
        }
        if (kept.size() == copy->foreignKeys().size())
            continue;
        copy->setForeignKeys(kept);
        plan.rebuilds << TableRebuild{table, copy};
    }
    if (!plan.rebuilds.isEmpty())
        plan.finalStatements << QStringLiteral("ANALYZE");
    return plan;
}

QList<std::shared_ptr<SQLiteChange>> SQLiteDropPlanner::changesForColumnRemoval(const SQLiteTable& table,
                                                                                qsizetype position)
{
    const QList<std::shared_ptr<SQLiteTableColumn>> columns = table.columns();
    if (position < 0 || position >= columns.size())
        return {};
    const QString name = columns.at(position)->name();
    const std::shared_ptr<SQLiteTable> without = table.copyTable();
    without->removeColumnAtIndex(position);
    // The copy records which constraints went with the column, so the list has to be read after
    // the removal.
    const QStringList dropped = without->clauses().dropped();
    if (dropped.isEmpty())
        return {};
    const QString before = SQLiteTableStatements::createTableQueryForTable(table, false, false);
    const QString after = SQLiteTableStatements::createTableQueryForTable(*without, false, false);
    QList<std::shared_ptr<SQLiteChange>> changes;
    // The changes differ only in their description; they share the target and both statements,
    // because a single new definition drops all these constraints together.
    for (const QString& constraint : dropped) {
        auto change = std::make_shared<SQLiteChange>();
        change->setTarget(without);
        change->setChangeDescription(
            vtFormat("Dropping the constraint %@, which names the column %@.", constraint, name));
        change->setOrigionalSQL(before);
        change->setUpdatedSQL(after);
        change->setShouldApply(true);
        changes << change;
    }
    return changes;
}

bool SQLiteDropPlanner::allApplied(const QList<std::shared_ptr<SQLiteChange>>& changes)
{
    // An empty list gives true, so a removal that drops no constraint is not held back.
    return std::all_of(changes.begin(), changes.end(), [](const auto& change) { return change->shouldApply(); });
}

bool SQLiteDropPlanner::executeSchemaEditPlan(const SchemaEditPlan& plan, SQLiteConnection& database, VTError* error)
{
    if (!SQLiteSchemaEdit::refuseWhileShadowed(database, error))
        return false;
    SQLitePragmaSwitch foreignKeys(database, "foreign_keys");
    if (!SQLiteSchemaEdit::switchForeignKeysOff(foreignKeys, database, error))
        return false;
    return SQLiteSchemaEdit::withSavepoint(database, SavePointName, error, [&] {
        // A table's DROP runs before the rebuilds. With enforcement on, SQLite would first delete
        // the table's rows and apply the foreign key actions of the tables that reference it.
        if (!SQLiteSchemaEdit::runStatements(database, plan.statements, error))
            return false;
        for (const TableRebuild& rebuild : plan.rebuilds) {
            // The plan stays as it was: the rebuild names the definition it is given.
            const std::shared_ptr<SQLiteTable> definition = rebuild.newDefinition->copyTable();
            // The working copy still bears the name of the table it replaces, so it gets a name of
            // its own before the rebuild.
            definition->setName(SQLiteTableStatements::uniqueName());
            if (!SQLiteTableRebuilder::updateTable(rebuild.table.get(), *definition, database, nullptr, error))
                return false;
        }
        // Each rebuild checked the keys of its table and of those pointing at it.
        return SQLiteSchemaEdit::runStatements(database, plan.finalStatements, error);
    });
}

bool SQLiteDropPlanner::executeTableDrop(const SQLiteTable& table, const QList<std::shared_ptr<SQLiteTable>>& allTables,
                                       SQLiteConnection& database, VTError* error)
{
    return executeSchemaEditPlan(queriesForTableDrop(table, allTables), database, error);
}

bool SQLiteDropPlanner::executeColumnRemoval(const SQLiteTableColumn& column,
                                           const QList<std::shared_ptr<SQLiteTable>>& allTables,
                                           SQLiteConnection& database, VTError* error)
{
    const std::shared_ptr<SQLiteTable> table = column.parentTable();
    VT_ASSERT(table != nullptr, "Table is not available.");
    const qsizetype position = table->columns().indexOf(table->getColumnByName(column.name()));
    VT_ASSERT(position >= 0, "The column is not in its table.");

    SchemaEditPlan plan = queriesForRemoveColumn(column, allTables);
    // A table whose keys reference its own column loses those keys in the same rebuild
    // that removes the column.
    std::shared_ptr<SQLiteTable> definition;
    for (qsizetype i = 0; i < plan.rebuilds.size(); ++i) {
        if (SQLTableReferenceRewriter::sameName(plan.rebuilds.at(i).table->name(), table->name())) {
            // The column's own table is taken out of the plan so that it is rebuilt once, with
            // both edits in one definition. A second rebuild from a fresh copy would bring the
            // detached keys back.
            definition = plan.rebuilds.takeAt(i).newDefinition;
            break;
        }
    }
    if (!definition)
        definition = table->copyTable();
    definition->removeColumnAtIndex(position);
    // Appended last, so the other tables have lost their keys to the column before it goes. With
    // orders.user_id and users.boss both referencing users.id, removing id rebuilds orders first,
    // then users.
    plan.rebuilds << TableRebuild{table, definition};
    return executeSchemaEditPlan(plan, database, error);
}
