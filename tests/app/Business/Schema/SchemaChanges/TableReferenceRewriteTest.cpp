/*
 * Tests the text side of renaming: replacing a table's name inside stored SQL, and the statements
 * that carry a rename out. No database is opened; tables, views, triggers and changes are built in
 * memory and the returned strings are compared. The parameterised cases drive the rewriter alone,
 * and the tests after them go through the view, trigger, table and change objects that produce
 * whole statements.
 */
#include "SQLTableReferenceRewriter.h"
#include "SQLiteChange.h"
#include "SQLiteTable.h"
#include "SQLiteTableForeignKey.h"
#include "SQLiteTableTrigger.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// Input and expected output for one rewrite; a case gives tableName only when the name to replace
// is not actor.
struct RewriteCase
{
    const char* label;
    const char* sql;
    const char* rewritten;
    const char* tableName = "actor";
};

// GoogleTest finds this overload through the namespace of RewriteCase and prints the label for a
// failing parameter; without it the struct would appear as raw bytes.
void PrintTo(const RewriteCase& c, std::ostream* os)
{
    *os << c.label;
}

class TableReferenceRewriteTest : public ::testing::TestWithParam<RewriteCase> {};

// The name is v whatever the SQL says, so expectations such as DROP VIEW v follow from here and
// not from parsing the text.
std::shared_ptr<SQLiteTable> view(const QString& sql)
{
    auto table = std::make_shared<SQLiteTable>();
    table->setName(QStringLiteral("v"));
    table->setIsView(true);
    table->setOrigionalSQL(sql);
    return table;
}

} // namespace

TEST_P(TableReferenceRewriteTest, ReplacesOnlyTheTableNames)
{
    const RewriteCase& c = GetParam();
    // The new name is performer in each case and goes in without the old quoting, so a quoted
    // "actor" in the input becomes a bare performer.
    EXPECT_EQ(SQLTableReferenceRewriter::replaceReferences(QString::fromUtf8(c.sql), QString::fromUtf8(c.tableName),
                                                           QStringLiteral("performer")),
              QString::fromUtf8(c.rewritten));
}

// A name counts only where SQL expects a table: after FROM, JOIN, INTO, UPDATE or a trigger's ON,
// after a comma in a FROM list, after IN, and as a qualifier before a dot. In SELECT actor FROM
// actor WHERE actor = 1 just the middle one changes. Strings and comments are skipped, but the
// quote inside [it's] must not start a string, or the actor behind it would be missed. Doubled
// quotes stand for one, so "a""b" is the name a"b. For the name a][b the text [a][b] stays, since
// it is two names side by side.
INSTANTIATE_TEST_SUITE_P(
    Cases, TableReferenceRewriteTest,
    ::testing::Values(
        RewriteCase{"a FROM list", "SELECT * FROM actor", "SELECT * FROM performer"},
        RewriteCase{"longer names, aliases and qualified columns stay",
                    "SELECT actor_id, a.actor FROM actor_info a", "SELECT actor_id, a.actor FROM actor_info a"},
        RewriteCase{"a qualifier", "SELECT actor.id, actor.* FROM actor",
                    "SELECT performer.id, performer.* FROM performer"},
        RewriteCase{"every quoting and letter case",
                    "SELECT * FROM \"actor\" JOIN [actor] ON 1 JOIN `actor` ON 1 JOIN \"Actor\" ON 1 JOIN ACTOR",
                    "SELECT * FROM performer JOIN performer ON 1 JOIN performer ON 1 JOIN performer ON 1 JOIN performer"},
        RewriteCase{"a quoted name of another table", "SELECT * FROM \"actor x\"", "SELECT * FROM \"actor x\""},
        RewriteCase{"a name with a doubled quote", "SELECT * FROM \"a\"\"b\" JOIN \"a\"", "SELECT * FROM performer JOIN \"a\"",
                    "a\"b"},
        RewriteCase{"strings and comments stay",
                    "SELECT 'actor', 'FROM actor' FROM t -- FROM actor\nWHERE 1 /* JOIN actor */",
                    "SELECT 'actor', 'FROM actor' FROM t -- FROM actor\nWHERE 1 /* JOIN actor */"},
        RewriteCase{"a column named like its table", "SELECT actor FROM actor WHERE actor = 1",
                    "SELECT actor FROM performer WHERE actor = 1"},
        RewriteCase{"commas and parentheses of a FROM list",
                    "SELECT a, actor FROM t, actor, (actor AS x JOIN u USING (id)), actor "
                    "JOIN w ON w.a IN (SELECT actor FROM v), actor WHERE x IN actor",
                    "SELECT a, actor FROM t, performer, (performer AS x JOIN u USING (id)), performer "
                    "JOIN w ON w.a IN (SELECT actor FROM v), performer WHERE x IN performer"},
        RewriteCase{"schema names", "SELECT main.actor.id FROM main.actor", "SELECT main.performer.id FROM main.performer"},
        RewriteCase{"statements of a trigger body",
                    "INSERT OR REPLACE INTO actor(a) VALUES (1); UPDATE OR IGNORE actor SET a = 2; "
                    "DELETE FROM actor WHERE a NOT IN (SELECT a FROM actor)",
                    "INSERT OR REPLACE INTO performer(a) VALUES (1); UPDATE OR IGNORE performer SET a = 2; "
                    "DELETE FROM performer WHERE a NOT IN (SELECT a FROM performer)"},
        RewriteCase{"a trigger with a join",
                    "CREATE TRIGGER trg AFTER INSERT ON actor BEGIN SELECT * FROM actor a JOIN b ON a.id = b.id "
                    "WHERE 0 = (SELECT count(*) FROM actor); END;",
                    "CREATE TRIGGER trg AFTER INSERT ON performer BEGIN SELECT * FROM performer a JOIN b ON a.id = b.id "
                    "WHERE 0 = (SELECT count(*) FROM performer); END;"},
        RewriteCase{"a trigger and a column named like the table",
                    "CREATE TRIGGER actor AFTER UPDATE OF actor ON actor BEGIN SELECT RAISE(ABORT, 'actor'); END",
                    "CREATE TRIGGER actor AFTER UPDATE OF actor ON performer BEGIN SELECT RAISE(ABORT, 'actor'); END"},
        RewriteCase{"a name with pattern characters", "SELECT * FROM abc JOIN [a.c]", "SELECT * FROM abc JOIN performer",
                    "a.c"},
        RewriteCase{"quotes inside bracketed and backquoted names",
                    "SELECT * FROM [it's] JOIN actor ON 1 JOIN `o'k` ON 1 JOIN \"x\" ON [a\"b] = 1 JOIN actor",
                    "SELECT * FROM [it's] JOIN performer ON 1 JOIN `o'k` ON 1 JOIN \"x\" ON [a\"b] = 1 JOIN performer"},
        RewriteCase{"a bracketed name with a semicolon", "SELECT * FROM [a;b] JOIN [a;b]", "SELECT * FROM performer JOIN performer",
                    "a;b"},
        RewriteCase{"a doubled backquote", "SELECT * FROM `a``b` JOIN [a`b]", "SELECT * FROM performer JOIN performer",
                    "a`b"},
        RewriteCase{"adjacent bracketed names are two", "SELECT * FROM [a][b]", "SELECT * FROM [a][b]", "a]["}));

