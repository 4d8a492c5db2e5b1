/*
 * Runs SQLTableManager's table and view updates against a SQLite database and judges them by
 * querying it afterwards. Most tests create a schema with run(), pass rebuild() an edit for a
 * working copy together with a column mapping, and compare rows or sqlite_master entries with what
 * is expected. Tests of a failed table update mostly take dump() first and require the same dump
 * afterwards. Several also check that the foreign_keys setting and the transaction state are as
 * the user left them. Two parameterised fixtures repeat a test over storage kinds and over the
 * statement at which a rebuild is made to fail.
 */
#include "RebuildTestDatabase.h"
#include "SQLiteConnectionTestAccess.h"
#include "SQLiteTableColumn.h"
#include "SQLiteTableIndex.h"
#include "SQLiteTableTrigger.h"
#include "TestSupport.h"

#include <sqlite3.h>

namespace {

using Mapping = SQLTableManager::ColumnMapping;

class TableRebuildTest : public RebuildTestDatabase
{
protected:
    // Rebuilds `name` after `edit` has changed a working copy of it.
    bool rebuild(const QString& name, const std::function<void(SQLiteTable&)>& edit, const Mapping* mapping,
                 VTError* error = nullptr)
    {
        return rebuildTable(name, edit, mapping, error);
    }

    // Compares names exactly, case included, and returns -1 when there is no such column. The
    // result goes straight into removeColumnAtIndex(), so callers should pass a name that exists.
    qsizetype columnPosition(SQLiteTable& model, const QString& name)
    {
        const auto columns = model.columns();
        for (qsizetype i = 0; i < columns.size(); ++i) {
            if (columns.at(i)->name() == name)
                return i;
        }
        return -1;
    }
};

} // namespace

TEST_F(TableRebuildTest, CopyStatementMapsRenamedAndSkipsAddedColumns)
{
    run(QStringLiteral("CREATE TABLE t (b int, c int, d int);"));
    // A mapping is keyed by the old name and gives the new one: a feeds b. A key with no value is
    // a column that has no source, so c is left out of both lists. Columns not mentioned, such as
    // d, are copied under their own name.
    const Mapping mapping{{QStringLiteral("a"), QStringLiteral("b")}, {QStringLiteral("c"), std::nullopt}};
    // The bracket in the source name forces quoting, done with double quotes; a plain name such as
    // src below is written bare.
    EXPECT_EQ(SQLTableManager::queryForCopyDataFromTableNamed(QStringLiteral("old]name"), *table(QStringLiteral("t")),
                                                              &mapping),
              QStringLiteral("INSERT INTO t (b, d) SELECT a, d FROM \"old]name\""));
    EXPECT_EQ(SQLTableManager::queryForCopyDataFromTableNamed(QStringLiteral("src"), *table(QStringLiteral("t")),
                                                              nullptr),
              QStringLiteral("INSERT INTO t (b, c, d) SELECT b, c, d FROM src"));
}

TEST_F(TableRebuildTest, RenamingAColumnKeepsItsRows)
{
    run(QStringLiteral("CREATE TABLE t (id integer PRIMARY KEY, a text); INSERT INTO t (a) VALUES ('x'), ('y');"));
    const Mapping mapping{{QStringLiteral("a"), QStringLiteral("b")}};
    ASSERT_TRUE(rebuild(QStringLiteral("t"), [](SQLiteTable& t) { t.renameColumn(QStringLiteral("a"), QStringLiteral("b")); },
                        &mapping));
    EXPECT_EQ(rows(QStringLiteral("SELECT id, b FROM t ORDER BY id")), (QStringList{QStringLiteral("1|x"), QStringLiteral("2|y")}));
    expectClean();
}

TEST_F(TableRebuildTest, AddingAColumnGivesItsDefault)
{
    run(QStringLiteral("CREATE TABLE t (a text); INSERT INTO t VALUES ('x'), ('y');"));
    const Mapping mapping{{QStringLiteral("c"), std::nullopt}, {QStringLiteral("e"), std::nullopt}};
    ASSERT_TRUE(rebuild(QStringLiteral("t"), [](SQLiteTable& t) {
        // The default is SQL text, so a string needs its own quotes inside the value. Column e has
        // no default, and its existing rows read NULL.
        t.addDefaultColumn(QStringLiteral("c"))->setDefaultValue(QStringLiteral("'none'"));
        t.addDefaultColumn(QStringLiteral("e"));
    }, &mapping));
    EXPECT_EQ(rows(QStringLiteral("SELECT a, c, e FROM t ORDER BY rowid")),
              (QStringList{QStringLiteral("x|none|NULL"), QStringLiteral("y|none|NULL")}));
    expectClean();
}

