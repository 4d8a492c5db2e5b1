/*
 * Works out what renaming a table or view does to the other objects of the schema, then carries
 * the rename out. The preview is a list of SQLiteChange objects, made either from copies of the
 * models or, for a table, from the texts SQLite itself writes during a rehearsal. Once the user
 * has switched changes on or off, executeTableRename takes the same list and runs one of two paths
 * inside a checked savepoint. The rehearsal and the real rename of a table share renameWithSQLite,
 * so the preview comes from the same statements that are run later.
 */
#include "SQLiteTableRenamer.h"

#include "SQLObject.h"
#include "SQLiteChange.h"
#include "SQLiteConnection.h"
#include "SQLitePragmaSwitch.h"
#include "SQLiteSchemaEdit.h"
#include "SQLiteResultCursor.h"
#include "SQLiteSchemaReader.h"
#include "SQLiteSchemaRehearsal.h"
#include "SQLTableReferenceRewriter.h"
#include "SQLiteTable.h"
#include "SQLiteTableStatements.h"
#include "SQLiteTableTrigger.h"
#include "VTFormat.h"

#include <QHash>

#include <spdlog/spdlog.h>

namespace {

// Starts the change as applied, so an object the user leaves alone follows the rename. Both texts
// must be given: `before` is what renameTable puts back when the change is switched off, `after`
// what it compares with the text SQLite wrote.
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

// Works from the models alone and runs nothing. The order of the collectors matters later:
// renameView runs the changes in list order, and a table it rebuilds reloads its triggers from the
// database at that moment, so the trigger changes have to come first.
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
        // Asked of views and tables alike, so a view can add a second change here beside the one
        // for its text. Null means the object has nothing to add.
        if (std::shared_ptr<SQLiteChange> change = object->changeForTable(tableToRename.name(), newTableName))
            changes << change;
    }
}

