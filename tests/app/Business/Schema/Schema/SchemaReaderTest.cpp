#include "SQLTableIndexColumn.h"
#include "SQLiteTableColumn.h"
#include "SQLiteTableForeignKey.h"
#include "SQLiteTableIndex.h"
#include "SQLiteTableTrigger.h"
#include "SchemaTestDatabase.h"
#include "TestSupport.h"

#include <QSet>

namespace {

// Every feature the reader has to get right, each in the table that tests it.
const char* const FixtureSchema = R"SQL(
CREATE TABLE actor (
    actor_id INTEGER PRIMARY KEY AUTOINCREMENT,
    first_name TEXT NOT NULL, -- FOREIGN KEY (first_name) REFERENCES nowhere (x)
    last_name VARCHAR(45) COLLATE NOCASE,
    email TEXT UNIQUE,
    note TEXT DEFAULT 'UNIQUE (first_name), FOREIGN KEY (note) REFERENCES fake (y)',
    /* UNIQUE (last_name) */
    created DATETIME DEFAULT CURRENT_TIMESTAMP
);
CREATE TABLE film (
    film_id INTEGER PRIMARY KEY,
    title TEXT NOT NULL CHECK (length(title) > 0),
    length_min INT,
    double_length INT GENERATED ALWAYS AS (length_min * 2) STORED
);
CREATE TABLE film_actor (
    film_id INTEGER NOT NULL,
    actor_id INTEGER NOT NULL REFERENCES actor(actor_id) ON DELETE CASCADE,
    role TEXT,
    PRIMARY KEY (actor_id, film_id),
    UNIQUE ("role" ASC, film_id),
    FOREIGN KEY (film_id) REFERENCES film (film_id) ON DELETE SET NULL ON UPDATE CASCADE
);
CREATE TABLE tag (name TEXT PRIMARY KEY, weight REAL) WITHOUT ROWID;
CREATE TABLE settings (key TEXT NOT NULL, value ANY) STRICT;
CREATE TABLE conflicts (a INTEGER UNIQUE ON CONFLICT REPLACE, b TEXT);
CREATE TABLE child (p INTEGER REFERENCES actor (actor_id) DEFERRABLE INITIALLY DEFERRED, q INTEGER REFERENCES missing);
CREATE TABLE logbook (message TEXT, level INT);
CREATE TABLE sqlitedata (x);
CREATE TABLE Sqlite1 (y);
CREATE TABLE odd (a "weird-type", b decimal(10,-2), c numeric(+5), d);
CREATE TABLE create_t (t INTEGER PRIMARY KEY AUTOINCREMENT, u TEXT COLLATE RTRIM);
CREATE INDEX idx_actor_last ON actor (last_name DESC, first_name);
CREATE UNIQUE INDEX idx_actor_lower ON actor (lower(email));
CREATE INDEX idx_actor_partial ON actor (email) WHERE email IS NOT NULL;
CREATE INDEX idx_film_title ON film (title COLLATE NOCASE DESC, length_min);
CREATE INDEX idx_actor_last_nocase_binary ON actor (last_name COLLATE BINARY);
CREATE TRIGGER trg_actor_insert AFTER INSERT ON actor BEGIN UPDATE film SET title = title WHERE 0; END;
CREATE TRIGGER trg_film_delete BEFORE DELETE ON film BEGIN SELECT 1; END;
CREATE VIEW actor_names AS SELECT first_name, last_name FROM actor;
CREATE TABLE gone (a);
CREATE VIEW broken AS SELECT a FROM gone;
DROP TABLE gone;
INSERT INTO actor (first_name) VALUES ('a');
)SQL";

// Keeps the order of the list, so a comparison checks order as well as content. For primaryKeys()
// that is the order of the key.
QStringList names(const QList<std::shared_ptr<SQLiteTableColumn>>& columns)
{
    QStringList result;
    for (const auto& column : columns)
        result << column->name();
    return result;
}

