#include "SQLiteSchemaHealth.h"

#include "SQLiteConnection.h"
#include "SQLiteLexer.h"
#include "SQLiteResultCursor.h"
#include "SQLiteSavepoint.h"
#include "SQLiteStatementDescription.h"
#include "SQLiteTable.h"
#include "VTFormat.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <optional>
#include <vector>

// The statements of a look-up that prepared with double-quoted text read only as a name
// (preparedKey()), and the assignable columns of the tables whose triggers it compiled, by
// folded name.
struct SQLiteSchemaHealth::Prepared
{
    QSet<QString> clean;
    QHash<QString, QStringList> columns;
};

namespace {

const QString HealthSavepoint = QStringLiteral("SchemaHealthSavePoint");

// SQLite's answers to preparing `sql` (never stepped, so nothing runs): `error` when it
// does not prepare even with a double-quoted text that names nothing read as a string,
// `strictError` when it prepares only so. Both empty when it prepares as SQLite's ALTER
// TABLE checks it, double-quoted text read only as a name; read so first, as nearly
// every text prepares that way.
struct Compiled
{
    QString error;
    QString strictError;
    [[nodiscard]] bool isClean() const { return error.isEmpty() && strictError.isEmpty(); }
    friend bool operator==(const Compiled&, const Compiled&) = default;
};

// A name's fingerprint as SQLite compares names (ASCII letters without case): the same for
// names SQLite takes for one, and for two others as good as never (64-bit FNV-1a). A text
// matched by chance is only asked about once more.
quint64 nameFingerprint(QStringView name)
{
    quint64 hash = 14695981039346656037ULL;
    for (const QChar c : name) {
        char16_t unit = c.unicode();
        if (unit >= u'A' && unit <= u'Z')
            unit = char16_t(unit + (u'a' - u'A'));
        hash = (hash ^ unit) * 1099511628211ULL;
    }
    return hash;
}

QString errorText(const VTError& error)
{
    const QString text = error.localizedDescription();
    return text.isEmpty() ? QStringLiteral("unknown error") : text;
}

// With `touches`, what the statement reads and writes lands there as it prepared: read
// only as a name where it prepares so, else as the connection reads double quotes.
Compiled compile(SQLiteConnection& database, const QString& sql, SQLiteStatementDescription* touches = nullptr)
{
    VTError strict;
    if (database.prepares(sql, SQLiteConnection::QuotedText::OnlyName, touches, &strict))
        return {};
    if (touches)
        *touches = SQLiteStatementDescription();
    VTError lenient;
    if (database.prepares(sql, SQLiteConnection::QuotedText::MayBeString, touches, &lenient))
        return {QString(), errorText(strict)};
    return {errorText(lenient), errorText(strict)};
}

// The columns of each of `tables` that an UPDATE can set (generated and hidden ones
// cannot), keyed by the folded name; read in one statement, since a look-up may ask
// about thousands of tables.
QHash<QString, QStringList> assignableColumns(SQLiteConnection& database, const QStringList& tables)
{
    QHash<QString, QStringList> columns;
    if (tables.isEmpty())
        return columns;
    QJsonArray names;
    for (const QString& table : tables)
        names.append(table);
    if (auto cursor = database.executeQuery(
            QStringLiteral("SELECT t.value, c.name, c.hidden FROM json_each(?1) AS t, pragma_table_xinfo(t.value, 'main') AS c "
                           "ORDER BY t.key, c.cid"),
            QVariantList{QString::fromUtf8(QJsonDocument(names).toJson(QJsonDocument::Compact))})) {
        while (cursor->next()) {
            QStringList& list = columns[SQLiteSchemaHealth::foldedName(cursor->value(0).toString())];
            if (cursor->value(2).toInt() == 0)
                list << cursor->value(1).toString();
        }
    }
    return columns;
}

// What preparing the INSERT, UPDATE and DELETE of `table` answers, in that order: the
// statements that make SQLite compile the triggers on it. The UPDATE sets every column,
// so that every UPDATE OF trigger on a column the table has fires.
// The key under which a look-up keeps what a statement of `kind` ("view" for the SELECT
// of a view; "insert", "update" or "delete" for the statements firing a table's triggers)
// answered for `name`.
QString preparedKey(const char* kind, const QString& name)
{
    return QLatin1String(kind) + QLatin1Char('/') + SQLiteSchemaHealth::foldedName(name);
}

// The statements `changeStatementErrors` prepares, in that order; an empty one for an
// UPDATE with no column to set.
QStringList changeStatements(const QString& table, const QStringList& columns)
{
    const QString name = SQLiteTable::escapeTableNamed(table);
    QStringList assignments;
    for (const QString& column : columns) {
        const QString quoted = SQLiteTable::escapeTableNamed(column);
        assignments << vtFormat("%@ = %@", quoted, quoted);
    }
    return {vtFormat("INSERT INTO %@ DEFAULT VALUES", name),
            assignments.isEmpty() ? QString() : vtFormat("UPDATE %@ SET %@ WHERE 0", name, assignments.join(", ")),
            vtFormat("DELETE FROM %@ WHERE 0", name)};
}

constexpr const char* ChangeKinds[] = {"insert", "update", "delete"};

// What `clean` holds (statements known to prepare on this very schema) is not prepared again.
QList<Compiled> changeStatementErrors(SQLiteConnection& database, const QString& table, const QStringList& columns,
                                      const QSet<QString>* clean = nullptr)
{
    const QStringList statements = changeStatements(table, columns);
    QList<Compiled> answers;
    for (qsizetype i = 0; i < statements.size(); ++i) {
        const bool known = clean && clean->contains(preparedKey(ChangeKinds[i], table));
        answers << (statements.at(i).isEmpty() || known ? Compiled() : compile(database, statements.at(i)));
    }
    return answers;
}

// The column list of an UPDATE OF trigger: the names, and where "OF name, ..." stands in
// the text. No names for any other trigger.
struct UpdateOfList
{
    QStringList columns;
    qsizetype start = -1;
    qsizetype end = -1;
};

UpdateOfList updateOfList(const QString& sql)
{
    UpdateOfList list;
    const SQLiteLexer lexer(sql);
    qsizetype i = 0;
    // The event stands after the trigger's name and before the ON of its head.
    while (i < lexer.size() && !lexer.isKeywordAt(i, {"TRIGGER"}))
        ++i;
    for (; i < lexer.size() && !lexer.isKeywordAt(i, {"ON", "BEGIN"}); ++i) {
        if (!lexer.isKeywordAt(i, {"UPDATE"}) || !lexer.isKeywordAt(i + 1, {"OF"}))
            continue;
        qsizetype at = i + 2;
        while (at < lexer.size() && SQLiteLexer::isName(lexer.at(at))) {
            list.columns << lexer.nameOf(lexer.at(at));
            list.end = lexer.at(at).end;
            if (!lexer.isSymbolAt(at + 1, ','))
                break;
            at += 2;
        }
        if (!list.columns.isEmpty())
            list.start = lexer.at(i + 1).start;
        break;
    }
    return list;
}

bool namesAnyColumn(const QStringList& names, const QStringList& columns)
{
    return std::any_of(names.begin(), names.end(), [&columns](const QString& name) {
        return std::any_of(columns.begin(), columns.end(),
                           [&name](const QString& column) { return SQLiteLexer::sameText(name, column); });
    });
}

// The triggers of one table, compiled one by one: each alone on the table, the others
// dropped in a savepoint that is rolled back. An UPDATE OF trigger whose columns are all
// gone is made without its column list, so that the UPDATE fires it.
void compileTriggersOneByOne(SQLiteConnection& database, const QString& table, const QStringList& columns,
                             QList<SQLiteSchemaHealth::ObjectState*>& triggers)
{
    SQLiteSavepoint savepoint(database, HealthSavepoint);
    if (!savepoint.isActive()) {
        for (SQLiteSchemaHealth::ObjectState* trigger : triggers)
            trigger->error = savepoint.error().localizedDescription();
        return;
    }
    // Every trigger on the table goes, those the read does not cover too (their ON
    // clause may spell the table otherwise): another's failure would hide this one's.
    QStringList drops;
    if (auto cursor = database.executeQuery(
            QStringLiteral("SELECT 'main', name FROM main.sqlite_master WHERE type = 'trigger' AND tbl_name = ?1 COLLATE NOCASE "
                           "UNION ALL SELECT 'temp', name FROM temp.sqlite_master WHERE type = 'trigger' "
                           "AND tbl_name = ?1 COLLATE NOCASE"),
            QVariantList{table})) {
        while (cursor->next())
            drops << vtFormat("DROP TRIGGER %@.%@", cursor->value(0).toString(),
                              SQLiteTable::escapeTableNamed(cursor->value(1).toString()));
    }
    for (const QString& drop : std::as_const(drops))
        database.executeUpdate(drop);
    const QList<Compiled> baseline = changeStatementErrors(database, table, columns);
    for (SQLiteSchemaHealth::ObjectState* trigger : triggers) {
        QString sql = trigger->sql;
        const UpdateOfList list = updateOfList(sql);
        if (!list.columns.isEmpty() && !namesAnyColumn(list.columns, columns))
            sql.remove(list.start, list.end - list.start);
        if (!database.executeUpdate(sql)) {
            trigger->error = database.lastError().localizedDescription();
            continue;
        }
        // What the statements answer with the trigger that they did not without it, read
        // each way of reading double-quoted text.
        const QList<Compiled> alone = changeStatementErrors(database, table, columns);
        for (qsizetype i = 0; i < alone.size(); ++i) {
            const Compiled& was = i < baseline.size() ? baseline.at(i) : Compiled();
            const Compiled& is = alone.at(i);
            if (trigger->error.isEmpty() && !is.error.isEmpty() && is.error != was.error)
                trigger->error = is.error;
            if (trigger->strictError.isEmpty() && !is.strictError.isEmpty() && is.strictError != was.strictError)
                trigger->strictError = is.strictError;
        }
        if (!trigger->error.isEmpty() && trigger->strictError.isEmpty())
            trigger->strictError = trigger->error;
        database.executeUpdate(vtFormat("DROP TRIGGER %@", SQLiteTable::escapeTableNamed(trigger->name)));
    }
    savepoint.rollback();
}

QList<QStringList> pragmaRows(SQLiteConnection& database, const QString& sql, const QString& table, QString* error)
{
    QList<QStringList> rows;
    std::unique_ptr<SQLiteResultCursor> cursor = database.executeQuery(sql, QVariantList{table});
    if (!cursor) {
        *error = database.lastError().localizedDescription();
        return rows;
    }
    while (cursor->next()) {
        QStringList values;
        for (int i = 0; i < cursor->columnCount(); ++i)
            values << cursor->value(i).toString();
        rows << values;
    }
    if (cursor->stepError().isSet())
        *error = cursor->stepError().localizedDescription();
    return rows;
}

QString renamedTable(const QMap<QString, QString>& renamed, const QString& name)
{
    for (auto it = renamed.constBegin(); it != renamed.constEnd(); ++it) {
        if (SQLiteLexer::sameText(it.key(), name))
            return it.value();
    }
    return name;
}

QString describe(const SQLiteSchemaHealth::KeyViolation& violation)
{
    if (!violation.error.isEmpty())
        return vtFormat("%@: %@", violation.table, violation.error);
    return vtFormat("%@ → %@", violation.table, violation.parent);
}

} // namespace

