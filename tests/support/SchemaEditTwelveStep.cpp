/*
 * Rebuilds one SQLite table with an edit applied, by making a changed copy, filling it and putting
 * it in the old table's place. apply() holds the connection settings and the savepoint, while
 * run() does the work inside them and reports through Result. A refusal in run() simply returns,
 * and apply() then undoes what had been done. Schema problems and foreign-key violations are
 * recorded before the first change, so that only damage the edit itself causes can refuse it.
 */
#include "SchemaEditTwelveStep.h"

#include "SchemaEditDatabase.h"
#include "SchemaEditSqlText.h"
#include "SchemaEditTableText.h"

#include <algorithm>

namespace SchemaEditOracle {

using Text = SchemaEditSqlText;

QList<SchemaObject> SchemaEditTwelveStep::dependents(SchemaEditDatabase& db, const QString& table)
{
    return SchemaEditObjects::ofTable(db, table);
}

QString SchemaEditTwelveStep::remake(SchemaEditDatabase& db, const SchemaObject& object)
{
    return db.exec(SchemaEditObjects::createStatement(object));
}

QString SchemaEditTwelveStep::newTableText(const QString& original, const Edit& edit, const QString& newName, Mode mode,
                                           QStringList* givenUp, QString* refusal)
{
    SchemaEditTableText table(original);
    if (!table.isValid()) {
        *refusal = "cannot read the CREATE text: " + original;
        return {};
    }
    // A null list is what makes Strict refuse: the table text then has nowhere to report
    // constraints lost with a dropped column.
    QStringList constraints;
    *refusal = table.apply(edit, mode == Mode::GiveUpObjects ? &constraints : nullptr);
    for (const QString& constraint : constraints)
        givenUp->append("constraint " + constraint);
    if (!refusal->isEmpty())
        return {};
    table.rename(newName);
    return table.text();
}

// Flattens each row to one string, such as "child|3|parent|0", so that a violation found after the
// rebuild can be looked up among those found before it.
static QStringList sortedRows(const SchemaEditDatabase::Rows& rows)
{
    QStringList out;
    for (const QStringList& r : rows.rows)
        out << r.join(u'|');
    out.sort();
    return out;
}

SchemaEditTwelveStep::Result SchemaEditTwelveStep::apply(SchemaEditDatabase& db, const Edit& edit, Mode mode)
{
    const bool foreignKeys = db.value(QStringLiteral("PRAGMA foreign_keys")) == QLatin1String("1");
    db.exec(QStringLiteral("PRAGMA foreign_keys = OFF"));         // step 1
    db.exec(QStringLiteral("SAVEPOINT schema_edit_twelve_step")); // step 2
    Result result = run(db, edit, mode);
    db.exec(QStringLiteral("PRAGMA legacy_alter_table = OFF"));
    // ROLLBACK TO undoes the changes but keeps the savepoint open, so a RELEASE has to follow it.
    if (result.applied)
        db.exec(QStringLiteral("RELEASE schema_edit_twelve_step")); // step 11
    else
        db.exec(QStringLiteral("ROLLBACK TO schema_edit_twelve_step; RELEASE schema_edit_twelve_step"));
    if (foreignKeys) // step 12
        db.exec(QStringLiteral("PRAGMA foreign_keys = ON"));
    return result;
}

// Must run inside apply()'s savepoint: it stops at the first failure and leaves its partial work
// for the caller to roll back.
SchemaEditTwelveStep::Result SchemaEditTwelveStep::run(SchemaEditDatabase& db, const Edit& edit, Mode mode)
{
    Result r;
    // The text is recorded before it runs, so a failing statement is the last one in the report.
    auto step = [&](const QString& sql, const QStringList& bindings = {}) {
        r.statements << sql;
        return bindings.isEmpty() ? db.exec(sql) : db.query(sql, bindings).error;
    };
    auto refuse = [&](const QString& why) {
        r.refusal = why;
        return r;
    };
    const QMap<QString, QString> problemsBefore = SchemaEditObjects::problems(db);
    const QStringList violationsBefore = sortedRows(db.query(QStringLiteral("PRAGMA foreign_key_check")));
    // This comparison is case-sensitive, so edit.table must be spelled as the schema stores it.
    const QString original =
        db.value(QStringLiteral("SELECT sql FROM main.sqlite_master WHERE type = 'table' AND name = ?"), {edit.table});
    if (original.isEmpty())
        return refuse("no such table: " + edit.table);

    // Read now because DROP TABLE also removes the table's indexes and triggers from the schema.
    const QList<SchemaObject> objects = dependents(db, edit.table); // step 3

    QString scratch; // step 4
    for (int n = 1; scratch.isEmpty(); ++n) {
        const QString candidate = QStringLiteral("schema_edit_oracle_new_%1").arg(n);
        if (db.value(QStringLiteral("SELECT count(*) FROM main.sqlite_master WHERE name = ? COLLATE NOCASE"), {candidate})
            == QLatin1String("0"))
            scratch = candidate;
    }
    QString refusal;
    const QString created = newTableText(original, edit, scratch, mode, &r.givenUp, &refusal);
    if (created.isEmpty())
        return refuse(refusal);
    if (const QString e = step(created); !e.isEmpty())
        return refuse("the new table: " + e);

    // Step 5: every column both tables hold, and the rowid where no column stands for it.
    QStringList into, from;
    // Columns are paired by name, not position, so a moved column still gets its own values.
    // Dropping b from (a, b, c) copies a and c; an added column is left out and takes its default.
    const QStringList oldColumns = SchemaEditObjects::writableColumns(db, edit.table);
    for (const QString& column : SchemaEditObjects::writableColumns(db, scratch))
        for (const QString& old : oldColumns)
            if (Text::sameName(column, old) && !(edit.kind == Edit::Kind::AddColumn && Text::sameName(column, edit.newName))) {
                into << Text::quoted(column);
                from << Text::quoted(old);
            }
    // True when there is no separate rowid to copy. A key can stand for the rowid only if it is a
    // single column declared exactly INTEGER; INT PRIMARY KEY or a two-column key leaves the rowid
    // separate.
    auto rowidAlias = [&](const QString& table) {
        const auto t = db.query(QStringLiteral("SELECT wr FROM pragma_table_list WHERE schema = 'main' AND name = ?"), {table});
        if (t.rows.value(0).value(0) != QLatin1String("0"))
            return true; // WITHOUT ROWID: no rowid to keep
        const auto keys = db.query(QStringLiteral("SELECT type FROM pragma_table_xinfo(?) WHERE pk > 0"), {table});
        return keys.rows.size() == 1 && keys.rows[0][0].compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0;
    };
    const QStringList allOld = db.firstColumn(QStringLiteral("SELECT name FROM pragma_table_xinfo(?)"), {edit.table});
    // A user column named rowid would be read in place of the real one, so a column under any of
    // these names turns the rowid copy off.
    const bool shadowed = std::any_of(allOld.begin(), allOld.end(), [](const QString& c) {
        return Text::sameName(c, QStringLiteral("rowid")) || Text::sameName(c, QStringLiteral("oid"))
            || Text::sameName(c, QStringLiteral("_rowid_"));
    });
    if (!rowidAlias(edit.table) && !rowidAlias(scratch) && !shadowed) {
        into.prepend(QStringLiteral("rowid"));
        from.prepend(QStringLiteral("rowid"));
    }
    if (!into.isEmpty()) {
        const QString copy = "INSERT INTO main." + Text::quoted(scratch) + " (" + into.join(QLatin1String(", ")) + ") SELECT "
                           + from.join(QLatin1String(", ")) + " FROM main." + Text::quoted(edit.table);
        if (const QString e = step(copy); !e.isEmpty())
            return refuse("copying the rows: " + e);
    }
    // SQLite creates sqlite_sequence only once a table uses AUTOINCREMENT; reading it before then
    // is an error.
    const bool counted =
        db.value(QStringLiteral("SELECT count(*) FROM main.sqlite_master WHERE name = 'sqlite_sequence'")) == QLatin1String("1");
    // The counter is kept for a table that is still AUTOINCREMENT (a drop of its key column
    // leaves none; DROP TABLE has taken the old table's row).
    const QList<SqlToken> createdTokens = Text::tokens(created);
    const bool autoincrement =
        std::any_of(createdTokens.begin(), createdTokens.end(), [](const SqlToken& t) { return t.is("AUTOINCREMENT"); });
    const QString counter =
        counted && autoincrement ? db.value(QStringLiteral("SELECT seq FROM main.sqlite_sequence WHERE name = ?"), {edit.table}) : QString();

    if (const QString e = step("DROP TABLE main." + Text::quoted(edit.table)); !e.isEmpty()) // step 6
        return refuse("dropping the old table: " + e);
    const QString rename = "PRAGMA legacy_alter_table = ON; ALTER TABLE main." + Text::quoted(scratch) + " RENAME TO "
                         + Text::quoted(edit.table) + "; PRAGMA legacy_alter_table = OFF"; // step 7
    if (const QString e = step(rename); !e.isEmpty())
        return refuse("renaming the new table: " + e);
    if (!counter.isEmpty()) {
        // An empty table copies no rows and so may have no counter row under its name; the update
        // below needs one.
        step(QStringLiteral("INSERT INTO main.sqlite_sequence (name, seq) SELECT ?1, 0 WHERE NOT EXISTS "
                            "(SELECT 1 FROM main.sqlite_sequence WHERE name = ?1)"),
             {edit.table});
        // With a stored counter of 9 and a highest copied id of 5, max(5, 9) keeps 9 and the next
        // id is 10. The cast matters because SQLite ranks any text above any number.
        step(QStringLiteral("UPDATE main.sqlite_sequence SET seq = max(seq, CAST(?2 AS INTEGER)) WHERE name = ?1"),
             {edit.table, counter});
    }

    // Done after the copy, so that the table's insert triggers do not fire on it, and after the
    // rename, since their texts use the table's own name.
    for (const SchemaObject& object : objects) // step 8
        if (const QString e = remake(db, object); !e.isEmpty()) {
            if (mode == Mode::Strict)
                return refuse(object.type + u' ' + object.name + ": " + e);
            r.givenUp << object.name;
        }

    // Dropping one object can break another that uses it, so the check repeats until a round finds
    // nothing newly broken.
    for (int round = 0;; ++round) { // step 9: every view and trigger that compiled still does
        QStringList broken;
        const QMap<QString, QString> now = SchemaEditObjects::problems(db);
        for (auto it = now.begin(); it != now.end(); ++it)
            if (!problemsBefore.contains(it.key()))
                broken << it.key();
        if (broken.isEmpty())
            break;
        if (mode == Mode::Strict || round > 20)
            return refuse(broken.first() + ": " + now.value(broken.first()));
        // A key reads as schema, type, name. The name is everything after the second space, so
        // "main view my view" drops the view "my view" from main.
        for (const QString& key : broken) {
            const QStringList parts = key.split(u' ');
            const QString name = key.section(u' ', 2);
            step("DROP " + parts[1].toUpper() + u' ' + parts[0] + u'.' + Text::quoted(name));
            r.givenUp << name;
        }
    }

    const auto violations = db.query(QStringLiteral("PRAGMA foreign_key_check")); // step 10
    if (!violations.error.isEmpty())
        return refuse("foreign_key_check: " + violations.error);
    // Violations that were there before the edit do not refuse it.
    for (const QString& v : sortedRows(violations))
        if (!violationsBefore.contains(v))
            return refuse("foreign_key_check: " + v);
    const QStringList integrity = db.firstColumn(QStringLiteral("PRAGMA integrity_check"));
    if (integrity != QStringList{QStringLiteral("ok")})
        return refuse("integrity_check: " + integrity.join(QLatin1String("; ")));
    // Set only here, so every earlier return makes apply() roll back.
    r.applied = true;
    return r;
}

} // namespace SchemaEditOracle
