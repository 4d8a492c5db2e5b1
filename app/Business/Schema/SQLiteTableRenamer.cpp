#include "SQLiteTableRenamer.h"

#include "SQLObject.h"
#include "SQLiteChange.h"
#include "SQLiteConnection.h"
#include "SQLitePragmaSwitch.h"
#include "SQLiteSchemaEdit.h"
#include "SQLiteSchemaReader.h"
#include "SQLiteTable.h"
#include "SQLiteTableStatements.h"
#include "SQLiteTableTrigger.h"
#include "VTFormat.h"

#include <spdlog/spdlog.h>

namespace {

std::shared_ptr<SQLiteChange> renameChange(const SQLiteTable& tableToRename, const QString& newTableName,
                                           const std::shared_ptr<SQLObject>& target, const QString& before,
                                           const QString& after, const QString& description)
{
    auto change = std::make_shared<SQLiteChange>();
    change->setPreviousTableName(tableToRename.name());
    change->setTargetTableName(newTableName);
    change->setOrigionalSQL(before);
    change->setUpdatedSQL(after);
    change->setTarget(target);
    change->setShouldApply(true);
    change->setChangeDescription(description);
    return change;
}

} // namespace

QList<std::shared_ptr<SQLiteChange>> SQLiteTableRenamer::changesForTableRename(
    const SQLiteTable& table, const QString& newName, const QList<std::shared_ptr<SQLiteTable>>& allTables)
{
    const std::shared_ptr<SQLiteTable> tableToRename = table.copyTable();
    QList<std::shared_ptr<SQLiteChange>> changes;
    changesForViews(changes, newName, *tableToRename, allTables);
    changesForTriggers(changes, newName, *tableToRename, allTables);
    changesForForeignKey(changes, newName, *tableToRename, allTables);
    return changes;
}

void SQLiteTableRenamer::changesForViews(QList<std::shared_ptr<SQLiteChange>>& changes, const QString& newTableName,
                                      const SQLiteTable& tableToRename,
                                      const QList<std::shared_ptr<SQLiteTable>>& tables)
{
    for (const std::shared_ptr<SQLiteTable>& object : tables) {
        if (object->isView()) {
            const QString updated = object->changesForTableNameForView(tableToRename.name(), newTableName);
            if (updated != object->origionalSQL()) {
                changes << renameChange(tableToRename, newTableName, object, object->origionalSQL(), updated,
                                        QStringLiteral("Altering view."));
            }
        }
        if (std::shared_ptr<SQLiteChange> change = object->changeForTable(tableToRename.name(), newTableName))
            changes << change;
    }
}

void SQLiteTableRenamer::changesForTriggers(QList<std::shared_ptr<SQLiteChange>>& changes, const QString& newTableName,
                                         const SQLiteTable& tableToRename,
                                         const QList<std::shared_ptr<SQLiteTable>>& tables)
{
    const QString quotedName = SQLiteTable::escapeTableNamed(newTableName);
    for (const std::shared_ptr<SQLiteTable>& table : tables) {
        for (const std::shared_ptr<SQLiteTableTrigger>& trigger : table->triggers()) {
            const std::optional<QString> updated = trigger->changesForTableRename(tableToRename.name(), quotedName);
            if (!updated || *updated == trigger->creationQuery())
                continue;
            changes << renameChange(tableToRename, newTableName, trigger, trigger->creationQuery(), *updated,
                                    QStringLiteral("Altering trigger."));
        }
    }
}

void SQLiteTableRenamer::changesForForeignKey(QList<std::shared_ptr<SQLiteChange>>& changes,
                                           const QString& newTableName, const SQLiteTable& tableToRename,
                                           const QList<std::shared_ptr<SQLiteTable>>& tables)
{
    for (const std::shared_ptr<SQLiteTable>& table : tables) {
        if (table->isView())
            continue;
        const QString before = SQLiteTableStatements::createTableQueryForTable(*table->copyTable(), true, true);
        QList<std::shared_ptr<SQLiteTable>> standIns;
        bool repointed = false;
        const std::shared_ptr<SQLiteTable> copy =
            table->copyForRename(tableToRename.name(), newTableName, &standIns, &repointed);
        if (!repointed)
            continue;
        const QString after = SQLiteTableStatements::createTableQueryForTable(*copy, true, true);
        if (after == before)
            continue;
        const std::shared_ptr<SQLiteChange> change =
            renameChange(tableToRename, newTableName, copy, before, after, QStringLiteral("Altering foreign key."));
        for (const auto& standIn : standIns)
            change->retain(standIn);
        changes << change;
    }
}