SQLiteSchemaHealth SQLiteSchemaHealth::read(SQLiteConnection& database)
{
    return readObjects(database, nullptr);
}

namespace {

QVariantList schemaKeyOf(SQLiteConnection& database)
{
    QVariantList key;
    for (const QString& sql : {QStringLiteral("PRAGMA main.schema_version"), QStringLiteral("PRAGMA temp.schema_version"),
                               QStringLiteral("SELECT count(*), total(length(sql)) FROM main.sqlite_master")}) {
        auto cursor = database.executeQuery(sql);
        if (!cursor || !cursor->next())
            return {};
        for (int column = 0; column < cursor->columnCount(); ++column)
            key << cursor->value(column);
    }
    return key;
}

// A schema as the reads kept below know it again: the connection and its file, the schema
// cookies of main and temp (SQLite changes them with every change of the schema, and a
// rollback puts them back) and the size of the stored texts. None for a private copy in
// memory, which may be made again at the same address.
struct SchemaIdentity
{
    const SQLiteConnection* connection = nullptr;
    QString path;
    QVariantList key;

    static std::optional<SchemaIdentity> of(SQLiteConnection& database)
    {
        const QString path = database.databasePath();
        if (path.isEmpty() || path == QLatin1String(":memory:"))
            return std::nullopt;
        QVariantList key = schemaKeyOf(database);
        if (key.isEmpty())
            return std::nullopt;
        return SchemaIdentity{&database, path, std::move(key)};
    }
    friend bool operator==(const SchemaIdentity&, const SchemaIdentity&) = default;
};

// What an edit's look-up found last, for the edit that follows it (the confirm sheet's list,
// then the edit's checks, ask the same): reused while the schema is the one it was found
// for.
struct NamingLookUp
{
    SchemaIdentity schema;
    QStringList tables;
    QList<SQLiteSchemaHealth::ObjectName> found;
    // Kept only from a look-up outside a transaction, as the reads that use it are.
    SQLiteSchemaHealth::Prepared prepared;
};

QMutex lastNamingMutex;
std::optional<NamingLookUp> lastNaming;

} // namespace

