/*
 * Finds schema objects in the sqlite_master of main or temp, or reads one from a bare CREATE text,
 * and has SQLite compile what would use it. all() supplies the rows that ofTable() filters and
 * problems() walks. problem() calls ofTable() in turn, to drop the neighbours of a trigger while
 * that trigger is tried. The connection passed in is the one shared state, and problem() changes
 * its schema only inside a savepoint that it rolls back before returning.
 */
#include "SchemaEditObjects.h"

#include "SchemaEditDatabase.h"
#include "SchemaEditSqlText.h"

namespace SchemaEditOracle {

using Text = SchemaEditSqlText;

static QString schemaTableOf(const QString& schema)
{
    return schema == QLatin1String("temp") ? QStringLiteral("temp.sqlite_master") : QStringLiteral("main.sqlite_master");
}

QList<SchemaObject> SchemaEditObjects::all(SchemaEditDatabase& db, const QString& schema)
{
    QList<SchemaObject> out;
    // Indexes that SQLite makes by itself for UNIQUE and PRIMARY KEY have a NULL sql and stay out.
    // The four selected columns are read by position below, so their order must match the fields
    // after `schema`.
    const auto rows =
        db.query("SELECT type, name, tbl_name, sql FROM " + schemaTableOf(schema) + " WHERE sql IS NOT NULL ORDER BY rowid");
    for (const QStringList& r : rows.rows)
        out << SchemaObject{schema, r[0], r[1], r[2], r[3]};
    return out;
}

SchemaObject SchemaEditObjects::fromSql(const QString& schema, const QString& sql)
{
    SchemaObject o{schema, {}, {}, {}, sql};
    const QList<SqlToken> t = Text::tokens(sql);
    // The name follows the type word (and IF NOT EXISTS, and a schema with its dot).
    auto nameAt = [&](int n) {
        // Both skips can apply in turn: in `CREATE INDEX IF NOT EXISTS main.ix`, n goes from 2 to
        // 5 past the three words, then to 7 past `main` and the dot, where ix stands.
        if (n + 2 < t.size() && t[n].is("IF"))
            n += 3;
        if (n + 2 < t.size() && t[n + 1].isPunct("."))
            n += 2;
        return n;
    };
    int i = 0;
    // Words such as TEMP, UNIQUE or VIRTUAL before the type are passed over. The loop ends one
    // token after the type word, or at the end of the text when there is none, which leaves type
    // and name empty.
    while (i < t.size() && o.type.isEmpty()) {
        for (const char* type : {"TABLE", "INDEX", "VIEW", "TRIGGER"})
            if (t[i].is(type))
                o.type = QString::fromLatin1(type).toLower();
        ++i;
    }
    i = nameAt(i);
    if (i < t.size())
        o.name = t[i].value;
    o.table = o.name;
    // The search starts after the name, and the first ON is the header's: a trigger's UPDATE OF
    // list comes before it, its body after it. The table there may carry a schema as well, hence
    // nameAt() again.
    if (o.type == QLatin1String("index") || o.type == QLatin1String("trigger"))
        for (int k = i + 1; k < t.size(); ++k)
            if (t[k].is("ON")) {
                const int n = nameAt(k + 1);
                o.table = n < t.size() ? t[n].value : QString();
                break;
            }
    return o;
}

QList<SchemaObject> SchemaEditObjects::ofTable(SchemaEditDatabase& db, const QString& table)
{
    QList<SchemaObject> out;
    for (const QString& schema : {QStringLiteral("main"), QStringLiteral("temp")})
        for (const SchemaObject& o : all(db, schema))
            if ((o.type == QLatin1String("index") || o.type == QLatin1String("trigger")) && Text::sameName(o.table, table))
                out << o;
    return out;
}

QString SchemaEditObjects::createStatement(const SchemaObject& object)
{
    if (object.schema != QLatin1String("temp") || object.type == QLatin1String("index"))
        return object.sql;
    const QList<SqlToken> t = Text::tokens(object.sql);
    // Text that already says TEMP must not get the word twice, and text that does not begin with
    // CREATE has no place for it.
    if (t.isEmpty() || !t[0].is("CREATE") || (t.size() > 1 && (t[1].is("TEMP") || t[1].is("TEMPORARY"))))
        return object.sql;
    // Cutting at the end of the first token keeps the rest letter for letter: `CREATE TRIGGER x`
    // is cut after 6 characters and becomes `CREATE TEMP TRIGGER x`.
    return object.sql.left(t[0].end) + QStringLiteral(" TEMP") + object.sql.mid(t[0].end);
}

QStringList SchemaEditObjects::writableColumns(SchemaEditDatabase& db, const QString& table)
{
    QStringList out;
    // An ordinary column has hidden 0; generated columns and the hidden ones of virtual tables
    // have other numbers. A table that does not exist gives no rows, and problem() relies on that
    // empty list.
    for (const QStringList& r : db.query("SELECT name, hidden FROM pragma_table_xinfo(?)", {table}).rows)
        if (r[1] == QLatin1String("0"))
            out << r[0];
    return out;
}

QString SchemaEditObjects::problem(SchemaEditDatabase& db, const SchemaObject& object)
{
    if (object.type == QLatin1String("view"))
        return db.compileError("SELECT * FROM " + object.schema + u'.' + Text::quoted(object.name));
    if (object.type != QLatin1String("trigger"))
        return {};
    // The event, and the UPDATE OF columns, from the trigger's header.
    const QList<SqlToken> t = Text::tokens(object.sql);
    QString event;
    QStringList updateOf;
    // Stopping at ON keeps the INSERT, UPDATE and DELETE words of the trigger's body from being
    // taken for its event.
    for (int i = 0; i < t.size() && !t[i].is("ON"); ++i) {
        if (t[i].is("INSERT") || t[i].is("UPDATE") || t[i].is("DELETE"))
            event = t[i].value.toUpper();
        if (t[i].is("OF"))
            for (int k = i + 1; k < t.size() && !t[k].is("ON"); ++k)
                if (t[k].isName())
                    updateOf << t[k].value;
    }
    const QString target = "main." + Text::quoted(object.table);
    const QStringList columns = writableColumns(db, object.table);
    if (columns.isEmpty())
        return "no such table: " + object.table;
    QString run;
    if (event == QLatin1String("INSERT")) {
        run = "INSERT INTO " + target + " DEFAULT VALUES";
    } else if (event == QLatin1String("DELETE")) {
        run = "DELETE FROM " + target;
    } else {
        QString column = columns.first();
        if (!updateOf.isEmpty()) {
            // SQLite brings an UPDATE OF trigger into a statement only when the statement sets a
            // listed column, so the first listed column that can be written is chosen. For `UPDATE
            // OF g, b` with g generated, that is b.
            column.clear();
            for (const QString& c : updateOf)
                for (const QString& existing : columns)
                    if (column.isEmpty() && Text::sameName(c, existing))
                        column = existing;
            // This lookup has no hidden filter, so a generated column counts as existing here. A
            // list of generated columns alone passes this loop and is answered by the check after
            // it.
            for (const QString& c : updateOf) {
                bool found = false;
                for (const QString& existing : db.firstColumn("SELECT name FROM pragma_table_xinfo(?)", {object.table}))
                    found = found || Text::sameName(c, existing);
                if (!found)
                    return "UPDATE OF names no column of " + object.table + ": " + c;
            }
            if (column.isEmpty())
                return QStringLiteral("UPDATE OF names no column a statement can set");
        }
        run = "UPDATE " + target + " SET " + Text::quoted(column) + " = " + Text::quoted(column);
    }
    db.exec(QStringLiteral("SAVEPOINT schema_edit_oracle_compile"));
    // A broken neighbour on the same event would otherwise give its error to this trigger. The key
    // holds the schema, so a main and a temp trigger of one name remain two objects.
    for (const SchemaObject& other : ofTable(db, object.table))
        if (other.type == QLatin1String("trigger") && other.key() != object.key())
            db.exec("DROP TRIGGER " + other.schema + u'.' + Text::quoted(other.name));
    const QString error = db.compileError(run);
    // ROLLBACK TO brings the dropped triggers back but leaves the savepoint open; RELEASE closes
    // it.
    db.exec(QStringLiteral("ROLLBACK TO schema_edit_oracle_compile; RELEASE schema_edit_oracle_compile"));
    return error;
}

QMap<QString, QString> SchemaEditObjects::problems(SchemaEditDatabase& db)
{
    QMap<QString, QString> out;
    for (const QString& schema : {QStringLiteral("main"), QStringLiteral("temp")})
        for (const SchemaObject& o : all(db, schema)) {
            const QString p = problem(db, o);
            if (!p.isEmpty())
                out.insert(o.key(), p);
        }
    return out;
}

} // namespace SchemaEditOracle
