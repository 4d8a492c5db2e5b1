#include "RebuildTestDatabase.h"
#include "SQLiteChange.h"
#include "SQLiteSchemaHealth.h"
#include "SQLiteTableTrigger.h"

// SQLite finds a table whatever the letter case and the quoting its name is written in
// (bare, "x", [x], `x`, and 'x' where a name is expected), in the main and the temporary
// schema: so must every look-up of a table's triggers and of the objects that name it.
namespace {

struct CaseEdit
{
    const char* label;
    std::function<void(SQLiteTable&)> edit;
};

void PrintTo(const CaseEdit& c, std::ostream* os)
{
    *os << c.label;
}

class NamesAsSQLiteReadsThemTest : public RebuildTestDatabase
{
protected:
    // The objects the confirm sheet names, sorted.
    QStringList sheetNames(const QString& name, const std::function<void(SQLiteTable&)>& edit,
                           const SQLTableManager::ColumnMapping* mapping = nullptr)
    {
        QStringList names;
        for (const QString& line : sheetLines(name, edit, mapping))
            names << line.section(QStringLiteral(" - "), 0, 0);
        names.sort();
        return names;
    }
};

class TriggerOnTableInOtherCaseTest : public NamesAsSQLiteReadsThemTest, public ::testing::WithParamInterface<CaseEdit>
{
};

const CaseEdit caseEdits[] = {
    {"Retype", [](SQLiteTable& t) { t.getColumnByName(QStringLiteral("b"))->setDataType(QStringLiteral("TEXT")); }},
    {"SetDefault", [](SQLiteTable& t) { t.getColumnByName(QStringLiteral("b"))->setDefaultValue(QStringLiteral("7")); }},
    {"NotNull", [](SQLiteTable& t) { t.getColumnByName(QStringLiteral("a"))->setAllowsNulls(false); }},
    {"MoveColumn",
     [](SQLiteTable& t) {
         auto columns = t.columns();
         columns.move(2, 1);
         t.setColumns(columns);
     }},
};

} // namespace

