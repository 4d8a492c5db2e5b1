/*
 * Exercises the edits that can be made to a table model in memory: default members, renames and
 * removals, and what they do to the keys, indexes and unique groups that refer to a column. A test
 * creates its schema with run(), reads it back as a model through table(), and edits what
 * copyTable() returns. The assertions then look at the copy, or at the source model to see that it
 * did not change. No edit made here is written back to the database.
 */
#include "RebuildTestDatabase.h"
#include "SQLTableIndexColumn.h"
#include "SQLiteTableForeignKey.h"
#include "SQLiteTableIndex.h"
#include "SQLiteTableTrigger.h"

namespace {

class TableEditingTest : public RebuildTestDatabase {};

QStringList columnNames(const SQLiteTable& table)
{
    QStringList names;
    for (const auto& column : table.columns())
        names << column->name();
    return names;
}

QStringList indexColumnNames(const SQLiteTableIndex& index)
{
    // Names come out in the index's own column order, which may differ from the table's.
    QStringList names;
    for (const auto& column : index.indexColumns())
        names << column->name();
    return names;
}

} // namespace

TEST_F(TableEditingTest, DefaultColumnTakesTheFirstFreeNameCaseInsensitively)
{
    // The two names differ in case as well as in number. Both 0 and 1 count as taken, so the
    // search arrives at NewColumn2; an exact comparison would have offered NewColumn1.
    run(QStringLiteral("CREATE TABLE t (NewColumn0 int, newcolumn1 int);"));
    const auto copy = table(QStringLiteral("t"))->copyTable();
    const auto column = copy->addDefaultColumn();
    EXPECT_EQ(column->name(), QStringLiteral("NewColumn2"));
    EXPECT_EQ(column->dataType(), QStringLiteral("char"));
    EXPECT_EQ(column->dataTypeLength(), std::optional<QString>(QStringLiteral("128")));
    EXPECT_TRUE(column->allowsNulls());
    EXPECT_FALSE(column->defaultValue().has_value());
    EXPECT_EQ(column->parentTable(), copy);
    EXPECT_EQ(copy->columns().last(), column);
    EXPECT_TRUE(copy->primaryKeys().isEmpty());
    // A name passed in is used as it stands, even though NewColumn0 already exists here. Avoiding
    // duplicates is then up to the caller.
    EXPECT_EQ(copy->addDefaultColumn(QStringLiteral("NewColumn0"))->name(), QStringLiteral("NewColumn0"));
}

TEST_F(TableEditingTest, DefaultIndexTakesTheFirstFreeName)
{
    // NewIndex1 is taken from the start, so the first default index fills the gap at 0 and the
    // second has to step over 1 to reach 2.
    run(QStringLiteral("CREATE TABLE t (a int, b int); CREATE INDEX NewIndex1 ON t (b);"));
    const auto copy = table(QStringLiteral("t"))->copyTable();
    const auto index = copy->addDefaultIndex();
    EXPECT_EQ(index->indexName(), QStringLiteral("NewIndex0"));
    EXPECT_FALSE(index->unique());
    ASSERT_EQ(index->numberOfColumns(), 1);
    EXPECT_EQ(index->columnAtIndex(0)->name(), QStringLiteral("a"));
    EXPECT_EQ(index->columnAtIndex(0)->sortMode(), QStringLiteral("ASC"));
    EXPECT_EQ(copy->addDefaultIndex()->indexName(), QStringLiteral("NewIndex2"));
}

TEST_F(TableEditingTest, DefaultTriggerNumbersAndTemplate)
{
    run(QStringLiteral("CREATE TABLE actor (a int);"));
    const auto copy = table(QStringLiteral("actor"))->copyTable();
    const auto first = copy->addDefaultTrigger();
    EXPECT_EQ(first->name(), QStringLiteral("NewTrigger0"));
    // The template uses CRLF line ends and stops after END without a semicolon.
    EXPECT_EQ(first->sql(), QStringLiteral("CREATE TRIGGER NewTrigger0 \r\nAFTER INSERT ON actor\r\nBEGIN\r\n"
                                           "  SELECT * FROM new;\r\nEND\r\n"));

    // Triggers are numbered differently from columns and indexes: gaps are not filled. With
    // NewTrigger0 and NewTrigger4 present the next is 5, and newtrigger9 does not count because
    // its case differs, or the answer would be 10.
    auto numbered = std::make_shared<SQLiteTableTrigger>();
    numbered->setName(QStringLiteral("NewTrigger4"));
    copy->addTrigger(numbered);
    auto lower = std::make_shared<SQLiteTableTrigger>();
    lower->setName(QStringLiteral("newtrigger9"));
    copy->addTrigger(lower);
    EXPECT_EQ(copy->addDefaultTrigger()->name(), QStringLiteral("NewTrigger5"));
    // Two default triggers and two added by hand give four queries, although the latter two were
    // never given any SQL.
    EXPECT_EQ(copy->queriesForTriggers().size(), 4);
    EXPECT_TRUE(copy->queriesForTriggers().first().endsWith(QLatin1Char(';')));
}