// Writes each entry as "column:order", with "-" where no order was given: UNIQUE ("role" ASC,
// film_id) gives "role:ASC", "film_id:-". A written ASC thus stays distinct from an omitted one.
QStringList groupText(const SQLiteTable::UniqueGroup& group)
{
    QStringList result;
    for (const auto& entry : group)
        result << entry.column->name() + QLatin1Char(':') + entry.sortOrder.value_or(QStringLiteral("-"));
    return result;
}

// Matches the name exactly, case included, and returns null when the table has no such index.
std::shared_ptr<SQLiteTableIndex> indexNamed(const SQLiteTable& table, const QString& name)
{
    for (const auto& index : table.indexes()) {
        if (index->indexName() == name)
            return index;
    }
    return nullptr;
}

// GoogleTest builds a new fixture object for each test, so the script is run and read anew every
// time and no test sees another's changes.
class SchemaReaderTest : public SchemaTestDatabase
{
protected:
    // The base set-up goes first because the script and the read both work on the database it
    // prepares.
    void SetUp() override
    {
        SchemaTestDatabase::SetUp();
        run(QString::fromUtf8(FixtureSchema));
        // The returned list can be dropped: readSchema() also keeps it in `tables`, where table()
        // looks.
        readSchema(&error, &systemTables);
    }

    // Set after every SetUp, because the script leaves the view "broken" behind. A test on this
    // fixture cannot expect it to be clear.
    VTError error;
    // Filled only because SetUp passes its address; the system tables do not appear among the user
    // tables.
    QList<std::shared_ptr<SQLiteTable>> systemTables;
};

} // namespace

// The order is tables by name, then views. Names sort by character code, so "Sqlite1" with its
// capital comes before "actor". "sqlitedata" and "Sqlite1" guard the system table filter: in a
// LIKE pattern 'sqlite_%' the underscore stands for any character and case is ignored, so both
// would be dropped as system tables.
TEST_F(SchemaReaderTest, ListsUserTablesThenViewsAndReportsTheUnreadableOne)
{
    QStringList listed;
    for (const auto& table : tables)
        listed << table->name();
    // "broken" names a dropped table: it is reported, every other object is read.
    EXPECT_EQ(listed, QStringList({"Sqlite1", "actor", "child", "conflicts", "create_t", "film", "film_actor",
                                   "logbook", "odd", "settings", "sqlitedata", "tag", "actor_names"}));
    // A partial failure gives both results at once: the error is set and the list above is still
    // filled.
    EXPECT_TRUE(error.isSet());
    EXPECT_EQ(error.code(), SQLTableManager::UnreadableTableErrorCode);
    // The names travel as a list in userInfo, so code need not parse them out of the message.
    EXPECT_EQ(error.userInfo().value(QStringLiteral("tableNames")).toStringList(), QStringList({"broken"}));
    EXPECT_TRUE(error.localizedDescription().contains(QLatin1String("broken")));
}

