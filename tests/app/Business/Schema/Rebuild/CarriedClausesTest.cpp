/*
 * Drives table rebuilds through real SQLite files and judges each one twice: by the CREATE text
 * stored in sqlite_master and by what the rebuilt table then accepts or refuses. The parameterised
 * test takes its setup SQL, model edit and column mapping from a list of cases and passes them
 * through rebuildWith to the fixture's rebuildTable. Small factories build the common edits as
 * function objects, which run only when the rebuild applies them. The remaining tests cover checks
 * lost with a dropped column, refusals that must leave the database dump unchanged, and three
 * rebuilds in a row on one table of the sample database.
 */
#include "RebuildTestDatabase.h"
#include "SQLiteSampleDatabase.h"
#include "SQLiteTableClauses.h"

#include <functional>

// A rebuild keeps what the CREATE text says beyond the table model: CHECK constraints
// (on their columns, renamed with them), generated columns, collations, constraint
// names, DEFERRABLE and STRICT. Each scenario rebuilds a real database file after one
// designer edit, checks the file, and shows that the kept constraints still hold.
namespace {

using CarriedMapping = SQLTableManager::ColumnMapping;

// The cases fill this aggregate by position, so the order of the fields is part of every case. A
// new field is easiest to add at the end with a default, as `accepted` has, because existing cases
// can then leave it out.
struct CarriedCase
{
    // Also serves as the test's name suffix, so it must be unique within the suite and hold only
    // characters that GoogleTest allows in names, with no spaces.
    const char* label;
    // Makes table t (and what it needs) with rows.
    const char* setup;
    // Changes the table model only; the database file changes when the rebuild writes the edited
    // model.
    std::function<void(SQLiteTable&)> edit;
    // Pairs an old column name with its new one, and an added column's name with nullopt. Dropped
    // columns are not listed. An empty mapping is handed to the rebuild as a null pointer.
    CarriedMapping mapping;
    // Texts that t's stored CREATE statement holds afterwards.
    QStringList storedTexts;
    // Statements that must fail afterwards, each with a text of its error.
    QList<std::pair<QString, QString>> refused;
    // Queries and the rows they give afterwards.
    QList<std::pair<QString, QStringList>> results;
    // Scripts that must succeed afterwards.
    QStringList accepted = {};
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CarriedCase. Without it a failing case would be printed as raw bytes instead of by its label.
void PrintTo(const CarriedCase& c, std::ostream* os)
{
    *os << c.label;
}

// The returned function keeps the two pointers, not copies of the text, so the names must outlive
// it. String literals do; the data of a temporary string would not.
std::function<void(SQLiteTable&)> renaming(const char* from, const char* to)
{
    return [from, to](SQLiteTable& t) { t.renameColumn(QString::fromUtf8(from), QString::fromUtf8(to)); };
}

std::function<void(SQLiteTable&)> retyping(const char* column, const char* type)
{
    // Captures the pointers as `renaming` does, with the same demand on their lifetime.
    return [column, type](SQLiteTable& t) {
        const auto found = t.getColumnByName(QString::fromUtf8(column));
        // A failed ASSERT returns from this lambda only, which is allowed because the lambda
        // returns void. The failure is recorded, but the code that called the edit carries on with
        // an unchanged column.
        ASSERT_NE(found, nullptr);
        found->setDataType(QString::fromUtf8(type));
        // A length belonging to the old type would otherwise stay on the column beside the new
        // type name.
        found->setDataTypeLength(std::nullopt);
    };
}

std::function<void(SQLiteTable&)> dropping(const char* column)
{
    // The position is looked up when the edit runs, so it fits the table handed in, even if
    // earlier edits or rebuilds have moved the column.
    return [column](SQLiteTable& t) {
        t.removeColumnAtIndex(positionOfColumn(t, QString::fromUtf8(column)));
    };
}

class CarriedClausesTest : public RebuildTestDatabase
{
protected:
    // Returns the result of rebuildTable and leaves asserting to the caller, so the same helper
    // serves rebuilds that must succeed and those that must fail. A null mapping means that the
    // caller states no renamed or added columns.
    bool rebuildWith(const QString& name, const std::function<void(SQLiteTable&)>& edit, const CarriedMapping* mapping,
                     VTError* error, SQLiteTableClauses* editedClauses = nullptr)
    {
        std::shared_ptr<SQLiteTable> edited;
        const bool ok = rebuildTable(name, edit, mapping, error, &edited);
        // Copied whether or not the rebuild succeeded, as long as an edited table was handed back.
        // Otherwise the caller's object keeps what it held before.
        if (editedClauses && edited)
            *editedClauses = edited->clauses();
        return ok;
    }

