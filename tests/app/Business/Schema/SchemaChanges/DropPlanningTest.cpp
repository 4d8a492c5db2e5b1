/*
 * Tests how tables and columns that other tables reference are removed. A plan holds statements,
 * table rebuilds with new definitions, and final statements; some tests compare the plan, others
 * execute it on the open database and query the result. Detaching a key means rebuilding the child
 * table without it, so the tests look for surviving rows, keys, indexes and counters. Objects come
 * from the schema read last, so a table made inside a test needs another readSchema first.
 */
#include "RebuildTestDatabase.h"
#include "SQLiteTableForeignKey.h"

namespace {

// Parents referenced by children, with foreign keys enforced and cascading deletes, so
// that a drop which let SQLite delete the parent's rows would empty the children.
class DropPlanningTest : public RebuildTestDatabase
{
protected:
    void SetUp() override
    {
        RebuildTestDatabase::SetUp();
        // The keys cover separate cases: child points at parent by id and by code, and at other by
        // a column also called code, while pet names no target column and so means parent's
        // primary key. AUTOINCREMENT gives child a counter in sqlite_sequence.
        run(QStringLiteral(
            "PRAGMA foreign_keys = ON;"
            "CREATE TABLE parent (id integer PRIMARY KEY, code text UNIQUE, note text);"
            "CREATE TABLE other (id integer PRIMARY KEY, code text UNIQUE);"
            "CREATE TABLE child (id integer PRIMARY KEY AUTOINCREMENT, parent_id integer, parent_code text, other_code text,"
            "  FOREIGN KEY (parent_id) REFERENCES parent (id) ON DELETE CASCADE,"
            "  FOREIGN KEY (parent_code) REFERENCES parent (code),"
            "  FOREIGN KEY (other_code) REFERENCES other (code));"
            "CREATE INDEX child_parent ON child (parent_id);"
            "CREATE TABLE pet (owner integer REFERENCES parent ON DELETE CASCADE, name text);"
            "CREATE TABLE lonely (a);"
            "CREATE VIEW parents AS SELECT * FROM parent;"
            "INSERT INTO parent VALUES (1, 'a', 'x'), (2, 'b', 'y');"
            "INSERT INTO other VALUES (1, 'a');"
            "INSERT INTO child (parent_id, parent_code, other_code) VALUES (1, 'a', 'a'), (2, 'b', NULL);"
            "INSERT INTO pet VALUES (1, 'Rex');"));
        readSchema();
    }

    // Matches the exact spelling in the tables read last, views included. Callers dereference the
    // result at once, so a name that is not there would crash the test instead of failing it.
    std::shared_ptr<SQLiteTable> named(const QString& name)
    {
        for (const auto& table : tables) {
            if (table->name() == name)
                return table;
        }
        return nullptr;
    }

    // Writes each rebuild as its table name and the number of keys left, in plan order: child:1 is
    // child rebuilt with one foreign key remaining.
    QStringList rebuiltNames(const SQLTableManager::SchemaEditPlan& plan)
    {
        QStringList names;
        for (const auto& rebuild : plan.rebuilds)
            names << rebuild.table->name() + QLatin1Char(':') + QString::number(rebuild.newDefinition->foreignKeys().size());
        return names;
    }

    QStringList keyTargets(const QString& table)
    {
        // SQLite numbers a table's keys from the last declared to the first, so descending ids
        // give the order of declaration. "to" is NULL for a key without target columns, and
        // without ifnull the whole concatenation would be NULL.
        return rows(QStringLiteral("SELECT \"table\" || '.' || ifnull(\"to\", '') FROM pragma_foreign_key_list('%1') "
                                   "ORDER BY id DESC").arg(table));
    }
};

} // namespace

TEST_F(DropPlanningTest, DropPlans)
{
    const auto lonely = SQLTableManager::queriesForTableDrop(*named(QStringLiteral("lonely")), tables);
    EXPECT_EQ(lonely.statements, QStringList{QStringLiteral("DROP TABLE lonely;")});
    EXPECT_TRUE(lonely.rebuilds.isEmpty());
    EXPECT_EQ(lonely.finalStatements, QStringList{QStringLiteral("ANALYZE")});

    // child has three keys, two of them to parent, which leaves one; pet's only key goes, which
    // leaves none.
    const auto parent = SQLTableManager::queriesForTableDrop(*named(QStringLiteral("parent")), tables);
    EXPECT_EQ(parent.statements, QStringList{QStringLiteral("DROP TABLE parent;")});
    // Each referencing table loses its keys to the parent and keeps the others.
    EXPECT_EQ(rebuiltNames(parent), (QStringList{QStringLiteral("child:1"), QStringLiteral("pet:0")}));
    EXPECT_EQ(parent.rebuilds.first().newDefinition->foreignKeys().first()->targetTableName(), QStringLiteral("other"));
    EXPECT_EQ(parent.finalStatements, QStringList{QStringLiteral("ANALYZE")});

    const auto view = SQLTableManager::queriesForTableDrop(*named(QStringLiteral("parents")), tables);
    EXPECT_EQ(view.statements, QStringList{QStringLiteral("DROP VIEW parents;")});
    EXPECT_TRUE(view.rebuilds.isEmpty());
}