TEST_F(SchemaReaderTest, ReadsColumnsTypesDefaultsAndCollations)
{
    const auto actor = table(QStringLiteral("actor"));
    ASSERT_TRUE(actor);
    // Six columns exactly: the clause-like text in the comments and in the default of "note" must
    // not add, split or hide one.
    EXPECT_EQ(names(actor->columns()), QStringList({"actor_id", "first_name", "last_name", "email", "note", "created"}));
    const auto id = actor->getColumnByName(QStringLiteral("actor_id"));
    EXPECT_TRUE(id->autoIncrement());
    EXPECT_TRUE(id->isPrimaryKey());
    // Declared as INTEGER: the model holds type names in lower case.
    EXPECT_EQ(id->dataType(), QStringLiteral("integer"));
    const auto firstName = actor->getColumnByName(QStringLiteral("first_name"));
    EXPECT_FALSE(firstName->allowsNulls());
    EXPECT_FALSE(firstName->autoIncrement());
    // No COLLATE clause gives an empty string, while a written one keeps its keyword, as with
    // last_name below.
    EXPECT_TRUE(firstName->collation().isEmpty());
    const auto lastName = actor->getColumnByName(QStringLiteral("last_name"));
    // VARCHAR(45) is split in two: the type "varchar" and the length "45", held as text.
    EXPECT_EQ(lastName->dataType(), QStringLiteral("varchar"));
    EXPECT_EQ(lastName->dataTypeLength(), std::optional<QString>(QStringLiteral("45")));
    EXPECT_EQ(lastName->collation(), QStringLiteral("COLLATE NOCASE"));
    EXPECT_TRUE(lastName->allowsNulls());
    // The default stays SQL text and is not evaluated to a time. A column without DEFAULT has no
    // value at all, which differs from an empty one.
    EXPECT_EQ(actor->getColumnByName(QStringLiteral("created"))->defaultValue(),
              std::optional<QString>(QStringLiteral("CURRENT_TIMESTAMP")));
    EXPECT_FALSE(actor->getColumnByName(QStringLiteral("email"))->defaultValue().has_value());
    EXPECT_EQ(names(actor->primaryKeys()), QStringList({"actor_id"}));
    // Compares pointers: the column must lead back to the very object in the list, not to an equal
    // copy.
    EXPECT_EQ(id->parentTable(), actor);
    // The script inserted one actor, so a rowCount() of 0 after a schema read does not mean that
    // the table is empty.
    EXPECT_EQ(actor->rowCount(), std::optional<qint64>(0));

    // A table named like a word of its own CREATE text: the clauses still land on its columns.
    const auto createT = table(QStringLiteral("create_t"));
    EXPECT_TRUE(createT->getColumnByName(QStringLiteral("t"))->autoIncrement());
    EXPECT_EQ(createT->getColumnByName(QStringLiteral("u"))->collation(), QStringLiteral("COLLATE RTRIM"));
}

TEST_F(SchemaReaderTest, KeepsPrimaryKeyOrderAndUniqueGroups)
{
    const auto filmActor = table(QStringLiteral("film_actor"));
    // The columns are declared film_id first, but PRIMARY KEY (actor_id, film_id) decides the
    // order here.
    EXPECT_EQ(names(filmActor->primaryKeys()), QStringList({"actor_id", "film_id"}));
    const auto groups = filmActor->uniqueColumns();
    // ASSERT stops the test here, since at(0) on an empty list would abort the whole run.
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(groupText(groups.at(0)), QStringList({"role:ASC", "film_id:-"}));

    // Only the real UNIQUE: the ones in a comment and in a string are not constraints.
    const auto actor = table(QStringLiteral("actor"));
    ASSERT_EQ(actor->uniqueColumns().size(), 1);
    EXPECT_EQ(groupText(actor->uniqueColumns().at(0)), QStringList({"email:-"}));
    // The UNIQUE written on the column gives a group of one entry, and that is what marks the
    // column itself as unique.
    EXPECT_TRUE(actor->getColumnByName(QStringLiteral("email"))->isIndividuallyUnique());
    EXPECT_FALSE(actor->getColumnByName(QStringLiteral("first_name"))->isIndividuallyUnique());
}

