#include "SQLiteSchemaHealth.h"

#include "SQLiteConnection.h"
#include "SQLiteResultCursor.h"
#include "SQLiteSavepoint.h"
#include "SQLiteTable.h"
#include "VTFormat.h"

#include <QMap>

#include <algorithm>

namespace {

const QString HealthSavepoint = QStringLiteral("SchemaHealthSavePoint");

// SQLite's answer to preparing `sql`: empty when it prepares. The statement is never
// stepped, so nothing runs.
QString compileError(SQLiteConnection& database, const QString& sql)
{
    if (database.executeQuery(sql))
        return {};
    const QString text = database.lastError().localizedDescription();
    return text.isEmpty() ? QStringLiteral("unknown error") : text;
}

// What preparing the INSERT, UPDATE and DELETE of `table` answers, in that order: the
// statements that make SQLite compile the triggers on it.
QStringList changeStatementErrors(SQLiteConnection& database, const QString& table)
{
    const QString name = SQLiteTable::escapeTableNamed(table);
    QStringList assignments;
    if (auto cursor = database.executeQuery(QStringLiteral("SELECT name, hidden FROM pragma_table_xinfo(?)"),
                                            QVariantList{table})) {
        while (cursor->next()) {
            // Generated and hidden columns cannot be set.
            if (cursor->value(1).toInt() != 0)
                continue;
            const QString column = SQLiteTable::escapeTableNamed(cursor->value(0).toString());
            assignments << vtFormat("%@ = %@", column, column);
        }
    }
    return {compileError(database, vtFormat("INSERT INTO %@ DEFAULT VALUES", name)),
            assignments.isEmpty()
                ? QString()
                : compileError(database, vtFormat("UPDATE %@ SET %@ WHERE 0", name, assignments.join(", "))),
            compileError(database, vtFormat("DELETE FROM %@ WHERE 0", name))};
}

// The answers with only the triggers `kept` of `table` in place; the others are dropped
// in a savepoint that is rolled back.
QStringList errorsWithTriggers(SQLiteConnection& database, const QString& table, const QStringList& all,
                               const QStringList& kept)
{
    SQLiteSavepoint savepoint(database, HealthSavepoint);
    if (!savepoint.isActive())
        return {savepoint.error().localizedDescription()};
    for (const QString& trigger : all) {
        if (!kept.contains(trigger))
            database.executeUpdate(vtFormat("DROP TRIGGER %@", SQLiteTable::escapeTableNamed(trigger)));
    }
    QStringList errors = changeStatementErrors(database, table);
    savepoint.rollback();
    return errors;
}

} // namespace