TEST_F(TableEditingTest, DefaultForeignKeyPointsAtTheTableItself)
{
    run(QStringLiteral("CREATE TABLE t (a int, b int);"));
    const auto copy = table(QStringLiteral("t"))->copyTable();
    const auto key = copy->addDefaultForeignKey();
    EXPECT_EQ(key->targetTable(), copy);
    EXPECT_EQ(key->localColumns(), QStringList{QStringLiteral("a")});
    // The target list has one empty entry, so it stays as long as the local list while the target
    // column is still to be chosen.
    EXPECT_EQ(key->targetColumns(), QStringList{QString()});
    EXPECT_EQ(copy->foreignKeys().size(), 1);
}

TEST_F(TableEditingTest, CopyIsDeepAndKeepsIndexOrder)
{
    // The index lists last_name before first_name, the reverse of the table, so that index order
    // and table order can be told apart below.
    run(QStringLiteral("CREATE TABLE people (first_name text, last_name text COLLATE NOCASE NOT NULL DEFAULT 'x', "
                       "UNIQUE (first_name, last_name));"
                       "CREATE INDEX byName ON people (last_name, first_name DESC);"
                       "CREATE TRIGGER tr AFTER INSERT ON people BEGIN SELECT 1; END;"
                       "CREATE VIEW v AS SELECT * FROM people;"));
    const auto source = table(QStringLiteral("people"));
    // Gives the source a count, so that the empty one on the copy shows it was dropped and not
    // merely never set.
    source->setRowCount(12);
    const auto copy = source->copyTable();
    EXPECT_TRUE(copy->origionalSQL().isEmpty());
    EXPECT_FALSE(copy->rowCount().has_value());
    EXPECT_EQ(columnNames(*copy), columnNames(*source));
    for (qsizetype i = 0; i < copy->columns().size(); ++i) {
        // This compares pointers: the copy must own separate column objects whose parent is the
        // copy.
        EXPECT_NE(copy->columns().at(i), source->columns().at(i));
        EXPECT_EQ(copy->columns().at(i)->parentTable(), copy);
        EXPECT_EQ(copy->columns().at(i)->collation(), source->columns().at(i)->collation());
        EXPECT_EQ(copy->columns().at(i)->defaultValue(), source->columns().at(i)->defaultValue());
    }
    ASSERT_EQ(copy->indexes().size(), 1);
    EXPECT_EQ(indexColumnNames(*copy->indexes().first()), (QStringList{QStringLiteral("last_name"), QStringLiteral("first_name")}));
    EXPECT_EQ(copy->indexes().first()->columnAtIndex(1)->sortMode(), QStringLiteral("DESC"));
    ASSERT_EQ(copy->triggers().size(), 1);
    EXPECT_NE(copy->triggers().first(), source->triggers().first());
    ASSERT_EQ(copy->uniqueColumns().size(), 1);
    // The unique group has to refer to the copy's own column object, not to the source's.
    EXPECT_EQ(copy->uniqueColumns().first().first().column, copy->columns().first());

    // Editing the copy leaves the live model alone.
    copy->renameColumn(QStringLiteral("first_name"), QStringLiteral("given"));
    EXPECT_EQ(source->columns().first()->name(), QStringLiteral("first_name"));
    EXPECT_EQ(indexColumnNames(*source->indexes().first()).last(), QStringLiteral("first_name"));

    const auto view = table(QStringLiteral("v"))->copyTable();
    EXPECT_TRUE(view->isView());
    // A view keeps its SQL when copied, unlike the table above, whose copy has none.
    EXPECT_EQ(view->origionalSQL(), QStringLiteral("CREATE VIEW v AS SELECT * FROM people"));
}

