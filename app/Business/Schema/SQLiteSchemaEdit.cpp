/*
 * Runs schema edits on a SQLite connection and undoes those that fail. runChecked is the centre:
 * it reads the state of the views and triggers, runs the caller's edit in a savepoint, then
 * compares that state and the table checks with what stood before. The other methods are steps
 * around or within such an edit: enforcement is switched off before the savepoint opens, broken
 * objects are set aside before an ALTER and put back after it, and a counter is read before a drop
 * and restored once the table exists again. The steps do not undo their own partial work; they
 * leave that to the surrounding savepoint.
 */
#include "SQLiteSchemaEdit.h"

#include "SQLiteConnection.h"
#include "SQLiteLexer.h"
#include "SQLitePragmaSwitch.h"
#include "SQLiteResultCursor.h"
#include "SQLiteSavepoint.h"
#include "SQLiteTable.h"
#include "SQLiteTableColumn.h"
#include "VTFormat.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <optional>


bool SQLiteSchemaEdit::withSavepoint(SQLiteConnection& database, const QString& name, VTError* error,
                                     const std::function<bool()>& body)
{
    SQLiteSavepoint savepoint(database, name);
    if (!savepoint.isActive()) {
        VTError::assign(error, savepoint.error());
        return false;
    }
    if (!body()) {
        savepoint.rollback();
        return false;
    }
    // Releasing an outermost savepoint commits, so it can still fail, for example on a deferred
    // foreign key or a busy file. The error is taken before the rollback, so that it tells why the
    // release failed.
    if (!savepoint.release()) {
        VTError::assign(error, savepoint.error());
        savepoint.rollback();
        return false;
    }
    return true;
}

bool SQLiteSchemaEdit::runChecked(SQLiteConnection& database, const QString& name, VTError* error,
                                  const CheckedEdit& edit, const QStringList& scopeTables)
{
    if (!refuseWhileShadowed(database, error))
        return false;
    // Looked up once, before the edit, so that both health reads cover the same object names.
    // Without `scopeTables` there is no scope and the whole schema is read.
    const std::optional<QList<SQLiteSchemaHealth::ObjectName>> scope = scopeTables.isEmpty()
        ? std::nullopt
        : std::optional(SQLiteSchemaHealth::objectsNaming(database, scopeTables));
    // Captures the list of object names above; the EditScope inside the loop has the same name but
    // is another variable.
    const auto readHealth = [&database, &scope] {
        return scope ? SQLiteSchemaHealth::read(database, *scope) : SQLiteSchemaHealth::read(database);
    };
    const SQLiteSchemaHealth before = readHealth();
    std::optional<SQLiteSchemaHealth::TableChecks> checksBefore;
    // The first pass has no earlier checks to compare with; the second has them in `checksBefore`,
    // so it never fills `faultsAfter` and ends at the return after the savepoint. `edit` may
    // therefore run twice, with the same `before`, and must not depend on variables its first run
    // changed.
    for (int attempt = 0; attempt < 2; ++attempt) {
        EditScope scope;
        std::optional<SQLiteSchemaHealth::TableChecks> faultsAfter;
        const bool kept = withSavepoint(database, name, error, [&] {
            if (!edit(before, &scope))
                return false;
            const SQLiteSchemaHealth after = readHealth();
            // A newly broken view or trigger ends the edit at once: `faultsAfter` stays empty, so
            // no second pass follows.
            if (!SQLiteSchemaHealth::objectsHold(before, after, error))
                return false;
            SQLiteSchemaHealth::TableChecks checks =
                SQLiteSchemaHealth::checkTables(database, scope.rewrittenTables, scope.keyedTables);
            if (checks.isClean())
                return true;
            if (checksBefore)
                return SQLiteSchemaHealth::checksHold(*checksBefore, checks, scope.renamed, error);
            // Undone: the same tables are checked as they were before the edit.
            faultsAfter = std::move(checks);
            return false;
        });
        // An empty `faultsAfter` means the failure is final: the savepoint, the edit, objectsHold
        // or the second pass's checksHold has refused. Only table faults found in the first pass
        // go on from here.
        if (kept || !faultsAfter)
            return kept;
        // The rollback has given the tables their old names back, so the names the edit reported
        // are translated: with `renamed` holding a to b, the list (b, c) becomes (a, c). Names are
        // compared exactly here, so an edit must spell a new name alike in its lists and in
        // `renamed`.
        const auto previous = [&scope](const QStringList& names) {
            QStringList result;
            for (const QString& table : names) {
                QString old = table;
                for (auto it = scope.renamed.constBegin(); it != scope.renamed.constEnd(); ++it) {
                    if (it.value() == table)
                        old = it.key();
                }
                result << old;
            }
            return result;
        };
        checksBefore = SQLiteSchemaHealth::checkTables(database, previous(scope.rewrittenTables),
                                                       previous(scope.keyedTables));
        if (!SQLiteSchemaHealth::checksHold(*checksBefore, *faultsAfter, scope.renamed, error)) {
            spdlog::error("The edit was undone: {}", error ? error->localizedDescription().toStdString() : std::string());
            return false;
        }
        spdlog::info("The faults the edit left were there before it: making it again.");
    }
    return false;
}

