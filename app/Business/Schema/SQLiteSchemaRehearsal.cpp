#include "SQLiteSchemaRehearsal.h"

#include "SQLiteConnection.h"
#include "SQLiteLexer.h"
#include "SQLiteResultCursor.h"

#include <QHash>
#include <QMap>

#include <spdlog/spdlog.h>

#include <algorithm>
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

SQLiteSchemaRehearsal::SQLiteSchemaRehearsal(std::shared_ptr<SQLiteConnection> copy)
    : m_copy(std::move(copy))
    , m_database(*m_copy)
    , m_foreignKeys(*m_copy, "foreign_keys")
{
    m_savepoint.emplace(m_database, QStringLiteral("SchemaRehearsalSavePoint"));
    if (!m_savepoint->isActive())
        return;
    m_before = SQLiteSchemaHealth::read(m_database);
    m_storedBefore = stored();
}

std::unique_ptr<SQLiteSchemaRehearsal> SQLiteSchemaRehearsal::start(SQLiteConnection& database,
                                                                    const QStringList& tables)
{
    if (std::shared_ptr<SQLiteConnection> copy = privateCopy(database, tables)) {
        std::unique_ptr<SQLiteSchemaRehearsal> rehearsal(new SQLiteSchemaRehearsal(std::move(copy)));
        if (rehearsal->isActive())
            return rehearsal;
    }
    return std::make_unique<SQLiteSchemaRehearsal>(database, tables);
}

std::shared_ptr<SQLiteConnection> SQLiteSchemaRehearsal::privateCopy(SQLiteConnection& database,
                                                                     const QStringList& tables)
{
    // More objects than this and the copy costs what it saves.
    constexpr qsizetype MostObjects = 400;
    struct Entry
    {
        QString type;
        QString name;
        QString tableName;
        QString sql;
    };
    QList<Entry> entries;
    QHash<QString, qsizetype> byName; // "type/name" in lower case
    QHash<QString, qsizetype> readable; // tables and views by lower-case name
    if (auto cursor = database.executeQuery(QStringLiteral(
            "SELECT type, name, tbl_name, sql FROM main.sqlite_master WHERE sql IS NOT NULL ORDER BY rowid"))) {
        while (cursor->next()) {
            Entry entry{cursor->value(0).toString(), cursor->value(1).toString(), cursor->value(2).toString(),
                        cursor->value(3).toString()};
            const QString lower = entry.name.toLower();
            byName.insert(entry.type + QLatin1Char('/') + lower, entries.size());
            if ((entry.type == QLatin1String("table") || entry.type == QLatin1String("view")) && !readable.contains(lower))
                readable.insert(lower, entries.size());
            entries << entry;
        }
    } else {
        return nullptr;
    }
    const QList<SQLiteSchemaHealth::ObjectName> scope = SQLiteSchemaHealth::objectsNaming(database, tables);
    QSet<qsizetype> chosen;
    QList<qsizetype> pending;
    const auto choose = [&](qsizetype index) {
        if (index < 0 || chosen.contains(index))
            return;
        chosen.insert(index);
        pending << index;
    };
    QSet<QString> edited;
    for (const QString& table : tables) {
        edited.insert(table.toLower());
        choose(byName.value(QStringLiteral("table/") + table.toLower(), -1));
    }
    for (const SQLiteSchemaHealth::ObjectName& object : scope)
        choose(byName.value(object.type + QLatin1Char('/') + object.name.toLower(), -1));
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (entries.at(i).type == QLatin1String("index") && edited.contains(entries.at(i).tableName.toLower()))
            choose(i);
    }
    // What the chosen texts read comes along; a view's own reading too.
    while (!pending.isEmpty()) {
        if (chosen.size() > MostObjects)
            return nullptr;
        const Entry& entry = entries.at(pending.takeFirst());
        if (entry.type == QLatin1String("table") || entry.type == QLatin1String("index"))
            continue;
        const SQLiteLexer lexer(entry.sql);
        for (const SQLiteLexer::Lexeme& lexeme : lexer.lexemes()) {
            if (SQLiteLexer::isName(lexeme))
                choose(readable.value(lexer.nameOf(lexeme).toLower(), -1));
        }
    }
    QList<qsizetype> order(chosen.begin(), chosen.end());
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
    for (const qsizetype index : std::as_const(order)) {
        const Entry& entry = entries.at(index);
        // SQLite makes its own tables itself.
        if (entry.name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive))
            continue;
        if (!copy->executeUpdate(entry.sql)) {
            spdlog::info("The rehearsal runs on the database itself: the {} {} cannot be copied: {}",
                         entry.type.toStdString(), entry.name.toStdString(),
                         copy->lastError().localizedDescription().toStdString());
            return nullptr;
        }
    }
    // The copy must answer as the database does.
    const SQLiteSchemaHealth original = SQLiteSchemaHealth::read(database, scope);
    const SQLiteSchemaHealth copied = SQLiteSchemaHealth::read(*copy, scope);
    for (const SQLiteSchemaHealth::ObjectState& object : original.objects()) {
        const SQLiteSchemaHealth::ObjectState* there = copied.object(object.type, object.name);
        if (!there || there->error.isEmpty() != object.error.isEmpty()) {
            spdlog::info("The rehearsal runs on the database itself: the {} {} compiles otherwise in a copy",
                         object.type.toStdString(), object.name.toStdString());
            return nullptr;
        }
    }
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