QList<SQLiteSchemaHealth::ObjectName> SQLiteSchemaHealth::objectsNaming(SQLiteConnection& database,
                                                                        const QStringList& tables)
{
    QStringList folded;
    for (const QString& table : tables)
        folded << foldedName(table);
    const std::optional<SchemaIdentity> schema = SchemaIdentity::of(database);
    if (schema) {
        QMutexLocker locker(&lastNamingMutex);
        if (lastNaming && lastNaming->schema == *schema && lastNaming->tables == folded)
            return lastNaming->found;
    }
    Prepared prepared;
    QList<ObjectName> found = objectsNamingInSchema(database, tables, &prepared);
    // Read again: a schema that changed meanwhile keeps nothing.
    if (schema && SchemaIdentity::of(database) == schema) {
        QMutexLocker locker(&lastNamingMutex);
        lastNaming = NamingLookUp{*schema, folded, found, database.inTransaction() ? Prepared() : std::move(prepared)};
    }
    return found;
}

namespace {

// What the last read of a scope answered, for the next read of the same scope while the
// schema is the one it was read on: the confirm sheet reads the objects an edit touches
// as they stand, and so does the edit after it. Only outside a transaction, where the
// schema's identity is that of what is committed.
struct ScopeRead
{
    SchemaIdentity schema;
    QStringList scope;
    SQLiteSchemaHealth health;
};

QMutex lastScopeReadMutex;
std::optional<ScopeRead> lastScopeRead;

} // namespace