TEST_P(TriggerOnTableInOtherCaseTest, IsReadWithTheTableAndKeptByTheRebuild)
{
    run(QStringLiteral("CREATE TABLE parent(id INTEGER PRIMARY KEY, a TEXT, b INT);"
                       "INSERT INTO parent VALUES (1, 'x', 2);"
                       "CREATE TABLE lg(m);"
                       "CREATE TRIGGER tr AFTER UPDATE ON PARENT BEGIN INSERT INTO lg VALUES ('tr ' || NEW.a); END;"
                       "CREATE TRIGGER tq AFTER DELETE ON \"Parent\" BEGIN INSERT INTO lg VALUES ('tq'); END;"));
    const auto live = table(QStringLiteral("parent"));
    ASSERT_TRUE(live);
    QStringList read;
    for (const auto& trigger : live->triggers())
        read << trigger->name();
    read.sort();
    EXPECT_EQ(read, (QStringList{QStringLiteral("tq"), QStringLiteral("tr")}));

    VTError error;
    ASSERT_TRUE(rebuildTable(QStringLiteral("parent"), GetParam().edit, nullptr, &error)) << error.toString().toStdString();
    EXPECT_EQ(rows(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'trigger' ORDER BY name")),
              (QStringList{QStringLiteral("tq"), QStringLiteral("tr")}));
    run(QStringLiteral("UPDATE parent SET a = 'y'; DELETE FROM parent;"));
    EXPECT_EQ(rows(QStringLiteral("SELECT m FROM lg ORDER BY rowid")),
              (QStringList{QStringLiteral("tr y"), QStringLiteral("tq")}));
    expectClean();
}

INSTANTIATE_TEST_SUITE_P(Edits, TriggerOnTableInOtherCaseTest, ::testing::ValuesIn(caseEdits),
                         [](const auto& info) { return std::string(info.param.label); });

// A view and a trigger that name the table as an SQL string are found like any other.
TEST_F(NamesAsSQLiteReadsThemTest, ObjectsNamingTheTableAsAStringAreListedAndKeptWhole)
{
    run(QStringLiteral("CREATE TABLE \"it's\"(id INTEGER PRIMARY KEY, a TEXT UNIQUE, b TEXT);"
                       "INSERT INTO \"it's\" VALUES (1, 'x', 'y');"
                       "CREATE TABLE log(m);"
                       "CREATE VIEW v AS SELECT id, a, b FROM 'it''s' WHERE id > 0;"
                       "CREATE TRIGGER tr AFTER UPDATE ON 'it''s' BEGIN INSERT INTO log VALUES (NEW.a); END;"));
    const QString table = QStringLiteral("it's");
    EXPECT_EQ(SQLiteSchemaHealth::objectsNaming(*db, {table}).size(), 2);

    const auto dropA = [](SQLiteTable& t) { t.removeColumnAtIndex(positionOfColumn(t, QStringLiteral("a"))); };
    EXPECT_EQ(sheetNames(table, dropA), (QStringList{QStringLiteral("Trigger: tr"), QStringLiteral("View: v")}));
    const QStringList before = dump();
    VTError error;
    EXPECT_FALSE(rebuildTable(table, dropA, nullptr, &error));
    EXPECT_EQ(error.userInfo().value(QStringLiteral("object")).toString(), QStringLiteral("v"))
        << error.toString().toStdString();
    EXPECT_EQ(dump(), before);

    const SQLTableManager::ColumnMapping mapping{{QStringLiteral("a"), QStringLiteral("a2")}};
    const auto renameA = [](SQLiteTable& t) { t.renameColumn(QStringLiteral("a"), QStringLiteral("a2")); };
    EXPECT_EQ(sheetNames(table, renameA, &mapping), (QStringList{QStringLiteral("Trigger: tr"), QStringLiteral("View: v")}));
    ASSERT_TRUE(rebuildTable(table, renameA, &mapping, &error)) << error.toString().toStdString();
    run(QStringLiteral("UPDATE \"it's\" SET b = 'z'"));
    EXPECT_EQ(rows(QStringLiteral("SELECT a2 FROM v")), QStringList{QStringLiteral("x")});
    EXPECT_EQ(rows(QStringLiteral("SELECT m FROM log")), QStringList{QStringLiteral("x")});
    expectClean();
}

// A name that other texts use for something else (a column, an alias) does not make
// them dependents: SQLite tells which of them read the table.
TEST_F(NamesAsSQLiteReadsThemTest, TextsUsingTheNameForAColumnAreNoDependents)
{
    run(QStringLiteral("CREATE TABLE b(x);"
                       "CREATE TABLE t(id INTEGER PRIMARY KEY, b TEXT);"
                       "CREATE TABLE log(m);"
                       "CREATE VIEW vb AS SELECT b FROM t WHERE b > 0;"
                       "CREATE VIEW vr AS SELECT x FROM [B];"
                       "CREATE VIEW vv AS SELECT count(*) FROM vr;"
                       "CREATE TRIGGER tb AFTER UPDATE OF b ON t BEGIN INSERT INTO log VALUES (NEW.b); END;"
                       "CREATE TRIGGER tw AFTER INSERT ON t BEGIN DELETE FROM `b` WHERE x = NEW.b; END;"
                       "CREATE TEMP TRIGGER tt AFTER INSERT ON main.b BEGIN INSERT INTO log VALUES ('t'); END;"));
    QStringList names;
    for (const auto& object : SQLiteSchemaHealth::objectsNaming(*db, {QStringLiteral("b")}))
        names << object.type + QLatin1Char('/') + object.name;
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("trigger/tt"), QStringLiteral("trigger/tw"), QStringLiteral("view/vr"),
                                  QStringLiteral("view/vv")}));
}