SQLiteSchemaHealth SQLiteSchemaHealth::read(SQLiteConnection& database, bool withIntegrity)
{
    SQLiteSchemaHealth health;
    if (auto cursor = database.executeQuery(
            QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master WHERE type IN ('view', 'trigger') "
                           "AND sql IS NOT NULL ORDER BY rowid"))) {
        while (cursor->next()) {
            health.m_objects << ObjectState{cursor->value(0).toString(), cursor->value(1).toString(),
                                            cursor->value(2).toString(), cursor->value(3).toString(), QString()};
        }
    }
    QMap<QString, QStringList> triggersOfTable;
    for (ObjectState& object : health.m_objects) {
        if (object.type == QLatin1String("view"))
            object.error = compileError(
                database, vtFormat("SELECT * FROM %@ LIMIT 0", SQLiteTable::escapeTableNamed(object.name)));
        else
            triggersOfTable[object.tableName] << object.name;
    }
    for (auto it = triggersOfTable.constBegin(); it != triggersOfTable.constEnd(); ++it) {
        const QStringList& triggers = it.value();
        const QStringList baseline = errorsWithTriggers(database, it.key(), triggers, {});
        // With every trigger in place answering as without any, each of them compiles.
        if (changeStatementErrors(database, it.key()) == baseline)
            continue;
        for (ObjectState& object : health.m_objects) {
            if (object.type != QLatin1String("trigger") || object.tableName != it.key())
                continue;
            const QStringList alone = errorsWithTriggers(database, it.key(), triggers, {object.name});
            for (qsizetype i = 0; i < alone.size(); ++i) {
                if (!alone.at(i).isEmpty() && (i >= baseline.size() || alone.at(i) != baseline.at(i))) {
                    object.error = alone.at(i);
                    break;
                }
            }
        }
    }

    health.m_withIntegrity = withIntegrity;
    if (!withIntegrity)
        return health;
    QStringList integrity;
    if (auto cursor = database.executeQuery(QStringLiteral("PRAGMA integrity_check"))) {
        while (cursor->next())
            integrity << cursor->value(0).toString();
        if (cursor->stepError().isSet())
            integrity << cursor->stepError().localizedDescription();
    } else {
        integrity << database.lastError().localizedDescription();
    }
    health.m_integrity = integrity.join(QLatin1Char('\n'));
    // Row ids and key numbers may change in a rebuild: a violation counts by the table
    // that breaks it and the table it points at.
    if (auto cursor = database.executeQuery(QStringLiteral("PRAGMA foreign_key_check"))) {
        while (cursor->next())
            health.m_foreignKeyViolations << vtFormat("%@ → %@", cursor->value(0).toString(),
                                                      cursor->value(2).toString());
        // A key SQLite cannot check (no unique parent key) is an error of the pragma.
        if (cursor->stepError().isSet())
            health.m_foreignKeyViolations << cursor->stepError().localizedDescription();
    } else {
        health.m_foreignKeyViolations << database.lastError().localizedDescription();
    }
    std::sort(health.m_foreignKeyViolations.begin(), health.m_foreignKeyViolations.end());
    return health;
}

const SQLiteSchemaHealth::ObjectState* SQLiteSchemaHealth::object(const QString& type, const QString& name) const
{
    for (const ObjectState& state : m_objects) {
        if (state.type == type && state.name.compare(name, Qt::CaseInsensitive) == 0)
            return &state;
    }
    return nullptr;
}

QList<SQLiteSchemaHealth::ObjectState> SQLiteSchemaHealth::newlyBroken(const SQLiteSchemaHealth& before,
                                                                      const SQLiteSchemaHealth& after)
{
    QList<ObjectState> broken;
    for (const ObjectState& state : after.m_objects) {
        if (state.error.isEmpty())
            continue;
        const ObjectState* earlier = before.object(state.type, state.name);
        if (earlier && earlier->error.isEmpty())
            broken << state;
    }
    return broken;
}

bool SQLiteSchemaHealth::holds(const SQLiteSchemaHealth& before, const SQLiteSchemaHealth& after, VTError* error)
{
    const QList<ObjectState> broken = newlyBroken(before, after);
    if (!broken.isEmpty()) {
        const ObjectState& first = broken.constFirst();
        VTError::assign(error, VTError(ErrorDomain, BrokenObjectErrorCode,
                                       vtFormat("The change would break the %@ %@: %@", first.type,
                                                SQLiteTable::escapeTableNamed(first.name), first.error),
                                       {{QStringLiteral("object"), first.name}}));
        return false;
    }
    if (before.m_withIntegrity && after.m_withIntegrity) {
        const QString ok = QStringLiteral("ok");
        if (before.m_integrity == ok && after.m_integrity != ok) {
            VTError::assign(error, VTError(ErrorDomain, ChangedCheckErrorCode,
                                           vtFormat("The change would fail the integrity check: %@",
                                                    after.m_integrity)));
            return false;
        }
        // Fewer violations are fine (a key taken away); a new one is not.
        QStringList added = after.m_foreignKeyViolations;
        for (const QString& violation : before.m_foreignKeyViolations)
            added.removeOne(violation);
        if (!added.isEmpty()) {
            VTError::assign(error, VTError(ErrorDomain, ChangedCheckErrorCode,
                                           vtFormat("The change would break foreign keys: %@", added.join("; "))));
            return false;
        }
    }
    return true;
}
