/*
 * Turns a seed into the SQL statements that create and fill a small SQLite file, along with a time
 * zone, a datesShown flag and a record of the groups drawn. Scenario::generate seeds a
 * ScenarioBuilder, shuffles pointers to catalogue entries and runs the lambda of each chosen one.
 * The lambdas share that builder, drawing from its generator and appending to its statement list,
 * so one added or removed draw shifts what follows. Statements must run in list order, since rows,
 * views and triggers rely on earlier tables.
 */
#include "GridUserScenario.h"

#include "GridUserRules.h"

#include <QDateTime>
#include <QRegularExpression>

#include <algorithm>

#include <functional>
#include <random>

namespace GridUserModel {

namespace {

// Draws the starting file of one sequence.
class ScenarioBuilder
{
public:
    // Members are initialised in the order they are declared, and dates is worked out from zone,
    // so zone must stay declared ahead of dates.
    ScenarioBuilder(quint64 seed, const QByteArray& zoneName)
        : rng(seed)
        , zone(zoneName)
        , dates(Scenario::localDates(zone))
    {
    }

    // Gives 0 to n - 1. For n of 1 or less it returns 0 without touching the generator, so
    // below(1) leaves later draws where they were while below(2) moves them.
    int below(int n) { return n <= 1 ? 0 : int(rng() % quint64(n)); }
    // chance(30) holds when below(100) gives 0 to 29. One draw is used whatever the percentage.
    bool chance(int percent) { return below(100) < percent; }
    // The list must not be empty: below(0) gives 0, and at(0) is out of range there.
    template<typename T>
    T pick(const QList<T>& list) { return list.at(below(int(list.size()))); }

    // Never yields SQL NULL, since the entry 'NULL' is a quoted word, so NOT NULL columns can take
    // the result.
    QString text() { return pick(texts); }
    QString number() { return pick(numbers); }
    // The six outcomes are equally likely, so about one value in six is NULL. The column's
    // affinity may still convert the value, as when a TEXT column stores the number 5 as '5'.
    QString anyValue()
    {
        switch (below(6)) {
        case 0: return QStringLiteral("NULL");
        case 1: return pick(numbers);
        case 2: return pick(reals);
        case 3: return pick(blobs);
        case 4: return pick(notUtf8);
        default: return text();
        }
    }
    // A date as the files hold them: mostly the number a typed date gives, sometimes text.
    QString dateValue()
    {
        // Drawn ahead of the switch, so the generator moves on even when the chosen case ignores
        // the wall time. Cases 4 to 9 fall to the default, which makes six values in ten the
        // number.
        const QString wall = pick(dates);
        switch (below(10)) {
        case 0: return QStringLiteral("'%1'").arg(wall);
        case 1: return QStringLiteral("'%1'").arg(QString(wall).replace(QLatin1Char('/'), QLatin1Char('-')));
        case 2: return QStringLiteral("NULL");
        case 3: return pick(QStringList{QStringLiteral("1704164645"), QStringLiteral("0"), QStringLiteral("-86400"),
                                        QStringLiteral("725943845.5"), QStringLiteral("'soon'")});
        // first() relies on localDates() having dropped every wall time for which
        // typedDateSeconds() returns an empty list.
        default: return QString::number(Rules::typedDateSeconds(wall, zone).first());
        }
    }
    // A wall time stored once as its text and once as the number that shows as that text.
    QPair<QString, QString> dateTwins()
    {
        // Both halves come from a single draw, and the text brings its own quotes, so either can
        // go into a statement as it is.
        const QString wall = pick(dates);
        return {QStringLiteral("'%1'").arg(wall), QString::number(Rules::typedDateSeconds(wall, zone).first())};
    }

    // Statements carry no closing semicolon, because Scenario::sql() puts them between entries. A
    // trigger body has semicolons of its own, so the joined text cannot be split back into
    // statements at each semicolon.
    void add(const QString& statement) { statements << statement; }
    void insert(const QString& table, const QStringList& values)
    {
        // The values are SQL source, so texts must bring their quotes, and they must follow the
        // declared column order. Both placeholders are filled by one arg() call, so a %1 inside a
        // value would not be replaced again.
        add(QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(table, values.join(QStringLiteral(", "))));
    }

    // generate() shuffles the groups with this same generator, so the shuffles and the value draws
    // form one sequence.
    std::mt19937_64 rng;
    QTimeZone zone;
    QStringList dates;
    QStringList statements;