TEST_F(TableRebuildTest, DroppingAColumnKeepsTheOthers)
{
    // One index on the column that goes and one on a column that stays: ib must vanish with b
    // while ic is kept.
    run(QStringLiteral("CREATE TABLE t (a int, b int, c int); INSERT INTO t VALUES (1, 2, 3), (4, 5, 6);"
                       "CREATE INDEX ib ON t (b); CREATE INDEX ic ON t (c);"));
    // Dropping needs no mapping, since the columns that remain keep their names.
    ASSERT_TRUE(rebuild(QStringLiteral("t"), [this](SQLiteTable& t) { t.removeColumnAtIndex(columnPosition(t, QStringLiteral("b"))); },
                        nullptr));
    EXPECT_EQ(rows(QStringLiteral("SELECT * FROM t ORDER BY rowid")), (QStringList{QStringLiteral("1|3"), QStringLiteral("4|6")}));
    EXPECT_EQ(rows(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index'")), QStringList{QStringLiteral("ic")});
    expectClean();
}

TEST_F(TableRebuildTest, SwappingTwoColumnNamesMovesTheData)
{
    run(QStringLiteral("CREATE TABLE t (a text, b text); INSERT INTO t VALUES ('from a', 'from b');"));
    // The mapping relates the names before the edit to those after it, so the passing name tmp
    // does not appear. Data from a ends up in b and the reverse.
    const Mapping mapping{{QStringLiteral("a"), QStringLiteral("b")}, {QStringLiteral("b"), QStringLiteral("a")}};
    ASSERT_TRUE(rebuild(QStringLiteral("t"), [](SQLiteTable& t) {
        // The detour through tmp keeps the names distinct. Renaming a straight to b would leave
        // two columns called b, and the next rename could not tell them apart.
        t.renameColumn(QStringLiteral("a"), QStringLiteral("tmp"));
        t.renameColumn(QStringLiteral("b"), QStringLiteral("a"));
        t.renameColumn(QStringLiteral("tmp"), QStringLiteral("b"));
    }, &mapping));
    EXPECT_EQ(rows(QStringLiteral("SELECT b, a FROM t")), QStringList{QStringLiteral("from a|from b")});
    expectClean();
}

TEST_F(TableRebuildTest, NotNullOverNullsFailsAndChangesNothing)
{
    run(QStringLiteral("CREATE TABLE t (a int, b int); INSERT INTO t VALUES (1, NULL);"
                       "CREATE INDEX ia ON t (a); CREATE TRIGGER tt AFTER UPDATE ON t BEGIN SELECT 1; END;"));
    const QStringList before = dump();
    VTError error;
    // Column b already holds a NULL, so the existing row cannot satisfy the new constraint and the
    // update has to fail on the data, not on the schema.
    EXPECT_FALSE(rebuild(QStringLiteral("t"), [](SQLiteTable& t) { t.columns().at(1)->setAllowsNulls(false); },
                         nullptr, &error));
    EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("NOT NULL constraint failed")))
        << error.toString().toStdString();
    EXPECT_EQ(dump(), before);
    expectClean();
}

TEST_F(TableRebuildTest, ANewTableGetsItsIndexAndTrigger)
{
    run(QStringLiteral("CREATE TABLE seed (a int); CREATE TABLE log (n int);"));
    // A copy of an existing table under another name serves as the model of a table that is not in
    // the database yet.
    const auto created = table(QStringLiteral("seed"))->copyTable();
    created->setName(QStringLiteral("fresh table"));
    created->addDefaultColumn(QStringLiteral("value"));
    created->addDefaultIndex();
    auto trigger = created->addDefaultTrigger();
    // Replaces the template's body with one that leaves a trace: the inserted value of a is
    // written to log. The space in the table name makes the quotes necessary.
    trigger->setSql(QStringLiteral("CREATE TRIGGER NewTrigger0 AFTER INSERT ON \"fresh table\" BEGIN "
                                   "INSERT INTO log VALUES (new.a); END"));
    VTError error;
    // A null live table means there is nothing to replace, so the model is created as a new table.
    ASSERT_TRUE(SQLTableManager::updateTable(nullptr, *created, *db, nullptr, &error)) << error.toString().toStdString();
    // The 7 lands in a, and finding it in log shows that the trigger exists and fires.
    run(QStringLiteral("INSERT INTO \"fresh table\" VALUES (7, 'v');"));
    EXPECT_EQ(rows(QStringLiteral("SELECT n FROM log")), QStringList{QStringLiteral("7")});
    EXPECT_EQ(rows(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'fresh table'")),
              QStringList{QStringLiteral("NewIndex0")});
    expectClean();
}

TEST_F(TableRebuildTest, ANewTableWhoseNameIsTakenFails)
{
    run(QStringLiteral("CREATE TABLE t (a int); INSERT INTO t VALUES (1);"));
    // The copy keeps the name t. Passed without a live table it counts as new, so it collides with
    // the existing t instead of replacing it.
    const auto created = table(QStringLiteral("t"))->copyTable();
    created->addDefaultColumn(QStringLiteral("other"));
    const QStringList before = dump();
    VTError error;
    EXPECT_FALSE(SQLTableManager::updateTable(nullptr, *created, *db, nullptr, &error));
    EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("already exists"))) << error.toString().toStdString();
    EXPECT_EQ(dump(), before);
    expectClean();
}