bool SQLiteSchemaEdit::runCheckedWithoutEnforcement(SQLiteConnection& database, const QString& name,
                                                   const QStringList& uncarried, VTError* error,
                                                   const CheckedEdit& edit, const QStringList& scopeTables)
{
    if (!uncarried.isEmpty()) {
        VTError::assign(error, unsupportedClausesError(uncarried));
        return false;
    }
    SQLitePragmaSwitch foreignKeys(database, "foreign_keys");
    return switchForeignKeysOff(foreignKeys, database, error) && runChecked(database, name, error, edit, scopeTables);
}

SQLiteSchemaHealth::ObjectName SQLiteSchemaEdit::objectOfAlterRefusal(const QString& message)
{
    // For "error in view v after rename: no such column: x" the name starts at 14 and " after
    // rename: " is found at 15, which gives "v". The bare ": " has to be tried last: it occurs in
    // the longer endings too and would give "v after rename".
    for (const char* type : {"view", "trigger"}) {
        const QString prefix = vtFormat("error in %@ ", QString::fromLatin1(type));
        const qsizetype start = message.indexOf(prefix);
        if (start < 0)
            continue;
        const qsizetype nameStart = start + prefix.size();
        // "error in view v after rename: ..." for what the edit broke, "error in view v:
        // ..." for what failed already.
        for (const char* after : {" after rename: ", " after drop column: ", " after add column: ", ": "}) {
            const qsizetype end = message.indexOf(QLatin1String(after), nameStart);
            if (end >= 0)
                return {QString::fromLatin1(type), message.mid(nameStart, end - nameStart)};
        }
    }
    return {};
}

bool SQLiteSchemaEdit::refusedForObjectOutside(const SQLiteSchemaHealth& health, const QString& message)
{
    const SQLiteSchemaHealth::ObjectName object = objectOfAlterRefusal(message);
    // A health of the whole schema covers every object, so the answer is then false. It is also
    // false when the message names no object, or one that was covered, since the edit itself may
    // have broken that one.
    return !health.isWhole() && !object.name.isEmpty() && !health.covers(object.type, object.name);
}

bool SQLiteSchemaEdit::setAsideEveryBrokenObject(SQLiteConnection& database,
                                                 QList<SQLiteSchemaHealth::ObjectState>* aside, VTError* error)
{
    // Read from the schema as it stands now, where objects already set aside are gone, so none is
    // listed twice.
    const SQLiteSchemaHealth whole = SQLiteSchemaHealth::read(database);
    QList<SQLiteSchemaHealth::ObjectState> more;
    if (!setAsideBrokenObjects(database, whole, &more, error))
        return false;
    // Put back in reverse: these come back first, each view before its triggers.
    *aside << more;
    return true;
}

