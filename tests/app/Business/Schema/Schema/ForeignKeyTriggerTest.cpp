/*
 * Checks that foreign keys and triggers are read out of CREATE text and written back as SQL. The
 * parameterized suites hand literal statements to the parsers and compare the parsed parts and the
 * regenerated text exactly, spacing included. The plain tests edit and copy the models in memory.
 * One test at the end goes through a real database and builds triggers from rows of sqlite_master.
 */
#include "SQLiteTableForeignKey.h"
#include "SQLiteTableTrigger.h"
#include "SchemaTestDatabase.h"

namespace {

struct ClauseCase
{
    const char* label;
    const char* create;
    QStringList localColumns;
    const char* targetName;
    QStringList targetColumns;
    const char* extraData;
    const char* sql;
};

void PrintTo(const ClauseCase& c, std::ostream* os)
{
    *os << c.label;
}

class ForeignKeyClauseTest : public ::testing::TestWithParam<ClauseCase> {};

// Makes a table model in memory, without a database. The foreign key parser works from the
// original SQL, so a table that serves just as a possible target can leave it empty.
std::shared_ptr<SQLiteTable> tableNamed(const char* name, const char* sql = "")
{
    auto table = std::make_shared<SQLiteTable>();
    table->setName(QString::fromUtf8(name));
    table->setOrigionalSQL(QString::fromUtf8(sql));
    return table;
}

} // namespace

TEST_P(ForeignKeyClauseTest, ParsesTheClauseAndWritesItBack)
{
    const ClauseCase& c = GetParam();
    const auto table = tableNamed("x", c.create);
    // The candidates a key's target can be matched against, with the table itself among them. The
    // key that says ACTOR still reports its target as ACTOR, although the candidate here is
    // spelled actor.
    const QList<std::shared_ptr<SQLiteTable>> all{tableNamed("film_actor"), tableNamed("t"), tableNamed("actor"),
                                                  table};
    VTError error;
    const auto keys = SQLiteTableForeignKey::foreignKeysForTable(*table, all, &error);
    EXPECT_FALSE(error.isSet());
    // Fatal on purpose: first() on an empty list is undefined, so the checks below need exactly
    // one key. The count also shows that clauses inside strings and comments are not picked up.
    ASSERT_EQ(keys.size(), 1);
    const auto& key = keys.first();
    EXPECT_EQ(key->localColumns(), c.localColumns);
    EXPECT_EQ(key->targetTableName(), QString::fromUtf8(c.targetName));
    EXPECT_EQ(key->targetColumns(), c.targetColumns);
    EXPECT_EQ(key->extraData(), QString::fromUtf8(c.extraData));
    EXPECT_EQ(key->sql(), QString::fromUtf8(c.sql));
}

// The last text of a case is put together again from the parsed parts, so it can differ from the
// input: "a" and [t] lose their quotes, while `a` keeps its backquotes. A key without target
// columns means the parent's primary key and is written back without a column list.
INSTANTIATE_TEST_SUITE_P(
    Clauses, ForeignKeyClauseTest,
    ::testing::Values(
        ClauseCase{"two columns with an action",
                   "CREATE TABLE x (film_id, actor_id, FOREIGN KEY (film_id, actor_id) REFERENCES film_actor "
                   "(film_id, actor_id) ON DELETE CASCADE)",
                   {"film_id", "actor_id"},
                   "film_actor",
                   {"film_id", "actor_id"},
                   "ON DELETE CASCADE",
                   "FOREIGN KEY (film_id, actor_id) REFERENCES film_actor (film_id, actor_id) ON DELETE CASCADE"},
        ClauseCase{"quoted names", R"(CREATE TABLE x (a, FOREIGN KEY("a") REFERENCES [t]("x")))", {"a"}, "t", {"x"},
                   "", "FOREIGN KEY (a) REFERENCES t (x)"},
        ClauseCase{"primary key meant", "CREATE TABLE x (a, FOREIGN KEY(a) REFERENCES t)", {"a"}, "t", {}, "",
                   "FOREIGN KEY (a) REFERENCES t"},
        ClauseCase{"backquotes stay", "CREATE TABLE x (a, FOREIGN KEY(`a`) REFERENCES t(b))", {"`a`"}, "t", {"b"},
                   "", "FOREIGN KEY (`a`) REFERENCES t (b)"},
        ClauseCase{"hyphen ends the name", "CREATE TABLE x (a, FOREIGN KEY(a) REFERENCES my-table(b))", {"a"}, "my",
                   {}, "-table(b", "FOREIGN KEY (a) REFERENCES my -table(b"},
        ClauseCase{"case-insensitive target and clauses in comments and strings",
                   "CREATE TABLE x (a DEFAULT 'FOREIGN KEY (q) REFERENCES t (r)', -- FOREIGN KEY (z) REFERENCES t\n"
                   "/* FOREIGN KEY (y) REFERENCES t */ FOREIGN KEY (a) REFERENCES ACTOR (id))",
                   {"a"},
                   "ACTOR",
                   {"id"},
                   "",
                   // The parent as the key spells it: a rebuild carries the key as written.
                   "FOREIGN KEY (a) REFERENCES ACTOR (id)"}));

