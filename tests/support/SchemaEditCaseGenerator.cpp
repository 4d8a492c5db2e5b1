/*
 * Draws random SQLite schemas, with rows and one edit to apply to them, from a 64-bit seed.
 * Builder runs candidate SQL on its own in-memory database and records just the statements SQLite
 * accepts, so the recorded script has already run once in that order. build() makes varied tables
 * first, then the indexes, views and triggers that name them, and draws the edit last, leaning
 * towards columns those objects use. buildTwins() makes a parent and a child table whose names and
 * columns are Unicode case variants of one another. TEMP objects travel with the edit, apart from
 * the schema script. One generator serves all choices, so adding or moving a draw changes what
 * follows for a given seed.
 */
#include "SchemaEditCaseGenerator.h"

#include "SchemaEditDatabase.h"
#include "SchemaEditSqlText.h"

#include <QMap>
#include <QRandomGenerator>

#include <algorithm>

namespace SchemaEditOracle {

using Text = SchemaEditSqlText;

namespace caseGeneratorDetail {

// Spaces, quotes, brackets, SQL keywords and non-ASCII letters are here so that quoting and case
// folding matter wherever a name is written or found again.
const QStringList tableNames = {"parent", "child", "Orders", "it's", "order items", "a\"b", "br[ack]et", "Größe",
                                "日本", "name", "status", "date", "user", "x]y", "Kunde"};
const QStringList columnNames = {"id",   "a",  "b",   "c",   "name",  "status", "date",  "user",  "note",
                                 "flag", "qty", "Price", "first name", "it's", "q\"t", "x]y", "Äpfel", "größe"};
const QStringList objectNames = {"i1", "idx b", "Ix\"q", "v1", "v 2", "Ansicht", "tr1", "Tr 2", "tr'3",
                                 "auslöser", "w[1]", "LG_view", "k"};
// The empty entry declares a column with no type; the code that writes definitions leaves out the
// separating space for it.
const QStringList types = {"INTEGER", "TEXT", "REAL", "NUMERIC", "BLOB", "VARCHAR(20)", "", "INT", "DATE"};
// STRICT tables accept these type names and no others, and they refuse a column without a type.
const QStringList strictTypes = {"INT", "INTEGER", "REAL", "TEXT", "BLOB", "ANY"};

struct Column
{
    QString name;
    QString type;
    // Tells addRows() not to write NULL and gives drawEdit() the state to flip. Primary key
    // columns have it set only in WITHOUT ROWID tables, since SQLite lets other non-INTEGER keys
    // hold NULL.
    bool notNull = false;
    // INSERT may not give such a column a value, and addTable() leaves it out of the table-level
    // constraints.
    bool generated = false;
};

struct Table
{
    QString name;
    QList<Column> columns;
    QList<QStringList> keys; // column sets a foreign key may point at (PRIMARY KEY, UNIQUE)
    bool strict = false;
    // Set only together with an INTEGER PRIMARY KEY in columns[0], which addRows() relies on.
    bool autoincrement = false;
    bool isView = false;
    // False when SQLite refused the statement. The entry stays in m_tables all the same, so code
    // that picks a table has to go through created().
    bool created = false;
};

// Good for one case: names, tables and statements pile up in the members, so call build() or
// buildTwins() once on a fresh object.
class Builder
{
public:
    Builder(quint64 seed, bool sessionTriggers)
        : m_sessionTriggers(sessionTriggers)
    {
        // Both halves go in, so seeds that differ only above bit 31 still start the generator
        // differently.
        const quint32 seeds[2] = {quint32(seed), quint32(seed >> 32)};
        m_rng = QRandomGenerator(seeds, 2);
        m_out.seed = seed;
        m_db.exec(QStringLiteral("PRAGMA foreign_keys = ON"));
    }

    SchemaCase build();
    SchemaCase buildTwins();

private:
    // Gives 0 to n - 1. For n of 0 or less it gives 0 without using up a draw.
    int below(int n) { return n <= 0 ? 0 : int(m_rng.bounded(quint32(n))); }
    // True once in oneIn draws on average: chance(4) holds when below(4) gives 0, out of 0 to 3.
    bool chance(int oneIn) { return below(oneIn) == 0; }
    // The list must not be empty. The result refers into the list, so when a temporary list is
    // passed the caller has to copy the value within the same expression.
    template<typename T>
    const T& pick(const QList<T>& list) { return list.at(below(int(list.size()))); }

    // A name not yet used (ASCII case folded) from `pool`, or the pool's name with a number.
    QString freshName(const QStringList& pool);
    // How a definition spells a name: any quoting, its own case.
    QString define(const QString& name);
    // How a reference spells a name: any quoting and letter case; `asString` allows 'x'.
    QString refer(const QString& name, bool asString = false);
    // Keeps the statement when SQLite takes it.
    bool keep(const QString& statement);

    QString literalFor(const QString& type);
    void addTable();
    void addRows(Table& table);
    void addIndex();
    void addView();
    void addTrigger(bool temporary);
    Edit drawEdit();

    QList<Table*> created(bool views);