    // '5' is a text that a numeric column would convert, and 'it''s' is stored with one
    // apostrophe. The entry with char(10) is an expression, because SQL literals have no backslash
    // escape for a line break.
    const QStringList texts{QStringLiteral("'a'"), QStringLiteral("'b'"), QStringLiteral("'same'"),
                            QStringLiteral("'x y'"), QStringLiteral("'Ünïcødé'"), QStringLiteral("'it''s'"),
                            QStringLiteral("''"), QStringLiteral("' lead'"), QStringLiteral("'5'"),
                            QStringLiteral("'NULL'"), QStringLiteral("'first'"), QStringLiteral("'line' || char(10) || 'break'")};
    // The last one is 2^53 + 1; passing it through a double would turn it into 9007199254740992.
    const QStringList numbers{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("5"), QStringLiteral("-3"),
                              QStringLiteral("42"), QStringLiteral("9007199254740993")};
    const QStringList reals{QStringLiteral("1.5"), QStringLiteral("-0.25"), QStringLiteral("3.0"),
                            QStringLiteral("0.1"), QStringLiteral("1e20")};
    const QStringList blobs{QStringLiteral("X'00ff'"), QStringLiteral("X''"), QStringLiteral("X'89504e470d0a1a0a'"),
                            QStringLiteral("X'0123456789ab4def0123456789abcdef'")};
    // Casting a blob to TEXT keeps its bytes and changes only the storage class, which is how a
    // text value comes to hold bytes that do not decode.
    const QStringList notUtf8{QStringLiteral("CAST(X'ff41' AS TEXT)"), QStringLiteral("CAST(X'c3' AS TEXT)"),
                              QStringLiteral("CAST(X'e282' AS TEXT)")};
};

// One catalogue entry. Several make() calls append to the same builder, so the tables, views and
// triggers they create need names that are unique across both catalogues.
struct ScenarioGroup
{
    const char* name;
    std::function<void(ScenarioBuilder&)> make;
};

// Built once and returned by reference, which lets generate() keep pointers to the entries. The
// shuffle starts from this order, so adding or moving an entry changes what existing seeds draw.
const QList<ScenarioGroup>& scenarioCatalogue()
{
    static const QList<ScenarioGroup> groups{
        {"plain", [](ScenarioBuilder& b) {
             b.add(QStringLiteral("CREATE TABLE plain(a TEXT, b INTEGER, c)"));
             QStringList last;
             // n is drawn once, in the loop header, and gives 3 to 6 rows. The first row has
             // nothing to repeat; after it, about three in ten are copies of the row before, told
             // apart only by their rowid.
             for (int i = 0, n = 3 + b.below(4); i < n; ++i) {
                 const QStringList row = !last.isEmpty() && b.chance(30)
                     ? last
                     : QStringList{b.chance(20) ? QStringLiteral("NULL") : b.text(), b.number(), b.anyValue()};
                 b.insert(QStringLiteral("plain"), row);
                 last = row;
             }
         }},
        {"ipk", [](ScenarioBuilder& b) {
             b.add(QStringLiteral("CREATE TABLE ipk(id INTEGER PRIMARY KEY, name TEXT NOT NULL DEFAULT 'n', qty REAL, data BLOB)"));
             // Ids rise by 1 to 3, so they never clash but may leave gaps, for example 1, 2, 5.
             // The word 'many' stays a text in the REAL column, while 7 is converted to 7.0.
             for (int i = 0, id = 1, n = 3 + b.below(4); i < n; ++i, id += 1 + b.below(3))
                 b.insert(QStringLiteral("ipk"), {QString::number(id), b.text(),
                                                  b.pick(QStringList{QStringLiteral("NULL"), QStringLiteral("2.5"), QStringLiteral("7"), QStringLiteral("'many'")}),
                                                  b.chance(50) ? b.pick(b.blobs) : b.anyValue()});
         }},
        {"auto", [](ScenarioBuilder& b) {
             b.add(QStringLiteral("CREATE TABLE auto(id INTEGER PRIMARY KEY AUTOINCREMENT, v TEXT UNIQUE)"));
             // A repeated text breaks UNIQUE and is skipped, so the table may hold fewer than n
             // rows. NULLs do not clash with each other and may repeat.
             for (int i = 0, n = 3 + b.below(3); i < n; ++i)
                 b.add(QStringLiteral("INSERT OR IGNORE INTO auto(v) VALUES (%1)").arg(b.chance(30) ? QStringLiteral("NULL") : b.text()));
             // AUTOINCREMENT remembers the highest id ever used: with ids 1 to 3, deleting 3 makes
             // the next insert 4, where a plain INTEGER PRIMARY KEY would hand out 3 again.
             if (b.chance(50))
                 b.add(QStringLiteral("DELETE FROM auto WHERE id = (SELECT max(id) FROM auto)"));
         }},
        {"comp", [](ScenarioBuilder& b) {
             b.add(QStringLiteral("CREATE TABLE comp(a TEXT, b INTEGER, v, PRIMARY KEY(a, b))"));
             // SQLite lets a rowid table hold NULL in such a key and counts NULLs as different, so
             // a second (NULL, 1) is accepted and the key values alone cannot single out either
             // row.
             b.insert(QStringLiteral("comp"), {QStringLiteral("NULL"), QStringLiteral("1"), QStringLiteral("'first'")});
             b.insert(QStringLiteral("comp"), {QStringLiteral("NULL"), QStringLiteral("1"), QStringLiteral("'second'")});
             for (int i = 0, n = 1 + b.below(3); i < n; ++i)
                 b.add(QStringLiteral("INSERT OR IGNORE INTO comp VALUES (%1, %2, %3)").arg(b.text(), b.number(), b.anyValue()));
         }},
        {"nk", [](ScenarioBuilder& b) {
             b.add(QStringLiteral("CREATE TABLE nk(code TEXT PRIMARY KEY, v TEXT)"));
             b.insert(QStringLiteral("nk"), {QStringLiteral("NULL"), QStringLiteral("'first'")});
             b.insert(QStringLiteral("nk"), {QStringLiteral("NULL"), QStringLiteral("'second'")});
             b.insert(QStringLiteral("nk"), {QStringLiteral("'b'"), QStringLiteral("'third'")});
             // OR IGNORE is needed because the key 'b' is already taken and text() can draw it
             // again.
             for (int i = 0, n = b.below(3); i < n; ++i)
                 b.add(QStringLiteral("INSERT OR IGNORE INTO nk VALUES (%1, %2)").arg(b.text(), b.text()));
         }},
        {"wr", [](ScenarioBuilder& b) {
             b.add(QStringLiteral("CREATE TABLE wr(k TEXT NOT NULL, n INTEGER NOT NULL, v, PRIMARY KEY(k, n)) WITHOUT ROWID"));
             // The integer part is only 0 to 2, so a drawn pair can repeat; OR IGNORE then keeps
             // the earlier row.
             for (int i = 0, n = 3 + b.below(3); i < n; ++i)
                 b.add(QStringLiteral("INSERT OR IGNORE INTO wr VALUES (%1, %2, %3)").arg(b.text(), QString::number(b.below(3)), b.anyValue()));
         }},
        {"tk", [](ScenarioBuilder& b) {
             b.add(QStringLiteral("CREATE TABLE tk(d DATETIME PRIMARY KEY, note TEXT)"));
             const auto [text, number] = b.dateTwins();
             // DATETIME gives the column NUMERIC affinity, but a date text does not read as a
             // number and stays text. Number and text never compare equal, so both inserts pass
             // the primary key without OR IGNORE.
             b.insert(QStringLiteral("tk"), {number, QStringLiteral("'number'")});
             b.insert(QStringLiteral("tk"), {text, QStringLiteral("'text'")});
             for (int i = 0, n = 1 + b.below(3); i < n; ++i)
                 b.add(QStringLiteral("INSERT OR IGNORE INTO tk VALUES (%1, %2)").arg(b.dateValue(), b.text()));
         }},
        {"ts", [](ScenarioBuilder& b) {
             b.add(QStringLiteral("CREATE TABLE ts(id INTEGER PRIMARY KEY, d DATETIME, t TIMESTAMP, dd DATE, note TEXT)"));
             b.add(QStringLiteral("CREATE VIEW tv AS SELECT id, d, note FROM ts"));
             // The row is found by old.id and only d and note are written, so a new id set through
             // the view has no effect on ts.
             b.add(QStringLiteral("CREATE TRIGGER tv_u INSTEAD OF UPDATE ON tv BEGIN "
                                  "UPDATE ts SET d = new.d, note = new.note WHERE id = old.id; END"));
             b.add(QStringLiteral("CREATE TRIGGER tv_d INSTEAD OF DELETE ON tv BEGIN DELETE FROM ts WHERE id = old.id; END"));
             for (int i = 1, n = 3 + b.below(3); i <= n; ++i)
                 b.insert(QStringLiteral("ts"), {QString::number(i), b.dateValue(), b.dateValue(),
                                                 b.chance(50) ? b.dateValue() : QStringLiteral("'2024-02-29'"), b.text()});
             if (b.chance(50)) {
                 const auto [text, number] = b.dateTwins();
                 // A NULL id makes SQLite assign the next one, which spares the twins from knowing
                 // how many rows the loop wrote.
                 b.insert(QStringLiteral("ts"), {QStringLiteral("NULL"), number, number, number, QStringLiteral("'twin'")});
                 b.insert(QStringLiteral("ts"), {QStringLiteral("NULL"), text, text, text, QStringLiteral("'twin'")});
             }
         }},
        {"tkw", [](ScenarioBuilder& b) {
             b.add(QStringLiteral("CREATE TABLE tkw(d TIMESTAMP NOT NULL, n INTEGER NOT NULL, v TEXT, PRIMARY KEY(d, n)) WITHOUT ROWID"));
             const auto [text, number] = b.dateTwins();
             b.insert(QStringLiteral("tkw"), {number, QStringLiteral("1"), QStringLiteral("'number'")});
             b.insert(QStringLiteral("tkw"), {text, QStringLiteral("1"), QStringLiteral("'text'")});
             // arg() fills both places of %1 with the same draw, so when dateValue() gives NULL
             // the SELECT returns no row and the NOT NULL key column is never offered one.
             for (int i = 0, n = b.below(3); i < n; ++i)
                 b.add(QStringLiteral("INSERT OR IGNORE INTO tkw SELECT %1, %2, %3 WHERE %1 IS NOT NULL")
                           .arg(b.dateValue(), QString::number(b.below(3)), b.text()));
         }},
        {"gen", [](ScenarioBuilder& b) {
             b.add(QStringLiteral("CREATE TABLE gen(id INTEGER PRIMARY KEY, a INTEGER, b INTEGER, "
                                  "s INTEGER GENERATED ALWAYS AS (a + b) VIRTUAL, v TEXT, u TEXT AS (upper(v)) STORED)"));
             // s and u are left out of the column list, as SQLite refuses a value for a generated
             // column. With a = 5 and b = -3, s reads as 2; with v = 'a', u holds 'A'.
             for (int i = 1, n = 2 + b.below(3); i <= n; ++i)
                 b.add(QStringLiteral("INSERT INTO gen(id, a, b, v) VALUES (%1, %2, %3, %4)")
                           .arg(QString::number(i), b.number(), b.number(), b.text()));
         }},
        {"tr", [](ScenarioBuilder& b) {
             b.add(QStringLiteral("CREATE TABLE tr(id INTEGER PRIMARY KEY, v TEXT, stamp INTEGER NOT NULL DEFAULT 0)"));
             b.add(QStringLiteral("CREATE TABLE trlog(what TEXT, rid INTEGER)"));
             // The trigger names rows 1 and 2 outright, so both are inserted with fixed ids below.
             // WHEN new.id = 1 keeps its own write to row 2 from meeting the condition again.
             b.add(QStringLiteral("CREATE TRIGGER tr_u AFTER UPDATE OF v ON tr WHEN new.id = 1 BEGIN "
                                  "UPDATE tr SET v = 'set-by-trigger' WHERE id = 2; END"));
             // This also fires for the write tr_u makes: changing v of row 1 raises stamp from 0
             // to 1 in row 1 and in row 2. It sets stamp rather than v, so it does not set itself
             // off.
             b.add(QStringLiteral("CREATE TRIGGER tr_s AFTER UPDATE OF v ON tr BEGIN "
                                  "UPDATE tr SET stamp = stamp + 1 WHERE id = new.id; END"));
             // The deleted row is already gone when this runs, so min(id) finds the lowest one
             // left. After the last row is deleted it is NULL and no row matches.
             b.add(QStringLiteral("CREATE TRIGGER tr_d AFTER DELETE ON tr BEGIN INSERT INTO trlog VALUES ('deleted', old.id); "
                                  "UPDATE tr SET stamp = stamp + 10 WHERE id = (SELECT min(id) FROM tr); END"));
             // The triggers exist before the rows, so trlog starts with one 'added' entry for each
             // starting row.
             b.add(QStringLiteral("CREATE TRIGGER tr_i AFTER INSERT ON tr BEGIN INSERT INTO trlog VALUES ('added', new.id); END"));
             b.insert(QStringLiteral("tr"), {QStringLiteral("1"), QStringLiteral("'a'"), QStringLiteral("0")});
             b.insert(QStringLiteral("tr"), {QStringLiteral("2"), QStringLiteral("'b'"), QStringLiteral("0")});
             for (int i = 3, n = 3 + b.below(3); i <= n; ++i)
                 b.insert(QStringLiteral("tr"), {QString::number(i), b.text(), QStringLiteral("0")});
         }},
        {"fk", [](ScenarioBuilder& b) {
             b.add(QStringLiteral("CREATE TABLE parent(id INTEGER PRIMARY KEY, name TEXT)"));
             b.add(QStringLiteral("CREATE TABLE child(id INTEGER PRIMARY KEY, "
                                  "pid INTEGER REFERENCES parent(id) ON DELETE CASCADE ON UPDATE CASCADE, v TEXT)"));
             // There is no ON UPDATE clause, so with foreign_keys on, changing the id of a parent
             // that keep refers to is refused, even though child would follow the change.
             b.add(QStringLiteral("CREATE TABLE keep(id INTEGER PRIMARY KEY, pid INTEGER REFERENCES parent(id) ON DELETE SET NULL, v TEXT)"));
             for (int i = 1; i <= 3; ++i)
                 b.insert(QStringLiteral("parent"), {QString::number(i), b.text()});
             // Parents 1 to 3 are already in place and pid is 1 + below(3), so each reference
             // finds its parent.
             for (int i = 1, n = 2 + b.below(3); i <= n; ++i)
                 b.insert(QStringLiteral("child"), {QString::number(i), QString::number(1 + b.below(3)), b.text()});
             b.insert(QStringLiteral("keep"), {QStringLiteral("1"), QString::number(1 + b.below(3)), QStringLiteral("'kept'")});
         }},
        {"pv", [](ScenarioBuilder& b) {
             b.add(QStringLiteral("CREATE TABLE tg(id INTEGER PRIMARY KEY, v TEXT)"));
             b.add(QStringLiteral("CREATE VIEW pv AS SELECT v FROM tg"));
             // The view shows no id, so the trigger takes the lowest id holding the old value. IS
             // also matches NULL with NULL, which = would not. An update of both 'same' rows to a
             // new value fires twice, reaching id 1 and then id 2.
             b.add(QStringLiteral("CREATE TRIGGER pv_u INSTEAD OF UPDATE ON pv BEGIN "
                                  "UPDATE tg SET v = new.v WHERE id = (SELECT min(id) FROM tg WHERE v IS old.v); END"));
             b.add(QStringLiteral("CREATE TRIGGER pv_d INSTEAD OF DELETE ON pv BEGIN "
                                  "DELETE FROM tg WHERE id = (SELECT min(id) FROM tg WHERE v IS old.v); END"));
             b.add(QStringLiteral("INSERT INTO tg(v) VALUES ('same'), ('same'), ('other')"));
             for (int i = 0, n = b.below(3); i < n; ++i)
                 b.add(QStringLiteral("INSERT INTO tg(v) VALUES (%1)").arg(b.text()));
         }},
        {"ro", [](ScenarioBuilder& b) {
             b.add(QStringLiteral("CREATE TABLE base(x INTEGER, y TEXT)"));
             // With no INSTEAD OF trigger, SQLite refuses to update or delete through this view;
             // x2 exists only as a computed result.
             b.add(QStringLiteral("CREATE VIEW rov AS SELECT x, y, x * 2 AS x2 FROM base"));
             for (int i = 0, n = 2 + b.below(3); i < n; ++i)
                 b.insert(QStringLiteral("base"), {b.number(), b.text()});
         }},
        {"st", [](ScenarioBuilder& b) {
             b.add(QStringLiteral("CREATE TABLE st(id INTEGER PRIMARY KEY, n INTEGER NOT NULL CHECK (n >= 0), r REAL, t TEXT, a ANY) STRICT"));
             // below(50) keeps n at 0 to 49, so the CHECK holds. A STRICT table rejects values it
             // cannot convert to the declared type, so anyValue() goes only to the ANY column.
             for (int i = 1, n = 2 + b.below(3); i <= n; ++i)
                 b.insert(QStringLiteral("st"), {QString::number(i), QString::number(b.below(50)),
                                                 b.chance(50) ? QStringLiteral("2.5") : QStringLiteral("NULL"), b.text(), b.anyValue()});
         }},
        {"u8", [](ScenarioBuilder& b) {
             b.add(QStringLiteral("CREATE TABLE u8(k TEXT PRIMARY KEY, v TEXT)"));
             b.insert(QStringLiteral("u8"), {QStringLiteral("CAST(X'ff41' AS TEXT)"), QStringLiteral("'not utf-8'")});
             b.insert(QStringLiteral("u8"), {QStringLiteral("CAST(X'c3' AS TEXT)"), QStringLiteral("CAST(X'e282' AS TEXT)")});
             // The character U+00C3 is stored as the bytes C3 83, so it differs from the lone byte
             // C3 above and the primary key accepts both. Reading that lone byte as Latin-1 would
             // make the two look the same.
             b.insert(QStringLiteral("u8"), {QStringLiteral("'\u00c3'"), QStringLiteral("'utf-8 twin'")});
             for (int i = 0, n = b.below(2); i < n; ++i)
                 b.add(QStringLiteral("INSERT OR IGNORE INTO u8 VALUES (%1, %2)").arg(b.text(), b.anyValue()));
         }},
        {"uq", [](ScenarioBuilder& b) {
             b.add(QStringLiteral("CREATE TABLE uq(email TEXT UNIQUE, name TEXT, n INTEGER)"));
             // These two rows differ only in n, and UNIQUE lets both NULL emails in, so neither
             // email nor name can pick one of them out.
             b.insert(QStringLiteral("uq"), {QStringLiteral("NULL"), QStringLiteral("'same'"), QStringLiteral("1")});
             b.insert(QStringLiteral("uq"), {QStringLiteral("NULL"), QStringLiteral("'same'"), QStringLiteral("2")});
             for (int i = 0, n = 1 + b.below(3); i < n; ++i)
                 b.add(QStringLiteral("INSERT OR IGNORE INTO uq VALUES (%1, %2, %3)").arg(b.text(), b.text(), b.number()));
         }},
    };
    return groups;
}

// Tables whose rows SQLite may delete or put in beside the one a change names.
const QList<ScenarioGroup>& replaceCatalogue()
{
    static const QList<ScenarioGroup> groups{
        {"rp", [](ScenarioBuilder& b) {
             // A single change can remove two other rows: giving row 3 the id 1 and the text 'u2'
             // deletes row 1 over the id and row 2 over the text.
             b.add(QStringLiteral("CREATE TABLE rp(id INTEGER PRIMARY KEY ON CONFLICT REPLACE, "
                                  "u TEXT UNIQUE ON CONFLICT REPLACE, v TEXT)"));
             // Ids and the 'u1', 'u2' texts are distinct, so no starting row pushes out another.
             for (int i = 1, n = 3 + b.below(3); i <= n; ++i)
                 b.insert(QStringLiteral("rp"), {QString::number(i), b.chance(15) ? QStringLiteral("NULL") : QStringLiteral("'u%1'").arg(i),
                                                 b.text()});
         }},
        {"rw", [](ScenarioBuilder& b) {
             b.add(QStringLiteral("CREATE TABLE rw(k TEXT PRIMARY KEY ON CONFLICT REPLACE, "
                                  "n INTEGER UNIQUE ON CONFLICT REPLACE, v TEXT) WITHOUT ROWID"));
             // Plain INSERT is enough, as a clash replaces instead of failing. ('a', 2) followed
             // by ('b', 2) leaves only the second, so fewer than n rows may remain.
             for (int i = 0, n = 3 + b.below(3); i < n; ++i)
                 b.add(QStringLiteral("INSERT INTO rw VALUES (%1, %2, %3)")
                           .arg(b.text(), b.chance(20) ? QStringLiteral("NULL") : QString::number(b.below(5)), b.text()));
         }},
        {"rt", [](ScenarioBuilder& b) {
             b.add(QStringLiteral("CREATE TABLE rt(id INTEGER PRIMARY KEY, v TEXT, n INTEGER)"));
             b.add(QStringLiteral("CREATE TABLE rtlast(k TEXT PRIMARY KEY, id INTEGER, v TEXT)"));
             for (int i = 1, n = 2 + b.below(4); i <= n; ++i)
                 b.insert(QStringLiteral("rt"), {QString::number(i), b.text(), b.number()});
             b.insert(QStringLiteral("rtlast"), {QStringLiteral("'last'"), QStringLiteral("0"), QStringLiteral("'none'")});
             // The triggers come after the starting rows, so filling rt does not fire them. The
             // fixed key 'last' makes each write replace the single row of rtlast.
             b.add(QStringLiteral("CREATE TRIGGER rt_last AFTER UPDATE OF v ON rt BEGIN "
                                  "INSERT OR REPLACE INTO rtlast VALUES ('last', new.id, new.v); END"));
             // The insert made here fires rt_added too. Setting n of row 2 writes row 3 as
             // 'pushed', and that turns row 1 into 'replaced' with n = 3. Setting n of row 1 ends
             // with row 1 itself replaced.
             b.add(QStringLiteral("CREATE TRIGGER rt_push AFTER UPDATE OF n ON rt BEGIN "
                                  "INSERT OR REPLACE INTO rt(id, v, n) VALUES (new.id + 1, 'pushed', NULL); END"));
             // WHEN new.id > 1 ends the chain, since the row inserted here has id 1.
             b.add(QStringLiteral("CREATE TRIGGER rt_added AFTER INSERT ON rt WHEN new.id > 1 BEGIN "
                                  "INSERT OR REPLACE INTO rt(id, v, n) VALUES (1, 'replaced', new.id); END"));
         }},
        {"ad", [](ScenarioBuilder& b) {
             b.add(QStringLiteral("CREATE TABLE ai(id INTEGER PRIMARY KEY AUTOINCREMENT, a TEXT NOT NULL DEFAULT 'dflt', n INT DEFAULT 5)"));
             b.add(QStringLiteral("CREATE TABLE ad(k INTEGER PRIMARY KEY, r REAL DEFAULT 1.5, t TEXT DEFAULT 'x y', "
                                  "b BLOB DEFAULT X'00ff', z DEFAULT NULL)"));
             for (int i = 0, n = b.below(4); i < n; ++i)
                 b.add(b.chance(50) ? QStringLiteral("INSERT INTO ai DEFAULT VALUES")
                                    : QStringLiteral("INSERT INTO ai(a, n) VALUES (%1, %2)").arg(b.text(), b.number()));
             // On an empty table max(id) is NULL and nothing is deleted. Otherwise the highest id
             // is used up, so the next insert skips it.
             if (b.chance(50))
                 b.add(QStringLiteral("DELETE FROM ai WHERE id = (SELECT max(id) FROM ai)"));
             for (int i = 0, n = b.below(3); i < n; ++i)
                 b.add(QStringLiteral("INSERT INTO ad(t) VALUES (%1)").arg(b.text()));
         }},
    };
    return groups;
}

} // namespace

// generate() picks by position, so reordering or extending this list changes the zone that a seed
// gives.
const QList<QByteArray>& Scenario::zones()
{
    static const QList<QByteArray> names{"UTC", "Europe/Berlin", "America/New_York", "Asia/Kolkata", "Australia/Adelaide"};
    return names;
}

QStringList Scenario::localDates(const QTimeZone& zone)
{
    QStringList walls{QStringLiteral("2024/02/29 12:00:00"), QStringLiteral("2024/02/29 00:00:00"),
                      QStringLiteral("2024/02/28 23:59:59"), QStringLiteral("2024/03/01 00:30:00"),
                      QStringLiteral("2000/02/29 06:30:00"), QStringLiteral("2024/01/02 03:04:05"),
                      QStringLiteral("1993/01/02 03:04:05"), QStringLiteral("2024/10/05 12:00:00"),
                      QStringLiteral("2024/03/15 12:00:00"), QStringLiteral("1999/12/31 23:59:59")};
    // Second 0 of the stored count, written as the zone's wall time: 2001/01/01 00:00:00 in UTC,
    // 01:00:00 in Berlin.
    walls << Rules::dateText(0, zone);
    const QDateTime from(QDate(2024, 1, 1), QTime(0, 0), QTimeZone::utc());
    const QDateTime to(QDate(2025, 1, 1), QTime(0, 0), QTimeZone::utc());
    // A zone whose clocks do not change in 2024, such as UTC or Asia/Kolkata, adds nothing here.
    for (const QTimeZone::OffsetData& change : zone.transitions(from, to)) {
        // toSecsSinceEpoch() counts from 1970, while the Rules functions take seconds since 2001.
        const qint64 at = change.atUtc.toSecsSinceEpoch() - Rules::secondsBefore2001;
        const QString day = Rules::dateText(at, zone).left(10);
        walls << day + QStringLiteral(" 12:00:00");
        // Around the end of summer time in Berlin these give 02:00, 02:30, 02:59:59, then 02:00
        // and 02:30 again, then 03:00. The repeats are dropped below.
        for (const qint64 shift : {-3600, -1800, -1, 0, 1800, 3600})
            walls << Rules::dateText(at + shift, zone);
    }
    // Keeps the first of equal wall times and only those with at least one matching number, which
    // the builder's first() calls depend on.
    QStringList occurring;
    for (const QString& wall : walls)
        if (!occurring.contains(wall) && !Rules::typedDateSeconds(wall, zone).isEmpty())
            occurring << wall;
    return occurring;
}

// Case is ignored, so "REPLACE" works as well; an empty or unknown name is not reported as an
// error.
Focus Scenario::focusNamed(const QString& name)
{
    if (name.compare(QLatin1String("replace"), Qt::CaseInsensitive) == 0)
        return Focus::Replace;
    if (name.compare(QLatin1String("all"), Qt::CaseInsensitive) == 0)
        return Focus::All;
    return Focus::Catalogue;
}

Scenario Scenario::generate(quint64 seed, Focus focus)
{
    // Unsigned overflow wraps, and multiplying by an odd constant is one-to-one in 64 bits, so
    // different seeds never start the generator alike. Seed 0 starts it with 1.
    std::mt19937_64 rng(seed * 0x9E3779B97F4A7C15ULL + 1);
    Scenario scenario;
    scenario.zone = zones().at(int(rng() % quint64(zones().size())));
    scenario.datesShown = rng() % 2 == 0;
    ScenarioBuilder builder(rng(), scenario.zone);
    // The groups in a drawn order; the first catalogue's are the first n, as they always were.
    QList<const ScenarioGroup*> order;
    // The pointers stay valid because the catalogue is a static list that does not change.
    for (const ScenarioGroup& group : scenarioCatalogue())
        order << &group;
    std::shuffle(order.begin(), order.end(), builder.rng);
    // Drawn whatever the focus is; the other two focuses overwrite the value, but the draw has
    // already moved the generator on.
    int count = 3 + builder.below(3);
    if (focus != Focus::Catalogue) {
        QList<const ScenarioGroup*> second;
        for (const ScenarioGroup& group : replaceCatalogue())
            second << &group;
        std::shuffle(second.begin(), second.end(), builder.rng);
        if (focus == Focus::Replace) {
            // With four groups in the second catalogue this is 5 or 6. Those four stand first in
            // order, so they are all taken before one or two of the others.
            count = int(second.size()) + 1 + builder.below(2);
            order = second + order;
        } else {
            order += second;
            // Without a second shuffle the replace groups would stay at the end, beyond the reach
            // of a count of 3 to 6.
            std::shuffle(order.begin(), order.end(), builder.rng);
            count = 3 + builder.below(4);
        }
    }
    for (int i = 0; i < count; ++i) {
        const ScenarioGroup& group = *order[i];
        scenario.groups << QString::fromLatin1(group.name);
        const int before = int(builder.statements.size());
        group.make(builder);
        // Compares addresses, not names; this works because order points into the very list that
        // replaceCatalogue() returns each time.
        const bool second = std::any_of(replaceCatalogue().begin(), replaceCatalogue().end(),
                                        [&](const ScenarioGroup& g) { return &g == &group; });
        if (!second)
            continue;
        // The name must be followed directly by the bracket, as the catalogue writes it. Views and
        // triggers do not match, so the "rt" group yields rt and rtlast.
        static const QRegularExpression created(QStringLiteral("^CREATE TABLE (\\w+)\\("));
        for (int s = before; s < builder.statements.size(); ++s)
            if (const auto match = created.match(builder.statements[s]); match.hasMatch())
                scenario.focusObjects << match.captured(1);
    }
    scenario.statements = builder.statements;
    return scenario;
}

} // namespace GridUserModel