SQLiteSchemaHealth SQLiteSchemaHealth::read(SQLiteConnection& database, const QList<ObjectName>& scope)
{
    const std::optional<SchemaIdentity> schema =
        database.inTransaction() ? std::nullopt : SchemaIdentity::of(database);
    if (!schema)
        return readObjects(database, &scope);
    QStringList keys;
    for (const ObjectName& object : scope)
        keys << object.type + QLatin1Char('/') + foldedName(object.name);
    keys.sort();
    keys.removeDuplicates();
    {
        QMutexLocker locker(&lastScopeReadMutex);
        if (lastScopeRead && lastScopeRead->schema == *schema && lastScopeRead->scope == keys)
            return lastScopeRead->health;
    }
    // What the look-up of this schema prepared need not be prepared again.
    std::optional<Prepared> prepared;
    {
        QMutexLocker locker(&lastNamingMutex);
        if (lastNaming && lastNaming->schema == *schema)
            prepared = lastNaming->prepared;
    }
    SQLiteSchemaHealth health = readObjects(database, &scope, prepared ? &*prepared : nullptr);
    if (SchemaIdentity::of(database) == schema) {
        QMutexLocker locker(&lastScopeReadMutex);
        lastScopeRead = ScopeRead{*schema, keys, health};
    }
    return health;
}