bool SQLiteSchemaEdit::setAsideBrokenObjects(SQLiteConnection& database, const SQLiteSchemaHealth& health,
                                             QList<SQLiteSchemaHealth::ObjectState>* aside, VTError* error)
{
    // Goes by `error` alone: an object that compiles only with double-quoted text read as a string
    // is not counted as broken.
    QList<SQLiteSchemaHealth::ObjectState> broken = health.brokenObjects();
    // A view's triggers go with the view.
    for (const SQLiteSchemaHealth::ObjectState& object : health.objects()) {
        // Triggers with an error of their own are in `broken` already. The others matter only on a
        // broken view: SQLite drops them with it, and unless they are recorded here putBack would
        // not make them again.
        if (object.type != QLatin1String("trigger") || !object.error.isEmpty())
            continue;
        const bool onBrokenView = std::any_of(broken.begin(), broken.end(), [&object](const auto& view) {
            return view.type == QLatin1String("view") && SQLiteLexer::sameText(view.name, object.tableName);
        });
        if (onBrokenView)
            broken << object;
    }
    // Triggers first: a view's triggers must not be dropped twice.
    std::stable_sort(broken.begin(), broken.end(), [](const auto& a, const auto& b) {
        return a.type == QLatin1String("trigger") && b.type != QLatin1String("trigger");
    });
    // The order also serves putBack, which walks the list backwards: trigger t and view v are
    // dropped as t, v and made again as v, t.
    for (const SQLiteSchemaHealth::ObjectState& object : std::as_const(broken)) {
        spdlog::info("Setting aside the {} {}, which does not compile: {}", object.type.toStdString(),
                     object.name.toStdString(), object.error.toStdString());
        // An object enters `aside` only after its drop succeeded. When a later drop fails, the
        // earlier ones stay dropped until the caller's savepoint is rolled back.
        if (!database.executeUpdate(vtFormat("DROP %@ %@%@", object.type.toUpper(),
                                             object.temporary ? QStringLiteral("temp.") : QString(),
                                             SQLiteTable::escapeTableNamed(object.name)))) {
            VTError::assign(error, database.lastError());
            return false;
        }
        *aside << object;
    }
    return true;
}

bool SQLiteSchemaEdit::putBack(SQLiteConnection& database, const QList<SQLiteSchemaHealth::ObjectState>& objects,
                               VTError* error)
{
    // Views before the triggers that may stand on them.
    for (auto it = objects.crbegin(); it != objects.crend(); ++it) {
        // The stored text of a temporary object does not say TEMP; creationStatement adds it, as
        // the object would otherwise be made in the main schema.
        if (!database.executeUpdate(SQLiteSchemaHealth::creationStatement(it->sql, it->temporary))) {
            VTError::assign(error, VTError(SQLiteSchemaHealth::ErrorDomain, SQLiteSchemaHealth::BrokenObjectErrorCode,
                                           vtFormat("The %@ %@ cannot be made again: %@", it->type,
                                                    SQLiteTable::escapeTableNamed(it->name),
                                                    database.lastError().localizedDescription()),
                                           {{QStringLiteral("object"), it->name}}));
            return false;
        }
    }
    return true;
}

bool SQLiteSchemaEdit::switchForeignKeysOff(SQLitePragmaSwitch& foreignKeys, SQLiteConnection& database,
                                            VTError* error)
{
    if (!foreignKeys.isOn())
        return true;
    if (database.inTransaction()) {
        VTError::assign(error, VTError(ErrorDomain, ForeignKeysInTransactionErrorCode,
                                       QStringLiteral("The table cannot be rebuilt inside an open transaction "
                                                      "while foreign keys are enforced.")));
        return false;
    }
    return foreignKeys.set(false, error);
}

bool SQLiteSchemaEdit::runStatements(SQLiteConnection& database, const QStringList& statements, VTError* error)
{
    for (const QString& statement : statements) {
        spdlog::info("Executing query: {}", statement.toStdString());
        if (!database.executeUpdate(statement)) {
            VTError::assign(error, database.lastError());
            return false;
        }
    }
    return true;
}