TEST_F(SchemaReaderTest, ReadsIndexColumnsWithTheirOwnOrderAndCollation)
{
    const auto actor = table(QStringLiteral("actor"));
    QStringList indexNames;
    for (const auto& index : actor->indexes())
        indexNames << index->indexName();
    // Compared as a set, so the test does not depend on the order in which indexes are listed.
    QSet<QString> expected{"idx_actor_last", "idx_actor_lower", "idx_actor_partial", "idx_actor_last_nocase_binary"};
    EXPECT_EQ(QSet<QString>(indexNames.begin(), indexNames.end()), expected);

    const auto last = indexNamed(*actor, QStringLiteral("idx_actor_last"));
    // last_name is declared COLLATE NOCASE and the index inherits it, so the collation is left out
    // of the display. Only what differs from the default is written: DESC here, nothing for
    // first_name.
    EXPECT_EQ(last->columnDisplay(), QStringLiteral("last_name DESC, first_name"));
    EXPECT_EQ(last->origionalSQL(), QStringLiteral("CREATE INDEX idx_actor_last ON actor (last_name DESC, first_name)"));
    EXPECT_EQ(last->table(), actor);
    EXPECT_FALSE(last->unique());

    const auto lower = indexNamed(*actor, QStringLiteral("idx_actor_lower"));
    // lower(email) is an expression, not a column, so the index counts 0 columns. It is unique,
    // yet it must not be used to identify rows.
    EXPECT_TRUE(lower->unique());
    EXPECT_TRUE(lower->hasExpressions());
    EXPECT_EQ(lower->numberOfColumns(), 0);
    EXPECT_FALSE(lower->identifiesRows());

    const auto partial = indexNamed(*actor, QStringLiteral("idx_actor_partial"));
    // The WHERE condition shows only in isPartial(); the column display is the same as for a full
    // index.
    EXPECT_TRUE(partial->isPartial());
    EXPECT_EQ(partial->columnDisplay(), QStringLiteral("email"));

    // BINARY on a NOCASE column must stay written, or a rebuilt index would inherit NOCASE.
    EXPECT_EQ(indexNamed(*actor, QStringLiteral("idx_actor_last_nocase_binary"))->columnDisplay(),
              QStringLiteral("last_name COLLATE BINARY"));
    // title has no collation of its own, so the NOCASE of the index must be shown. The collation
    // comes before the order, as in SQL.
    EXPECT_EQ(indexNamed(*table(QStringLiteral("film")), QStringLiteral("idx_film_title"))->columnDisplay(),
              QStringLiteral("title COLLATE NOCASE DESC, length_min"));
    // UNIQUE constraints make automatic indexes, which are not listed.
    EXPECT_TRUE(table(QStringLiteral("film_actor"))->indexes().isEmpty());
}

TEST_F(SchemaReaderTest, ReadsForeignKeysFromTableAndColumnClauses)
{
    const auto filmActor = table(QStringLiteral("film_actor"));
    const auto keys = filmActor->foreignKeys();
    // One key comes from the clause on the column actor_id, the other from the table-level FOREIGN
    // KEY on film_id, in the order of the CREATE text.
    ASSERT_EQ(keys.size(), 2);
    // The column clause is written back in table-level form. No ON UPDATE was given, so none
    // appears.
    EXPECT_EQ(keys.at(0)->sql(), QStringLiteral("FOREIGN KEY (actor_id) REFERENCES actor (actor_id) ON DELETE CASCADE"));
    // The target is the same object that the table list holds, not a second reading of actor.
    EXPECT_EQ(keys.at(0)->targetTable(), table(QStringLiteral("actor")));
    EXPECT_EQ(keys.at(1)->sql(), QStringLiteral("FOREIGN KEY (film_id) REFERENCES film (film_id) "
                                                "ON DELETE SET NULL ON UPDATE CASCADE"));

    const auto child = table(QStringLiteral("child"))->foreignKeys();
    ASSERT_EQ(child.size(), 2);
    // SQLite accepts a reference to a table that does not exist. The key keeps the name, has no
    // target object, and lists no target columns because the clause named none.
    EXPECT_EQ(child.at(1)->targetTableName(), QStringLiteral("missing"));
    EXPECT_FALSE(child.at(1)->targetTable());
    EXPECT_TRUE(child.at(1)->targetColumns().isEmpty());
    EXPECT_EQ(child.at(1)->sql(), QStringLiteral("FOREIGN KEY (q) REFERENCES missing"));
    // The commented-out and quoted clauses of actor are not keys.
    EXPECT_TRUE(table(QStringLiteral("actor"))->foreignKeys().isEmpty());
}