QList<SQLiteSchemaHealth::ObjectName> SQLiteSchemaHealth::objectsNamingInSchema(SQLiteConnection& database,
                                                                                const QStringList& tables,
                                                                                Prepared* prepared)
{
    // Every view and trigger of main and temp, with the names its text holds: words,
    // quoted names in each quoting SQLite accepts ("x", [x], `x`) and strings ('x', which
    // SQLite takes for a name where one is expected), folded as SQLite compares names.
    // A text is lexed only when it holds one of the names looked for as plain characters
    // in any letter case: most texts of a wide schema never name the table.
    struct Text
    {
        ObjectName object;
        QString tableName;
        QString sql;
        // The fingerprints of the names, sorted.
        std::optional<std::vector<quint64>> names;

        const std::vector<quint64>& lexedNames()
        {
            if (!names) {
                names.emplace();
                const SQLiteLexer lexer(sql);
                for (const SQLiteLexer::Lexeme& lexeme : lexer.lexemes()) {
                    if (lexeme.kind == SQLiteLexer::Lexeme::Kind::Word)
                        names->push_back(nameFingerprint(lexer.text(lexeme)));
                    else if (lexeme.kind == SQLiteLexer::Lexeme::Kind::Quoted
                             || lexeme.kind == SQLiteLexer::Lexeme::Kind::String)
                        names->push_back(nameFingerprint(lexer.nameOf(lexeme)));
                }
                std::sort(names->begin(), names->end());
                names->erase(std::unique(names->begin(), names->end()), names->end());
            }
            return *names;
        }
        bool namesOneOf(const QSet<quint64>& fingerprints)
        {
            const std::vector<quint64>& own = lexedNames();
            return std::any_of(own.begin(), own.end(), [&](quint64 name) { return fingerprints.contains(name); });
        }
    };
    QList<Text> texts;
    if (auto cursor = database.executeQuery(
            QStringLiteral("SELECT type, name, tbl_name, sql FROM main.sqlite_master WHERE type IN ('view', 'trigger') "
                           "AND sql IS NOT NULL UNION ALL "
                           "SELECT type, name, tbl_name, sql FROM temp.sqlite_master WHERE type IN ('view', 'trigger') "
                           "AND sql IS NOT NULL"))) {
        while (cursor->next())
            texts << Text{{cursor->value(0).toString(), cursor->value(1).toString()},
                          cursor->value(2).toString(),
                          cursor->value(3).toString(),
                          std::nullopt};
    }
    // Whether `text` may name one of `names`. A name that holds a quote character is
    // written with it doubled inside some quotings, so its characters need not stand in
    // the text as they are: then every text may. Against many names at once (the views
    // of a second round) lexing the text is the cheaper test.
    const auto mayName = [](const Text& text, const QSet<QString>& names) {
        constexpr qsizetype MostNamesSearched = 8;
        if (names.size() > MostNamesSearched)
            return true;
        for (const QString& name : names) {
            if (name.contains(QLatin1Char('"')) || name.contains(QLatin1Char('\'')) || name.contains(QLatin1Char('`'))
                || name.contains(QLatin1Char(']')) || SQLiteLexer::containsFolded(text.sql, name))
                return true;
        }
        return false;
    };

    QSet<QString> targets;
    for (const QString& table : tables)
        targets.insert(foldedName(table));
    // The objects whose text names a target, and, since what reads a view can break
    // with it, those whose text names such a view, and so on.
    QList<qsizetype> candidates;
    QSet<qsizetype> taken;
    QSet<QString> pending = targets;
    QSet<QString> named = targets;
    while (!pending.isEmpty()) {
        QSet<QString> next;
        QSet<quint64> fingerprints;
        for (const QString& name : std::as_const(pending))
            fingerprints.insert(nameFingerprint(name));
        for (qsizetype i = 0; i < texts.size(); ++i) {
            if (taken.contains(i) || !mayName(texts.at(i), pending) || !texts[i].namesOneOf(fingerprints))
                continue;
            taken.insert(i);
            candidates << i;
            const QString folded = foldedName(texts.at(i).object.name);
            if (texts.at(i).object.type == QLatin1String("view") && !named.contains(folded)) {
                named.insert(folded);
                next.insert(folded);
            }
        }
        pending = next;
    }
    std::sort(candidates.begin(), candidates.end());

    // A name in a text may be anything else (a column, an alias, a string): SQLite itself
    // tells which candidates read or write a target, through the views and triggers they
    // use, from the statements it prepares for them (never run). Only what it answers for
    // surely is left out; a view that does not compile, or a trigger SQLite does not fire
    // with the statements below, stays in.
    const bool targetsAreTables = [&] {
        for (const QString& table : tables) {
            auto cursor = database.executeQuery(
                QStringLiteral("SELECT 1 FROM main.sqlite_master WHERE type = 'view' AND name = ? COLLATE NOCASE "
                               "UNION ALL SELECT 1 FROM temp.sqlite_master WHERE type = 'view' AND name = ? COLLATE NOCASE"),
                QVariantList{table, table});
            if (!cursor || cursor->next())
                return false;
        }
        return true;
    }();
    QSet<QString> views;
    for (const Text& text : std::as_const(texts)) {
        if (text.object.type == QLatin1String("view"))
            views.insert(foldedName(text.object.name));
    }
    // Prepares `sql` as a read of the objects' health compiles it and notes what it
    // touches; a clean answer is kept under `key` for that read. Whether it prepared.
    const auto describe = [&database, prepared](const QString& key, const QString& sql,
                                                SQLiteStatementDescription* touches) {
        const Compiled compiled = compile(database, sql, touches);
        if (compiled.isClean())
            prepared->clean.insert(key);
        return compiled.error.isEmpty();
    };
    // What a view reads and writes through everything it uses; none when it does not
    // compile.
    QHash<QString, std::optional<QSet<QString>>> viewReads;
    const auto readsOfView = [&](const QString& folded) -> const std::optional<QSet<QString>>& {
        auto found = viewReads.find(folded);
        if (found == viewReads.end()) {
            SQLiteStatementDescription description;
            std::optional<QSet<QString>> reads;
            if (describe(preparedKey("view", folded),
                         vtFormat("SELECT * FROM %@ LIMIT 0", SQLiteTable::escapeTableNamed(folded)), &description))
                reads = description.touchedTables;
            found = viewReads.insert(folded, reads);
        }
        return found.value();
    };
    QSet<qsizetype> leftOut;
    if (targetsAreTables) {
        QMap<QString, QList<qsizetype>> triggersOfTable;
        for (const qsizetype i : std::as_const(candidates)) {
            const Text& text = texts.at(i);
            if (text.object.type == QLatin1String("view")) {
                const std::optional<QSet<QString>>& reads = readsOfView(foldedName(text.object.name));
                if (reads && !reads->intersects(targets))
                    leftOut.insert(i);
            } else if (!targets.contains(foldedName(text.tableName))) {
                triggersOfTable[foldedName(text.tableName)] << i;
            }
        }
        QStringList triggerTables;
        for (auto it = triggersOfTable.cbegin(); it != triggersOfTable.cend(); ++it)
            triggerTables << texts.at(it->constFirst()).tableName;
        const QHash<QString, QStringList> columnsOfTables = assignableColumns(database, triggerTables);
        for (auto it = triggersOfTable.cbegin(); it != triggersOfTable.cend(); ++it) {
            // The statements that fire every trigger of the table compile them; SQLite
            // names the trigger (or the view inside it) that each read or write is for.
            const QString table = texts.at(it->constFirst()).tableName;
            const QStringList columns = columnsOfTables.value(it.key());
            prepared->columns.insert(it.key(), columns);
            const QStringList statements = changeStatements(table, columns);
            QHash<QString, QSet<QString>> touchedBy;
            bool allPrepared = true;
            for (qsizetype s = 0; s < statements.size(); ++s) {
                if (statements.at(s).isEmpty())
                    continue;
                SQLiteStatementDescription description;
                if (!describe(preparedKey(ChangeKinds[s], table), statements.at(s), &description)) {
                    allPrepared = false;
                    break;
                }
                for (auto by = description.touchedBy.cbegin(); by != description.touchedBy.cend(); ++by)
                    touchedBy[by.key()].unite(by.value());
            }
            if (!allPrepared)
                continue;
            for (const qsizetype i : it.value()) {
                // A trigger those statements did not fire was not asked about.
                const QStringList updateOf = updateOfList(texts.at(i).sql).columns;
                if (!updateOf.isEmpty() && !namesAnyColumn(updateOf, columns))
                    continue;
                const auto own = touchedBy.constFind(foldedName(texts.at(i).object.name));
                if (own == touchedBy.cend())
                    continue;
                bool depends = own->intersects(targets);
                for (const QString& used : own.value()) {
                    if (depends)
                        break;
                    if (views.contains(used)) {
                        const std::optional<QSet<QString>>& reads = readsOfView(used);
                        depends = !reads || reads->intersects(targets);
                    }
                }
                if (!depends)
                    leftOut.insert(i);
            }
        }
    }

    QList<ObjectName> found;
    for (const qsizetype i : std::as_const(candidates)) {
        if (!leftOut.contains(i))
            found << texts.at(i).object;
    }
    // The tables whose foreign keys point at a target: SQLite rewrites their text when a
    // column they name is renamed.
    QSet<QString> seen;
    for (const QString& table : tables) {
        for (const QString& referencing : referencingTables(database, table)) {
            const QString folded = foldedName(referencing);
            if (targets.contains(folded) || seen.contains(folded))
                continue;
            seen.insert(folded);
            found << ObjectName{QStringLiteral("table"), referencing};
        }
    }
    return found;
}

