/*
 * Turns a database file into a sorted map of text facts and compares two such maps. facts() walks
 * the listed objects once and writes one entry per aspect under a key made by key(); whatever may
 * differ without meaning (row order, the numbers of foreign keys, the spelling of names) is
 * sorted, dropped or normalized before it goes in, so that equal schemas and data give equal
 * texts. rows() fills a map with table rows alone through the same helpers. A row query that fails
 * leaves its error as the value, so the failure is compared like data. differences() needs nothing
 * but the two maps.
 */
#include "SchemaEditSnapshot.h"

#include "SchemaEditDatabase.h"
#include "SchemaEditObjects.h"
#include "SchemaEditSqlText.h"
#include "SchemaEditTableText.h"

#include <algorithm>

namespace SchemaEditOracle {

using Text = SchemaEditSqlText;

// The name is put in double quotes with its letter case kept, so a name with spaces stays apart
// from the suffixes added after it, and a table renamed from t to T gives a different key.
QString SchemaEditSnapshot::key(const QString& type, const QString& name)
{
    return type + u' ' + Text::quoted(name);
}

// Sorting without removing doubles compares rows as a multiset. The column names and the row count
// come first, so a renamed column shows even when the table is empty.
static QString sortedLines(const SchemaEditDatabase::Rows& rows)
{
    // The error takes the place of the whole text: two files agree here only when both fail with
    // the same message.
    if (!rows.error.isEmpty())
        return "error: " + rows.error;
    QStringList lines;
    for (const QStringList& r : rows.rows)
        lines << r.join(QLatin1String(", "));
    lines.sort();
    return rows.columns.join(QLatin1String(", ")) + QStringLiteral(" | %1 rows\n").arg(lines.size())
         + lines.join(u'\n');
}

static void addTableRows(SchemaEditDatabase& db, const QString& table, Facts& out)
{
    // The main. prefix matters because SQLite looks a bare name up among the temp objects first.
    // The last argument asks for storage classes with the values, in the form addSequenceRows
    // matches below: text 't', integer 0.
    out.insert(SchemaEditSnapshot::key(QStringLiteral("table"), table) + ": rows",
               sortedLines(db.query("SELECT * FROM main." + Text::quoted(table), {}, true)));
}

// The AUTOINCREMENT counters. Only an AUTOINCREMENT table's row counts: SQLite reads no other,
// and a table whose AUTOINCREMENT key column was dropped may keep its row or not. A counter of
// 0 counts as none: SQLite takes a missing row for 0 (the next rowid is one more than the larger
// of the counter and the largest rowid, and the next insert writes the row either way), and the
// 12-step rebuild of a table that never had a row writes (name, 0) (its INSERT ... SELECT copies
// no row) where the original file has no row, nor has an edit that needs no rebuild.
static void addSequenceRows(SchemaEditDatabase& db, Facts& out)
{
    // Held in the spelling the row query gives its cells, text 'name', so that the filter below
    // can compare them as they come.
    QStringList counted;
    for (const SchemaObject& o : SchemaEditObjects::all(db)) {
        const QList<SqlToken> t = Text::tokens(o.sql);
        // Asking the tokens, not the raw text, keeps the word in a comment, a string or a quoted
        // name from counting.
        if (o.type == QLatin1String("table") && std::any_of(t.begin(), t.end(), [](const SqlToken& k) { return k.is("AUTOINCREMENT"); }))
            counted << "text '" + o.name + u'\'';
    }
    // The cells are the table's name and its counter: a row (text 't', integer 0) goes, (text 't',
    // integer 7) stays if t is in the list above.
    SchemaEditDatabase::Rows rows = db.query(QStringLiteral("SELECT * FROM main.sqlite_sequence"), {}, true);
    rows.rows.removeIf([&](const QStringList& r) {
        return !counted.contains(r.value(0)) || r.value(1) == QLatin1String("integer 0");
    });
    out.insert(SchemaEditSnapshot::key(QStringLiteral("table"), QStringLiteral("sqlite_sequence")) + ": rows", sortedLines(rows));
}

Facts SchemaEditSnapshot::rows(const QString& path)
{
    Facts out;
    SchemaEditDatabase db(path);
    // sqlite_sequence is tested first because it is a table as well and would otherwise be read
    // without the filter. Views are left out here, unlike in facts().
    for (const SchemaObject& o : SchemaEditObjects::all(db))
        if (o.name == QLatin1String("sqlite_sequence"))
            addSequenceRows(db, out);
        else if (o.type == QLatin1String("table"))
            addTableRows(db, o.name, out);
    return out;
}

Facts SchemaEditSnapshot::facts(const QString& path, const QStringList& tempSchema)
{
    Facts out;
    SchemaEditDatabase db(path);
    // A file that cannot be opened yields this single fact. A file that opens has no "file" key,
    // so comparing the two reports it from either side.
    if (!db.openError().isEmpty()) {
        out.insert(QStringLiteral("file"), "cannot open: " + db.openError());
        return out;
    }
    // Gives the rows of a query as one text each; an error is added as a last line after whatever
    // rows were read.
    auto lines = [&](const QString& sql, const QStringList& bindings) {
        QStringList l;
        const auto rows = db.query(sql, bindings);
        for (const QStringList& r : rows.rows)
            l << r.join(u' ');
        if (!rows.error.isEmpty())
            l << "error: " + rows.error;
        return l;
    };
    for (const SchemaObject& o : SchemaEditObjects::all(db)) {
        const QString k = key(o.type, o.name);
        if (o.type == QLatin1String("table")) {
            // SQLite reserves this prefix for its own tables. The counters in sqlite_sequence are
            // compared, the others skipped.
            if (o.name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive)) {
                if (o.name == QLatin1String("sqlite_sequence"))
                    addSequenceRows(db, out);
                continue;
            }
            QStringList columns;
            // table_xinfo is used because table_info leaves generated and hidden columns out. The
            // rows are not sorted afterwards: the order of the columns is part of the fact, and a
            // moved column must show.
            const auto info = db.query(QStringLiteral("SELECT name, type, \"notnull\", dflt_value, pk, hidden "
                                                      "FROM pragma_table_xinfo(?)"),
                                       {o.name});
            for (const QStringList& c : info.rows)
                columns << QStringLiteral("%1 type '%2' notnull %3 default %4 pk %5 hidden %6 %7")
                               .arg(Text::quoted(c[0]), Text::normalized(c[1]), c[2],
                                    c[3].isEmpty() ? QStringLiteral("none") : Text::normalized(c[3]),
                                    c[4], c[5], db.columnMetadata(QStringLiteral("main"), o.name, c[0]));
            out.insert(k + ": columns", columns.join(QLatin1String("; ")));
            out.insert(k + ": kind",
                       lines(QStringLiteral("SELECT 'without rowid ' || wr || ', strict ' || strict FROM pragma_table_list "
                                            "WHERE schema = 'main' AND name = ?"),
                             {o.name})
                           .join(u' '));
            // These lists come back sorted and in normal form, so neither the order of the
            // constraints nor their spacing counts.
            const SchemaEditTableText text(o.sql);
            out.insert(k + ": checks", text.checks().join(QLatin1String("; ")));
            out.insert(k + ": foreign keys as written", text.foreignKeys().join(QLatin1String("; ")));
            out.insert(k + ": generated columns", text.generated().join(QLatin1String("; ")));
            // The keys as a multiset: the number PRAGMA foreign_key_list gives a key is only
            // its place among the table's constraints (a column moved with its own REFERENCES
            // renumbers them), so it is left out.
            QMap<QString, QStringList> byId; // id -> from, parent, to, actions
            const auto foreignKeys = db.query(QStringLiteral("SELECT id, \"from\", \"table\", coalesce(\"to\", '(key)'), "
                                                             "'on update ' || on_update || ' on delete ' || on_delete || "
                                                             "' match ' || \"match\" FROM pragma_foreign_key_list(?) ORDER BY id, seq"),
                                              {o.name});
            for (const QStringList& r : foreignKeys.rows) {
                // The query is ordered by id and seq, so the first row of an id sets the parent
                // and the actions, and later rows only extend the two column lists: a key from (a,
                // b) to p (x, y) arrives as two rows and ends as "(a, b) -> p (x, y)" plus its
                // actions. A key written without parent columns has NULL there, shown as (key).
                QStringList& key = byId[r[0]];
                if (key.isEmpty())
                    key = QStringList{QString(), r[2], QString(), r[4]};
                key[0] += (key[0].isEmpty() ? QString() : QStringLiteral(", ")) + r[1];
                key[2] += (key[2].isEmpty() ? QString() : QStringLiteral(", ")) + r[3];
            }
            QStringList keys;
            // The four texts go in through one arg() call, so a name that itself holds %1 is not
            // expanded again.
            for (const QStringList& key : byId)
                keys << QStringLiteral("(%1) -> %2 (%3) %4").arg(key[0], key[1], key[2], key[3]);
            if (!foreignKeys.error.isEmpty())
                keys << "error: " + foreignKeys.error;
            keys.sort();
            out.insert(k + ": foreign keys", keys.join(QLatin1String("; ")));
            // Origin 'c' marks indexes made by CREATE INDEX, which have facts of their own. What
            // remains backs PRIMARY KEY and UNIQUE constraints; the automatic names of those
            // indexes carry the table's name and a number, so they serve only to look up the
            // columns. An INTEGER PRIMARY KEY of a rowid table has no index and shows through pk
            // in the columns fact.
            QStringList unique;
            for (const QStringList& index :
                 db.query(QStringLiteral("SELECT name, \"unique\", origin FROM pragma_index_list(?) WHERE origin <> 'c'"), {o.name})
                     .rows)
                unique << index[2] + u' ' + index[1] + u' '
                              + lines(QStringLiteral("SELECT coalesce(name, '<expr>') || ' desc ' || \"desc\" || ' ' || coll "
                                                     "FROM pragma_index_xinfo(?) WHERE key ORDER BY seqno"),
                                      {index[0]})
                                    .join(QLatin1String(", "));
            unique.sort();
            out.insert(k + ": keys", unique.join(QLatin1String("; ")));
            addTableRows(db, o.name, out);
        } else if (o.type == QLatin1String("index")) {
            out.insert(k, "on " + Text::quoted(o.table) + ": " + Text::normalized(o.sql));
            // "WHERE key" leaves out the columns SQLite appends to an index entry to find its row
            // (the rowid or the primary key). An indexed expression has no column name, hence
            // <expr>.
            out.insert(k + ": columns",
                       lines(QStringLiteral("SELECT coalesce(name, '<expr>') || ' desc ' || \"desc\" || ' ' || coll "
                                            "FROM pragma_index_xinfo(?) WHERE key ORDER BY seqno"),
                             {o.name})
                               .join(QLatin1String(", "))
                           + " | "
                           + lines(QStringLiteral("SELECT 'unique ' || \"unique\" || ' partial ' || partial FROM "
                                                  "pragma_index_list(?) WHERE name = ?"),
                                   {o.table, o.name})
                                 .join(u' '));
        } else if (o.type == QLatin1String("view")) {
            out.insert(k, Text::normalized(o.sql));
            // Reading the view also proves that it still compiles: a view over a missing column
            // leaves SQLite's error here even though its text is unchanged.
            out.insert(k + ": rows", sortedLines(db.query("SELECT * FROM main." + Text::quoted(o.name), {}, true)));
        } else if (o.type == QLatin1String("trigger")) {
            out.insert(k, Text::normalized(o.sql));
            // A trigger's text may be intact while a table or column it names is gone, so text and
            // compilation are separate facts. An empty problem means that it compiles.
            const QString problem = SchemaEditObjects::problem(db, o);
            out.insert(k + ": compiles", problem.isEmpty() ? QStringLiteral("yes") : "no: " + problem);
        }
    }
    // These come from the statements and not from db, because temp objects belong to the
    // connection that made them and this one is new.
    for (const QString& sql : tempSchema) { // the session's triggers; a tool's own temp objects are its business
        const SchemaObject o = SchemaEditObjects::fromSql(QStringLiteral("temp"), sql);
        if (o.type == QLatin1String("trigger"))
            out.insert(key(QStringLiteral("temp trigger"), o.name), Text::normalized(sql));
    }
    // SQLite answers with the single row "ok" when it finds nothing wrong, otherwise with a row
    // for each problem.
    out.insert(QStringLiteral("integrity_check"), db.firstColumn(QStringLiteral("PRAGMA integrity_check")).join(u'\n'));
    const auto violations = db.query(QStringLiteral("PRAGMA foreign_key_check"));
    out.insert(QStringLiteral("foreign_key_check"), sortedLines(violations));
    // Kept in the file's header and not in the schema, so no fact of the loop above would show its
    // loss.
    out.insert(QStringLiteral("user_version"), db.value(QStringLiteral("PRAGMA user_version")));
    return out;
}

// For the report only. differences() compares the whole values, so two texts that part after 600
// characters are reported although their shortened forms look the same.
static QString shortened(const QString& text)
{
    return text.size() > 600 ? text.left(600) + QStringLiteral(" ...") : text;
}

QStringList SchemaEditSnapshot::differences(const Facts& expected, const Facts& actual)
{
    QStringList out;
    // The first pass finds missing and unequal keys, the second those only the actual file has.
    // Equal maps give an empty list, and each pass reports in key order.
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        if (!actual.contains(it.key()))
            out << it.key() + ": missing (expected: " + shortened(it.value()) + ")";
        else if (actual.value(it.key()) != it.value())
            out << it.key() + ":\n      expected: " + shortened(it.value()) + "\n      program:  "
                       + shortened(actual.value(it.key()));
    }
    for (auto it = actual.begin(); it != actual.end(); ++it)
        if (!expected.contains(it.key()))
            out << it.key() + ": not expected (" + shortened(it.value()) + ")";
    return out;
}

} // namespace SchemaEditOracle