TEST_F(TableRebuildTest, EmptyTextDefaultSurvives)
{
    run(QStringLiteral("CREATE TABLE t (a int, b text DEFAULT '');"));
    ASSERT_TRUE(rebuild(QStringLiteral("t"), retypeInOtherCase, nullptr));
    run(QStringLiteral("INSERT INTO t (a) VALUES (1);"));
    // The 0 says that b is not NULL and the empty field after the bar is its text. Had the default
    // been lost in the rebuild, this row would read 1|NULL.
    EXPECT_EQ(rows(QStringLiteral("SELECT b IS NULL, b FROM t")), QStringList{QStringLiteral("0|")});
}

TEST_F(TableRebuildTest, WithoutRowIdTableCanBeEdited)
{
    run(QStringLiteral("CREATE TABLE t (a int, b int, PRIMARY KEY (a, b)) WITHOUT ROWID; INSERT INTO t VALUES (1, 2);"));
    const Mapping mapping{{QStringLiteral("c"), std::nullopt}};
    VTError error;
    ASSERT_TRUE(rebuild(QStringLiteral("t"), [](SQLiteTable& t) { t.addDefaultColumn(QStringLiteral("c")); }, &mapping, &error))
        << error.toString().toStdString();
    EXPECT_EQ(rows(QStringLiteral("SELECT * FROM t")), QStringList{QStringLiteral("1|2|NULL")});
    // The rows look the same with or without a rowid, so the table option is checked in the stored
    // SQL.
    EXPECT_TRUE(scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 't'")).toString().contains(QStringLiteral("WITHOUT ROWID")));
    expectClean();
}

TEST_F(TableRebuildTest, PartialAndExpressionIndexesAreMadeAgainAsWritten)
{
    run(QStringLiteral("CREATE TABLE t (a int, b text); INSERT INTO t VALUES (1, 'x');"
                       "CREATE UNIQUE INDEX onlyBig ON t (a) WHERE a > 10; CREATE INDEX lowerB ON t (lower(b));"));
    // Keeps the stored text of both indexes, sorted by name, so that the comparison after the
    // rebuild is exact to the letter and does not depend on creation order.
    const QStringList before = rows(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'index' ORDER BY name"));
    ASSERT_TRUE(rebuild(QStringLiteral("t"), retypeInOtherCase, nullptr));
    EXPECT_EQ(rows(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'index' ORDER BY name")), before);
    // A row with a = 1 is already there, so this insert would be refused if the index had come
    // back without its WHERE clause.
    run(QStringLiteral("INSERT INTO t VALUES (1, 'y');")); // the unique index covers only a > 10
    expectClean();
}

TEST_F(TableRebuildTest, ClausesTheModelCannotCarryAreRefused)
{
    // CHECK constraints are kept (CarriedClausesTest); an ON CONFLICT clause is not.
    run(QStringLiteral("CREATE TABLE t (a int NOT NULL ON CONFLICT IGNORE CHECK (a > 0), b int); INSERT INTO t VALUES (1, 2);"));
    const QStringList before = dump();
    VTError error;
    EXPECT_FALSE(rebuild(QStringLiteral("t"), retypeInOtherCase, nullptr, &error));
    // The domain shows that the manager itself turned the edit down, as opposed to passing on an
    // error from SQLite.
    EXPECT_EQ(error.domain(), SQLTableManager::RebuildErrorDomain);
    EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("ON CONFLICT")));
    EXPECT_EQ(dump(), before);
}

TEST_F(TableRebuildTest, OddTableNamesAreQuoted)
{
    // The name holds a closing bracket and spaces. Inside square brackets it would end at the
    // first ], so it has to be written in double quotes.
    run(QStringLiteral("CREATE TABLE \"a]b c\" (x int); INSERT INTO \"a]b c\" VALUES (5);"));
    const Mapping mapping{{QStringLiteral("x"), QStringLiteral("y")}};
    VTError error;
    ASSERT_TRUE(rebuild(QStringLiteral("a]b c"), [](SQLiteTable& t) { t.renameColumn(QStringLiteral("x"), QStringLiteral("y")); },
                        &mapping, &error))
        << error.toString().toStdString();
    EXPECT_EQ(rows(QStringLiteral("SELECT y FROM \"a]b c\"")), QStringList{QStringLiteral("5")});
}

TEST_F(TableRebuildTest, RebuildingAParentKeepsCascadingChildren)
{
    // Enforcement is switched on last, after the rows are in. SQLite deletes a parent's rows
    // before it drops the table, and with enforcement on that delete would cascade and empty
    // child.
    run(QStringLiteral("CREATE TABLE parent (id integer PRIMARY KEY, name text);"
                       "CREATE TABLE child (id integer PRIMARY KEY, parent_id int REFERENCES parent (id) ON DELETE CASCADE);"
                       "INSERT INTO parent VALUES (1, 'a'), (2, 'b');"
                       "INSERT INTO child VALUES (10, 1), (11, 1), (12, 2);"
                       "PRAGMA foreign_keys = ON;"));
    const Mapping mapping{{QStringLiteral("extra"), std::nullopt}};
    VTError error;
    ASSERT_TRUE(rebuild(QStringLiteral("parent"), [](SQLiteTable& t) { t.addDefaultColumn(QStringLiteral("extra")); },
                        &mapping, &error))
        << error.toString().toStdString();
    // Three rows went into child, and a cascade from either parent row would lower the count.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM child")).toLongLong(), 3);
    // The setting belongs to the user's connection, so it must read as on after the update,
    // whatever was done to it meanwhile.
    EXPECT_EQ(scalar(QStringLiteral("PRAGMA foreign_keys")).toLongLong(), 1);
    expectClean();
}

TEST_F(TableRebuildTest, AnEditThatBreaksAForeignKeyIsUndone)
{
    // SQLite accepts a foreign key to a column other than the primary key only if that column is
    // unique, so the child depends on the UNIQUE on code.
    run(QStringLiteral("CREATE TABLE parent (id integer PRIMARY KEY, code text UNIQUE);"
                       "CREATE TABLE child (code text REFERENCES parent (code));"
                       "INSERT INTO parent VALUES (1, 'a'); INSERT INTO child VALUES ('a');"
                       "PRAGMA foreign_keys = ON;"));
    const QStringList before = dump();
    VTError error;
    // The parent column loses the UNIQUE that the child's key needs.
    EXPECT_FALSE(rebuild(QStringLiteral("parent"),
                         [](SQLiteTable& t) {
                             // Uniqueness can sit on the column as a flag or in the table's unique
                             // groups. The edit clears both, or a UNIQUE could remain and the key
                             // would still match.
                             t.getColumnByName(QStringLiteral("code"))->setIsIndividuallyUnique(false);
                             t.setUniqueColumns({});
                         },
                         nullptr, &error));
    EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("foreign key mismatch"))) << error.toString().toStdString();
    EXPECT_EQ(dump(), before);
    EXPECT_EQ(scalar(QStringLiteral("PRAGMA foreign_keys")).toLongLong(), 1);
    // After the failure no transaction may be left open, or the user's next statements would
    // silently become part of it.
    EXPECT_FALSE(db->inTransaction());
}