QString SQLiteSchemaHealth::creationStatement(const QString& sql, bool temporary)
{
    if (!temporary)
        return sql;
    static const QRegularExpression head(QStringLiteral("^\\s*CREATE\\s+(TRIGGER|VIEW)\\b"),
                                         QRegularExpression::CaseInsensitiveOption);
    QString statement = sql;
    const QRegularExpressionMatch match = head.match(statement);
    if (match.hasMatch())
        statement.replace(match.capturedStart(), match.capturedLength(),
                          QStringLiteral("CREATE TEMP ") + match.captured(1));
    return statement;
}

QStringList SQLiteSchemaHealth::updateOfColumns(const QString& triggerSql)
{
    return updateOfList(triggerSql).columns;
}

QString SQLiteSchemaHealth::foldedName(const QString& name)
{
    return SQLiteLexer::foldedName(name);
}

bool SQLiteSchemaHealth::covers(const QString& type, const QString& name) const
{
    return m_whole || object(type, name) != nullptr;
}

SQLiteSchemaHealth SQLiteSchemaHealth::readObjects(SQLiteConnection& database, const QList<ObjectName>* scope,
                                                   const Prepared* prepared)
{
    SQLiteSchemaHealth health;
    health.m_whole = scope == nullptr;
    QSet<QString> wanted;
    if (scope) {
        for (const ObjectName& object : *scope)
            wanted.insert(object.type + QLatin1Char('/') + foldedName(object.name));
    }
    if (scope && wanted.isEmpty())
        return health;
    // A scope is picked by SQLite, from a JSON array of "type/name" in lower case.
    QJsonArray scopeKeys;
    for (const QString& key : std::as_const(wanted))
        scopeKeys.append(key);
    if (auto cursor = database.executeQuery(
            // The temporary schema's views and triggers too: a TEMP trigger may stand on a
            // table of the main schema.
            scope ? QStringLiteral("SELECT type, name, tbl_name, sql, 0, rowid FROM main.sqlite_master WHERE type IN ('view', 'trigger') "
                                   "AND sql IS NOT NULL AND lower(type || '/' || name) IN (SELECT value FROM json_each(?1)) "
                                   "UNION ALL SELECT type, name, tbl_name, sql, 1, rowid FROM temp.sqlite_master "
                                   "WHERE type IN ('view', 'trigger') "
                                   "AND sql IS NOT NULL AND lower(type || '/' || name) IN (SELECT value FROM json_each(?1)) "
                                   "ORDER BY 5, 6")
                  : QStringLiteral("SELECT type, name, tbl_name, sql, 0, rowid FROM main.sqlite_master WHERE type IN ('view', 'trigger') "
                                   "AND sql IS NOT NULL UNION ALL SELECT type, name, tbl_name, sql, 1, rowid FROM temp.sqlite_master "
                                   "WHERE type IN ('view', 'trigger') AND sql IS NOT NULL ORDER BY 5, 6"),
            scope ? QVariantList{QString::fromUtf8(QJsonDocument(scopeKeys).toJson(QJsonDocument::Compact))}
                  : QVariantList())) {
        while (cursor->next()) {
            const QString type = cursor->value(0).toString();
            const QString name = cursor->value(1).toString();
            if (scope && !wanted.contains(type + QLatin1Char('/') + foldedName(name)))
                continue;
            health.m_objects << ObjectState{type, name, cursor->value(2).toString(), cursor->value(3).toString(),
                                            QString(), cursor->value(4).toInt() == 1};
        }
    }
    // The triggers by their table, as SQLite compares names: the ON clauses of one table's
    // triggers may spell it in other letter cases.
    QMap<QString, QList<ObjectState*>> triggersOfTable;
    for (ObjectState& object : health.m_objects) {
        if (object.type == QLatin1String("view")) {
            const Compiled compiled = prepared && prepared->clean.contains(preparedKey("view", object.name))
                ? Compiled()
                : compile(database, vtFormat("SELECT * FROM %@ LIMIT 0", SQLiteTable::escapeTableNamed(object.name)));
            object.error = compiled.error;
            object.strictError = compiled.strictError;
        } else
            triggersOfTable[foldedName(object.tableName)] << &object;
    }
    // The columns the look-up read already, and the others in one statement.
    QHash<QString, QStringList> columnsOfTables = prepared ? prepared->columns : QHash<QString, QStringList>();
    QStringList unread;
    for (auto it = triggersOfTable.cbegin(); it != triggersOfTable.cend(); ++it) {
        if (!columnsOfTables.contains(it.key()))
            unread << it->constFirst()->tableName;
    }
    columnsOfTables.insert(assignableColumns(database, unread));
    for (auto it = triggersOfTable.begin(); it != triggersOfTable.end(); ++it) {
        const QString table = it->constFirst()->tableName;
        const QStringList columns = columnsOfTables.value(it.key());
        // With every trigger in place the statements prepare: each trigger they fire
        // compiles. Only an UPDATE OF trigger on columns the table lacks is not fired.
        const QList<Compiled> all =
            changeStatementErrors(database, table, columns, prepared ? &prepared->clean : nullptr);
        const bool allPrepare = std::all_of(all.begin(), all.end(), [](const Compiled& c) { return c.isClean(); });
        const bool allFire = std::all_of(it->begin(), it->end(), [&columns](const ObjectState* trigger) {
            const QStringList names = updateOfList(trigger->sql).columns;
            return names.isEmpty() || namesAnyColumn(names, columns);
        });
        if (allPrepare && allFire)
            continue;
        compileTriggersOneByOne(database, table, columns, it.value());
    }
    return health;
}