TEST(ViewRenameTest, RewritesTheBodyAndQuotesTheNewName)
{
    const auto v = view(QStringLiteral("CREATE VIEW v AS SELECT a.first_name, a.actor_id FROM actor a"));
    EXPECT_EQ(v->changesForTableNameForView(QStringLiteral("actor"), QStringLiteral("performer")),
              QStringLiteral("CREATE VIEW v AS SELECT a.first_name, a.actor_id FROM performer a"));
    // A new name with a space is quoted by the view's own method, and "actor x" stays because the
    // whole name differs from actor.
    const auto quoted = view(QStringLiteral("CREATE VIEW v AS SELECT * FROM \"actor\" JOIN \"actor x\""));
    EXPECT_EQ(quoted->changesForTableNameForView(QStringLiteral("actor"), QStringLiteral("new actor")),
              QStringLiteral("CREATE VIEW v AS SELECT * FROM \"new actor\" JOIN \"actor x\""));
    // Nothing to rewrite: the stored text comes back, so no change is proposed.
    EXPECT_EQ(v->changesForTableNameForView(QStringLiteral("film"), QStringLiteral("movie")), v->origionalSQL());
}

TEST(ViewRenameTest, TriggerRewriteWritesTheNewNameAsGiven)
{
    SQLiteTableTrigger trigger;
    trigger.setName(QStringLiteral("trg"));
    trigger.setSql(QStringLiteral("CREATE TRIGGER trg AFTER DELETE ON actor BEGIN DELETE FROM log WHERE t = 'actor'; END"));
    // Unlike the view's method, this one takes a name that is already quoted. The result ends in a
    // semicolon that the stored text lacked, and the string 'actor' in the body stays.
    EXPECT_EQ(trigger.changesForTableRename(QStringLiteral("actor"), QStringLiteral("\"new actor\"")),
              std::optional<QString>(QStringLiteral(
                  "CREATE TRIGGER trg AFTER DELETE ON \"new actor\" BEGIN DELETE FROM log WHERE t = 'actor'; END;")));
}