TEST_F(TableEditingTest, RemovingColumnsShrinksForeignKeysIndexesAndGroups)
{
    run(QStringLiteral("CREATE TABLE p (x int, y int, PRIMARY KEY (x, y));"
                       "CREATE TABLE c (a int, b int, d int, UNIQUE (a, b), FOREIGN KEY (a, b) REFERENCES p (x, y));"
                       "CREATE INDEX onlyB ON c (b); CREATE INDEX bAndD ON c (b, d);"));
    const auto copy = table(QStringLiteral("c"))->copyTable();
    // Position 1 is b, which takes part in everything declared on c. The pair b to y leaves the
    // foreign key, onlyB has no column left and disappears, bAndD shrinks to d, and the unique
    // group keeps a.
    copy->removeColumnAtIndex(1);
    EXPECT_EQ(columnNames(*copy), (QStringList{QStringLiteral("a"), QStringLiteral("d")}));
    ASSERT_EQ(copy->foreignKeys().size(), 1);
    EXPECT_EQ(copy->foreignKeys().first()->localColumns(), QStringList{QStringLiteral("a")});
    EXPECT_EQ(copy->foreignKeys().first()->targetColumns(), QStringList{QStringLiteral("x")});
    ASSERT_EQ(copy->indexes().size(), 1);
    EXPECT_EQ(copy->indexes().first()->indexName(), QStringLiteral("bAndD"));
    EXPECT_EQ(indexColumnNames(*copy->indexes().first()), QStringList{QStringLiteral("d")});
    ASSERT_EQ(copy->uniqueColumns().size(), 1);
    ASSERT_EQ(copy->uniqueColumns().first().size(), 1);
    EXPECT_EQ(copy->uniqueColumns().first().first().column->name(), QStringLiteral("a"));

    // This takes the key's last local column, and a foreign key without columns is removed whole.
    copy->removeColumnAtIndex(0);
    EXPECT_TRUE(copy->foreignKeys().isEmpty());
}

TEST_F(TableEditingTest, RenameMatchesForeignKeysLooselyAndIndexesExactly)
{
    // The column is declared as Name but the foreign key spells it name, so the rename must ignore
    // case to reach the key.
    run(QStringLiteral("CREATE TABLE p (id int PRIMARY KEY);"
                       "CREATE TABLE c (Name int, name2 int, FOREIGN KEY (name) REFERENCES p (id));"));
    const auto copy = table(QStringLiteral("c"))->copyTable();
    auto index = copy->addDefaultIndex();
    // Gives the index entry the same lower-case spelling. It is matched exactly, so the rename of
    // Name passes it by.
    index->columnAtIndex(0)->setName(QStringLiteral("name"));
    copy->renameColumn(QStringLiteral("Name"), QStringLiteral("title"));
    EXPECT_EQ(copy->columns().first()->name(), QStringLiteral("title"));
    EXPECT_EQ(copy->foreignKeys().first()->localColumns(), QStringList{QStringLiteral("title")});
    EXPECT_EQ(index->columnAtIndex(0)->name(), QStringLiteral("name"));
}

TEST_F(TableEditingTest, RemovesByPosition)
{
    run(QStringLiteral("CREATE TABLE p (id int PRIMARY KEY);"
                       "CREATE TABLE c (a int REFERENCES p, b int);"
                       "CREATE INDEX i1 ON c (a); CREATE INDEX i2 ON c (b);"
                       "CREATE TRIGGER t1 AFTER INSERT ON c BEGIN SELECT 1; END;"));
    const auto copy = table(QStringLiteral("c"))->copyTable();
    // Remembers which index comes second instead of assuming the order in which the indexes are
    // read.
    const QString second = copy->indexes().at(1)->indexName();
    copy->removeIndexAtIndex(0);
    ASSERT_EQ(copy->indexes().size(), 1);
    EXPECT_EQ(copy->indexes().first()->indexName(), second);
    copy->removeTriggerAtIndex(0);
    EXPECT_TRUE(copy->triggers().isEmpty());
    copy->removeForeignKeyAtIndex(0);
    EXPECT_TRUE(copy->foreignKeys().isEmpty());
}