const SQLiteSchemaHealth::ObjectState* SQLiteSchemaHealth::object(const QString& type, const QString& name) const
{
    for (const ObjectState& state : m_objects) {
        if (state.type == type && SQLiteLexer::sameText(state.name, name))
            return &state;
    }
    return nullptr;
}

QList<SQLiteSchemaHealth::ObjectState> SQLiteSchemaHealth::brokenObjects() const
{
    QList<ObjectState> broken;
    for (const ObjectState& state : m_objects) {
        if (!state.error.isEmpty())
            broken << state;
    }
    return broken;
}

QList<SQLiteSchemaHealth::ObjectState> SQLiteSchemaHealth::newlyBroken(const SQLiteSchemaHealth& before,
                                                                      const SQLiteSchemaHealth& after)
{
    QList<ObjectState> broken;
    for (const ObjectState& state : after.m_objects) {
        if (state.strictError.isEmpty() && state.error.isEmpty())
            continue;
        const ObjectState* earlier = before.object(state.type, state.name);
        if (!earlier || !earlier->error.isEmpty())
            continue;
        if (!state.error.isEmpty()) {
            broken << state;
        } else if (earlier->strictError.isEmpty()) {
            // It read a column that is gone, whose name SQLite now takes for a string.
            ObjectState changed = state;
            changed.error = state.strictError;
            broken << changed;
        }
    }
    return broken;
}

bool SQLiteSchemaHealth::objectsHold(const SQLiteSchemaHealth& before, const SQLiteSchemaHealth& after,
                                     VTError* error)
{
    const QList<ObjectState> broken = newlyBroken(before, after);
    if (broken.isEmpty())
        return true;
    const ObjectState& first = broken.constFirst();
    VTError::assign(error, VTError(ErrorDomain, BrokenObjectErrorCode,
                                   vtFormat("The change would break the %@ %@: %@", first.type,
                                            SQLiteTable::escapeTableNamed(first.name), first.error),
                                   {{QStringLiteral("object"), first.name}}));
    return false;
}

QStringList SQLiteSchemaHealth::referencingTables(SQLiteConnection& database, const QString& table)
{
    QStringList tables;
    // A key needs the word REFERENCES in its table's text; ordinary tables only, since a
    // virtual table whose module is missing would stop the statement.
    std::unique_ptr<SQLiteResultCursor> cursor = database.executeQuery(
        QStringLiteral("SELECT DISTINCT m.name FROM main.sqlite_master AS m, pragma_foreign_key_list(m.name, 'main') AS f "
                       "WHERE m.type = 'table' AND m.rootpage > 0 AND instr(lower(m.sql), 'references') > 0 "
                       "AND f.\"table\" = ? COLLATE NOCASE"),
        QVariantList{table});
    while (cursor && cursor->next())
        tables << cursor->value(0).toString();
    return tables;
}

