#include "SQLiteSchemaRehearsal.h"

#include "SQLiteConnection.h"
#include "SQLiteLexer.h"
#include "SQLiteResultCursor.h"
#include "VTFormat.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <QPair>
#include <QSet>

SQLiteSchemaRehearsal::SQLiteSchemaRehearsal(SQLiteConnection& database, const QStringList& scopeTables,
                                             const std::optional<QList<SQLiteSchemaHealth::ObjectName>>& naming)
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
        QList<SQLiteSchemaHealth::ObjectName> scope =
            naming ? *naming : SQLiteSchemaHealth::objectsNaming(database, scopeTables);
        for (const QString& table : scopeTables)
            scope << SQLiteSchemaHealth::ObjectName{QStringLiteral("table"), table};
        m_scope = scope;
    }
    m_before = m_scope ? SQLiteSchemaHealth::read(database, *m_scope) : SQLiteSchemaHealth::read(database);
    m_storedBefore = stored();
}

SQLiteSchemaRehearsal::SQLiteSchemaRehearsal(std::shared_ptr<SQLiteConnection> copy, SQLiteSchemaHealth before)
    : m_copy(std::move(copy))
    , m_database(*m_copy)
    , m_foreignKeys(*m_copy, "foreign_keys")
    , m_before(std::move(before))
{
    m_savepoint.emplace(m_database, QStringLiteral("SchemaRehearsalSavePoint"));
    if (!m_savepoint->isActive())
        return;
    m_storedBefore = stored();
}

std::unique_ptr<SQLiteSchemaRehearsal>
SQLiteSchemaRehearsal::start(SQLiteConnection& database, const QStringList& tables,
                             const std::optional<QList<SQLiteSchemaHealth::ObjectName>>& naming)
{
    const QList<SQLiteSchemaHealth::ObjectName> scope =
        naming ? *naming : SQLiteSchemaHealth::objectsNaming(database, tables);
    SQLiteSchemaHealth copied;
    if (std::shared_ptr<SQLiteConnection> copy = privateCopy(database, tables, scope, &copied)) {
        std::unique_ptr<SQLiteSchemaRehearsal> rehearsal(new SQLiteSchemaRehearsal(std::move(copy), std::move(copied)));
        if (rehearsal->isActive())
            return rehearsal;
    }
    return std::make_unique<SQLiteSchemaRehearsal>(database, tables, scope);
}