// A TEMP trigger on the table (made in the Query tab) outlives the rebuild, as it outlives
// a rename.
TEST_F(NamesAsSQLiteReadsThemTest, TemporaryTriggerOnTheTableOutlivesARebuild)
{
    run(QStringLiteral("CREATE TABLE t(id INTEGER PRIMARY KEY, a TEXT, b INT);"
                       "CREATE TABLE log(m);"
                       "CREATE TEMP TRIGGER tt AFTER INSERT ON T BEGIN INSERT INTO log VALUES (NEW.a); END;"));
    VTError error;
    ASSERT_TRUE(rebuildTable(QStringLiteral("t"),
                             [](SQLiteTable& t) { t.getColumnByName(QStringLiteral("b"))->setDataType(QStringLiteral("TEXT")); },
                             nullptr, &error))
        << error.toString().toStdString();
    EXPECT_EQ(rows(QStringLiteral("SELECT name FROM sqlite_temp_master WHERE type = 'trigger'")),
              QStringList{QStringLiteral("tt")});
    run(QStringLiteral("INSERT INTO t (a) VALUES ('new')"));
    EXPECT_EQ(rows(QStringLiteral("SELECT m FROM log")), QStringList{QStringLiteral("new")});

    // One the edit would break is refused with it named, as SQLite's own ALTER refuses.
    run(QStringLiteral("CREATE TEMP TRIGGER tb AFTER INSERT ON t BEGIN INSERT INTO log VALUES (NEW.b); END;"));
    const QStringList before = dump();
    EXPECT_FALSE(rebuildTable(QStringLiteral("t"),
                              [](SQLiteTable& t) {
                                  t.removeColumnAtIndex(positionOfColumn(t, QStringLiteral("b")));
                                  t.getColumnByName(QStringLiteral("a"))->setDataType(QStringLiteral("BLOB"));
                              },
                              nullptr, &error));
    EXPECT_EQ(error.userInfo().value(QStringLiteral("object")).toString(), QStringLiteral("tb"))
        << error.toString().toStdString();
    EXPECT_EQ(dump(), before);
    EXPECT_EQ(rows(QStringLiteral("SELECT name FROM sqlite_temp_master WHERE type = 'trigger' ORDER BY name")),
              (QStringList{QStringLiteral("tb"), QStringLiteral("tt")}));
}

// A double-quoted name reads a column while there is one and, once the column is gone, a
// string of the same letters (SQLite's leniency for statements): a view or trigger that
// read the dropped column so would go on without a word, giving the name for the value.
// Such a drop is refused with the object named, by SQLite's own DROP COLUMN and by a
// rebuild alike, as SQLite refuses it where double-quoted text is only a name; an object
// that used such a string before keeps it and stops no edit.
TEST_F(NamesAsSQLiteReadsThemTest, ADoubleQuotedNameOfADroppedColumnIsNoStringAfterwards)
{
    run(QStringLiteral("CREATE TABLE t(id INTEGER PRIMARY KEY, a TEXT, b INT, c TEXT, d TEXT);"
                       "INSERT INTO t VALUES (1, 'x', 2, 'y', 'z');"
                       "CREATE TABLE log(m);"
                       "CREATE VIEW greeting AS SELECT \"hello\" AS word, b FROM t;"
                       "CREATE VIEW v AS SELECT id, \"a\" FROM t;"
                       "CREATE TRIGGER tr AFTER UPDATE ON t BEGIN INSERT INTO log SELECT \"c\" FROM t; END;"));
    const auto drop = [](const char* column) {
        return [column](SQLiteTable& t) { t.removeColumnAtIndex(positionOfColumn(t, QString::fromLatin1(column))); };
    };
    const auto dropAndRetype = [](const char* column) {
        return [column](SQLiteTable& t) {
            t.removeColumnAtIndex(positionOfColumn(t, QString::fromLatin1(column)));
            t.getColumnByName(QStringLiteral("b"))->setDataType(QStringLiteral("TEXT"));
        };
    };
    const struct
    {
        const char* column;
        const char* object;
    } refused[] = {{"a", "v"}, {"c", "tr"}};
    for (const auto& c : refused) {
        EXPECT_EQ(sheetLines(QStringLiteral("t"), drop(c.column)).size(), 1) << c.column;
        const QStringList before = dump();
        // SQLite's DROP COLUMN, and a rebuild.
        using Edit = std::function<void(SQLiteTable&)>;
        for (const Edit& edit : {Edit(drop(c.column)), Edit(dropAndRetype(c.column))}) {
            VTError error;
            EXPECT_FALSE(rebuildTable(QStringLiteral("t"), edit, nullptr, &error)) << c.column;
            EXPECT_EQ(error.userInfo().value(QStringLiteral("object")).toString(), QString::fromLatin1(c.object))
                << error.toString().toStdString();
            EXPECT_EQ(dump(), before);
        }
    }
    // The view that says "hello" stops neither a drop nor a rebuild, and still says it.
    VTError error;
    EXPECT_TRUE(rebuildTable(QStringLiteral("t"), dropAndRetype("d"), nullptr, &error)) << error.toString().toStdString();
    EXPECT_EQ(rows(QStringLiteral("SELECT * FROM greeting")), QStringList{QStringLiteral("hello|2")});
    EXPECT_EQ(rows(QStringLiteral("SELECT a FROM v")), QStringList{QStringLiteral("x")});
    expectClean();
}