TEST_F(SchemaReaderTest, MarksClausesTheModelCannotCarry)
{
    struct Expectation
    {
        const char* table;
        QStringList clauses;
    };
    // The empty lists test as much as the filled ones: keys, collations, defaults and WITHOUT
    // ROWID are held by the model and must not be reported, nor may words found in actor's
    // comments and strings.
    const Expectation expectations[] = {
        {"film", {"CHECK", "GENERATED"}},
        {"settings", {"STRICT"}},
        {"conflicts", {"ON CONFLICT"}},
        {"child", {"DEFERRABLE"}},
        {"actor", {}},
        {"film_actor", {}},
        {"tag", {}},
    };
    // The table name is printed on failure, since all rows share this one check.
    for (const Expectation& e : expectations)
        EXPECT_EQ(table(QString::fromUtf8(e.table))->clausesOutsideModel(), e.clauses) << e.table;
    const auto film = table(QStringLiteral("film"));
    EXPECT_TRUE(film->getColumnByName(QStringLiteral("double_length"))->isGenerated());
    EXPECT_FALSE(film->getColumnByName(QStringLiteral("length_min"))->isGenerated());
}

TEST_F(SchemaReaderTest, ReadsRowIdFlagsTriggersViewsAndUnusualTypes)
{
    EXPECT_TRUE(table(QStringLiteral("tag"))->withoutRowId());
    EXPECT_FALSE(table(QStringLiteral("actor"))->withoutRowId());

    const auto actorTriggers = table(QStringLiteral("actor"))->triggers();
    // A trigger belongs to the table it fires on. trg_actor_insert updates film in its body but
    // counts for actor, so film has 1 trigger below, not 2.
    ASSERT_EQ(actorTriggers.size(), 1);
    EXPECT_EQ(actorTriggers.at(0)->name(), QStringLiteral("trg_actor_insert"));
    EXPECT_TRUE(actorTriggers.at(0)->sql().startsWith(QLatin1String("CREATE TRIGGER trg_actor_insert AFTER INSERT")));
    ASSERT_EQ(table(QStringLiteral("film"))->triggers().size(), 1);

    const auto view = table(QStringLiteral("actor_names"));
    EXPECT_TRUE(view->isView());
    // A view gets its columns from its SELECT, but none of actor's indexes.
    EXPECT_EQ(names(view->columns()), QStringList({"first_name", "last_name"}));
    EXPECT_TRUE(view->indexes().isEmpty());

    const auto odd = table(QStringLiteral("odd"));
    // The quotes around the type name are not part of it.
    EXPECT_EQ(odd->getColumnByName(QStringLiteral("a"))->dataType(), QStringLiteral("weird-type"));
    // VARCHAR(45) is split, but arguments with a sign stay in the type text: decimal(10,-2) and
    // numeric(+5) come through whole and have no length.
    EXPECT_EQ(odd->getColumnByName(QStringLiteral("b"))->dataType(), QStringLiteral("decimal(10,-2)"));
    EXPECT_FALSE(odd->getColumnByName(QStringLiteral("b"))->dataTypeLength().has_value());
    EXPECT_EQ(odd->getColumnByName(QStringLiteral("c"))->dataType(), QStringLiteral("numeric(+5)"));
    // A column may be declared without any type, which reads as an empty string.
    EXPECT_TRUE(odd->getColumnByName(QStringLiteral("d"))->dataType().isEmpty());
}

TEST_F(SchemaReaderTest, LoadsSystemTablesWithTheSequenceTable)
{
    // SQLite creates sqlite_sequence as soon as a table uses AUTOINCREMENT, as actor does here.
    // Without such a table in the script there would be no second entry.
    ASSERT_EQ(systemTables.size(), 2);
    EXPECT_EQ(systemTables.at(0)->name(), QStringLiteral("sqlite_master"));
    EXPECT_EQ(names(systemTables.at(0)->columns()), QStringList({"type", "name", "tbl_name", "rootpage", "sql"}));
    EXPECT_EQ(systemTables.at(1)->name(), QStringLiteral("sqlite_sequence"));
}