    // The name is bound as a parameter, so it needs no quoting, but SQLite compares it here with
    // case: it must be spelled as it is stored.
    QString storedSQL(const QString& name)
    {
        return scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = ?"), {name}).toString();
    }

    // The statement fails with a message holding `text`, and changes nothing.
    void expectRefused(const QString& sql, const QString& text)
    {
        // Only part of the message has to match. "CHECK constraint failed" accepts a failure of
        // whichever check, while adding ": ordered" ties the failure to the constraint of that
        // name. The expectations are not fatal, so the statements after a mismatch still run.
        VTError error;
        EXPECT_FALSE(db->executeBatch(sql, &error)) << sql.toStdString();
        EXPECT_TRUE(error.localizedDescription().contains(text))
            << sql.toStdString() << ": " << error.toString().toStdString();
    }
};

// Adds the parameter that TEST_P needs, while the TEST_F tests below use the plain fixture.
class CarriedScenarioTest : public CarriedClausesTest, public ::testing::WithParamInterface<CarriedCase> {};

} // namespace

TEST_P(CarriedScenarioTest, TheRebuildKeepsTheClauses)
{
    const CarriedCase& c = GetParam();
    run(QString::fromUtf8(c.setup));
    // SQLite enforces foreign keys per connection. The foreign key case depends on this: its row
    // with parent 99 is refused only while enforcement is on.
    run(QStringLiteral("PRAGMA foreign_keys = ON;"));
    VTError error;
    // This must be fatal: after a failed rebuild the checks below would examine the old table and
    // report misleading differences.
    ASSERT_TRUE(rebuildWith(QStringLiteral("t"), c.edit, c.mapping.isEmpty() ? nullptr : &c.mapping, &error))
        << error.toString().toStdString();
    expectClean();
    const QString stored = storedSQL(QStringLiteral("t"));
    for (const QString& text : c.storedTexts)
        EXPECT_TRUE(stored.contains(text)) << text.toStdString() << " not in " << stored.toStdString();
    // The queries run before the scripts in `accepted`, which may write rows and so change the
    // results. A row is compared as its values joined by a bar, with a null value written as NULL.
    for (const auto& [query, expected] : c.results)
        EXPECT_EQ(rows(query), expected) << query.toStdString();
    for (const auto& [statement, message] : c.refused)
        expectRefused(statement, message);
    for (const QString& script : c.accepted)
        run(script);
    // A further rebuild starts from the table as rebuilt and read back, and writes the
    // same text again.
    ASSERT_TRUE(rebuildWith(QStringLiteral("t"), retypeInOtherCase, nullptr, &error)) << error.toString().toStdString();
    // The baseline is read after this extra rebuild and not taken from `stored`, because
    // retypeInOtherCase is itself an edit and may alter the text. The second run of the same edit
    // must then change nothing.
    const QString rebuilt = storedSQL(QStringLiteral("t"));
    ASSERT_TRUE(rebuildWith(QStringLiteral("t"), retypeInOtherCase, nullptr, &error)) << error.toString().toStdString();
    EXPECT_EQ(storedSQL(QStringLiteral("t")), rebuilt);
    expectClean();
}

// A case pairs an edit with the clauses it puts at risk. The last argument turns the label into
// the test's name, in place of a bare index.
INSTANTIATE_TEST_SUITE_P(
    EachClause, CarriedScenarioTest,
    ::testing::Values(
        CarriedCase{"ColumnCheckFollowsItsRenamedColumn",
                    "CREATE TABLE t (id integer PRIMARY KEY, year int CHECK (year BETWEEN 1900 AND 2100), "
                    "length int CHECK (length > 0), title text CHECK (length(title) > 0));"
                    "INSERT INTO t VALUES (1, 1999, 90, 'x'), (2, 2005, 100, 'y');",
                    [](SQLiteTable& t) {
                        // The new name holds a space, so the rebuilt check has to quote it: year
                        // BETWEEN 1900 AND 2100 becomes "release year" BETWEEN 1900 AND 2100.
                        t.renameColumn(QStringLiteral("year"), QStringLiteral("release year"));
                        // `length` is both a column and an SQL function here. The check length > 0
                        // must become minutes > 0, while the call in length(title) > 0 must stay,
                        // so replacing the word everywhere in the text would break the second
                        // check.
                        t.renameColumn(QStringLiteral("length"), QStringLiteral("minutes"));
                    },
                    {{QStringLiteral("year"), QStringLiteral("release year")},
                     {QStringLiteral("length"), QStringLiteral("minutes")}},
                    {QStringLiteral("CHECK (\"release year\" BETWEEN 1900 AND 2100)"),
                     QStringLiteral("CHECK (minutes > 0)"), QStringLiteral("CHECK (length(title) > 0)")},
                    {{QStringLiteral("INSERT INTO t (\"release year\") VALUES (1800)"),
                      QStringLiteral("CHECK constraint failed")},
                     {QStringLiteral("INSERT INTO t (minutes) VALUES (0)"), QStringLiteral("CHECK constraint failed")},
                     {QStringLiteral("INSERT INTO t (title) VALUES ('')"), QStringLiteral("CHECK constraint failed")}},
                    {{QStringLiteral("SELECT id, \"release year\", minutes, title FROM t ORDER BY id"),
                      {QStringLiteral("1|1999|90|x"), QStringLiteral("2|2005|100|y")}}}},
        CarriedCase{"RetypedColumnKeepsItsCheck",
                    "CREATE TABLE t (code text CHECK (length(code) <= 4) NOT NULL, n int);"
                    "INSERT INTO t VALUES ('ab', 1);",
                    retyping("code", "varchar"),
                    {},
                    {QStringLiteral("code varchar"), QStringLiteral("CHECK (length(code) <= 4)")},
                    {{QStringLiteral("INSERT INTO t VALUES ('toolong', 2)"), QStringLiteral("CHECK constraint failed")}},
                    {{QStringLiteral("SELECT code, n FROM t"), {QStringLiteral("ab|1")}}}},
        CarriedCase{"NamedTableCheckSurvivesAnAddedColumn",
                    "CREATE TABLE t (lo int, hi int, CONSTRAINT ordered CHECK (lo <= hi));"
                    "INSERT INTO t VALUES (1, 2);",
                    [](SQLiteTable& t) { t.addDefaultColumn(QStringLiteral("extra")); },
                    {{QStringLiteral("extra"), std::nullopt}},
                    {QStringLiteral("CONSTRAINT ordered CHECK (lo <= hi)")},
                    {{QStringLiteral("INSERT INTO t (lo, hi) VALUES (3, 1)"),
                      QStringLiteral("CHECK constraint failed: ordered")}},
                    {{QStringLiteral("SELECT lo, hi, extra FROM t"), {QStringLiteral("1|2|NULL")}}}},
        CarriedCase{"GeneratedColumnsAreComputedAgain",
                    "CREATE TABLE t (price real, qty int, total real GENERATED ALWAYS AS (price * qty) STORED, "
                    "half real AS (price / 2), note text);"
                    "INSERT INTO t (price, qty, note) VALUES (2.5, 4, 'a');",
                    [](SQLiteTable& t) {
                        // The new name must also reach the expression of `total`, which becomes
                        // price * quantity. SQLite lets no statement write a generated column, so
                        // the values have to be computed: 2.5 * 4 gives 10 and 2.5 / 2 gives 1.25.
                        // In the `hidden` column of table_xinfo, 3 marks the stored `total` and 2
                        // the virtual `half`, so the query also shows that neither changed its
                        // kind.
                        t.renameColumn(QStringLiteral("qty"), QStringLiteral("quantity"));
                        // No generated column reads `note`, so it can go. It has no mapping entry,
                        // as a drop is expressed by the edit alone.
                        t.removeColumnAtIndex(positionOfColumn(t, QStringLiteral("note")));
                    },
                    {{QStringLiteral("qty"), QStringLiteral("quantity")}},
                    {QStringLiteral("GENERATED ALWAYS AS (price * quantity) STORED"),
                     QStringLiteral("AS (price / 2)")},
                    {{QStringLiteral("INSERT INTO t (price, quantity, total) VALUES (1, 1, 5)"),
                      QStringLiteral("generated column")}},
                    {{QStringLiteral("SELECT price, quantity, total, half FROM t"), {QStringLiteral("2.5|4|10|1.25")}},
                     {QStringLiteral("SELECT hidden FROM pragma_table_xinfo('t') ORDER BY cid"),
                      {QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("3"), QStringLiteral("2")}}}},
        CarriedCase{"CollationsAndConstraintNamesAreKept",
                    "CREATE TABLE t (id integer CONSTRAINT t_key PRIMARY KEY, "
                    "code text CONSTRAINT code_case COLLATE NOCASE CONSTRAINT code_once UNIQUE, "
                    "a int CONSTRAINT a_set NOT NULL CONSTRAINT a_zero DEFAULT 0, b int, drop_me text, "
                    "CONSTRAINT pair UNIQUE (a, b));"
                    "INSERT INTO t VALUES (1, 'abc', 1, 1, 'x');",
                    dropping("drop_me"),
                    {},
                    {QStringLiteral("CONSTRAINT t_key PRIMARY KEY"), QStringLiteral("CONSTRAINT code_case COLLATE NOCASE"),
                     QStringLiteral("CONSTRAINT code_once UNIQUE"), QStringLiteral("CONSTRAINT a_set NOT NULL"),
                     QStringLiteral("CONSTRAINT a_zero DEFAULT"), QStringLiteral("CONSTRAINT pair UNIQUE (a, b)")},
                    {{QStringLiteral("INSERT INTO t (code, a, b) VALUES ('ABC', 2, 2)"),
                      QStringLiteral("UNIQUE constraint failed: t.code")},
                     {QStringLiteral("INSERT INTO t (code, a, b) VALUES ('new', 1, 1)"),
                      QStringLiteral("UNIQUE constraint failed: t.a, t.b")},
                     {QStringLiteral("INSERT INTO t (code, a, b) VALUES ('other', NULL, 3)"),
                      QStringLiteral("NOT NULL constraint failed: t.a")}},
                    {{QStringLiteral("SELECT * FROM t"), {QStringLiteral("1|abc|1|1")}},
                     {QStringLiteral("SELECT count(*) FROM t WHERE code = 'ABC'"), {QStringLiteral("1")}}}},
        CarriedCase{"NamedDeferrableForeignKeyIsKept",
                    "CREATE TABLE parent (id integer PRIMARY KEY); INSERT INTO parent VALUES (1);"
                    "CREATE TABLE t (id integer PRIMARY KEY, "
                    "p int CONSTRAINT to_parent REFERENCES parent (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED, "
                    "q int); INSERT INTO t VALUES (1, 1, 1);",
                    retyping("q", "bigint"),
                    {},
                    {QStringLiteral("CONSTRAINT to_parent FOREIGN KEY"),
                     QStringLiteral("ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED")},
                    {{QStringLiteral("INSERT INTO t VALUES (2, 99, 0)"), QStringLiteral("FOREIGN KEY constraint failed")}},
                    {{QStringLiteral("SELECT * FROM t"), {QStringLiteral("1|1|1")}}},
                    // A deferred key is checked at the commit only.
                    {QStringLiteral("BEGIN; INSERT INTO t VALUES (3, 99, 0); DELETE FROM t WHERE id = 3; COMMIT;")}},
        CarriedCase{"StrictTableStaysStrict",
                    "CREATE TABLE t (a INTEGER, b ANY CHECK (b IS NOT NULL), c TEXT) STRICT;"
                    "INSERT INTO t VALUES (1, '0123', 'x');",
                    renaming("c", "label"),
                    {{QStringLiteral("c"), QStringLiteral("label")}},
                    {QStringLiteral(") STRICT"), QStringLiteral("CHECK (b IS NOT NULL)")},
                    {{QStringLiteral("INSERT INTO t (a, b) VALUES ('text', 1)"), QStringLiteral("cannot store TEXT")},
                     {QStringLiteral("INSERT INTO t (a, b) VALUES (1, NULL)"), QStringLiteral("CHECK constraint failed")}},
                    {{QStringLiteral("SELECT a, b, typeof(b), label FROM t"), {QStringLiteral("1|0123|text|x")}}}},
        // SQLite checks a table's keys in the order they are declared: a key over one
        // column written after the columns stays there, so that a row breaking it and a
        // UNIQUE column is still reported against the key.
        CarriedCase{"KeyWrittenAsATableConstraintStaysOne",
                    "CREATE TABLE t (code TEXT, label TEXT UNIQUE, n REAL DEFAULT 1, PRIMARY KEY (code)) WITHOUT ROWID;"
                    "INSERT INTO t VALUES ('a', 'x', 1);",
                    retyping("n", "integer"),
                    {},
                    {QStringLiteral("PRIMARY KEY(code)")},
                    {{QStringLiteral("INSERT INTO t VALUES ('a', 'x', 2)"), QStringLiteral("UNIQUE constraint failed: t.code")}},
                    {{QStringLiteral("SELECT code, label, n FROM t"), {QStringLiteral("a|x|1")}}}},
        // An index the edit leaves alone is made again as written, a COLLATE that the
        // column would give it anyway included.
        CarriedCase{"IndexLeftAloneIsMadeAgainAsWritten",
                    "CREATE TABLE t (a INT, c TEXT COLLATE NOCASE, n REAL);"
                    "CREATE INDEX \"i x\" ON t (c, [c] COLLATE NOCASE DESC);"
                    "INSERT INTO t VALUES (1, 'x', 1);",
                    retyping("n", "integer"),
                    {},
                    {},
                    {},
                    {{QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'index'"),
                      {QStringLiteral("CREATE INDEX \"i x\" ON t (c, [c] COLLATE NOCASE DESC)")}}}}),
    [](const auto& info) { return std::string(info.param.label); });

// Dropping b takes along the two checks that name it, one written on the column and one after the
// columns. The two checks that read only a must stay in force.
TEST_F(CarriedClausesTest, CheckNamingADroppedColumnIsDroppedAndListed)
{
    run(QStringLiteral("CREATE TABLE t (a int CHECK (a > 0), b int CHECK (b <> 7), c int, "
                       "CHECK (b < c), CONSTRAINT small CHECK (a < 100));"
                       "INSERT INTO t VALUES (1, 2, 3);"));
    VTError error;
    // Receives the clauses of the edited model, since the checks that were let go are listed there
    // and not in the database.
    SQLiteTableClauses edited;
    ASSERT_TRUE(rebuildWith(QStringLiteral("t"), dropping("b"), nullptr, &error, &edited))
        << error.toString().toStdString();
    // The list holds the full text of each check, the one on the column before the one on the
    // table.
    EXPECT_EQ(edited.dropped(), (QStringList{QStringLiteral("CHECK (b <> 7)"), QStringLiteral("CHECK (b < c)")}));
    expectClean();
    // The row 1, 2, 3 loses its middle value and keeps the others in place.
    EXPECT_EQ(rows(QStringLiteral("SELECT * FROM t")), QStringList{QStringLiteral("1|3")});
    // Both remaining checks pass, as 5 lies above 0 and below 100, and c is no longer compared
    // with anything.
    run(QStringLiteral("INSERT INTO t VALUES (5, 0);"));
    // The value 0 breaks only a > 0, and 100 in the next statement breaks only a < 100. That
    // second failure must also report the name `small`, which shows that the constraint kept its
    // name.
    expectRefused(QStringLiteral("INSERT INTO t VALUES (0, 1)"), QStringLiteral("CHECK constraint failed"));
    expectRefused(QStringLiteral("INSERT INTO t VALUES (100, 1)"), QStringLiteral("CHECK constraint failed: small"));
}

// What a rebuild cannot keep is refused before anything changes.
TEST_F(CarriedClausesTest, ClausesThatCannotBeKeptAreRefused)
{
    run(QStringLiteral("CREATE TABLE conflicting (a int UNIQUE ON CONFLICT REPLACE, b int);"
                       "CREATE TABLE computed (a int, b int, twice int AS (b * 2));"
                       "INSERT INTO conflicting VALUES (1, 2); INSERT INTO computed (a, b) VALUES (1, 2);"));
    // The obstacle can be read from the table before a rebuild is tried. The generated column of
    // `computed` is no such obstacle, so that table's refusal below comes from the edit and not
    // from the table itself.
    EXPECT_EQ(table(QStringLiteral("conflicting"))->uncarriedClauses(), QStringList{QStringLiteral("ON CONFLICT")});
    EXPECT_TRUE(table(QStringLiteral("computed"))->uncarriedClauses().isEmpty());
    // Taken after the setup and compared once both refusals are over, so a change left by either
    // of them would show.
    const QStringList before = dump();
    VTError error;
    // Even an edit that does not touch the conflict clause is refused, because a rebuild writes
    // the whole table anew.
    EXPECT_FALSE(rebuildWith(QStringLiteral("conflicting"), retypeInOtherCase, nullptr, &error));
    EXPECT_EQ(error.code(), SQLTableManager::UnsupportedClausesErrorCode);
    EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("ON CONFLICT")));
    // The generated column cannot stay without the column it is computed from.
    EXPECT_FALSE(rebuildWith(QStringLiteral("computed"), dropping("b"), nullptr, &error));
    EXPECT_EQ(error.code(), SQLTableManager::UnsupportedClausesErrorCode);
    // The message must name the generated column `twice`, which stands in the way, and not just b,
    // the column being dropped.
    EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("twice"))) << error.toString().toStdString();
    EXPECT_EQ(dump(), before);
    expectClean();
}