SQLiteSchemaHealth::TableChecks SQLiteSchemaHealth::checkTables(SQLiteConnection& database,
                                                               const QStringList& rewrittenTables,
                                                               const QStringList& keyedTables)
{
    TableChecks checks;
    for (const QString& table : rewrittenTables) {
        QString error;
        QStringList lines;
        for (const QStringList& row :
             pragmaRows(database, QStringLiteral("SELECT * FROM pragma_quick_check(?, 'main')"), table, &error))
            lines << row.value(0);
        if (!error.isEmpty())
            lines << error;
        // SQLite's checks can report a NULL in a column of a WITHOUT ROWID table whose key
        // stands in another order than its columns, where there is none. Such a line of
        // the quick check counts only when the column holds a NULL, or when SQLite's full
        // integrity check of the table reports it too: a file that check fails looks
        // damaged to every reader, so the line stays, saying that no row holds a NULL.
        const QString nullPrefix = QStringLiteral("NULL value in ") + table + QLatin1Char('.');
        std::optional<QStringList> fullCheck;
        for (auto line = lines.begin(); line != lines.end();) {
            if (!line->startsWith(nullPrefix)) {
                ++line;
                continue;
            }
            const QString column = line->mid(nullPrefix.size());
            auto cursor = database.executeQuery(vtFormat("SELECT count(*) FROM main.%@ WHERE %@ IS NULL",
                                                         SQLiteTable::escapeTableNamed(table),
                                                         SQLiteTable::escapeTableNamed(column)));
            if (!cursor || !cursor->next() || cursor->value(0).toLongLong() != 0) {
                ++line;
                continue;
            }
            cursor.reset();
            if (!fullCheck) {
                QString ignored;
                fullCheck.emplace();
                for (const QStringList& row : pragmaRows(
                         database, QStringLiteral("SELECT * FROM pragma_integrity_check(?, 'main')"), table, &ignored))
                    *fullCheck << row.value(0);
            }
            if (!fullCheck->contains(*line)) {
                line = lines.erase(line);
                continue;
            }
            *line += QStringLiteral(" (SQLite's integrity check reports it, though no row holds a NULL there)");
            ++line;
        }
        if (lines.isEmpty())
            lines << QStringLiteral("ok");
        if (lines != QStringList{QStringLiteral("ok")})
            checks.integrity.insert(table, lines);
    }
    QStringList checked;
    const auto alreadyChecked = [&checked](const QString& table) {
        return std::any_of(checked.begin(), checked.end(),
                           [&table](const QString& name) { return SQLiteLexer::sameText(name, table); });
    };
    for (const QString& keyed : keyedTables) {
        for (const QString& table : QStringList{keyed} + referencingTables(database, keyed)) {
            if (alreadyChecked(table))
                continue;
            checked << table;
            QString error;
            const QList<QStringList> rows = pragmaRows(
                database, QStringLiteral("SELECT \"table\", parent FROM pragma_foreign_key_check(?, 'main')"), table,
                &error);
            for (const QStringList& values : rows)
                checks.keyViolations << KeyViolation{values.value(0), values.value(1), QString()};
            if (!error.isEmpty())
                checks.keyViolations << KeyViolation{table, QString(), error};
        }
    }
    return checks;
}

bool SQLiteSchemaHealth::checksHold(const TableChecks& before, const TableChecks& after,
                                    const QMap<QString, QString>& renamed, VTError* error)
{
    QMap<QString, QStringList> faultyBefore;
    for (auto it = before.integrity.constBegin(); it != before.integrity.constEnd(); ++it)
        faultyBefore.insert(foldedName(renamedTable(renamed, it.key())), it.value());
    for (auto it = after.integrity.constBegin(); it != after.integrity.constEnd(); ++it) {
        if (faultyBefore.contains(foldedName(it.key())))
            continue;
        VTError::assign(error, VTError(ErrorDomain, ChangedCheckErrorCode,
                                       vtFormat("The change would fail the integrity check of %@: %@",
                                                SQLiteTable::escapeTableNamed(it.key()),
                                                it.value().join(QLatin1Char('\n'))),
                                       {{QStringLiteral("object"), it.key()}}));
        return false;
    }
    // Row ids may change in a rebuild: a violation counts by the table that breaks it and
    // the table it points at. Fewer violations are fine (a key taken away); a new one is not.
    QList<KeyViolation> added = after.keyViolations;
    for (KeyViolation violation : before.keyViolations) {
        violation.table = renamedTable(renamed, violation.table);
        violation.parent = renamedTable(renamed, violation.parent);
        const auto same = std::find_if(added.begin(), added.end(), [&violation](const KeyViolation& other) {
            return SQLiteLexer::sameText(other.table, violation.table)
                && SQLiteLexer::sameText(other.parent, violation.parent) && other.error.isEmpty() == violation.error.isEmpty();
        });
        if (same != added.end())
            added.erase(same);
    }
    if (added.isEmpty())
        return true;
    QStringList described;
    for (const KeyViolation& violation : std::as_const(added))
        described << describe(violation);
    described.removeDuplicates();
    VTError::assign(error, VTError(ErrorDomain, ChangedCheckErrorCode,
                                   vtFormat("The change would break foreign keys: %@", described.join("; ")),
                                   {{QStringLiteral("object"), added.constFirst().table},
                                    {QStringLiteral("violations"), described}}));
    return false;
}