TEST_F(TableRebuildTest, RenamingAReferencedColumnCarriesTheChildsKey)
{
    run(QStringLiteral("CREATE TABLE parent (id integer PRIMARY KEY, code text UNIQUE);"
                       "CREATE TABLE child (code text REFERENCES parent (code));"
                       "INSERT INTO parent VALUES (1, 'a'); INSERT INTO child VALUES ('a');"
                       "PRAGMA foreign_keys = ON;"));
    VTError error;
    const Mapping mapping{{QStringLiteral("code"), QStringLiteral("renamed")}};
    ASSERT_TRUE(rebuild(QStringLiteral("parent"),
                        [](SQLiteTable& t) { t.renameColumn(QStringLiteral("code"), QStringLiteral("renamed")); },
                        &mapping, &error))
        << error.toString().toStdString();
    // The child was not edited, yet its key must name the parent's new column. The word to is an
    // SQL keyword, hence the quotes around it.
    EXPECT_EQ(scalar(QStringLiteral("SELECT \"to\" FROM pragma_foreign_key_list('child')")).toString(),
              QStringLiteral("renamed"));
    EXPECT_EQ(scalar(QStringLiteral("PRAGMA foreign_keys")).toLongLong(), 1);
    expectClean();
}

TEST_F(TableRebuildTest, EnforcedForeignKeysInsideAnOpenTransactionAreRefused)
{
    run(QStringLiteral("CREATE TABLE parent (id integer PRIMARY KEY);"
                       "CREATE TABLE child (p int REFERENCES parent ON DELETE CASCADE);"
                       "INSERT INTO parent VALUES (1); INSERT INTO child VALUES (1); PRAGMA foreign_keys = ON;"));
    // The model is read before BEGIN, so the update is the first thing tried inside the user's
    // transaction.
    const auto live = table(QStringLiteral("parent"));
    run(QStringLiteral("BEGIN;"));
    VTError error;
    const auto copy = workingCopy(*live);
    EXPECT_FALSE(SQLTableManager::updateTable(live.get(), *copy, *db, nullptr, &error));
    // SQLite ignores a change of foreign_keys while a transaction is open, so enforcement cannot
    // be turned off for the drop, and the cascade would delete the child's rows. The error has its
    // own code so that callers can recognise this case.
    EXPECT_EQ(error.code(), SQLTableManager::ForeignKeysInTransactionErrorCode);
    // A refusal leaves the user's transaction alone, neither committed nor rolled back, so the
    // COMMIT below still has something to end.
    EXPECT_TRUE(db->inTransaction());
    run(QStringLiteral("COMMIT;"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM child")).toLongLong(), 1);
}

TEST_F(TableRebuildTest, ViewPathReplacesTheViewOrKeepsTheOld)
{
    run(QStringLiteral("CREATE TABLE t (a int); INSERT INTO t VALUES (1), (2); CREATE VIEW v AS SELECT a FROM t;"));
    auto replacement = table(QStringLiteral("v"))->copyTable();
    // For a view this text is the whole definition, so changing it is the edit. The factor of ten
    // makes the old and new view give different rows.
    replacement->setOrigionalSQL(QStringLiteral("CREATE VIEW v AS SELECT a * 10 AS a FROM t"));
    VTError error;
    ASSERT_TRUE(SQLTableManager::updateTable(table(QStringLiteral("v")).get(), *replacement, *db, nullptr, &error))
        << error.toString().toStdString();
    EXPECT_EQ(rows(QStringLiteral("SELECT a FROM v ORDER BY a")), (QStringList{QStringLiteral("10"), QStringLiteral("20")}));

    // A transaction the user holds stays open, and a broken text keeps the old view.
    run(QStringLiteral("BEGIN; INSERT INTO t VALUES (3);"));
    auto broken = table(QStringLiteral("v"))->copyTable();
    // The keyword is misspelt on purpose, so that creating the replacement fails after the update
    // has begun.
    broken->setOrigionalSQL(QStringLiteral("CREATE VIEW v AS SELEC a FROM t"));
    EXPECT_FALSE(SQLTableManager::updateView(*db, &error, *table(QStringLiteral("v")), *broken));
    EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("syntax error"))) << error.toString().toStdString();
    EXPECT_TRUE(db->inTransaction());
    // The row 30 proves two things at once: the times-ten view is still there, and the uncommitted
    // insert of 3 was not rolled back with the failed update.
    EXPECT_EQ(rows(QStringLiteral("SELECT a FROM v ORDER BY a")),
              (QStringList{QStringLiteral("10"), QStringLiteral("20"), QStringLiteral("30")}));
    run(QStringLiteral("ROLLBACK;"));
}