    // The only source of chance; its state after each draw decides the rest of the case.
    QRandomGenerator m_rng;
    bool m_sessionTriggers;
    SchemaCase m_out;
    // A scratch database that tries statements out. addRows() also reads foreign keys back from
    // it.
    SchemaEditDatabase m_db{QStringLiteral(":memory:")};
    QList<Table> m_tables;
    // Folded names of tables, columns and other objects together, so in build() a name drawn for
    // one table's column is not drawn again for another table or an index.
    QStringList m_used;
    // The columns that indexes, views and triggers name, by table: the edits favour them.
    QMap<QString, QStringList> m_named;
};

// Eight tries at a plain pool name come first. After that a number from 2 upwards is appended,
// with a new pool name each round, for example "child2" and then "status3". The number keeps
// growing while m_used is finite, so the loop ends. The name counts as used even if SQLite later
// refuses the statement it was drawn for.
QString Builder::freshName(const QStringList& pool)
{
    for (int attempt = 0; attempt < 8; ++attempt) {
        const QString name = pick(pool);
        if (!m_used.contains(Text::folded(name))) {
            m_used << Text::folded(name);
            return name;
        }
    }
    for (int n = 2;; ++n) {
        const QString name = pick(pool) + QString::number(n);
        if (!m_used.contains(Text::folded(name))) {
            m_used << Text::folded(name);
            return name;
        }
    }
}

QString Builder::define(const QString& name)
{
    static const Text::Quoting quotings[] = {Text::Quoting::Bare, Text::Quoting::Double, Text::Quoting::Bracket,
                                             Text::Quoting::Backtick};
    // The bound has to equal the number of entries in quotings.
    return Text::quoted(name, quotings[below(4)]);
}

// The recasing comes before the quoting, so a reference can differ from its definition in both
// ways at once. Callers ask for asString only where a table or view name stands: inside an
// expression SQLite would read 'x' as a string value, not as a column.
QString Builder::refer(const QString& name, bool asString)
{
    const QString spelled = chance(2) ? Text::recased(name, m_rng.generate()) : name;
    if (asString && chance(4))
        return Text::quoted(spelled, Text::Quoting::String);
    return define(spelled);
}

// An empty result from exec() means success. A refused statement leaves no trace in the script, so
// callers may try doubtful SQL freely, but they must look at the result when later steps depend on
// the object.
bool Builder::keep(const QString& statement)
{
    if (!m_db.exec(statement).isEmpty())
        return false;
    m_out.statements << statement + u';';
    return true;
}

// The pointers lead into m_tables and hold only until something is appended to it. addTable() and
// addView() therefore finish with them before they append their own entry.
QList<Table*> Builder::created(bool views)
{
    QList<Table*> out;
    for (Table& t : m_tables)
        if (t.created && t.isView == views)
            out << &t;
    return out;
}

// The text serves both as a DEFAULT and as an inserted value. Expressions such as (1 + 1) carry
// their own parentheses because SQLite's DEFAULT takes an expression only in that form. Types that
// match no test, such as DATE, ANY or none at all, get text.
QString Builder::literalFor(const QString& type)
{
    const QString t = type.toUpper();
    if (t.contains(QLatin1String("INT")) || t == QLatin1String("NUMERIC"))
        return pick(QStringList{"0", "-1", "7", "(1 + 1)"});
    if (t.contains(QLatin1String("REAL")))
        return pick(QStringList{"0.5", "-2.5", "1e3"});
    if (t.contains(QLatin1String("BLOB")))
        return QStringLiteral("X'00'");
    return pick(QStringList{"'x'", "'it''s'", "''", "'Ä b'", "(lower('AB'))"});
}

// Column definitions collect in items and table-level constraints in tableConstraints, because SQL
// wants the constraints after the last column. Foreign keys point only at tables created earlier,
// so a table never refers to itself here.
void Builder::addTable()
{
    Table table;
    table.name = freshName(tableNames);
    table.strict = chance(4);
    const int kind = below(5); // 0 INTEGER PRIMARY KEY, 1 none, 2 composite, 3 WITHOUT ROWID, 4 key chained to a parent
    const bool withoutRowid = kind == 3;
    QStringList items, tableConstraints;
    auto typeFor = [&]() { return table.strict ? pick(strictTypes) : pick(types); };
    // Taken before this table joins m_tables, which keeps the pointers valid and the table out of
    // its own candidates.
    QList<Table*> parents = created(false);

    // Builds the clause from REFERENCES on. allowDeferrable is false where the caller adds text
    // afterwards, since the deferral has to follow the ON DELETE and ON UPDATE actions.
    auto references = [&](const Table& parent, const QStringList& key, bool allowDeferrable) {
        QStringList cols;
        for (const QString& k : key)
            cols << refer(k);
        QString clause = "REFERENCES " + refer(parent.name) + " (" + cols.join(QLatin1String(", ")) + u')';
        static const QStringList actions = {"CASCADE", "SET NULL", "SET DEFAULT", "RESTRICT", "NO ACTION"};
        if (chance(2))
            clause += " ON DELETE " + pick(actions);
        if (chance(2))
            clause += " ON UPDATE " + pick(actions);
        if (allowDeferrable && chance(3))
            clause += QStringLiteral(" DEFERRABLE INITIALLY DEFERRED");
        return clause;
    };
    // Keys of one column are the only ones a single referencing column can match; pairs are dealt
    // with further down.
    auto singleKeys = [&]() {
        QList<QPair<Table*, QStringList>> out;
        for (Table* p : parents)
            for (const QStringList& k : p->keys)
                if (k.size() == 1)
                    out << qMakePair(p, k);
        return out;
    };

    // The key.
    if (kind == 0) {
        // The exact type INTEGER makes this column an alias of the rowid, which AUTOINCREMENT
        // requires and which lets addRows() leave the value to SQLite.
        Column id{freshName({"id", "Id", "nr"}), QStringLiteral("INTEGER")};
        table.autoincrement = chance(3);
        items << define(id.name) + " INTEGER PRIMARY KEY" + (table.autoincrement ? " AUTOINCREMENT" : "");
        table.columns << id;
        table.keys << QStringList{id.name};
    } else if (kind >= 2) {
        // The condition covers both tests: kind 2 gets two key columns without a draw, while kinds
        // 3 and 4 get one or two.
        const int n = kind == 2 || chance(2) ? 2 : 1;
        QStringList key, spelled;
        for (int i = 0; i < n; ++i) {
            Column c{freshName(columnNames), table.strict ? QStringLiteral("TEXT") : pick(QStringList{"TEXT", "INT", ""})};
            QString def = define(c.name) + (c.type.isEmpty() ? QString() : u' ' + c.type);
            // SQLite enforces NOT NULL on the key of a WITHOUT ROWID table even though the
            // definition does not say so.
            if (withoutRowid)
                c.notNull = true;
            // The first key column is itself a foreign key, so an updated parent key cascades into
            // this table's key and on to tables that refer to it. Without a usable parent the key
            // stays plain.
            if (kind == 4 && i == 0) {
                const auto keys = singleKeys();
                if (!keys.isEmpty()) {
                    const auto& target = pick(keys);
                    def += u' ' + references(*target.first, target.second, false) + " ON UPDATE CASCADE";
                }
            }
            items << def;
            table.columns << c;
            key << c.name;
            spelled << refer(c.name);
        }
        // The key names its columns through refer(), so their case and quoting may differ from the
        // definitions above.
        tableConstraints << "PRIMARY KEY (" + spelled.join(QLatin1String(", ")) + u')';
        table.keys << key;
    }
    // The other columns.
    const int extra = withoutRowid && chance(4) ? 0 : 2 + below(3); // a key over every column now and then
    for (int i = 0; i < extra; ++i) {
        Column c{freshName(columnNames), typeFor()};
        QString def = define(c.name) + (c.type.isEmpty() ? QString() : u' ' + c.type);
        if (chance(5)) {
            c.notNull = true;
            def += QStringLiteral(" NOT NULL");
        }
        if (chance(3))
            def += " DEFAULT " + literalFor(c.type);
        // Leaves out types containing INT, so INTEGER and INT columns get no collation.
        if (chance(6) && !c.type.contains(QLatin1String("INT")))
            def += pick(QStringList{" COLLATE NOCASE", " COLLATE RTRIM"});
        if (chance(6)) {
            def += QStringLiteral(" UNIQUE");
            // From here on, later tables may aim a foreign key at this column.
            table.keys << QStringList{c.name};
        }
        // One arg() call fills both %1 markers, so a check that names the column twice spells it
        // the same way both times.
        if (chance(5))
            def += pick(QStringList{" CHECK (%1 IS NOT 'bad')", " CHECK (length(%1) < 30)", " CHECK (%1 IS NULL OR %1 <> -99)"})
                       .arg(refer(c.name));
        const auto keys = singleKeys();
        if (!keys.isEmpty() && chance(3)) {
            const auto& target = pick(keys);
            def += u' ' + references(*target.first, target.second, true);
            if (chance(4)) { // a second key on the same column, deferred where the first is not
                // Asks the finished text whether the first key is deferred, and the second key
                // then gets the opposite. If the first ends in DEFERRABLE INITIALLY DEFERRED the
                // second has no such words, and the other way round.
                const bool deferred = def.contains(QLatin1String("DEFERRABLE"));
                const auto& other = pick(keys);
                QString second = "FOREIGN KEY (" + refer(c.name) + ") " + references(*other.first, other.second, false);
                if (!deferred)
                    second += QStringLiteral(" DEFERRABLE INITIALLY DEFERRED");
                tableConstraints << second;
            }
        }
        items << def;
        table.columns << c;
    }
    if (chance(4)) { // a generated column
        // This reference points into table.columns, so the expression is built before the new
        // column is appended, which may move the list's storage.
        const Column& base = table.columns.at(below(int(table.columns.size())));
        // ANY goes to STRICT tables because they need a declared type. Elsewhere the generated
        // column has none.
        Column g{freshName(columnNames), table.strict ? QStringLiteral("ANY") : QString(), false, true};
        const QString expression = chance(2) ? refer(base.name) + " || 'x'" : "length(" + refer(base.name) + ")";
        items << define(g.name) + (g.type.isEmpty() ? QString() : u' ' + g.type) + (chance(2) ? " GENERATED ALWAYS" : "")
                     + " AS (" + expression + u')' + pick(QStringList{"", " VIRTUAL", " STORED"});
        table.columns << g;
    }
    QList<Column> plain;
    for (const Column& c : table.columns)
        if (!c.generated)
            plain << c;
    // Takes the last two ordinary columns, last one first: with id, a, b, c the key is (c, b). The
    // foreign key over a pair below uses the same two in the same order, so one table can have
    // both on the same columns.
    if (plain.size() >= 3 && chance(4)) {
        const Column& x = plain[plain.size() - 1];
        const Column& y = plain[plain.size() - 2];
        tableConstraints << "UNIQUE (" + refer(x.name) + ", " + refer(y.name) + u')';
        table.keys << QStringList{x.name, y.name};
    }
    // Refuses a row only when the first two columns are equal and not NULL: 7 and 7 fails, 7 and 8
    // passes, NULL and NULL passes.
    if (plain.size() >= 2 && chance(4))
        tableConstraints << "CHECK (" + refer(plain[0].name) + " IS NOT " + refer(plain[1].name) + " OR " + refer(plain[0].name)
                                + " IS NULL)";
    if (plain.size() >= 3 && chance(3)) {
        QList<QPair<Table*, QStringList>> composite;
        for (Table* p : parents)
            for (const QStringList& k : p->keys)
                if (k.size() == 2)
                    composite << qMakePair(p, k);
        // Pairs need a parent key of exactly two columns, because both sides of a foreign key must
        // list the same number.
        if (!composite.isEmpty()) {
            const auto& target = pick(composite);
            tableConstraints << "FOREIGN KEY (" + refer(plain[plain.size() - 1].name) + ", " + refer(plain[plain.size() - 2].name)
                                    + ") " + references(*target.first, target.second, true);
        }
    }
    QString options;
    if (withoutRowid)
        options = QStringLiteral(" WITHOUT ROWID");
    // A comma separates table options, so both together read WITHOUT ROWID, STRICT.
    if (table.strict)
        options += options.isEmpty() ? QStringLiteral(" STRICT") : QStringLiteral(", STRICT");
    table.created = keep("CREATE TABLE " + define(table.name) + " (" + (items + tableConstraints).join(QLatin1String(", ")) + u')'
                         + options);
    // Appended even when refused, with created left false. The rows are added through the stored
    // entry afterwards.
    m_tables << table;
    if (table.created)
        addRows(m_tables.last());
}

// Tries three to five rows and keeps those SQLite takes. A clash with a UNIQUE, CHECK or foreign
// key costs just that row, so the table may end up with fewer rows or none.
void Builder::addRows(Table& table)
{
    // The parent keys this table's foreign keys point at, by column: read back from SQLite.
    QMap<QString, QString> parentValue;
    for (const QStringList& fk : m_db.query(QStringLiteral("SELECT \"from\", \"table\", \"to\", id FROM pragma_foreign_key_list(?)"),
                                            {table.name})
                                     .rows) {
        QStringList order;
        // Sorting by the whole key makes one OFFSET mean one parent row for both columns of a
        // pair. The columns draw their offsets separately, though, so a pair can also mix two
        // parent rows.
        for (const QString& to :
             m_db.firstColumn(QStringLiteral("SELECT \"to\" FROM pragma_foreign_key_list(?) WHERE id = ?"), {table.name, fk[3]}))
            order << Text::quoted(to);
        // The map is keyed by the referencing column as SQLite reports it and is looked up by
        // Column::name. A column with two foreign keys keeps the entry read last. The %1 is left
        // open for the offset drawn per row.
        parentValue.insert(fk[0], "(SELECT " + Text::quoted(fk[2]) + " FROM " + Text::quoted(fk[1]) + " ORDER BY "
                                      + order.join(QLatin1String(", ")) + " LIMIT 1 OFFSET %1)");
    }
    const int rows = 3 + below(3);
    for (int r = 0; r < rows; ++r) {
        QStringList names, values;
        for (const Column& c : table.columns) {
            // Half the time a leading INTEGER key is left out, so that SQLite picks the value when
            // it is the rowid alias. keys.value(0) gives an empty list for a table without keys,
            // which matches no column.
            if (c.generated || (c.type == QLatin1String("INTEGER") && table.keys.value(0) == QStringList{c.name} && chance(2)))
                continue;
            names << refer(c.name);
            if (parentValue.contains(c.name) && !chance(5))
                values << parentValue.value(c.name).arg(below(3));
            else if (!c.notNull && chance(6))
                values << QStringLiteral("NULL");
            else if (chance(4))
                values << QString::number(r + below(3));
            else
                values << literalFor(c.type).replace(QLatin1String("'x'"), QStringLiteral("'x%1'").arg(r));
        }
        keep("INSERT INTO " + refer(table.name, true) + " (" + names.join(QLatin1String(", ")) + ") VALUES ("
             + values.join(QLatin1String(", ")) + u')');
    }
    // AUTOINCREMENT remembers the largest id ever used, so deleting the row that holds it leaves a
    // gap the next insert must not fill. On an empty table max() is NULL and nothing is deleted.
    if (table.autoincrement) // the counter runs ahead of the rows
        keep("DELETE FROM " + refer(table.name) + " WHERE " + refer(table.columns[0].name) + " = (SELECT max("
             + refer(table.columns[0].name) + ") FROM " + refer(table.name) + u')');
}

void Builder::addIndex()
{
    const QList<Table*> tables = created(false);
    if (tables.isEmpty())
        return;
    const Table& t = *pick(tables);
    QStringList parts;
    const int n = 1 + below(2);
    for (int i = 0; i < n; ++i) {
        const Column& c = pick(t.columns);
        // Noted before SQLite has judged the statement, so a refused index still draws edits
        // towards its columns.
        m_named[t.name] << c.name;
        // One part in five is an expression, one in five has a collation or a direction, and the
        // rest are bare columns.
        switch (below(5)) {
        case 0:
            parts << pick(QStringList{"lower(%1)", "abs(%1)", "(%1 || '')"}).arg(refer(c.name));
            break;
        case 1:
            parts << refer(c.name) + pick(QStringList{" COLLATE NOCASE", " DESC", " COLLATE RTRIM DESC"});
            break;
        default:
            parts << refer(c.name);
        }
    }
    QString where;
    if (chance(3))
        where = " WHERE " + refer(pick(t.columns).name) + pick(QStringList{" IS NOT NULL", " > 0", " <> 'x'"});
    // A UNIQUE index over rows that already hold duplicates is refused, and then the case goes
    // without it.
    keep(QStringLiteral("CREATE %1INDEX ").arg(chance(4) ? "UNIQUE " : "") + define(freshName(objectNames)) + " ON "
         + refer(t.name) + " (" + parts.join(QLatin1String(", ")) + u')' + where);
}

// A kind that lacks what it needs, a view for kind 0 or a second table for kind 2, falls to the
// last branch, which works with one table.
void Builder::addView()
{
    const QList<Table*> tables = created(false);
    const QList<Table*> views = created(true);
    if (tables.isEmpty())
        return;
    Table view;
    view.name = freshName(objectNames);
    view.isView = true;
    QString select;
    const int kind = below(5);
    if (kind == 0 && !views.isEmpty()) { // over a view
        const Table& base = *pick(views);
        const Column& c = pick(base.columns);
        view.columns << c;
        select = "SELECT " + refer(c.name) + " FROM " + refer(base.name, true);
    } else if (kind == 1) { // SELECT *
        const Table& base = *pick(tables);
        view.columns = base.columns;
        select = "SELECT * FROM " + refer(base.name, true) + (chance(2) ? " WHERE " + refer(base.columns[0].name) + " IS NOT NULL" : "");
    } else if (kind == 2 && tables.size() >= 2) { // a join
        const Table& x = *tables[0];
        // Starts at index 1 so that the two sides differ: with three tables it picks index 1 or 2,
        // never the 0 that x uses.
        const Table& y = *tables[1 + below(int(tables.size()) - 1)];
        const Column& cx = pick(x.columns);
        const Column& cy = pick(y.columns);
        m_named[x.name] << cx.name;
        m_named[y.name] << cy.name;
        view.columns << Column{QStringLiteral("left_") + QString::number(below(9)), {}} << Column{QStringLiteral("right_v"), {}};
        select = "SELECT p." + refer(cx.name) + " AS " + view.columns[0].name + ", q." + refer(cy.name) + " AS right_v FROM "
               + refer(x.name, true) + " AS p LEFT JOIN " + refer(y.name) + " AS q ON p." + refer(cx.name) + " = q."
               + refer(cy.name);
    } else { // some columns, maybe renamed by a column list
        const Table& base = *pick(tables);
        QStringList cols;
        for (const Column& c : base.columns)
            if (chance(2) || cols.isEmpty()) {
                cols << refer(c.name);
                view.columns << c;
                m_named[base.name] << c.name;
            }
        select = "SELECT " + cols.join(QLatin1String(", ")) + " FROM " + refer(base.name, true)
               + (chance(2) ? " WHERE " + refer(base.columns.last().name) + " IS NOT NULL" : "");
    }
    view.created = keep("CREATE VIEW " + define(view.name) + " AS " + select);
    m_tables << view;
}

void Builder::addTrigger(bool temporary)
{
    // Only triggers that are not temporary may land on a view. SQLite allows INSTEAD OF on views
    // alone, and BEFORE or AFTER on tables alone, hence the choice in the header below.
    QList<Table*> targets = created(false);
    if (!temporary)
        targets += created(true);
    if (targets.isEmpty())
        return;
    const Table& t = *pick(targets);
    const QString event = pick(QStringList{"INSERT", "UPDATE", "UPDATE OF", "DELETE"});
    // A DELETE trigger has no NEW row and an INSERT trigger no OLD one; both kinds of UPDATE have
    // the two and use NEW here.
    const QString row = event == QLatin1String("DELETE") ? QStringLiteral("OLD.") : QStringLiteral("NEW.");
    const Column& c = pick(t.columns);
    m_named[t.name] << c.name;
    const QString name = freshName(objectNames);
    QString header = QStringLiteral("CREATE %1TRIGGER ").arg(temporary ? "TEMP " : "") + define(name) + u' '
                   + (t.isView ? QStringLiteral("INSTEAD OF") : pick(QStringList{"BEFORE", "AFTER"})) + u' ' + event;
    if (event == QLatin1String("UPDATE OF"))
        header += u' ' + refer(pick(t.columns).name);
    header += " ON " + refer(t.name, true);
    if (chance(3))
        header += " WHEN " + row + refer(c.name) + " IS NOT NULL";
    // Logs the trigger's name and the value it saw, so the rows in lg tell which trigger fired and
    // on what. Quotes in the name are doubled for the string literal: tr'3 becomes 'tr''3 '.
    // quote() keeps NULL apart from text.
    QString body = "INSERT INTO lg (m) VALUES ('" + QString(name).replace(u'\'', QLatin1String("''")) + " ' || quote(" + row
                 + refer(c.name) + "));";
    const QList<Table*> tables = created(false);
    if (chance(3) && !tables.isEmpty()) { // a body that reads a table by name
        const Table& other = *pick(tables);
        body += " INSERT INTO lg (m) SELECT " + refer(pick(other.columns).name) + " FROM " + refer(other.name, true)
              + " LIMIT 1;";
    }
    const QString statement = header + " BEGIN " + body + " END";
    if (!temporary) {
        keep(statement);
    } else if (m_db.exec(statement).isEmpty()) {
        m_out.edit.sessionStatements << statement + u';';
    }
}

// Needs at least one created table, since pick() cannot take an empty list; build() sees to that
// beforehand. Views are never the object edited.
Edit Builder::drawEdit()
{
    Edit edit;
    QList<Table*> tables = created(false);
    if (chance(2)) { // a table, and a column, that other objects name
        QList<Table*> named;
        for (Table* table : tables)
            if (m_named.contains(table->name))
                named << table;
        if (!named.isEmpty())
            tables = named;
    }
    const Table& t = *pick(tables);
    edit.table = t.name;
    // A pointer, so that it can be moved to a column other objects name. It must stay within
    // t.columns, because MoveColumn works out the index from it.
    const Column* c = &pick(t.columns);
    if (m_named.contains(t.name) && chance(2)) {
        // A column named several times is in the list several times and is picked more often.
        const QString named = pick(m_named.value(t.name));
        for (const Column& candidate : t.columns)
            if (candidate.name == named)
                c = &candidate;
    }
    edit.column = c->name;
    // Relies on Edit::Kind numbering its eight values from 0 to 7, the ones the switch below
    // handles.
    edit.kind = Edit::Kind(below(8));
    // One time in six gives the object's own name with its case changed. Otherwise one in ten
    // takes a name already present, which may be its own, and the rest are fresh. The | 1 keeps
    // the random bits from being zero.
    auto another = [&](const QStringList& pool, const QStringList& taken) {
        if (chance(6))
            return Text::recased(edit.kind == Edit::Kind::RenameTable ? t.name : c->name, m_rng.generate() | 1);
        if (chance(10) && !taken.isEmpty())
            return pick(taken);
        return freshName(pool);
    };
    QStringList columns;
    for (const Column& col : t.columns)
        columns << col.name;
    switch (edit.kind) {
    case Edit::Kind::RenameTable: {
        QStringList names;
        for (const Table* other : created(false) + created(true))
            names << other->name;
        edit.newName = another(tableNames, names);
        break;
    }
    case Edit::Kind::RenameColumn:
        edit.newName = another(columnNames, columns);
        break;
    case Edit::Kind::AddColumn:
        edit.newName = chance(10) ? c->name : freshName(columnNames);
        // A STRICT table now and then gets a type from the general list, such as VARCHAR(20),
        // which SQLite does not accept there.
        edit.type = t.strict && !chance(6) ? pick(strictTypes) : pick(types);
        if (chance(2))
            edit.defaultText = literalFor(edit.type);
        break;
    case Edit::Kind::Retype:
        edit.type = t.strict && !chance(6) ? pick(strictTypes) : pick(types);
        // Makes sure the type really changes: TEXT drawn for a TEXT column becomes no type, and no
        // type drawn for an untyped column becomes TEXT.
        if (edit.type == c->type)
            edit.type = edit.type.isEmpty() ? QStringLiteral("TEXT") : QString();
        break;
    case Edit::Kind::SetDefault:
        edit.defaultText = chance(4) ? QString() : literalFor(c->type);
        break;
    case Edit::Kind::SetNotNull:
        edit.flag = !c->notNull;
        break;
    case Edit::Kind::MoveColumn:
        edit.position = below(int(t.columns.size()));
        // Drawing the column's present place moves it one further, wrapping at the end: index 3 of
        // four becomes 0. In a table with a single column it stays at 0.
        if (edit.position == int(c - t.columns.constData()))
            edit.position = (edit.position + 1) % int(t.columns.size());
        break;
    case Edit::Kind::DropColumn:
        break;
    }
    // These two kinds act on no existing column, so the one picked above is cleared.
    if (edit.kind == Edit::Kind::RenameTable || edit.kind == Edit::Kind::AddColumn)
        edit.column.clear();
    return edit;
}

// The order matters: indexes, views and triggers can name only what exists, and the TEMP trigger
// comes after the last recorded statement, so it cannot affect the schema or its rows.
SchemaCase Builder::build()
{
    // Reserves the log table's name. The table is never put in m_tables, so no edit, view or
    // foreign key is aimed at it.
    m_used << QStringLiteral("lg");
    keep(QStringLiteral("CREATE TABLE lg (m)"));
    const int tables = 2 + below(3);
    for (int i = 0; i < tables; ++i)
        addTable();
    if (created(false).isEmpty()) { // SQLite took none of them: one plain table
        Table t;
        t.name = freshName(tableNames);
        t.columns = {Column{QStringLiteral("a"), QStringLiteral("TEXT")}, Column{QStringLiteral("b"), {}}};
        t.created = keep("CREATE TABLE " + Text::quoted(t.name) + " (a TEXT, b)");
        m_tables << t;
    }
    for (int i = below(4); i > 0; --i)
        addIndex();
    for (int i = below(4); i > 0; --i)
        addView();
    for (int i = below(5); i > 0; --i)
        addTrigger(false);
    if (m_sessionTriggers && chance(3))
        addTrigger(true);
    // drawEdit() returns a whole new Edit, which would wipe the statements addTrigger() stored, so
    // they are carried over.
    const QStringList session = m_out.edit.sessionStatements;
    m_out.edit = drawEdit();
    m_out.edit.sessionStatements = session;
    return m_out;
}


// Names SQLite tells apart (it folds ASCII letters only) that a Unicode case fold makes one.
static const QList<QStringList>& twinSets()
{
    static const QList<QStringList> sets = {
        {QStringLiteral("ä"), QStringLiteral("Ä")},
        {QStringLiteral("k"), QString(QChar(0x212A))}, // KELVIN SIGN
        {QStringLiteral("s"), QStringLiteral("ſ")},
        {QStringLiteral("ǆ"), QStringLiteral("Ǆ"), QStringLiteral("ǅ")},
        {QStringLiteral("é"), QStringLiteral("É")},
        {QStringLiteral("i"), QStringLiteral("İ"), QStringLiteral("ı")},
    };
    return sets;
}

// Builds a fixed shape, parent and child with twin columns, where build() varies it. The values
// are laid out so that following the wrong twin shows up in the data.
SchemaCase Builder::buildTwins()
{
    m_used << QStringLiteral("lg");
    keep(QStringLiteral("CREATE TABLE lg (m)"));
    const QStringList& tableTwins = pick(twinSets());
    // A copy, unlike tableTwins, because the order may be reversed in place.
    QStringList columnTwins = pick(twinSets());
    if (chance(2))
        std::reverse(columnTwins.begin(), columnTwins.end());
    const bool suffixed = chance(2); // "ä" or "äx": a twin alone, or inside a longer name
    // Used for table, view and trigger names and some new names in the edit. The twin columns are
    // always created under the bare twin.
    auto named = [&](const QString& twin) { return suffixed ? twin + QStringLiteral("x") : twin; };

    // The parent: every twin UNIQUE, so that each may be a key's target.
    Table parent;
    parent.name = named(tableTwins[0]);
    parent.strict = chance(4);
    QStringList items{QStringLiteral("id INTEGER PRIMARY KEY")};
    parent.columns << Column{QStringLiteral("id"), QStringLiteral("INTEGER")};
    for (const QString& twin : columnTwins) {
        // SQLite needs a UNIQUE or primary key on the columns a foreign key refers to.
        items << define(twin) + " INTEGER UNIQUE";
        parent.columns << Column{twin, QStringLiteral("INTEGER")};
    }
    items << QStringLiteral("note TEXT");
    parent.columns << Column{QStringLiteral("note"), QStringLiteral("TEXT")};
    parent.created = keep("CREATE TABLE " + define(parent.name) + " (" + items.join(QLatin1String(", ")) + u')'
                          + (parent.strict ? QStringLiteral(" STRICT") : QString()));
    // The child, named the parent's twin: a key from each twin, now and then crossed.
    Table child;
    child.name = named(tableTwins[1]);
    const bool crossed = chance(2);
    items = {QStringLiteral("id INTEGER PRIMARY KEY")};
    child.columns << Column{QStringLiteral("id"), QStringLiteral("INTEGER")};
    QStringList tableKeys;
    for (int i = 0; i < columnTwins.size(); ++i) {
        const QString& twin = columnTwins[i];
        // Crossed keys point at the next twin round the set: of three, 0 refers to 1, 1 to 2 and 2
        // to 0. Of a pair, each refers to the other.
        const QString target = columnTwins[crossed ? (i + 1) % columnTwins.size() : i];
        // The first key always cascades, so deleting a parent row can remove child rows in any
        // case drawn here.
        const QString action = i == 0 || chance(2) ? QStringLiteral("CASCADE") : QStringLiteral("SET NULL");
        const QString clause = "REFERENCES " + refer(parent.name) + " (" + refer(target) + ") ON DELETE " + action;
        // Keys written as table constraints are held back in tableKeys, since they may not stand
        // before a later column.
        if (i > 0 && chance(3)) {
            items << define(twin) + " INTEGER";
            tableKeys << "FOREIGN KEY (" + refer(twin) + ") " + clause;
        } else {
            items << define(twin) + " INTEGER " + clause;
        }
        child.columns << Column{twin, QStringLiteral("INTEGER")};
    }
    items << QStringLiteral("note TEXT");
    child.columns << Column{QStringLiteral("note"), QStringLiteral("TEXT")};
    child.created = keep("CREATE TABLE " + define(child.name) + " (" + (items + tableKeys).join(QLatin1String(", ")) + u')');
    // Rows: the parent's twins hold values apart (r, 10 + r, 20 + r), each child row points at
    // another parent row through each key, so a cascade shows which column it followed.
    for (int r = 1; r <= 4; ++r) {
        QStringList values{QString::number(r)};
        for (int i = 0; i < columnTwins.size(); ++i)
            values << QString::number(10 * i + r);
        values << QStringLiteral("'p%1'").arg(r);
        keep("INSERT INTO " + refer(parent.name) + " VALUES (" + values.join(QLatin1String(", ")) + u')');
    }
    for (int r = 1; r <= 4; ++r) {
        QStringList values{QString::number(r)};
        for (int i = 0; i < columnTwins.size(); ++i) {
            const int target = crossed ? (i + 1) % int(columnTwins.size()) : i;
            // Shifts by one parent row per key and wraps within 1 to 4. For a crossed pair, child
            // row 4 gets 14 (twin 1, parent row 4) and then 1 (twin 0, parent row 1).
            const int parentRow = 1 + (r - 1 + i) % 4;
            values << QString::number(10 * target + parentRow);
        }
        values << QStringLiteral("'c%1'").arg(r);
        keep("INSERT INTO " + refer(child.name) + " VALUES (" + values.join(QLatin1String(", ")) + u')');
    }
    m_tables << parent << child;
    m_used << Text::folded(parent.name) << Text::folded(child.name);
    // Now and then a view and a trigger that name the twins.
    if (chance(2)) {
        const Table& t = chance(2) ? parent : child;
        QStringList cols;
        for (const QString& twin : columnTwins)
            if (chance(2) || cols.isEmpty())
                cols << refer(twin);
        keep("CREATE VIEW " + define(QStringLiteral("v_") + named(columnTwins[0])) + " AS SELECT " + cols.join(QLatin1String(", "))
             + " FROM " + refer(t.name));
        m_named[t.name] << columnTwins[0];
    }
    if (chance(2)) {
        const Table& t = chance(2) ? parent : child;
        const QString& twin = pick(columnTwins);
        const QString event = pick(QStringList{"DELETE", "UPDATE OF " + refer(twin), "INSERT"});
        const QString row = event == QLatin1String("DELETE") ? QStringLiteral("OLD.") : QStringLiteral("NEW.");
        // The logged text holds the twin's own name beside the value read, so a trigger that ends
        // up reading the other twin can be told apart. The names contain no quotes and need no
        // escaping.
        keep("CREATE TRIGGER " + define(QStringLiteral("tr_") + named(twin)) + " AFTER " + event + " ON " + refer(t.name)
             + " BEGIN INSERT INTO lg (m) VALUES ('" + twin + " ' || quote(" + row + refer(twin) + ")); END");
    }

    // The edit: mostly of a twin.
    Edit edit;
    const bool onParent = chance(2);
    const Table& t = onParent ? parent : child;
    edit.table = t.name;
    edit.column = chance(6) ? QStringLiteral("note") : pick(columnTwins);
    // Out of ten draws, three rename a column, two retype it, three drop it, one moves it or sets
    // NOT NULL, and one renames the table.
    const int kind = below(10);
    if (kind < 3) {
        edit.kind = Edit::Kind::RenameColumn;
        QStringList unused; // the twins of its set the table has not got (none for a pair)
        for (const QStringList& set : twinSets())
            if (set.contains(columnTwins.first()))
                for (const QString& twin : set)
                    if (!columnTwins.contains(twin))
                        unused << twin;
        const int how = below(5);
        if (how == 0)
            edit.newName = pick(columnTwins); // taken: SQLite refuses, or the column itself
        else if (how == 1 && !unused.isEmpty())
            edit.newName = pick(unused);
        else if (how == 1)
            edit.newName = Text::recased(edit.column, m_rng.generate() | 1); // a change of ASCII case only
        else
            edit.newName = pick(QStringList{"neu", "renamed", named(edit.column) + QStringLiteral("_2"), "Ö"});
    } else if (kind < 5) {
        edit.kind = Edit::Kind::Retype;
        edit.type = pick(QStringList{"TEXT", "NUMERIC", "", "INT"});
    } else if (kind < 8) {
        edit.kind = Edit::Kind::DropColumn;
    } else if (kind == 8) {
        edit.kind = chance(2) ? Edit::Kind::MoveColumn : Edit::Kind::SetNotNull;
        // Position and flag are both filled in whichever of the two kinds was drawn.
        edit.position = 0;
        if (edit.column == t.columns.first().name)
            edit.position = 1;
        edit.flag = true;
    } else {
        edit.kind = Edit::Kind::RenameTable;
        edit.column.clear();
        const int how = below(3);
        edit.newName = how == 0   ? (onParent ? child.name : parent.name) // taken
                     : how == 1 ? named(pick(twinSets())[chance(2) ? 0 : 1])
                                : QStringLiteral("renamed");
    }
    // Now and then the session makes a TEMP object the file's table's name hides behind.
    if (m_sessionTriggers && chance(3)) {
        // One time in three the TEMP object hides the other table of the pair, not the one being
        // edited.
        const QString name = chance(3) ? (onParent ? child.name : parent.name) : t.name;
        const QString spelled = chance(3) ? Text::recased(name, m_rng.generate() | 1) : name;
        QStringList session;
        if (chance(4)) {
            session << "CREATE TEMP VIEW " + define(spelled) + " AS SELECT 7 AS " + define(pick(columnTwins));
        } else {
            QStringList cols;
            for (const QString& twin : columnTwins)
                cols << define(twin);
            session << "CREATE TEMP TABLE " + define(spelled) + " (" + cols.join(QLatin1String(", ")) + ", note)";
            QStringList values;
            for (int i = 0; i < columnTwins.size(); ++i)
                values << QString::number(100 + i);
            session << "INSERT INTO temp." + define(spelled) + " VALUES (" + values.join(QLatin1String(", ")) + ", 'temp')";
        }
        // Keeps only what SQLite accepted, as keep() does for the schema, but for the session's
        // list.
        QStringList taken;
        for (const QString& statement : session)
            if (m_db.exec(statement).isEmpty())
                taken << statement + u';';
        edit.sessionStatements = taken;
    }
    m_out.edit = edit;
    return m_out;
}

} // namespace caseGeneratorDetail

// The Builder and its in-memory database live for this one call, so cases share no state.
SchemaCase SchemaEditCaseGenerator::make(quint64 seed, bool sessionTriggers)
{
    return caseGeneratorDetail::Builder(seed, sessionTriggers).build();
}

SchemaCase SchemaEditCaseGenerator::makeTwins(quint64 seed, bool sessionObjects)
{
    // The flag is the same one make() passes on; buildTwins() uses it for a TEMP table or view
    // instead of a TEMP trigger.
    return caseGeneratorDetail::Builder(seed, sessionObjects).buildTwins();
}

} // namespace SchemaEditOracle