std::shared_ptr<SQLiteConnection> SQLiteSchemaRehearsal::privateCopy(SQLiteConnection& database,
                                                                     const QStringList& tables,
                                                                     const QList<SQLiteSchemaHealth::ObjectName>& scope,
                                                                     SQLiteSchemaHealth* health)
{
    // More objects than this and the copy costs what it saves.
    constexpr qsizetype MostObjects = 20000;
    struct Entry
    {
        QString type;
        QString name;
        QString tableName;
        QString sql;
        // Of the temporary schema (a TEMP trigger made in the Query tab).
        bool temporary = false;
    };
    QList<Entry> entries;
    QSet<QString> known; // "type/name" in lower case
    // Reads the stored objects that `condition` picks (given the JSON array `names`);
    // answers the indexes of those not read before.
    const auto readObjects = [&](const QString& condition, const QStringList& names, QList<qsizetype>* added) {
        QJsonArray array;
        for (const QString& name : names)
            array.append(SQLiteSchemaHealth::foldedName(name));
        // The temporary schema's views and triggers too: SQLite rewrites a TEMP trigger on
        // the table as it rewrites one of the main schema.
        std::unique_ptr<SQLiteResultCursor> cursor = database.executeQuery(
            QStringLiteral("SELECT type, name, tbl_name, sql, 0, rowid FROM main.sqlite_master WHERE sql IS NOT NULL AND ")
                + condition
                + QStringLiteral(" UNION ALL SELECT type, name, tbl_name, sql, 1, rowid FROM temp.sqlite_master "
                                 "WHERE type IN ('view', 'trigger') AND sql IS NOT NULL AND ")
                + condition + QStringLiteral(" ORDER BY 5, 6"),
            QVariantList{QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact))});
        if (!cursor) {
            spdlog::info("The rehearsal runs on the database itself: {}",
                         database.lastError().localizedDescription().toStdString());
            return false;
        }
        while (cursor->next()) {
            Entry entry{cursor->value(0).toString(), cursor->value(1).toString(), cursor->value(2).toString(),
                        cursor->value(3).toString(), cursor->value(4).toInt() == 1};
            const QString key = (entry.temporary ? QStringLiteral("temp ") : QString()) + entry.type + QLatin1Char('/')
                + SQLiteSchemaHealth::foldedName(entry.name);
            if (known.contains(key))
                continue;
            known.insert(key);
            *added << entries.size();
            entries << entry;
        }
        return true;
    };
    QStringList scopeKeys;
    for (const SQLiteSchemaHealth::ObjectName& object : scope)
        scopeKeys << object.type + QLatin1Char('/') + object.name;
    QList<qsizetype> pending;
    // The tables with their indexes, and the objects whose text names them.
    if (!readObjects(QStringLiteral("(type IN ('table', 'index') AND lower(tbl_name) IN (SELECT value FROM json_each(?1)))"),
                     tables, &pending)
        || !readObjects(QStringLiteral("lower(type || '/' || name) IN (SELECT value FROM json_each(?1))"), scopeKeys,
                        &pending))
        return nullptr;
    // What the chosen texts read comes along; a view's own reading too.
    while (!pending.isEmpty()) {
        if (entries.size() > MostObjects) {
            spdlog::info("The rehearsal runs on the database itself: the edit touches more than {} objects", MostObjects);
            return nullptr;
        }
        QStringList names;
        for (const qsizetype index : std::as_const(pending)) {
            const Entry& entry = entries.at(index);
            if (entry.type == QLatin1String("table") || entry.type == QLatin1String("index"))
                continue;
            const SQLiteLexer lexer(entry.sql);
            for (const SQLiteLexer::Lexeme& lexeme : lexer.lexemes()) {
                if (SQLiteLexer::isName(lexeme) || lexeme.kind == SQLiteLexer::Lexeme::Kind::String)
                    names << lexer.nameOf(lexeme);
            }
        }
        pending.clear();
        names.removeDuplicates();
        if (!names.isEmpty()
            && !readObjects(QStringLiteral("type IN ('table', 'view') AND lower(name) IN (SELECT value FROM json_each(?1))"),
                            names, &pending))
            return nullptr;
    }
    QList<qsizetype> order;
    for (qsizetype i = 0; i < entries.size(); ++i)
        order << i;
    const auto rank = [&entries](qsizetype index) {
        const QString& type = entries.at(index).type;
        return type == QLatin1String("table") ? 0 : type == QLatin1String("view") ? 1 : type == QLatin1String("index") ? 2 : 3;
    };
    std::sort(order.begin(), order.end(), [&rank](qsizetype a, qsizetype b) {
        return rank(a) != rank(b) ? rank(a) < rank(b) : a < b;
    });
    auto copy = SQLiteConnection::databaseWithPath(QStringLiteral(":memory:"));
    if (!copy->open())
        return nullptr;
    const auto refuse = [&copy](const QString& what) {
        spdlog::info("The rehearsal runs on the database itself: {} cannot be copied: {}", what.toStdString(),
                     copy->lastError().localizedDescription().toStdString());
        return nullptr;
    };
    // Tables and indexes are made by their statements, each with its own storage. The
    // views and triggers of the main schema, which have none, are written into the copy's
    // schema table at once and SQLite reads them in one pass: made one by one, each would
    // have SQLite search the whole schema table again, which on a few thousand objects
    // costs more than the rest of the copy. A text SQLite cannot read fails that pass as
    // its statement would have failed.
    QJsonArray stored;
    QList<qsizetype> temporary;
    if (!copy->executeUpdate(QStringLiteral("BEGIN")))
        return refuse(QStringLiteral("the schema"));
    for (const qsizetype index : std::as_const(order)) {
        const Entry& entry = entries.at(index);
        // SQLite makes its own tables itself.
        if (SQLiteLexer::sameText(QStringView(entry.name).left(7), u"sqlite_"))
            continue;
        if (entry.temporary) {
            temporary << index;
        } else if (entry.type == QLatin1String("view") || entry.type == QLatin1String("trigger")) {
            stored.append(QJsonArray{entry.type, entry.name, entry.tableName, entry.sql});
        } else if (!copy->executeUpdate(entry.sql)) {
            return refuse(vtFormat("the %@ %@", entry.type, entry.name));
        }
    }
    if (!stored.isEmpty()
        && !(copy->executeUpdate(QStringLiteral("PRAGMA writable_schema = ON"))
             && copy->executeUpdate(
                 QStringLiteral("INSERT INTO main.sqlite_master (type, name, tbl_name, rootpage, sql) "
                                "SELECT json_extract(value, '$[0]'), json_extract(value, '$[1]'), "
                                "json_extract(value, '$[2]'), 0, json_extract(value, '$[3]') FROM json_each(?1)"),
                 QVariantList{QString::fromUtf8(QJsonDocument(stored).toJson(QJsonDocument::Compact))})
             && copy->executeUpdate(QStringLiteral("PRAGMA writable_schema = RESET"))))
        return refuse(QStringLiteral("the views and triggers"));
    if (!copy->executeUpdate(QStringLiteral("COMMIT")))
        return refuse(QStringLiteral("the schema"));
    // The schema is read whole here: a view or trigger SQLite cannot make fails it.
    if (!copy->executeQuery(QStringLiteral("SELECT 1 FROM main.sqlite_master LIMIT 1")))
        return refuse(QStringLiteral("the views and triggers"));
    // The temporary schema's (a TEMP trigger made in the Query tab), by their statements.
    for (const qsizetype index : std::as_const(temporary)) {
        const Entry& entry = entries.at(index);
        if (!copy->executeUpdate(SQLiteSchemaHealth::creationStatement(entry.sql, true)))
            return refuse(vtFormat("the temporary %@ %@", entry.type, entry.name));
    }
    // The copy must answer as the database does.
    const SQLiteSchemaHealth original = SQLiteSchemaHealth::read(database, scope);
    // The whole copy: the rehearsal starts from it.
    SQLiteSchemaHealth copied = SQLiteSchemaHealth::read(*copy);
    for (const SQLiteSchemaHealth::ObjectState& object : original.objects()) {
        const SQLiteSchemaHealth::ObjectState* there = copied.object(object.type, object.name);
        if (!there || there->error.isEmpty() != object.error.isEmpty()
            || there->strictError.isEmpty() != object.strictError.isEmpty()) {
            spdlog::info("The rehearsal runs on the database itself: the {} {} compiles otherwise in a copy",
                         object.type.toStdString(), object.name.toStdString());
            return nullptr;
        }
    }
    *health = std::move(copied);
    return copy;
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
            wanted.insert(object.type + QLatin1Char('/') + SQLiteSchemaHealth::foldedName(object.name));
    }
    QList<Stored> objects;
    // The temporary schema's views and triggers too (a TEMP trigger on the table).
    if (auto cursor = m_database.executeQuery(
            QStringLiteral("SELECT type, name, tbl_name, sql, 0, rowid FROM main.sqlite_master "
                           "WHERE type IN ('table', 'view', 'trigger') AND sql IS NOT NULL "
                           "UNION ALL SELECT type, name, tbl_name, sql, 1, rowid FROM temp.sqlite_master "
                           "WHERE type IN ('view', 'trigger') AND sql IS NOT NULL ORDER BY 5, 6"))) {
        while (cursor->next()) {
            const QString type = cursor->value(0).toString();
            const QString name = cursor->value(1).toString();
            if (m_scope && !wanted.contains(type + QLatin1Char('/') + SQLiteSchemaHealth::foldedName(name)))
                continue;
            objects << Stored{type, name, cursor->value(2).toString(), cursor->value(3).toString(),
                              cursor->value(4).toInt() == 1};
        }
    }
    return objects;
}

QList<SQLiteSchemaRehearsal::Rewrite> SQLiteSchemaRehearsal::rewrites() const
{
    // The first stored object of each schema, type and name, as the schema lists them.
    const auto keyOf = [](const Stored& object) {
        return (object.temporary ? QStringLiteral("temp ") : QString()) + object.type + QLatin1Char('/') + object.name;
    };
    QHash<QString, const Stored*> before;
    before.reserve(m_storedBefore.size());
    for (const Stored& earlier : m_storedBefore) {
        const QString key = keyOf(earlier);
        if (!before.contains(key))
            before.insert(key, &earlier);
    }
    QList<Rewrite> rewrites;
    for (const Stored& now : stored()) {
        const Stored* earlier = before.value(keyOf(now));
        if (earlier && earlier->sql != now.sql)
            rewrites << Rewrite{now.type, now.name, now.tableName, earlier->sql, now.sql, now.temporary};
    }
    return rewrites;
}

QList<SQLiteSchemaHealth::ObjectState> SQLiteSchemaRehearsal::newlyBroken() const
{
    return SQLiteSchemaHealth::newlyBroken(
        m_before, m_scope ? SQLiteSchemaHealth::read(m_database, *m_scope) : SQLiteSchemaHealth::read(m_database));
}