TEST_F(TableRebuildTest, NullTestAndNameCheck)
{
    // Both the table name and the first column name contain a space, so the query that looks for
    // NULLs has to quote them.
    run(QStringLiteral("CREATE TABLE \"my t\" (\"a b\" int, c int); INSERT INTO \"my t\" VALUES (NULL, 1);"));
    const auto model = table(QStringLiteral("my t"));
    EXPECT_TRUE(SQLTableManager::doesTableColumnContainNulls(*model->columns().at(0), *db));
    EXPECT_FALSE(SQLTableManager::doesTableColumnContainNulls(*model->columns().at(1), *db));
    EXPECT_TRUE(SQLTableManager::isColumnNameValid(QStringLiteral("any \"name\"")));
}

// A composite key declared in another order than its columns keeps that order through
// the working copy and the rebuild; in a WITHOUT ROWID table it is the storage order.
namespace {

// One storage kind for the key order test. The label becomes part of the test's name, and
// tableOptions is put directly after the closing parenthesis of CREATE TABLE, so a non-empty value
// starts with a space.
struct KeyOrderCase
{
    const char* label;
    const char* tableOptions;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of its
// type. Without it a parameter would be printed as raw bytes.
void PrintTo(const KeyOrderCase& c, std::ostream* os)
{
    *os << c.label;
}

class KeyOrderTest : public TableRebuildTest, public ::testing::WithParamInterface<KeyOrderCase> {};

} // namespace

TEST_P(KeyOrderTest, ACompositeKeyKeepsItsDeclaredOrder)
{
    run(QStringLiteral("CREATE TABLE t (a int, b int, c text, PRIMARY KEY (b, a))%1;"
                       "INSERT INTO t VALUES (1, 2, 'x'), (2, 1, 'y');")
            .arg(QString::fromUtf8(GetParam().tableOptions)));
    // The key's own index: sqlite_autoindex_t_1, which in a WITHOUT ROWID table holds the rows.
    const auto keyColumns = [this] {
        // Picks the index whose origin is the primary key and lists its columns by seqno, which is
        // their position in the key and not in the table.
        return rows(QStringLiteral("SELECT i.name FROM pragma_index_list('t') l, pragma_index_info(l.name) i "
                                   "WHERE l.origin = 'pk' ORDER BY i.seqno"));
    };
    // Establishes that SQLite reports the declared order before anything is rebuilt; otherwise the
    // later checks would prove nothing.
    ASSERT_EQ(keyColumns(), (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
    const auto live = table(QStringLiteral("t"));
    ASSERT_NE(live, nullptr);
    QStringList copiedKey;
    // The same order has to survive in the model, where collecting key columns in table order
    // would give a, b.
    for (const auto& column : live->copyTable()->primaryKeys())
        copiedKey << column->name();
    EXPECT_EQ(copiedKey, (QStringList{QStringLiteral("b"), QStringLiteral("a")}));

    const Mapping mapping{{QStringLiteral("d"), std::nullopt}};
    VTError error;
    ASSERT_TRUE(rebuild(QStringLiteral("t"), [](SQLiteTable& t) { t.addDefaultColumn(QStringLiteral("d")); }, &mapping,
                        &error))
        << error.toString().toStdString();
    EXPECT_EQ(keyColumns(), (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
    // The values must stay with their columns too: the first row has a = 1 and b = 2, although the
    // key names b first.
    EXPECT_EQ(rows(QStringLiteral("SELECT a, b, c, d FROM t ORDER BY a")),
              (QStringList{QStringLiteral("1|2|x|NULL"), QStringLiteral("2|1|y|NULL")}));
    // A second rebuild starts from the rebuilt table as read back.
    ASSERT_TRUE(rebuild(QStringLiteral("t"), retypeInOtherCase, nullptr, &error)) << error.toString().toStdString();
    EXPECT_EQ(keyColumns(), (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
    expectClean();
}

// The last argument turns the label into the test name. GoogleTest requires these names to be
// unique within the suite and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(EachStorage, KeyOrderTest,
                         ::testing::Values(KeyOrderCase{"RowidTable", ""},
                                           KeyOrderCase{"WithoutRowId", " WITHOUT ROWID"}),
                         [](const auto& info) { return std::string(info.param.label); });

// Failure injection: an authorizer refuses one kind of statement of the rebuild.
namespace {

// The kind of statement to refuse. RenameNew and AlterTable refuse the same SQLite action and
// differ in the edit the test makes: for AlterTable the copy just gains a column, for the others
// it is retyped as well.
enum class Step { CreateNew, CopyIn, DropOld, RenameNew, Triggers, Indexes, AlterTable };

struct FailureCase
{
    const char* label;
    Step step;
};

void PrintTo(const FailureCase& c, std::ostream* os)
{
    *os << c.label;
}

// SQLite calls this while it compiles a statement, and SQLITE_DENY makes that compilation fail
// with "not authorized". The data pointer is the Step registered with the authorizer, which must
// stay alive for as long as the authorizer is set. What first holds depends on the action: the
// table for create, insert and drop, but the database for ALTER TABLE.
int refuseStep(void* data, int action, const char* first, const char* second, const char*, const char*)
{
    const Step step = *static_cast<const Step*>(data);
    // SQLite passes null for arguments that an action does not use, so null becomes an empty name.
    const QString name = QString::fromUtf8(first ? first : "");
    Q_UNUSED(second);
    // The table under test is called t, and a table by another name is taken for its replacement.
    const bool isOld = name == QLatin1String("t");
    const bool isSystem = name.startsWith(QLatin1String("sqlite_"));
    switch (step) {
    case Step::CreateNew:
        return action == SQLITE_CREATE_TABLE && !isOld ? SQLITE_DENY : SQLITE_OK;
    case Step::CopyIn:
        // Creating a table also inserts into SQLite's own schema table. Without the exception for
        // sqlite_ names this case would already fail at the CREATE and the copying of rows would
        // not be reached.
        return action == SQLITE_INSERT && !isOld && !isSystem ? SQLITE_DENY : SQLITE_OK;
    case Step::DropOld:
        return action == SQLITE_DROP_TABLE && isOld ? SQLITE_DENY : SQLITE_OK;
    case Step::RenameNew:
    case Step::AlterTable:
        // No name is compared here, because the first argument is the database and not the table.
        return action == SQLITE_ALTER_TABLE ? SQLITE_DENY : SQLITE_OK;
    case Step::Triggers:
        return action == SQLITE_CREATE_TRIGGER ? SQLITE_DENY : SQLITE_OK;
    case Step::Indexes:
        return action == SQLITE_CREATE_INDEX ? SQLITE_DENY : SQLITE_OK;
    }
    // Reached only by a value outside the enumeration; it also gives the function a result on the
    // path after the switch.
    return SQLITE_OK;
}

class RebuildFailureTest : public TableRebuildTest, public ::testing::WithParamInterface<FailureCase> {};

} // namespace

TEST_P(RebuildFailureTest, LeavesTheTableExactlyAsBefore)
{
    // Table t is both child and parent in cascading keys, has an AUTOINCREMENT counter, and owns
    // an index and a trigger. That gives the trigger and index steps a statement to refuse, and a
    // botched undo several places to show.
    run(QStringLiteral("CREATE TABLE parent (id integer PRIMARY KEY);"
                       "CREATE TABLE t (id integer PRIMARY KEY AUTOINCREMENT, parent_id int REFERENCES parent ON DELETE CASCADE, "
                       "b text);"
                       "CREATE TABLE child (t_id int REFERENCES t (id) ON DELETE CASCADE);"
                       "INSERT INTO parent VALUES (1); INSERT INTO t (parent_id, b) VALUES (1, 'x'), (1, 'y');"
                       "INSERT INTO child VALUES (1), (2);"
                       "CREATE INDEX ib ON t (b); CREATE TRIGGER tt AFTER UPDATE ON t BEGIN SELECT 1; END;"
                       "PRAGMA foreign_keys = ON;"));
    const QStringList before = dump();
    const auto live = table(QStringLiteral("t"));
    const auto copy = workingCopy(*live);
    copy->addDefaultColumn(QStringLiteral("added"));
    const Mapping mapping{{QStringLiteral("added"), std::nullopt}};
    // Added at the end, the column is SQLite's ADD COLUMN; retyped besides, the table is
    // rebuilt.
    Step step = GetParam().step;
    if (step != Step::AlterTable)
        retypeInOtherCase(*copy);
    // The authorizer is set after the models have been read, so it meets just the statements of
    // the update. It keeps the address of the local step.
    sqlite3_set_authorizer(SQLiteConnectionTestAccess::handle(*db), refuseStep, &step);
    VTError error;
    const bool ok = SQLTableManager::updateTable(live.get(), *copy, *db, &mapping, &error);
    // Removed before the checks, whose queries run on the same connection, and before step goes
    // out of scope.
    sqlite3_set_authorizer(SQLiteConnectionTestAccess::handle(*db), nullptr, nullptr);

    EXPECT_FALSE(ok);
    EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("not authorized"))) << error.toString().toStdString();
    // Wherever the update was stopped, what had been done up to then must have been undone.
    EXPECT_EQ(dump(), before);
    // Enforcement must be on again after a failure as well, not just at the end of a successful
    // update.
    EXPECT_EQ(scalar(QStringLiteral("PRAGMA foreign_keys")).toLongLong(), 1);
    expectClean();
}

// Lists the enumerators one by one, so a step added to the enum is not tested until it is added
// here too.
INSTANTIATE_TEST_SUITE_P(EachStep, RebuildFailureTest,
                         ::testing::Values(FailureCase{"CreateNew", Step::CreateNew},
                                           FailureCase{"CopyIn", Step::CopyIn}, FailureCase{"DropOld", Step::DropOld},
                                           FailureCase{"RenameNew", Step::RenameNew},
                                           FailureCase{"Triggers", Step::Triggers},
                                           FailureCase{"Indexes", Step::Indexes},
                                           FailureCase{"AlterTable", Step::AlterTable}),
                         [](const auto& info) { return std::string(info.param.label); });

// Every Chinook table rebuilt without a change keeps its rows, columns, keys, indexes
// and triggers.
TEST_F(TableRebuildTest, ChinookRoundTrip)
{
    QString path;
    COPY_TEST_DATA(path, QStringLiteral("Chinook_Sqlite.sqlite"), dir);
    open(path);
    run(QStringLiteral("PRAGMA foreign_keys = ON;"));
    QStringList names;
    for (const auto& model : readSchema()) {
        // Views have no rows or keys of their own to carry over, so they are left out.
        if (!model->isView())
            names << model->name();
    }
    // With no tables the loop below would check nothing and still pass.
    ASSERT_FALSE(names.isEmpty());
    // Gathers what a rebuild must preserve into one list: rows, columns, foreign keys, indexes and
    // triggers, so that a single comparison covers them.
    const auto state = [this](const QString& name) {
        const QString quoted = SQLiteTable::escapeTableNamed(name);
        const QString literal = QStringLiteral("'%1'").arg(QString(name).replace(QLatin1Char('\''), QStringLiteral("''")));
        QStringList result = rows(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(quoted));
        // The type is lowered because the edit changes its letter case; the other column details
        // are compared as they are.
        result << rows(QStringLiteral("SELECT cid, name, lower(type), \"notnull\", dflt_value, pk FROM pragma_table_info(%1)").arg(literal));
        result << rows(QStringLiteral("SELECT * FROM pragma_foreign_key_list(%1)").arg(literal));
        // The xinfo form is used because it also reports sort direction and collation, which the
        // plain index_info does not.
        result << rows(QStringLiteral("SELECT l.name, l.\"unique\", l.origin, l.partial, i.seqno, i.name, i.\"desc\", i.coll "
                                      "FROM pragma_index_list(%1) l, pragma_index_xinfo(l.name) i ORDER BY l.name, i.seqno")
                           .arg(literal));
        result << rows(QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'trigger' AND tbl_name = %1 "
                                      "ORDER BY name")
                           .arg(literal));
        return result;
    };
    // Iterating over a const view keeps the Qt list from detaching.
    for (const QString& name : std::as_const(names)) {
        // Adds the table's name to failures inside this pass, which would otherwise look alike for
        // every table.
        SCOPED_TRACE(name.toStdString());
        // Taken right before the table's own rebuild, so a difference points at this pass.
        const QStringList before = state(name);
        VTError error;
        ASSERT_TRUE(rebuild(name, retypeInOtherCase, nullptr, &error)) << error.toString().toStdString();
        EXPECT_EQ(state(name), before);
    }
    expectClean();
}

TEST_F(TableRebuildTest, AutoIncrementCounterSurvives)
{
    // In t the ids 1 to 3 were used and 3 was deleted, so the counter is ahead of the largest id
    // left. In e no row remains, and the counter is the sole record that id 1 was given out.
    run(QStringLiteral("CREATE TABLE t (id integer PRIMARY KEY AUTOINCREMENT, a text);"
                       "INSERT INTO t (a) VALUES ('x'), ('y'), ('z'); DELETE FROM t WHERE id = 3;"
                       "CREATE TABLE e (id integer PRIMARY KEY AUTOINCREMENT); INSERT INTO e DEFAULT VALUES; DELETE FROM e;"));
    ASSERT_TRUE(rebuild(QStringLiteral("t"), retypeInOtherCase, nullptr));
    ASSERT_TRUE(rebuild(QStringLiteral("e"), retypeInOtherCase, nullptr));
    run(QStringLiteral("INSERT INTO t (a) VALUES ('new'); INSERT INTO e DEFAULT VALUES;"));
    // The counter stood at 3, so the next id is 4. Starting again from the largest id present, 2,
    // would have handed out 3 a second time.
    EXPECT_EQ(scalar(QStringLiteral("SELECT id FROM t WHERE a = 'new'")).toLongLong(), 4);
    // The same for the empty table: the id is 2, where a lost counter would have begun again at 1.
    EXPECT_EQ(scalar(QStringLiteral("SELECT id FROM e")).toLongLong(), 2);
    expectClean();
}