TEST(ForeignKeyTest, EditsBothListsAndSharesTheTargetWithItsCopy)
{
    const auto target = tableNamed("t");
    SQLiteTableForeignKey key;
    key.setLocalColumns({"a", "b"});
    key.setTargetColumns({"x", "y"});
    key.setTargetTable(target);
    // An index outside the lists changes nothing, so a caller may pass -1 when no row is selected.
    key.removeColumnAtIndex(-1);
    EXPECT_EQ(key.localColumns(), QStringList({"a", "b"}));
    // One index removes from both lists, which keeps the pairs aligned: a/x goes and b/y stays.
    key.removeColumnAtIndex(0);
    EXPECT_EQ(key.localColumns(), QStringList({"b"}));
    EXPECT_EQ(key.targetColumns(), QStringList({"y"}));
    // Adds an empty name to both lists, so they stay equally long while the user has yet to fill
    // in the pair.
    key.addNewColumn();
    EXPECT_EQ(key.localColumns(), QStringList({"b", ""}));
    EXPECT_EQ(key.targetColumns(), QStringList({"y", ""}));

    // The copy points at the same target table object, not at a duplicate of it. Giving the copy
    // another target must leave the original key alone.
    const auto copy = key.copyForeignKey();
    EXPECT_EQ(copy->targetTable(), target);
    copy->setTargetTable(tableNamed("other"));
    EXPECT_EQ(key.targetTable(), target);
    EXPECT_EQ(key.displayName(), QStringLiteral("Foreign Key"));
    // The empty names added above show up as nothing after the comma, hence "b, ." and "y, .".
    EXPECT_EQ(key.description(), QStringLiteral("Foreign Key. Local Columns: b, . Target Table: t. Target Columns: y, ."));
}

namespace {

// A name of nullopt means that the parser finds none, which differs from finding an empty one.
struct TriggerNameCase
{
    const char* sql;
    std::optional<QString> name;
};

void PrintTo(const TriggerNameCase& c, std::ostream* os)
{
    *os << c.sql;
}

class TriggerNameTest : public ::testing::TestWithParam<TriggerNameCase> {};

// The trigger's own name is given apart from its SQL, so that a rename of the table can leave it
// untouched even where it contains the table's name.
struct RenameCase
{
    const char* label;
    const char* name;
    const char* sql;
    const char* renamed;
};

void PrintTo(const RenameCase& c, std::ostream* os)
{
    *os << c.label;
}

class TriggerRenameTest : public ::testing::TestWithParam<RenameCase> {};

} // namespace