void SQLiteTableRenamer::changesForTriggers(QList<std::shared_ptr<SQLiteChange>>& changes, const QString& newTableName,
                                         const SQLiteTable& tableToRename,
                                         const QList<std::shared_ptr<SQLiteTable>>& tables)
{
    // The old name goes to the triggers as it is, to be matched, while the new one is quoted
    // beforehand.
    const QString quotedName = SQLiteTable::escapeTableNamed(newTableName);
    for (const std::shared_ptr<SQLiteTable>& table : tables) {
        for (const std::shared_ptr<SQLiteTableTrigger>& trigger : table->triggers()) {
            const std::optional<QString> updated = trigger->changesForTableRename(tableToRename.name(), quotedName);
            // Skips a trigger that yields no rewritten text as well as one whose rewrite came out
            // identical, so the user is not shown a change that does nothing.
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
        // The text before is generated from a copy of the model, not taken from the stored SQL.
        // Both sides then come from the same generator with the same flags, and differences of
        // layout between the stored and the generated text do not show up as a change.
        const QString before = SQLiteTableStatements::createTableQueryForTable(*table->copyTable(), true, true);
        QList<std::shared_ptr<SQLiteTable>> standIns;
        bool repointed = false;
        const std::shared_ptr<SQLiteTable> copy =
            table->copyForRename(tableToRename.name(), newTableName, &standIns, &repointed);
        // No key of this table was pointed at the new name, so there is nothing to compare.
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
    // A failed cast gives null, so a trigger, a view and a missing target all come back as null;
    // callers test only the pointer.
    const auto table = std::dynamic_pointer_cast<SQLiteTable>(change.target());
    return table && !table->isView() ? table : nullptr;
}

// SQLite's rename of a table: through a process-unique name when the new name is the old
// one in another letter case, which SQLite takes for a name already in use.
QStringList renameStatements(const QString& table, const QString& newName)
{
    const QString rename = QStringLiteral("ALTER TABLE %1 RENAME TO %2");
    if (!SQLTableReferenceRewriter::sameName(table, newName))
        return {rename.arg(SQLiteTable::escapeTableNamed(table), SQLiteTable::escapeTableNamed(newName))};
    // Renaming Users to users gives two statements: Users to the unique name, then the unique name
    // to users. Both must run in this order, since between them the table exists only under the
    // unique name.
    const QString unique = SQLiteTableStatements::uniqueName();
    return {rename.arg(SQLiteTable::escapeTableNamed(table), SQLiteTable::escapeTableNamed(unique)),
            rename.arg(SQLiteTable::escapeTableNamed(unique), SQLiteTable::escapeTableNamed(newName))};
}

// Renames the table with SQLite's own rename, the objects that fail to compile already
// put aside meanwhile (SQLite refuses any rename while one does).
bool renameWithSQLite(SQLiteConnection& database, const SQLiteSchemaHealth& before, const QString& table,
                      const QString& newName, VTError* error)
{
    // With legacy_alter_table on, RENAME TO would leave the references in views and trigger bodies
    // as they were; the rename counts on SQLite rewriting them, so the setting has to be off
    // before the first statement.
    SQLitePragmaSwitch legacyAlterTable(database, "legacy_alter_table");
    if (!legacyAlterTable.set(false, error))
        return false;
    // Collects what both attempts below take out of the schema, so the single putBack at the end
    // restores all of it. The failing returns do not put anything back; they rely on the caller's
    // savepoint or rehearsal being undone.
    QList<SQLiteSchemaHealth::ObjectState> aside;
    if (!SQLiteSchemaEdit::setAsideBrokenObjects(database, before, &aside, error))
        return false;
    const QStringList statements = renameStatements(table, newName);
    // Kept apart from `error` so that a first refusal which the second attempt overcomes is not
    // reported to the caller.
    VTError refusal;
    bool renamed = SQLiteSchemaEdit::runStatements(database, statements, &refusal);
    // Refused for a failing object the scoped read did not cover: it failed already.
    if (!renamed && SQLiteSchemaEdit::refusedForObjectOutside(before, refusal.localizedDescription())) {
        if (!SQLiteSchemaEdit::setAsideEveryBrokenObject(database, &aside, error))
            return false;
        // Cleared before the second attempt, so that what is reported below belongs to that
        // attempt.
        refusal = VTError();
        renamed = SQLiteSchemaEdit::runStatements(database, statements, &refusal);
    }
    if (!renamed) {
        VTError::assign(error, refusal);
        return false;
    }
    return SQLiteSchemaEdit::putBack(database, aside, error);
}

// The objects of `allTables` by the type and name under which they are stored (the first
// of each), made once for every rewrite of a rename.
class StoredModels
{
public:
    // Where two models share a key the first in list order wins, for tables and views as for
    // triggers. The maps hold the caller's own models; copies are made only in targetOf.
    explicit StoredModels(const QList<std::shared_ptr<SQLiteTable>>& allTables)
    {
        for (const std::shared_ptr<SQLiteTable>& table : allTables) {
            const QString objectKey =
                key(table->isView() ? QStringLiteral("view") : QStringLiteral("table"), table->name(), false);
            if (!m_objects.contains(objectKey))
                m_objects.insert(objectKey, table);
            for (const std::shared_ptr<SQLiteTableTrigger>& trigger : table->triggers()) {
                const QString triggerKey = key(QStringLiteral("trigger"), trigger->name(), trigger->isTemporary());
                if (!m_triggers.contains(triggerKey))
                    m_triggers.insert(triggerKey, trigger);
            }
        }
    }

    // The object a rewritten text belongs to, as a copy; a bare one of that name when the
    // models do not have it.
    [[nodiscard]] std::shared_ptr<SQLObject> targetOf(const SQLiteSchemaRehearsal::Rewrite& rewrite) const
    {
        if (rewrite.type == QLatin1String("trigger")) {
            // A copy is handed out so that work on a change's target, such as the reloading of
            // triggers in renameView, does not alter the model in the caller's list.
            if (const auto found = m_triggers.constFind(key(rewrite.type, rewrite.name, rewrite.temporary));
                found != m_triggers.cend())
                return (*found)->copyTrigger();
            // Built from the rewrite alone: the name, the text before the rename and the schema,
            // which storedObject() and the later drop and creation work from.
            auto trigger = std::make_shared<SQLiteTableTrigger>();
            trigger->setName(rewrite.name);
            trigger->setSql(rewrite.before);
            trigger->setTemporary(rewrite.temporary);
            return trigger;
        }
        // Whatever is neither a trigger nor a view is looked up as a table, so the key takes one
        // of the two types the constructor used for m_objects.
        const QString type = rewrite.type == QLatin1String("view") ? QStringLiteral("view") : QStringLiteral("table");
        if (const auto found = m_objects.constFind(key(type, rewrite.name, false)); found != m_objects.cend())
            return (*found)->copyTable();
        auto object = std::make_shared<SQLiteTable>();
        object->setName(rewrite.name);
        object->setIsView(rewrite.type == QLatin1String("view"));
        object->setOrigionalSQL(rewrite.before);
        return object;
    }

private:
    // Names compared exactly, as the stored rows and the models spell them.
    static QString key(const QString& type, const QString& name, bool temporary)
    {
        // A temporary trigger audit gets "temp trigger/audit" and one of the main schema
        // "trigger/audit", so the two can stand side by side. The type comes before the first
        // slash, so a slash in a name cannot make two keys collide.
        return (temporary ? QStringLiteral("temp ") : QString()) + type + QLatin1Char('/') + name;
    }

    QHash<QString, std::shared_ptr<SQLiteTable>> m_objects;
    QHash<QString, std::shared_ptr<SQLiteTableTrigger>> m_triggers;
};

// The type and name under which a change's target is stored, and whether in the temporary
// schema; an empty type for a table.
struct StoredObject
{
    // Empty means that the change has no stored text to adjust; renameTable skips it.
    QString type;
    QString name;
    bool temporary = false;
};

// A view is reported as belonging to the main schema, since `temporary` keeps its default; only a
// trigger carries its own flag. A table falls through to the empty object.
StoredObject storedObject(const SQLiteChange& change)
{
    if (const auto trigger = std::dynamic_pointer_cast<SQLiteTableTrigger>(change.target()))
        return {QStringLiteral("trigger"), trigger->name(), trigger->isTemporary()};
    if (const auto table = std::dynamic_pointer_cast<SQLiteTable>(change.target()); table && table->isView())
        return {QStringLiteral("view"), table->name()};
    return {};
}

// The stored texts of the views and triggers of the main and temporary schemas, read in
// one pass, keyed as storedKey() gives them.
QString storedKey(const StoredObject& object)
{
    return (object.temporary ? QStringLiteral("temp ") : QString()) + object.type + QLatin1Char('/') + object.name;
}

// The fourth column is a literal, 0 for main and 1 for temp, and becomes the "temp " part of the
// key. When the query gives no cursor the map stays empty; a look-up then yields an empty string,
// and renameTable makes each view or trigger with a non-empty wanted text again.
QHash<QString, QString> storedTexts(SQLiteConnection& database)
{
    QHash<QString, QString> texts;
    std::unique_ptr<SQLiteResultCursor> cursor = database.executeQuery(
        QStringLiteral("SELECT type, name, sql, 0 FROM main.sqlite_master WHERE type IN ('view', 'trigger') "
                       "UNION ALL SELECT type, name, sql, 1 FROM temp.sqlite_master WHERE type IN ('view', 'trigger')"));
    while (cursor && cursor->next()) {
        const QString key = storedKey({cursor->value(0).toString(), cursor->value(1).toString(),
                                       cursor->value(3).toInt() == 1});
        // The first of a name, as a look-up of it finds it.
        if (!texts.contains(key))
            texts.insert(key, cursor->value(2).toString());
    }
    return texts;
}

// The rename of a table by SQLite, then each view and trigger given the text the user
// left it with.
bool renameTable(SQLiteConnection& database, const SQLiteTable& table, const QString& newName,
                 const QList<std::shared_ptr<SQLiteChange>>& changes, const SQLiteSchemaHealth& before,
                 SQLiteSchemaEdit::EditScope* scope, VTError* error)
{
    if (!renameWithSQLite(database, before, table.name(), newName, error))
        return false;
    // Filled in before the early return below, so that a rename without changes also tells the
    // scope the new name and how the old one maps to it.
    scope->keyedTables = {newName};
    scope->renamed.insert(table.name(), newName);
    if (changes.isEmpty())
        return true;
    // The texts SQLite wrote, read once: the changes of a table many objects name are many.
    const QHash<QString, QString> stored = storedTexts(database);
    for (const std::shared_ptr<SQLiteChange>& change : changes) {
        const StoredObject object = storedObject(*change);
        // Another table's keys were already rewritten by SQLite's rename, and executeTableRename
        // has refused the rename if such a change was switched off, so nothing remains to be done
        // for it.
        if (object.type.isEmpty())
            continue;
        // After renaming a to b, a view that read from a is now stored reading from b. Left on,
        // with an updated text equal to the stored one, it is skipped; switched off, its original
        // text still names a, differs from the stored one, and the view is dropped and made again
        // with it.
        const QString wanted = change->shouldApply() ? change->updatedSQL() : change->origionalSQL();
        if (wanted == stored.value(storedKey(object)))
            continue;
        // A TEMP trigger's text is stored without the word: it is made again where it was.
        if (!SQLiteSchemaEdit::runStatements(
                database,
                {change->target()->generateDrop(), SQLiteSchemaHealth::creationStatement(wanted, object.temporary)},
                error))
            return false;
    }
    return true;
}

// The rename of a view: made again under the new name, the changes' statements run with
// the legacy rename, which leaves what the user did not choose as it is.
bool renameView(SQLiteConnection& database, const SQLiteTable& view, const QString& newName,
                const QList<std::shared_ptr<SQLiteChange>>& changes, VTError* error)
{
    // No statements means that the definition could not be turned into one under the new name;
    // stopping here leaves the view in place.
    const QStringList statements = view.generateRenameTable(newName);
    if (statements.isEmpty()) {
        VTError::assign(error, VTError(SQLiteSchemaEdit::ErrorDomain, SQLiteSchemaEdit::UnreadableViewErrorCode,
                                       vtFormat("The view %@ cannot be renamed because its definition cannot be read.",
                                                view.name())));
        return false;
    }
    // The opposite setting to renameWithSQLite: here the texts come from the changes, and a RENAME
    // TO among the statements must not rewrite views and triggers by itself.
    SQLitePragmaSwitch legacyAlterTable(database, "legacy_alter_table");
    if (!legacyAlterTable.set(true, error) || !SQLiteSchemaEdit::runStatements(database, statements, error))
        return false;
    for (const std::shared_ptr<SQLiteChange>& change : changes) {
        if (!change->shouldApply())
            continue;
        // Null for a change of a view or trigger, which needs neither the triggers nor the counter
        // saved and just runs its statements.
        const std::shared_ptr<SQLiteTable> target = rebuiltTable(*change);
        QString name;
        std::optional<qint64> sequence;
        if (target) {
            // Dropping the table drops its triggers: they are made again as they stand
            // now, after the renames and the trigger changes that came before.
            name = target->name();
            // Refreshes the change's own target, so it has to come before queriesForChange() is
            // called on that change.
            if (!SQLiteSchemaReader::loadTriggersForTable(*target, database)) {
                VTError::assign(error, database.lastError());
                return false;
            }
            // Read before the statements run, because dropping a table also removes its row from
            // sqlite_sequence.
            sequence = SQLiteSchemaEdit::sequenceOfTable(database, name);
        }
        if (!SQLiteSchemaEdit::runStatements(database, change->queriesForChange(), error))
            return false;
        // The counter is written back only if one was read and the rebuilt table still has
        // AUTOINCREMENT. A table with its counter at 40 and its highest rows deleted would
        // otherwise hand out their numbers again.
        if (target && sequence && SQLiteSchemaEdit::hasAutoIncrement(*target)
            && !SQLiteSchemaEdit::keepSequence(database, name, *sequence)) {
            VTError::assign(error, database.lastError());
            return false;
        }
    }
    return true;
}

} // namespace

QList<std::shared_ptr<SQLiteChange>>
SQLiteTableRenamer::changesForTableRename(const SQLiteTable& table, const QString& newName,
                                          const QList<std::shared_ptr<SQLiteTable>>& allTables,
                                          SQLiteConnection& database, VTError* error)
{
    // SQLite has no rename for views, so there is nothing to rehearse and the changes come from
    // the models.
    if (table.isView())
        return changesForTableRename(table, newName, allTables);
    const std::unique_ptr<SQLiteSchemaRehearsal> rehearsal = SQLiteSchemaRehearsal::start(database, {table.name()});
    if (!rehearsal->isActive()) {
        VTError::assign(error, rehearsal->error());
        return {};
    }
    // Runs on the rehearsal's own connection and its own record of failing objects, not on
    // `database` directly. On a refusal the reason is already in `error`, and the empty list alone
    // does not tell this from a rename that touches nothing else.
    if (!renameWithSQLite(rehearsal->database(), rehearsal->before(), table.name(), newName, error))
        return {};
    QList<std::shared_ptr<SQLiteChange>> changes;
    const QList<SQLiteSchemaRehearsal::Rewrite> rewrites = rehearsal->rewrites();
    if (rewrites.isEmpty())
        return changes;
    const StoredModels models(allTables);
    // One pass for each type groups the changes as views, triggers, tables, whatever order the
    // rewrites came in; within a type their order is kept.
    for (const char* type : {"view", "trigger", "table"}) {
        for (const SQLiteSchemaRehearsal::Rewrite& rewrite : rewrites) {
            if (rewrite.type != QLatin1String(type))
                continue;
            const QString description = rewrite.type == QLatin1String("view")      ? QStringLiteral("Altering view.")
                                        : rewrite.type == QLatin1String("trigger") ? QStringLiteral("Altering trigger.")
                                                                                   : QStringLiteral("Altering foreign key.");
            changes << renameChange(table, newName, models.targetOf(rewrite), rewrite.before, rewrite.after,
                                    description);
        }
    }
    return changes;
}

bool SQLiteTableRenamer::executeTableRename(const SQLiteTable& table, const QString& newName,
                                            const QList<std::shared_ptr<SQLiteChange>>& changes,
                                            SQLiteConnection& database, VTError* error)
{
    // This loop runs before the savepoint is opened, so a refusal here has changed nothing.
    // Clauses are gathered only for a view's rename and only from changes that are on, since those
    // are the tables that get rebuilt; a table's rename rebuilds none. A clause shared by several
    // tables is listed once.
    QStringList unsupported;
    for (const std::shared_ptr<SQLiteChange>& change : changes) {
        const std::shared_ptr<SQLiteTable> target = rebuiltTable(*change);
        if (!target)
            continue;
        if (!table.isView() && !change->shouldApply()) {
            VTError::assign(error, VTError(SQLiteSchemaEdit::ErrorDomain, SQLiteSchemaEdit::ForeignKeyViolationErrorCode,
                                           vtFormat("The foreign keys of %@ follow the table %@ to its new name; "
                                                    "they cannot stay on the old one.",
                                                    target->name(), table.name()),
                                           {{QStringLiteral("object"), target->name()}}));
            return false;
        }
        for (const QString& clause : table.isView() && change->shouldApply() ? target->uncarriedClauses() : QStringList()) {
            if (!unsupported.contains(clause))
                unsupported << clause;
        }
    }
    // The callback works on the same `database` and `error` as the call around it, and its false
    // result makes the whole rename fail. Only a table passes its name as the last argument and
    // fills the scope; a view passes an empty list.
    const bool renamed = SQLiteSchemaEdit::runCheckedWithoutEnforcement(
        database, SavePointName, unsupported, error,
        [&](const SQLiteSchemaHealth& before, SQLiteSchemaEdit::EditScope* scope) {
            if (table.isView())
                return renameView(database, table, newName, changes, error);
            return renameTable(database, table, newName, changes, before, scope, error);
        },
        table.isView() ? QStringList() : QStringList{table.name()});
    // Callers may pass no `error`, in which case the failure is logged with an empty reason.
    if (renamed)
        spdlog::info("Rename was successful");
    else
        spdlog::error("Rename failed: {}", error ? error->localizedDescription().toStdString() : std::string());
    return renamed;
}
