#include "SQLiteSchemaRehearsal.h"

#include "SQLiteConnection.h"
#include "SQLiteResultCursor.h"

#include <QHash>
#include <QPair>
#include <QSet>

SQLiteSchemaRehearsal::SQLiteSchemaRehearsal(SQLiteConnection& database, const QStringList& scopeTables)
    : m_database(database)
    , m_foreignKeys(database, "foreign_keys")
{
    // Enforcement off, where it can be switched (outside a transaction), so that the
    // rehearsal's renames leave the keys of other tables as they are.
    if (!database.inTransaction() && m_foreignKeys.isOn()) {
        VTError ignored;
        m_foreignKeys.set(false, &ignored);
    }
    m_savepoint.emplace(database, QStringLiteral("SchemaRehearsalSavePoint"));
    if (!m_savepoint->isActive())
        return;
    if (!scopeTables.isEmpty()) {
        // The tables themselves too: SQLite rewrites their own text.
        QList<SQLiteSchemaHealth::ObjectName> scope = SQLiteSchemaHealth::objectsNaming(database, scopeTables);
        for (const QString& table : scopeTables)
            scope << SQLiteSchemaHealth::ObjectName{QStringLiteral("table"), table};
        m_scope = scope;
    }
    m_before = m_scope ? SQLiteSchemaHealth::read(database, *m_scope) : SQLiteSchemaHealth::read(database);
    m_storedBefore = stored();
}

SQLiteSchemaRehearsal::~SQLiteSchemaRehearsal()
{
    m_savepoint.reset();
}

QList<SQLiteSchemaRehearsal::Stored> SQLiteSchemaRehearsal::stored() const
{
    QSet<QString> wanted;
    if (m_scope) {
        for (const SQLiteSchemaHealth::ObjectName& object : *m_scope)
            wanted.insert(object.type + QLatin1Char('/') + object.name.toLower());
    }
    QList<Stored> objects;
    if (auto cursor = m_database.executeQuery(
            QStringLiteral("SELECT type, name, tbl_name, sql FROM main.sqlite_master "
                           "WHERE type IN ('table', 'view', 'trigger') AND sql IS NOT NULL ORDER BY rowid"))) {
        while (cursor->next()) {
            const QString type = cursor->value(0).toString();
            const QString name = cursor->value(1).toString();
            if (m_scope && !wanted.contains(type + QLatin1Char('/') + name.toLower()))
                continue;
            objects << Stored{type, name, cursor->value(2).toString(), cursor->value(3).toString()};
        }
    }
    return objects;
}

QList<SQLiteSchemaRehearsal::Rewrite> SQLiteSchemaRehearsal::rewrites() const
{
    // The first stored object of each type and name, as the schema lists them.
    QHash<QPair<QString, QString>, const Stored*> before;
    before.reserve(m_storedBefore.size());
    for (const Stored& earlier : m_storedBefore) {
        const auto key = qMakePair(earlier.type, earlier.name);
        if (!before.contains(key))
            before.insert(key, &earlier);
    }
    QList<Rewrite> rewrites;
    for (const Stored& now : stored()) {
        const Stored* earlier = before.value(qMakePair(now.type, now.name));
        if (earlier && earlier->sql != now.sql)
            rewrites << Rewrite{now.type, now.name, now.tableName, earlier->sql, now.sql};
    }
    return rewrites;
}

QList<SQLiteSchemaHealth::ObjectState> SQLiteSchemaRehearsal::newlyBroken() const
{
    return SQLiteSchemaHealth::newlyBroken(
        m_before, m_scope ? SQLiteSchemaHealth::read(m_database, *m_scope) : SQLiteSchemaHealth::read(m_database));
}
