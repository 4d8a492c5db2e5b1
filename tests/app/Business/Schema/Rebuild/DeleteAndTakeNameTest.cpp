#include "RebuildTestDatabase.h"
#include "SQLiteTableColumn.h"

#include <QRegularExpression>

// One save that deletes the column b and renames a to b: each view and trigger is judged
// by the column it reads, as SQLite judges it when the same edit is made with its own
// DROP COLUMN and RENAME COLUMN. One on the deleted b stops the save (it never reads a's
// values under b's name); one on a follows the rename. The file is read with plain SQL.
namespace {

struct Dependent
{
    const char* label;
    const char* object;
    // Whether the save goes ahead.
    bool kept;
    // After a kept save: a query and its rows.
    const char* query;
    QStringList rows;
};

struct DeleteAndTakeCase
{
    Dependent dependent;
    // Whether the save also retypes the column, which makes it a rebuild.
    bool rebuild;
};

void PrintTo(const DeleteAndTakeCase& c, std::ostream* os)
{
    *os << c.dependent.label << (c.rebuild ? " rebuilt" : " altered");
}

const Dependent dependents[] = {
    {"ViewOnDeletedColumn", "CREATE VIEW dep AS SELECT b FROM t", false, nullptr, {}},
    {"ViewOnRenamedColumn", "CREATE VIEW dep AS SELECT a FROM t", true, "SELECT * FROM dep", {"A1"}},
    {"TriggerOnDeletedColumn",
     "CREATE TRIGGER dep AFTER INSERT ON t BEGIN INSERT INTO lg VALUES (NEW.b); END", false, nullptr, {}},
    {"TriggerOnRenamedColumn", "CREATE TRIGGER dep AFTER INSERT ON t BEGIN INSERT INTO lg VALUES (NEW.a); END", true,
     "INSERT INTO t(id, b) VALUES (2, 'A2'); SELECT m FROM lg", {"A2"}},
};

QList<DeleteAndTakeCase> allCases()
{
    QList<DeleteAndTakeCase> cases;
    for (const Dependent& dependent : dependents) {
        cases << DeleteAndTakeCase{dependent, false};
        cases << DeleteAndTakeCase{dependent, true};
    }
    return cases;
}

class DeleteAndTakeNameTest : public RebuildTestDatabase, public ::testing::WithParamInterface<DeleteAndTakeCase>
{
};

} // namespace

TEST_P(DeleteAndTakeNameTest, DependentsAreJudgedByTheColumnTheyRead)
{
    const Dependent& dependent = GetParam().dependent;
    run(QStringLiteral("CREATE TABLE t(id INTEGER PRIMARY KEY, a TEXT, b TEXT);"
                       "INSERT INTO t VALUES (1, 'A1', 'B1');"
                       "CREATE TABLE lg(m);")
        + QString::fromUtf8(dependent.object) + QLatin1Char(';'));
    const QStringList before = dump();
    const SQLTableManager::ColumnMapping mapping{{QStringLiteral("a"), QStringLiteral("b")}};
    const bool rebuild = GetParam().rebuild;
    VTError error;
    const bool saved = rebuildTable(
        QStringLiteral("t"),
        [rebuild](SQLiteTable& t) {
            t.removeColumnAtIndex(positionOfColumn(t, QStringLiteral("b")));
            t.renameColumn(QStringLiteral("a"), QStringLiteral("b"));
            if (rebuild)
                t.getColumnByName(QStringLiteral("b"))->setDataType(QStringLiteral("VARCHAR"));
        },
        &mapping, &error);
    if (!dependent.kept) {
        EXPECT_FALSE(saved);
        EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("dep"))) << error.toString().toStdString();
        // The deleted column is named as the user knows it, never by a process-unique name.
        static const QRegularExpression unique(QStringLiteral("[0-9A-F]{8}-[0-9A-F]{4}-"));
        EXPECT_FALSE(error.localizedDescription().contains(unique)) << error.toString().toStdString();
        EXPECT_EQ(dump(), before);
        expectClean();
        return;
    }
    ASSERT_TRUE(saved) << error.toString().toStdString();
    EXPECT_EQ(rows(QStringLiteral("SELECT name FROM pragma_table_info('t') ORDER BY cid")),
              (QStringList{QStringLiteral("id"), QStringLiteral("b")}));
    EXPECT_EQ(rows(QStringLiteral("SELECT id, b FROM t")), QStringList{QStringLiteral("1|A1")});
    QStringList got;
    const QStringList statements = QString::fromUtf8(dependent.query).split(QStringLiteral("; "));
    for (qsizetype i = 0; i + 1 < statements.size(); ++i)
        run(statements.at(i));
    EXPECT_EQ(rows(statements.constLast()), dependent.rows);
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'dep'")), QStringList{QStringLiteral("1")});
    expectClean();
}

INSTANTIATE_TEST_SUITE_P(Saves, DeleteAndTakeNameTest, ::testing::ValuesIn(allCases()),
                         [](const ::testing::TestParamInfo<DeleteAndTakeCase>& info) {
                             return std::string(info.param.dependent.label) + (info.param.rebuild ? "Rebuilt" : "Altered");
                         });