namespace {

// A table that a change rebuilds from its model (not a view, not a trigger).
std::shared_ptr<SQLiteTable> rebuiltTable(const SQLiteChange& change)
{
    const auto table = std::dynamic_pointer_cast<SQLiteTable>(change.target());
    return table && !table->isView() ? table : nullptr;
}

} // namespace

bool SQLiteTableRenamer::executeTableRename(const SQLiteTable& table, const QString& newName,
                                            const QList<std::shared_ptr<SQLiteChange>>& changes,
                                            SQLiteConnection& database, VTError* error)
{
    QStringList unsupported;
    for (const std::shared_ptr<SQLiteChange>& change : changes) {
        const std::shared_ptr<SQLiteTable> target = change->shouldApply() ? rebuiltTable(*change) : nullptr;
        for (const QString& clause : target ? target->uncarriedClauses() : QStringList()) {
            if (!unsupported.contains(clause))
                unsupported << clause;
        }
    }
    if (!unsupported.isEmpty()) {
        VTError::assign(error, SQLiteSchemaEdit::unsupportedClausesError(unsupported));
        return false;
    }
    const QStringList renameStatements = table.generateRenameTable(newName);
    if (renameStatements.isEmpty()) {
        VTError::assign(error, VTError(SQLiteSchemaEdit::ErrorDomain, SQLiteSchemaEdit::UnreadableViewErrorCode,
                                       vtFormat("The view %@ cannot be renamed because its definition cannot be read.",
                                                table.name())));
        return false;
    }

    SQLitePragmaSwitch foreignKeys(database, "foreign_keys");
    if (!SQLiteSchemaEdit::switchForeignKeysOff(foreignKeys, database, error))
        return false;
    // With legacy_alter_table on, ALTER TABLE ... RENAME renames the table, its indexes
    // and the ON clause of its own triggers only: views, trigger bodies and other tables
    // are left to the changes the user confirmed, and SQLite does not refuse the rename
    // of a table back to a name that a view uses.
    SQLitePragmaSwitch legacyAlterTable(database, "legacy_alter_table");
    if (!legacyAlterTable.set(true, error))
        return false;
    const auto fail = [&]() {
        spdlog::error("Rename failed: {}", error ? error->localizedDescription().toStdString() : std::string());
        return false;
    };
    const bool renamed = SQLiteSchemaEdit::withSavepoint(database, SavePointName, error, [&] {
        if (!SQLiteSchemaEdit::runStatements(database, renameStatements, error))
            return fail();
        for (const std::shared_ptr<SQLiteChange>& change : changes) {
            if (!change->shouldApply())
                continue;
            const std::shared_ptr<SQLiteTable> target = rebuiltTable(*change);
            QString name;
            std::optional<qint64> sequence;
            if (target) {
                // Dropping the table drops its triggers: they are made again as they
                // stand now, after the renames and the trigger changes that came before.
                name = target->name();
                if (!SQLiteSchemaReader::loadTriggersForTable(*target, database)) {
                    VTError::assign(error, database.lastError());
                    return fail();
                }
                sequence = SQLiteSchemaEdit::sequenceOfTable(database, name);
            }
            if (!SQLiteSchemaEdit::runStatements(database, change->queriesForChange(), error))
                return fail();
            if (target && sequence && SQLiteSchemaEdit::hasAutoIncrement(*target)
                && !SQLiteSchemaEdit::keepSequence(database, name, *sequence)) {
                VTError::assign(error, database.lastError());
                return fail();
            }
        }
        if (foreignKeys.changed() && !SQLiteSchemaEdit::foreignKeysHold(database, error))
            return fail();
        return true;
    });
    if (renamed)
        spdlog::info("Rename was successful");
    return renamed;
}