// SQLite's RENAME COLUMN rewrites a TEMP trigger that names the column as it rewrites one
// of the file: the sheet lists it, on the rehearsal's private copy as on the database.
TEST_F(NamesAsSQLiteReadsThemTest, ARenameListsTheTemporaryTriggersItRewrites)
{
    run(QStringLiteral("CREATE TABLE lg(m);"
                       "CREATE TABLE parent(price BLOB, id BLOB UNIQUE);"
                       "CREATE TABLE other(x);"
                       "CREATE TEMP TRIGGER \"auslöser\" BEFORE UPDATE OF id ON \"parent\" "
                       "BEGIN INSERT INTO lg (m) VALUES (quote(NEW.id)); END;"
                       "CREATE TEMP TRIGGER elsewhere AFTER INSERT ON other "
                       "BEGIN INSERT INTO lg (m) SELECT id FROM parent LIMIT 1; END;"));
    const SQLTableManager::ColumnMapping mapping{{QStringLiteral("id"), QStringLiteral("x]y")}};
    const auto rename = [](SQLiteTable& t) { t.renameColumn(QStringLiteral("id"), QStringLiteral("x]y")); };
    EXPECT_EQ(sheetNames(QStringLiteral("parent"), rename, &mapping),
              (QStringList{QStringLiteral("Trigger: auslöser"), QStringLiteral("Trigger: elsewhere")}));
    VTError error;
    ASSERT_TRUE(rebuildTable(QStringLiteral("parent"), rename, &mapping, &error)) << error.toString().toStdString();
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM sqlite_temp_master WHERE sql LIKE '%x]y%'")),
              QStringList{QStringLiteral("2")});
    expectClean();
}