TEST_F(SchemaTestDatabase, ReadsTemporaryTablesAndAnEmptyDatabase)
{
    VTError error;
    // Nothing has been created yet: an empty schema is a valid result and not an error.
    EXPECT_TRUE(readSchema(&error).isEmpty());
    EXPECT_FALSE(error.isSet());
    // SQLite records temporary objects in sqlite_temp_master, apart from the main schema and
    // visible only to the connection that made them. The reader has to look in both places.
    run(QStringLiteral("CREATE TABLE main_t (a INTEGER PRIMARY KEY);"
                       "CREATE TEMP TABLE scratch (a INTEGER REFERENCES main_t (a), b TEXT COLLATE NOCASE);"
                       "CREATE INDEX temp.idx_scratch ON scratch (b DESC);"));
    // The list still holds the empty result of the first read, so the new tables appear only after
    // another one.
    readSchema(&error);
    EXPECT_FALSE(error.isSet()) << error.toString().toStdString();
    const auto scratch = table(QStringLiteral("scratch"));
    ASSERT_TRUE(scratch);
    EXPECT_EQ(scratch->getColumnByName(QStringLiteral("b"))->collation(), QStringLiteral("COLLATE NOCASE"));
    ASSERT_EQ(scratch->indexes().size(), 1);
    EXPECT_EQ(scratch->indexes().at(0)->columnDisplay(), QStringLiteral("b DESC"));
    // SQLite stores the text without the "temp." prefix, so the model shows it that way too.
    EXPECT_EQ(scratch->indexes().at(0)->origionalSQL(), QStringLiteral("CREATE INDEX idx_scratch ON scratch (b DESC)"));
    ASSERT_EQ(scratch->foreignKeys().size(), 1);
    // The link crosses from the temporary schema to the main one and still ends at the listed
    // object.
    EXPECT_EQ(scratch->foreignKeys().at(0)->targetTable(), table(QStringLiteral("main_t")));
}