TEST_F(DropPlanningTest, DroppingAReferencedTableKeepsTheChildRows)
{
    VTError error;
    ASSERT_TRUE(SQLTableManager::executeTableDrop(*named(QStringLiteral("parent")), tables, *db, &error))
        << error.localizedDescription().toStdString();
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'parent'")).toLongLong(), 0);
    // The rows still hold the values 1, 2, a and b that pointed at parent: the constraint goes,
    // the data stays.
    EXPECT_EQ(rows(QStringLiteral("SELECT id, parent_id, parent_code, other_code FROM child ORDER BY id")),
              (QStringList{QStringLiteral("1|1|a|a"), QStringLiteral("2|2|b|NULL")}));
    EXPECT_EQ(rows(QStringLiteral("SELECT owner, name FROM pet")), QStringList{QStringLiteral("1|Rex")});
    EXPECT_EQ(keyTargets(QStringLiteral("child")), QStringList{QStringLiteral("other.code")});
    EXPECT_TRUE(keyTargets(QStringLiteral("pet")).isEmpty());
    EXPECT_EQ(rows(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'child' "
                                  "AND sql IS NOT NULL")),
              QStringList{QStringLiteral("child_parent")});
    // Two rows were inserted, so the counter stands at 2; a rebuild that lost it could hand out
    // the ids of deleted rows again.
    EXPECT_EQ(scalar(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = 'child'")).toLongLong(), 2);
    EXPECT_EQ(scalar(QStringLiteral("PRAGMA foreign_keys")).toLongLong(), 1);
    // other holds only the code a, so zz must fail: the remaining key is enforced, not just
    // listed.
    EXPECT_FALSE(db->executeUpdate(QStringLiteral("INSERT INTO child (other_code) VALUES ('zz')")));
    expectClean();
}

TEST_F(DropPlanningTest, FailedDropLeavesEverything)
{
    const QStringList before = dump();
    auto plan = SQLTableManager::queriesForTableDrop(*named(QStringLiteral("parent")), tables);
    // Invalid SQL behind ANALYZE makes the plan fail at its end, so the drop and the rebuilds have
    // to leave no trace.
    plan.finalStatements << QStringLiteral("NOT SQL");
    VTError error;
    EXPECT_FALSE(SQLTableManager::executeSchemaEditPlan(plan, *db, &error));
    EXPECT_TRUE(error.isSet());
    EXPECT_EQ(dump(), before);
    EXPECT_EQ(scalar(QStringLiteral("PRAGMA foreign_keys")).toLongLong(), 1);
    expectClean();
}

TEST_F(DropPlanningTest, ColumnRemovalPlans)
{
    // No key references note, so the plan is empty, without even the final ANALYZE.
    const auto note = named(QStringLiteral("parent"))->getColumnByName(QStringLiteral("note"));
    const auto untouched = SQLTableManager::queriesForRemoveColumn(*note, tables);
    EXPECT_TRUE(untouched.statements.isEmpty());
    EXPECT_TRUE(untouched.rebuilds.isEmpty());
    EXPECT_TRUE(untouched.finalStatements.isEmpty());

    // other.code is another column than parent.code: child keeps its key to it.
    const auto code = named(QStringLiteral("parent"))->getColumnByName(QStringLiteral("code"));
    const auto plan = SQLTableManager::queriesForRemoveColumn(*code, tables);
    EXPECT_EQ(rebuiltNames(plan), QStringList{QStringLiteral("child:2")});
    EXPECT_EQ(plan.finalStatements, QStringList{QStringLiteral("ANALYZE")});

    // A key without target columns references the primary key.
    const auto id = named(QStringLiteral("parent"))->getColumnByName(QStringLiteral("id"));
    // child loses the key on parent_id and keeps two; pet loses its only one.
    EXPECT_EQ(rebuiltNames(SQLTableManager::queriesForRemoveColumn(*id, tables)),
              (QStringList{QStringLiteral("child:2"), QStringLiteral("pet:0")}));
}

TEST_F(DropPlanningTest, RemovingAReferencedColumnDetachesItsKeys)
{
    const auto code = named(QStringLiteral("parent"))->getColumnByName(QStringLiteral("code"));
    VTError error;
    ASSERT_TRUE(SQLTableManager::executeColumnRemoval(*code, tables, *db, &error))
        << error.localizedDescription().toStdString();
    EXPECT_EQ(rows(QStringLiteral("SELECT * FROM parent ORDER BY id")),
              (QStringList{QStringLiteral("1|x"), QStringLiteral("2|y")}));
    EXPECT_EQ(keyTargets(QStringLiteral("child")), (QStringList{QStringLiteral("parent.id"), QStringLiteral("other.code")}));
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM child")), QStringList{QStringLiteral("2")});
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM parents")), QStringList{QStringLiteral("2")});
    expectClean();
}

// Here the table losing the column also holds the key to it, so one table has to shed both the
// column and the constraint on up.
TEST_F(DropPlanningTest, RemovingAColumnItsOwnTableReferences)
{
    run(QStringLiteral("CREATE TABLE node (id integer PRIMARY KEY, name text UNIQUE, up text,"
                       "  FOREIGN KEY (up) REFERENCES node (name));"
                       "INSERT INTO node VALUES (1, 'root', NULL), (2, 'leaf', 'root');"));
    // node was made after SetUp read the schema, so tables would not contain it yet.
    readSchema();
    VTError error;
    ASSERT_TRUE(SQLTableManager::executeColumnRemoval(*named(QStringLiteral("node"))->getColumnByName(QStringLiteral("name")),
                                                      tables, *db, &error))
        << error.localizedDescription().toStdString();
    // up keeps the text root although nothing is left for it to reference.
    EXPECT_EQ(rows(QStringLiteral("SELECT * FROM node ORDER BY id")),
              (QStringList{QStringLiteral("1|NULL"), QStringLiteral("2|root")}));
    EXPECT_TRUE(keyTargets(QStringLiteral("node")).isEmpty());
    expectClean();
}