// A table rename lists the TEMP trigger on the table, whose ON clause SQLite rewrites, and
// leaves it in the temporary schema.
TEST_F(NamesAsSQLiteReadsThemTest, ATableRenameKeepsTheTemporaryTriggersTemporary)
{
    run(QStringLiteral("CREATE TABLE lg(m);"
                       "CREATE TABLE parent(id INTEGER PRIMARY KEY, note TEXT);"
                       "CREATE TEMP TRIGGER \"idx b\" BEFORE UPDATE OF note ON parent "
                       "BEGIN INSERT INTO lg (m) VALUES (NEW.note); END;"));
    const auto live = table(QStringLiteral("parent"));
    ASSERT_TRUE(live);
    VTError error;
    const auto changes = SQLTableManager::changesForTableRename(*live, QStringLiteral("order items"), tables, *db, &error);
    QStringList listed;
    for (const auto& change : changes)
        listed << change->target()->displayName();
    EXPECT_EQ(listed, QStringList{QStringLiteral("Trigger: idx b")});
    ASSERT_TRUE(SQLTableManager::executeTableRename(*live, QStringLiteral("order items"), changes, *db, &error))
        << error.toString().toStdString();
    EXPECT_EQ(rows(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'trigger'")), QStringList());
    EXPECT_EQ(rows(QStringLiteral("SELECT name, tbl_name FROM sqlite_temp_master WHERE type = 'trigger'")),
              QStringList{QStringLiteral("idx b|order items")});
    run(QStringLiteral("INSERT INTO \"order items\" VALUES (1, 'a'); UPDATE \"order items\" SET note = 'b';"));
    EXPECT_EQ(rows(QStringLiteral("SELECT m FROM lg")), QStringList{QStringLiteral("b")});
}

// A column renamed to its own name, or to it in other letter case, is then spelled as given
// wherever SQLite's RENAME COLUMN spells it: another table's keys among them.
TEST_F(NamesAsSQLiteReadsThemTest, ARenameToTheSameNameSpellsTheColumnAsGivenEverywhere)
{
    for (const QString& newName : {QStringLiteral("Id"), QStringLiteral("ID")}) {
        run(QStringLiteral("DROP VIEW IF EXISTS v; DROP TABLE IF EXISTS c; DROP TABLE IF EXISTS parent;"
                           "CREATE TABLE parent(Id INTEGER PRIMARY KEY, b INT);"
                           "CREATE TABLE c(p REFERENCES `PAReNt` (\"iD\"), q REFERENCES parent (iD) ON UPDATE RESTRICT);"
                           "CREATE VIEW v AS SELECT iD FROM parent;"));
        const SQLTableManager::ColumnMapping mapping{{QStringLiteral("Id"), newName}};
        VTError error;
        ASSERT_TRUE(rebuildTable(QStringLiteral("parent"),
                                 [&newName](SQLiteTable& t) { t.renameColumn(QStringLiteral("Id"), newName); }, &mapping,
                                 &error))
            << error.toString().toStdString();
        EXPECT_EQ(rows(QStringLiteral("SELECT \"to\" FROM pragma_foreign_key_list('c')")), (QStringList{newName, newName}))
            << newName.toStdString();
        EXPECT_EQ(rows(QStringLiteral("SELECT name FROM pragma_table_info('v')")), QStringList{newName})
            << newName.toStdString();
        expectClean();
    }
}

// The texts that hold the name in another letter case, or reach the table only through
// one of many views that read it, are found; a text that holds the name's letters inside
// another word is not.
TEST_F(NamesAsSQLiteReadsThemTest, ObjectsReachingTheTableThroughItsManyViewsAreFound)
{
    QString script = QStringLiteral("CREATE TABLE Abc(x);"
                                    "CREATE TABLE log(m, abcd);"
                                    "CREATE VIEW z AS SELECT abcd FROM log;");
    for (int i = 0; i < 10; ++i)
        script += QStringLiteral("CREATE VIEW v%1 AS SELECT x FROM aBC;").arg(i);
    script += QStringLiteral("CREATE VIEW w AS SELECT * FROM [V7];"
                             "CREATE TRIGGER tr AFTER INSERT ON log BEGIN INSERT INTO log (m) SELECT count(*) FROM \"v3\"; END;");
    run(script);
    QStringList names;
    for (const auto& object : SQLiteSchemaHealth::objectsNaming(*db, {QStringLiteral("abc")}))
        names << object.type + QLatin1Char('/') + object.name;
    names.sort();
    QStringList expected{QStringLiteral("trigger/tr"), QStringLiteral("view/w")};
    for (int i = 0; i < 10; ++i)
        expected << QStringLiteral("view/v%1").arg(i);
    expected.sort();
    EXPECT_EQ(names, expected);
}