// Letter case and the whitespace between the two keywords do not matter, and quotes around a name
// are kept in the result. With TEMP between the keywords no name is found.
TEST_P(TriggerNameTest, TakesTheNameAfterCreateTrigger)
{
    EXPECT_EQ(SQLiteTableTrigger::triggerNameFromSQL(QString::fromUtf8(GetParam().sql)), GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(
    Names, TriggerNameTest,
    ::testing::Values(TriggerNameCase{"CREATE TRIGGER trg_actor AFTER UPDATE ON actor BEGIN SELECT 1; END",
                                      QStringLiteral("trg_actor")},
                      TriggerNameCase{"create  trigger\n\"my trg\" AFTER UPDATE ON actor BEGIN SELECT 1; END",
                                      QStringLiteral("\"my")},
                      TriggerNameCase{"CREATE TRIGGER \"trg\" AFTER UPDATE ON actor BEGIN SELECT 1; END",
                                      QStringLiteral("\"trg\"")},
                      TriggerNameCase{"CREATE TEMP TRIGGER t AFTER UPDATE ON actor BEGIN SELECT 1; END", std::nullopt}));

TEST_P(TriggerRenameTest, RewritesEveryReferenceToTheTable)
{
    const RenameCase& c = GetParam();
    SQLiteTableTrigger trigger;
    trigger.setName(QString::fromUtf8(c.name));
    trigger.setSql(QString::fromUtf8(c.sql));
    EXPECT_EQ(trigger.changesForTableRename(QStringLiteral("actor"), QStringLiteral("performer")),
              std::optional<QString>(QString::fromUtf8(c.renamed)));
}

// A reference counts only as a whole name: renaming actor to performer rewrites actor.id but
// leaves actor_info and the trigger name actor_trg. A quoted "actor" comes back as a bare
// performer, since the new name needs no quotes, and the result gains a closing semicolon.
INSTANTIATE_TEST_SUITE_P(
    Renames, TriggerRenameTest,
    ::testing::Values(
        RenameCase{"after ON", "trg", "CREATE TRIGGER trg AFTER INSERT ON actor BEGIN UPDATE stats SET n = n + 1; END",
                   "CREATE TRIGGER trg AFTER INSERT ON performer BEGIN UPDATE stats SET n = n + 1; END;"},
        RenameCase{"longer names stay", "trg",
                   "CREATE TRIGGER trg AFTER INSERT ON actor BEGIN SELECT * FROM actor_info; END",
                   "CREATE TRIGGER trg AFTER INSERT ON performer BEGIN SELECT * FROM actor_info; END;"},
        RenameCase{"quoted and dotted references", "trg",
                   "CREATE TRIGGER trg AFTER INSERT ON \"actor\" BEGIN DELETE FROM actor WHERE actor.id = 0; END",
                   "CREATE TRIGGER trg AFTER INSERT ON performer BEGIN DELETE FROM performer WHERE performer.id = 0; END;"},
        RenameCase{"the trigger's name keeps the table's name", "actor_trg",
                   "CREATE TRIGGER actor_trg AFTER INSERT ON actor BEGIN SELECT 1; END",
                   "CREATE TRIGGER actor_trg AFTER INSERT ON performer BEGIN SELECT 1; END;"},
        RenameCase{"a join's ON does not hide the references before it", "trg",
                   "CREATE TRIGGER trg AFTER INSERT ON actor BEGIN SELECT * FROM actor a JOIN b ON a.id = b.id "
                   "WHERE 0 = (SELECT count(*) FROM actor); END",
                   "CREATE TRIGGER trg AFTER INSERT ON performer BEGIN SELECT * FROM performer a JOIN b ON a.id = b.id "
                   "WHERE 0 = (SELECT count(*) FROM performer); END;"}));

TEST(TriggerTest, CopiesDropsAndReadsRows)
{
    SQLiteTableTrigger trigger;
    trigger.setName(QStringLiteral("my trigger"));
    trigger.setSql(QStringLiteral("CREATE TRIGGER \"my trigger\" AFTER INSERT ON t BEGIN SELECT 1; END"));
    EXPECT_EQ(trigger.creationQuery(), trigger.sql() + QLatin1Char(';'));
    // The name holds a space, so the DROP has to quote it; IF EXISTS keeps the statement from
    // failing when the trigger is already gone.
    EXPECT_EQ(trigger.generateDrop(), QStringLiteral("DROP TRIGGER IF EXISTS \"my trigger\""));
    EXPECT_EQ(trigger.displayName(), QStringLiteral("Trigger: my trigger"));
    EXPECT_EQ(SQLiteTableTrigger::tableNameFromTrigger(trigger), std::optional<QString>(QStringLiteral("t")));
    const auto copy = trigger.copyTrigger();
    EXPECT_EQ(copy->name(), trigger.name());
    EXPECT_EQ(copy->sql(), trigger.sql());
}

TEST_F(SchemaTestDatabase, TriggersComeFromRowsInOrder)
{
    run(QStringLiteral("CREATE TABLE t (a); CREATE TRIGGER b_trg AFTER INSERT ON t BEGIN SELECT 1; END;"
                       "CREATE TRIGGER a_trg AFTER DELETE ON t BEGIN SELECT 2; END;"));
    // ORDER BY decides the order of the list: a_trg was created second but comes first.
    // sqlite_master stores the statement without its closing semicolon, and the expected SQL below
    // lacks it too.
    auto cursor = db->executeQuery(QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'trigger' ORDER BY name"));
    ASSERT_TRUE(cursor);
    const auto triggers = SQLiteTableTrigger::triggersFromResultSet(*cursor);
    ASSERT_EQ(triggers.size(), 2);
    EXPECT_EQ(triggers.at(0)->name(), QStringLiteral("a_trg"));
    EXPECT_EQ(triggers.at(0)->sql(), QStringLiteral("CREATE TRIGGER a_trg AFTER DELETE ON t BEGIN SELECT 2; END"));
    EXPECT_EQ(triggers.at(1)->name(), QStringLiteral("b_trg"));
}