// The sample database's film table: rename, retype and drop, each keeping its CHECKs.
TEST_F(CarriedClausesTest, SakilaFilmKeepsItsChecks)
{
    const QString path = dir.filePath(QStringLiteral("Sakila.db"));
    ASSERT_TRUE(SQLiteSampleDatabase::copyTo(path));
    // From here on the fixture works on the copied file. The foreign key setting belongs to a
    // connection, so it is made after this call.
    open(path);
    run(QStringLiteral("PRAGMA foreign_keys = ON;"));
    const qint64 films = scalar(QStringLiteral("SELECT count(*) FROM film")).toLongLong();
    // With an empty table the row counts would agree trivially, and the UPDATE statements at the
    // end would succeed without checking a row.
    ASSERT_GT(films, 0);
    VTError error;
    // Only the first rebuild renames a column, so only that one needs a mapping.
    const CarriedMapping renamed{{QStringLiteral("length"), QStringLiteral("running_time")}};
    ASSERT_TRUE(rebuildWith(QStringLiteral("film"), renaming("length", "running_time"), &renamed, &error))
        << error.toString().toStdString();
    // This rebuild and the next work on the table the previous one left, so a clause lost at one
    // step would still be missing at the end.
    ASSERT_TRUE(rebuildWith(QStringLiteral("film"), retyping("rental_duration", "smallint"), nullptr, &error))
        << error.toString().toStdString();
    ASSERT_TRUE(rebuildWith(QStringLiteral("film"), dropping("special_features"), nullptr, &error))
        << error.toString().toStdString();
    expectClean();
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM film")).toLongLong(), films);
    const QString stored = storedSQL(QStringLiteral("film"));
    // The third text uses the new name `running_time`, so the renamed check has to survive the two
    // later rebuilds as well.
    for (const char* check : {"CHECK (release_year BETWEEN 1900 AND 2100)", "CHECK (rental_duration > 0)",
                              "CHECK (running_time > 0)", "CHECK (rating IN ('G', 'PG', 'PG-13', 'R', 'NC-17'))"}) {
        EXPECT_TRUE(stored.contains(QString::fromUtf8(check))) << check << " not in " << stored.toStdString();
    }
    // Searches the whole statement, so neither the column nor a clause that names it may be left.
    EXPECT_FALSE(stored.contains(QStringLiteral("special_features")));
    EXPECT_TRUE(stored.contains(QStringLiteral("rental_duration smallint")));
    // Updating one column of an existing row leaves its other values as they were, so the failure
    // points to the check on that column: 0 is not above 0, 'X' is not a listed rating, and 1800
    // lies below 1900.
    expectRefused(QStringLiteral("UPDATE film SET running_time = 0 WHERE film_id = 1"),
                  QStringLiteral("CHECK constraint failed"));
    expectRefused(QStringLiteral("UPDATE film SET rating = 'X' WHERE film_id = 1"),
                  QStringLiteral("CHECK constraint failed"));
    expectRefused(QStringLiteral("UPDATE film SET release_year = 1800 WHERE film_id = 1"),
                  QStringLiteral("CHECK constraint failed"));
}