// SQLite compares table names without regard to letter case, so renaming actor straight to Actor
// would collide with the table itself; the step over a unique name avoids that.
TEST(RenameStatementsTest, TableGoesThroughAUniqueName)
{
    SQLiteTable actor;
    actor.setName(QStringLiteral("actor"));
    const QStringList statements = actor.generateRenameTable(QStringLiteral("Actor"));
    ASSERT_EQ(statements.size(), 2);
    // The unique name is 36 characters of hex digits and hyphens and differs from call to call, so
    // it is captured here to tie the second statement to the first.
    const QRegularExpressionMatch first =
        QRegularExpression(QStringLiteral(R"(^ALTER TABLE actor RENAME TO \[([0-9A-F-]{36})\];$)")).match(statements.at(0));
    ASSERT_TRUE(first.hasMatch()) << statements.at(0).toStdString();
    EXPECT_EQ(statements.at(1), QStringLiteral("ALTER TABLE [%1] RENAME TO Actor;").arg(first.captured(1)));
    EXPECT_TRUE(actor.generateRenameTable(QStringLiteral("new actor")).at(1).endsWith(QStringLiteral(" RENAME TO \"new actor\";")));
    EXPECT_NE(actor.generateRenameTable(QStringLiteral("x")).at(0), actor.generateRenameTable(QStringLiteral("x")).at(0));
}

TEST(RenameStatementsTest, ViewIsMadeAgainUnderTheNewName)
{
    // Everything around the name has to survive: TEMP, IF NOT EXISTS and the column list.
    const auto v = view(QStringLiteral("CREATE TEMP VIEW IF NOT EXISTS \"v\" (a, b) AS SELECT 1, 2"));
    auto trigger = std::make_shared<SQLiteTableTrigger>();
    trigger->setName(QStringLiteral("v_insert"));
    trigger->setSql(QStringLiteral("CREATE TRIGGER v_insert INSTEAD OF INSERT ON v BEGIN SELECT 1; END"));
    v->addTrigger(trigger);
    // Dropping a view drops its triggers too, so they are made again after the view they hang on.
    EXPECT_EQ(v->generateRenameTable(QStringLiteral("my view")),
              (QStringList{QStringLiteral("DROP VIEW v;"),
                           QStringLiteral("CREATE TEMP VIEW IF NOT EXISTS \"my view\" (a, b) AS SELECT 1, 2"),
                           QStringLiteral("CREATE TRIGGER v_insert INSTEAD OF INSERT ON \"my view\" BEGIN SELECT 1; END;")}));
    // Text without a view name gives nothing to make again, so no statements come back, not even a
    // DROP VIEW that would lose the view.
    EXPECT_TRUE(view(QStringLiteral("CREATE VIEW"))->generateRenameTable(QStringLiteral("w")).isEmpty());
}

TEST(ReferencingTableTest, RewritesUnquotedReferencesOfTheExactName)
{
    SQLiteTable child;
    child.setName(QStringLiteral("c"));
    // The dollar sign is legal inside an unquoted SQLite name but is an anchor in a regular
    // expression, so a$b would not be found if it were used as a raw pattern.
    child.setOrigionalSQL(QStringLiteral("CREATE TABLE c (x, y, FOREIGN KEY (x) REFERENCES a$b(id), "
                                         "FOREIGN KEY (y) REFERENCES abc (id))"));
    const auto change = child.changeForTable(QStringLiteral("a$b"), QStringLiteral("new name"));
    ASSERT_NE(change, nullptr);
    EXPECT_EQ(change->changeDescription(), QStringLiteral("Update foreign key"));
    EXPECT_EQ(change->updatedSQL(), QStringLiteral("CREATE TABLE c (x, y, FOREIGN KEY (x) REFERENCES \"new name\"(id), "
                                                   "FOREIGN KEY (y) REFERENCES abc (id))"));
    EXPECT_EQ(change->previousTableName(), QStringLiteral("a$b"));
    EXPECT_EQ(change->targetTableName(), QStringLiteral("new name"));
    EXPECT_TRUE(change->shouldApply());
    // The name is a name, not a pattern: a.c does not stand for abc.
    EXPECT_EQ(child.changeForTable(QStringLiteral("a.c"), QStringLiteral("z")), nullptr);
}

// The kind of target decides the statements: SQLite has no statement that alters a trigger or view
// in place, so both are dropped before the updated SQL runs, while a foreign key as target yields
// none.
TEST(ChangeStatementsTest, TriggersAndViewsAreDroppedAndMadeAgain)
{
    auto trigger = std::make_shared<SQLiteTableTrigger>();
    trigger->setName(QStringLiteral("my trigger"));
    SQLiteChange change;
    change.setTarget(trigger);
    change.setUpdatedSQL(QStringLiteral("CREATE TRIGGER \"my trigger\" AFTER INSERT ON b BEGIN SELECT 1; END;"));
    EXPECT_EQ(change.queriesForChange(), (QStringList{QStringLiteral("DROP TRIGGER IF EXISTS \"my trigger\""),
                                                      change.updatedSQL()}));
    change.setTarget(view(QStringLiteral("CREATE VIEW v AS SELECT 1")));
    change.setUpdatedSQL(QStringLiteral("CREATE VIEW v AS SELECT 2"));
    EXPECT_EQ(change.queriesForChange(), (QStringList{QStringLiteral("DROP VIEW v;"), change.updatedSQL()}));
    change.setTarget(std::make_shared<SQLiteTableForeignKey>());
    EXPECT_TRUE(change.queriesForChange().isEmpty());
}