std::optional<qint64> SQLiteSchemaEdit::sequenceOfTable(SQLiteConnection& database, const QString& name)
{
    // SQLite creates sqlite_sequence with the first AUTOINCREMENT table, so a query on it fails in
    // a file that never had one.
    std::unique_ptr<SQLiteResultCursor> exists = database.executeQuery(
        QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'sqlite_sequence'"));
    if (!exists || !exists->next())
        return std::nullopt;
    exists.reset();
    std::unique_ptr<SQLiteResultCursor> cursor =
        database.executeQuery(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = ?"), QVariantList{name});
    // A table that never had a row inserted has no line here, which is told apart from a counter
    // of 0. The name is compared exactly, so it must be spelled as SQLite stored it.
    if (!cursor || !cursor->next())
        return std::nullopt;
    return cursor->value(0).toLongLong();
}

bool SQLiteSchemaEdit::keepSequence(SQLiteConnection& database, const QString& name, qint64 sequence)
{
    // With `sequence` 12, a counter of 7 left by copying the rows becomes 12, while one of 20
    // stays. If the new table has no line yet, the UPDATE succeeds without changing anything and
    // the INSERT adds one. Without this, ids of deleted rows could be given out again. The
    // AUTOINCREMENT table must exist by now, as sqlite_sequence comes with it.
    return database.executeUpdate(QStringLiteral("UPDATE sqlite_sequence SET seq = max(seq, ?) WHERE name = ?"),
                                  QVariantList{sequence, name})
        && database.executeUpdate(QStringLiteral("INSERT INTO sqlite_sequence (name, seq) SELECT ?, ? WHERE "
                                                 "NOT EXISTS (SELECT 1 FROM sqlite_sequence WHERE name = ?)"),
                                  QVariantList{name, sequence, name});
}

bool SQLiteSchemaEdit::hasAutoIncrement(const SQLiteTable& table)
{
    // Kept in a local so that begin() and end() belong to the same list.
    const QList<std::shared_ptr<SQLiteTableColumn>> columns = table.columns();
    return std::any_of(columns.begin(), columns.end(), [](const auto& column) { return column->autoIncrement(); });
}

VTError SQLiteSchemaEdit::unsupportedClausesError(const QStringList& clauses)
{
    return VTError(ErrorDomain, UnsupportedClausesErrorCode,
                   vtFormat("The table cannot be changed here because its definition uses %@, which would be lost.",
                            clauses.join(QStringLiteral(", "))),
                   {{QStringLiteral("clauses"), clauses}});
}

QStringList SQLiteSchemaEdit::shadowedNames(SQLiteConnection& database)
{
    // NOCASE folds ASCII letters only: SQLite's own rule for names.
    QStringList names;
    // Tables and views are matched across types, as they share one set of names: a temporary table
    // Users hides the file's view users, and the answer is "users", the file's spelling.
    auto cursor = database.executeQuery(
        QStringLiteral("SELECT m.name FROM main.sqlite_master AS m WHERE m.type IN ('table', 'view') AND EXISTS "
                       "(SELECT 1 FROM temp.sqlite_master AS t WHERE t.type IN ('table', 'view') "
                       "AND t.name = m.name COLLATE NOCASE) ORDER BY m.name"));
    while (cursor && cursor->next())
        names << cursor->value(0).toString();
    return names;
}

bool SQLiteSchemaEdit::refuseWhileShadowed(SQLiteConnection& database, VTError* error)
{
    const QStringList names = shadowedNames(database);
    if (names.isEmpty())
        return true;
    // The escaped names are for the message only; userInfo carries them as they are stored.
    QStringList quoted;
    for (const QString& name : names)
        quoted << SQLiteTable::escapeTableNamed(name);
    VTError::assign(error,
                    VTError(ErrorDomain, ShadowedByTemporaryErrorCode,
                            vtFormat("The schema cannot be changed while a temporary table or view hides the file's %@ "
                                     "%@: SQLite would apply the change to the temporary one. Drop the temporary "
                                     "object (DROP TABLE temp.name) in the Query tab first.",
                                     names.size() == 1 ? QStringLiteral("object") : QStringLiteral("objects"),
                                     quoted.join(QStringLiteral(", "))),
                            {{QStringLiteral("names"), names}}));
    return false;
}
