#include "RebuildTestDatabase.h"
#include "SQLiteSchemaEdit.h"
#include "SQLiteTableColumn.h"

// A temporary table of the connection (one typed in the Query tab) takes the place of the
// file's table of the same name wherever a statement names it without its schema. No
// edit of the file's schema then runs: each is refused with a message naming the table,
// the file and the temporary table are left as they were, and once the temporary table
// is gone the same edit reaches the file's table.
namespace {

struct ShadowedEdit
{
    const char* label;
    // Runs the edit on the file's t (read from the main schema); its outcome and error.
    std::function<bool(class TemporaryShadowTest&, VTError*)> run;
};

void PrintTo(const ShadowedEdit& edit, std::ostream* os)
{
    *os << edit.label;
}

class TemporaryShadowTest : public RebuildTestDatabase, public ::testing::WithParamInterface<ShadowedEdit>
{
public:
    using RebuildTestDatabase::db;
    using RebuildTestDatabase::rebuildTable;
    using RebuildTestDatabase::tables;

    std::shared_ptr<SQLiteTable> fileTable(const QString& name)
    {
        readSchema();
        for (const auto& table : tables) {
            if (table->name() == name)
                return table;
        }
        return nullptr;
    }

protected:
    void SetUp() override
    {
        RebuildTestDatabase::SetUp();
        run(QStringLiteral("CREATE TABLE t(id INTEGER PRIMARY KEY, a TEXT, b TEXT);"
                           "INSERT INTO t VALUES (1, 'file a', 'file b');"
                           "CREATE TABLE c(id INTEGER PRIMARY KEY, t_id INTEGER REFERENCES t(id));"
                           "CREATE VIEW v AS SELECT a FROM t;"));
    }

    // The file's schema and rows, and the temporary table's, read with plain SQL.
    QStringList state()
    {
        QStringList result = rows(QStringLiteral("SELECT type, name, sql FROM main.sqlite_master ORDER BY type, name"));
        result << rows(QStringLiteral("SELECT * FROM main.t ORDER BY id"));
        result << rows(QStringLiteral("SELECT type, name, sql FROM temp.sqlite_master ORDER BY type, name"));
        result << rows(QStringLiteral("SELECT * FROM temp.t ORDER BY rowid"));
        result << rows(QStringLiteral("SELECT \"table\" FROM pragma_foreign_key_list('c')"));
        return result;
    }
};

const ShadowedEdit shadowedEdits[] = {
    {"RetypeColumn",
     [](TemporaryShadowTest& test, VTError* error) {
         return test.rebuildTable(
             QStringLiteral("t"), [](SQLiteTable& t) { t.getColumnByName(QStringLiteral("a"))->setDataType(QStringLiteral("INT")); },
             nullptr, error);
     }},
    {"RenameColumn",
     [](TemporaryShadowTest& test, VTError* error) {
         const SQLTableManager::ColumnMapping mapping{{QStringLiteral("a"), QStringLiteral("z")}};
         return test.rebuildTable(
             QStringLiteral("t"), [](SQLiteTable& t) { t.renameColumn(QStringLiteral("a"), QStringLiteral("z")); },
             &mapping, error);
     }},
    {"AddColumn",
     [](TemporaryShadowTest& test, VTError* error) {
         const SQLTableManager::ColumnMapping mapping{{QStringLiteral("n"), std::nullopt}};
         return test.rebuildTable(
             QStringLiteral("t"), [](SQLiteTable& t) { t.addDefaultColumn(QStringLiteral("n")); }, &mapping, error);
     }},
    {"DropColumnFromTheTree",
     [](TemporaryShadowTest& test, VTError* error) {
         const auto t = test.fileTable(QStringLiteral("t"));
         return SQLTableManager::executeColumnRemoval(*t->getColumnByName(QStringLiteral("b")), test.tables, *test.db,
                                                      error);
     }},
    {"DropTableFromTheTree",
     [](TemporaryShadowTest& test, VTError* error) {
         const auto t = test.fileTable(QStringLiteral("t"));
         return SQLTableManager::executeTableDrop(*t, test.tables, *test.db, error);
     }},
    {"RenameTable",
     [](TemporaryShadowTest& test, VTError* error) {
         const auto t = test.fileTable(QStringLiteral("t"));
         const auto changes = SQLTableManager::changesForTableRename(*t, QStringLiteral("u"), test.tables);
         return SQLTableManager::executeTableRename(*t, QStringLiteral("u"), changes, *test.db, error);
     }},
};

} // namespace

TEST_P(TemporaryShadowTest, AnEditOfTheFilesTableIsRefusedWhileATemporaryOneHidesIt)
{
    // Typed in the Query tab: the same connection, another letter case SQLite takes for t.
    run(QStringLiteral("CREATE TEMP TABLE \"T\"(x TEXT, a TEXT, b TEXT); INSERT INTO temp.T VALUES ('temp', 'x', 'y');"));
    const QStringList before = state();
    EXPECT_EQ(SQLiteSchemaEdit::shadowedNames(*db), QStringList{QStringLiteral("t")});

    VTError error;
    EXPECT_FALSE(GetParam().run(*this, &error));
    EXPECT_EQ(error.code(), SQLiteSchemaEdit::ShadowedByTemporaryErrorCode) << error.toString().toStdString();
    EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("temporary"))) << error.toString().toStdString();
    EXPECT_EQ(state(), before);
    expectClean();

    // Without the temporary table the same edit reaches the file's table.
    run(QStringLiteral("DROP TABLE temp.T;"));
    EXPECT_TRUE(SQLiteSchemaEdit::shadowedNames(*db).isEmpty());
    const QString fileBefore = rows(QStringLiteral("SELECT group_concat(sql, ';') FROM main.sqlite_master")).join("");
    error = VTError();
    EXPECT_TRUE(GetParam().run(*this, &error)) << error.toString().toStdString();
    EXPECT_NE(rows(QStringLiteral("SELECT group_concat(sql, ';') FROM main.sqlite_master")).join(""), fileBefore);
    expectClean();
}

// A temporary object of another name hides nothing: the edit goes ahead.
TEST_F(TemporaryShadowTest, ATemporaryTableOfAnotherNameStopsNothing)
{
    run(QStringLiteral("CREATE TEMP TABLE \"t\u00E9\"(x); CREATE TEMP VIEW tv AS SELECT 1;"));
    EXPECT_TRUE(SQLiteSchemaEdit::shadowedNames(*db).isEmpty());
    VTError error;
    ASSERT_TRUE(rebuildTable(
        QStringLiteral("t"), [](SQLiteTable& t) { t.getColumnByName(QStringLiteral("a"))->setDataType(QStringLiteral("INT")); }, nullptr,
        &error))
        << error.toString().toStdString();
    EXPECT_EQ(rows(QStringLiteral("SELECT type FROM pragma_table_info('t', 'main') WHERE name = 'a'")),
              QStringList{QStringLiteral("INT")});
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM temp.sqlite_master")), QStringList{QStringLiteral("2")});
    expectClean();
}

INSTANTIATE_TEST_SUITE_P(Edits, TemporaryShadowTest, ::testing::ValuesIn(shadowedEdits),
                         [](const ::testing::TestParamInfo<ShadowedEdit>& info) { return std::string(info.param.label); });