TEST_F(SchemaTestDatabase, NamesWithQuotesAndPatternCharactersAreReadThroughParameters)
{
    // A doubled quote inside a quoted name stands for one, so the table is called it's "odd" (x).
    // Its parentheses could be taken for the column list, and the dot and star in "a.b*" for a
    // pattern.
    run(QStringLiteral(R"SQL(CREATE TABLE "it's ""odd"" (x)" ("a.b*" TEXT UNIQUE, [c d] INT, PRIMARY KEY ([c d]));
                          CREATE INDEX "idx 'q'" ON "it's ""odd"" (x)" ("a.b*");
                          CREATE INDEX "idx 'q'2" ON "it's ""odd"" (x)" ([c d] DESC);)SQL"));
    VTError error;
    readSchema(&error);
    EXPECT_FALSE(error.isSet()) << error.toString().toStdString();
    const auto odd = table(QStringLiteral(R"SQL(it's "odd" (x))SQL"));
    ASSERT_TRUE(odd);
    EXPECT_EQ(names(odd->columns()), QStringList({"a.b*", "c d"}));
    EXPECT_EQ(names(odd->primaryKeys()), QStringList({"c d"}));
    EXPECT_TRUE(odd->getColumnByName(QStringLiteral("a.b*"))->isIndividuallyUnique());
    // Two, although the UNIQUE on "a.b*" makes SQLite build a third, automatic index.
    ASSERT_EQ(odd->indexes().size(), 2);
    // The search text includes the closing quote, which tells the two apart: "idx 'q'" with its
    // quotes does not occur in "idx 'q'2".
    for (const auto& index : odd->indexes()) {
        // Each index finds its own text, not the other one whose name contains its name.
        EXPECT_TRUE(index->origionalSQL().contains(vtFormat("\"%@\"", index->indexName())))
            << index->indexName().toStdString();
    }
}

// UNIQUE is read as SQLite reads the text: a column named by a quote character or a blank
// is one name like any other, and only the constraint on it marks it.
TEST_F(SchemaTestDatabase, UniqueConstraintsLandOnTheirOwnColumnsWhateverTheNames)
{
    // The name """" is a single quote character, " " is a blank, [u"x] holds an unpaired quote,
    // and "unique" in quotes is a column rather than the keyword. Each could make a scanner lose
    // its place before the table-level UNIQUE at the end.
    run(QStringLiteral(R"SQL(CREATE TABLE q (k INTEGER PRIMARY KEY, """" TEXT UNIQUE, " " TEXT, [u"x] TEXT,
                                             "unique" INT, UNIQUE (" " DESC, "unique"));)SQL"));
    VTError error;
    readSchema(&error);
    EXPECT_FALSE(error.isSet()) << error.toString().toStdString();
    const auto q = table(QStringLiteral("q"));
    ASSERT_TRUE(q);
    // Only the column with a constraint of its own belongs here. The blank and "unique" are unique
    // as a pair, which says nothing about either alone.
    QStringList unique;
    for (const auto& column : q->columns()) {
        if (column->isIndividuallyUnique())
            unique << column->name();
    }
    EXPECT_EQ(unique, QStringList{QStringLiteral("\"")});
    ASSERT_EQ(q->uniqueColumns().size(), 2);
    // Groups follow the text: the clause on the column first, then the table-level one with its
    // DESC kept.
    EXPECT_EQ(groupText(q->uniqueColumns().at(0)), QStringList({"\":-"}));
    EXPECT_EQ(groupText(q->uniqueColumns().at(1)), QStringList({" :DESC", "unique:-"}));
    // The model writes them back as they were: a rebuild keeps each on its columns.
    const QString created = SQLTableManager::createTableQueryForTable(*q->copyTable(), false, false);
    // On writing, the quote in the name is doubled again and the whole is quoted, so " becomes
    // """" once more. The type comes out in lower case, as the model holds it.
    EXPECT_TRUE(created.contains(QStringLiteral("\"\"\"\" text UNIQUE"))) << created.toStdString();
    EXPECT_TRUE(created.contains(QStringLiteral("UNIQUE (\" \" DESC, \"unique\")"))) << created.toStdString();

    // SQLite knows no N'...' string: n'some type' is the column n of that type.
    run(QStringLiteral("CREATE TABLE nat (n'some type' UNIQUE, m TEXT);"));
    // nat was created after the last read, so table() finds it only once the schema is read again.
    readSchema(&error);
    const auto nat = table(QStringLiteral("nat"));
    ASSERT_TRUE(nat);
    EXPECT_TRUE(nat->getColumnByName(QStringLiteral("n"))->isIndividuallyUnique());
    EXPECT_FALSE(nat->getColumnByName(QStringLiteral("m"))->isIndividuallyUnique());
}

TEST_F(SchemaTestDatabase, QuotesInsideBracketedAndBackquotedNamesHideNoClause)
{
    // A scan that took each apostrophe for the start or end of a string would pair the one in
    // [it's] with the one in [a'b], then the first `c'd` with the second. CHECK lies between that
    // second pair and would go unseen.
    run(QStringLiteral(R"SQL(CREATE TABLE [it's] ([a'b] INTEGER, `c'd` TEXT CHECK (`c'd` <> ''), e INT UNIQUE);)SQL"));
    VTError error;
    readSchema(&error);
    EXPECT_FALSE(error.isSet()) << error.toString().toStdString();
    const auto odd = table(QStringLiteral("it's"));
    ASSERT_TRUE(odd);
    EXPECT_EQ(names(odd->columns()), QStringList({"a'b", "c'd", "e"}));
    EXPECT_EQ(odd->clausesOutsideModel(), QStringList({"CHECK"}));
    EXPECT_TRUE(odd->getColumnByName(QStringLiteral("e"))->isIndividuallyUnique());
}

TEST(SchemaReaderChinookTest, ReadsEveryForeignKeyAndIndex)
{
    // Declared before the connection so that it is destroyed after it: QTemporaryDir deletes its
    // folder when it goes out of scope, and the database should be closed by then.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString path;
    COPY_TEST_DATA(path, QStringLiteral("Chinook_Sqlite.sqlite"), dir);
    auto db = SQLiteConnection::databaseWithPath(path);
    ASSERT_TRUE(db->open());
    VTError error;
    // Null for the system tables: this test does not ask for them.
    const auto tables = SQLTableManager::tablesForDatabase(db.get(), nullptr, &error);
    EXPECT_FALSE(error.isSet()) << error.toString().toStdString();

    // What SQLite itself reports, as "table: from -> target.to" and "index: columns".
    QSet<QString> expectedKeys;
    QSet<QString> expectedIndexes;
    QSet<QString> readKeys;
    QSet<QString> readIndexes;
    // This would also return sqlite_sequence if the file had one, while the reader keeps it out of
    // the user tables. The equal counts asserted below rely on the file having no such table.
    auto listing = db->executeQuery(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"));
    QStringList tableNames;
    while (listing->next())
        tableNames << listing->value(0).toString();
    // The names were gathered first, so this cursor is released before the queries for each table
    // begin.
    listing.reset();
    for (const QString& name : tableNames) {
        auto keys = db->executeQuery(QStringLiteral("SELECT \"from\", \"table\", \"to\" FROM pragma_foreign_key_list(?)"),
                                     QVariantList{name});
        // SQLite gives one row per column pair, so a key over two columns yields two entries, as
        // the loop over localColumns() does below.
        while (keys->next()) {
            expectedKeys << vtFormat("%@: %@ -> %@.%@", name, keys->value(0).toString(), keys->value(1).toString(),
                                     keys->value(2).toString());
        }
    }
    auto indexes = db->executeQuery(
        QStringLiteral("SELECT m.name, group_concat(i.name, ', ') FROM sqlite_master m, pragma_index_info(m.name) i "
                       "WHERE m.type = 'index' AND m.sql IS NOT NULL GROUP BY m.name"));
    while (indexes->next())
        expectedIndexes << indexes->value(0).toString() + QStringLiteral(": ") + indexes->value(1).toString();
    indexes.reset();

    // Stops here if a table is absent or extra, as the comparisons below would then only repeat
    // that.
    ASSERT_EQ(tables.size(), tableNames.size());
    for (const auto& table : tables) {
        EXPECT_FALSE(table->columns().isEmpty()) << table->name().toStdString();
        EXPECT_FALSE(table->primaryKeys().isEmpty()) << table->name().toStdString();
        for (const auto& key : table->foreignKeys()) {
            ASSERT_TRUE(key->targetTable()) << key->description().toStdString();
            // value(i) gives an empty string when the key names no target columns, which matches
            // the NULL that SQLite reports as "to".
            for (qsizetype i = 0; i < key->localColumns().size(); ++i)
                readKeys << vtFormat("%@: %@ -> %@.%@", table->name(), key->localColumns().at(i),
                                     key->targetTableName(), key->targetColumns().value(i));
        }
        for (const auto& index : table->indexes())
            readIndexes << index->indexName() + QStringLiteral(": ") + index->columnDisplay();
    }
    // A fixed count, so that two empty sets cannot pass as equal. The check for a non-empty
    // readIndexes does the same for indexes.
    EXPECT_EQ(readKeys.size(), 11);
    EXPECT_EQ(readKeys, expectedKeys);
    EXPECT_FALSE(readIndexes.isEmpty());
    EXPECT_EQ(readIndexes, expectedIndexes);
}
