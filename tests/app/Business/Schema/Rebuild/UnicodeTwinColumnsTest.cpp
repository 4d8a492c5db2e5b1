#include "RebuildTestDatabase.h"
#include "SQLiteTableColumn.h"
#include "SQLiteTableForeignKey.h"

// SQLite folds ASCII letters only when it compares names: "ä" and "Ä", "k" and the
// KELVIN SIGN, "s" and "ſ", "ǆ" and "Ǆ", "é" and "É" are two columns each. An edit of one
// never touches the other's foreign key, and the file read with plain SQL says so.
namespace {

struct Twins
{
    const char* label;
    // The column with the foreign key, and its twin that the edit works on.
    const char16_t* keyed;
    const char16_t* twin;
};

void PrintTo(const Twins& twins, std::ostream* os)
{
    *os << twins.label;
}

const Twins twinCases[] = {
    {"AUmlautLowerKeyed", u"ä", u"Ä"},
    {"AUmlautUpperKeyed", u"Ä", u"ä"},
    {"KelvinSignTwin", u"k", u"\u212A"},
    {"KelvinSignKeyed", u"\u212A", u"K"},
    {"LongSTwin", u"s", u"ſ"},
    {"LongSKeyed", u"ſ", u"S"},
    {"DzDigraph", u"ǆ", u"Ǆ"},
    {"EAcute", u"é", u"É"},
};

class UnicodeTwinColumnsTest : public RebuildTestDatabase, public ::testing::WithParamInterface<Twins>
{
protected:
    QString keyed() const { return QString::fromUtf16(GetParam().keyed); }
    QString twin() const { return QString::fromUtf16(GetParam().twin); }
    static QString quoted(const QString& name) { return SQLiteTable::escapeTableNamed(name); }

    // p(c) is referenced by t's keyed column with a cascading delete; the twin holds no key.
    void makeSchema()
    {
        run(QStringLiteral("PRAGMA foreign_keys = ON;"
                           "CREATE TABLE p(c INTEGER PRIMARY KEY);"
                           "INSERT INTO p VALUES (1), (2);"
                           "CREATE TABLE t(id INTEGER PRIMARY KEY, %1 INTEGER REFERENCES p(c) ON DELETE CASCADE,"
                           " %2 INTEGER);"
                           "INSERT INTO t VALUES (10, 2, 1), (11, 1, 2);")
                .arg(quoted(keyed()), quoted(twin())));
    }

    // t's foreign keys as SQLite reads them: "from>table.to on-delete".
    QStringList keysOfT()
    {
        return rows(QStringLiteral("SELECT \"from\" || '>' || \"table\" || '.' || \"to\" || ' ' || on_delete "
                                   "FROM pragma_foreign_key_list('t') ORDER BY id"));
    }

    // What deleting p's row 1 leaves of t: the row whose keyed column holds 1 goes.
    QStringList rowsLeftAfterCascade()
    {
        run(QStringLiteral("PRAGMA foreign_keys = ON; DELETE FROM p WHERE c = 1;"));
        return rows(QStringLiteral("SELECT id FROM t ORDER BY id"));
    }
};

} // namespace

TEST_P(UnicodeTwinColumnsTest, RenamingTheTwinInARebuildLeavesTheKeyOnItsColumn)
{
    makeSchema();
    const QString before = keyed() + QStringLiteral(">p.c CASCADE");
    ASSERT_EQ(keysOfT(), QStringList{before});
    const SQLTableManager::ColumnMapping mapping{{twin(), QStringLiteral("z")}};
    VTError error;
    ASSERT_TRUE(rebuildTable(
        QStringLiteral("t"),
        [&](SQLiteTable& t) {
            t.renameColumn(twin(), QStringLiteral("z"));
            t.getColumnByName(QStringLiteral("z"))->setDataType(QStringLiteral("TEXT"));
        },
        &mapping, &error))
        << error.toString().toStdString();
    EXPECT_EQ(keysOfT(), QStringList{before});
    EXPECT_EQ(rows(QStringLiteral("SELECT name FROM pragma_table_info('t') ORDER BY cid")),
              (QStringList{QStringLiteral("id"), keyed(), QStringLiteral("z")}));
    EXPECT_EQ(rowsLeftAfterCascade(), QStringList{QStringLiteral("10")});
    expectClean();
}

TEST_P(UnicodeTwinColumnsTest, DroppingTheTwinInARebuildKeepsTheKeyAndItsCascade)
{
    makeSchema();
    VTError error;
    ASSERT_TRUE(rebuildTable(
        QStringLiteral("t"),
        [&](SQLiteTable& t) {
            t.removeColumnAtIndex(positionOfColumn(t, twin()));
            // Something else that makes the edit a rebuild.
            t.getColumnByName(keyed())->setDataType(QStringLiteral("INT"));
        },
        nullptr, &error))
        << error.toString().toStdString();
    EXPECT_EQ(keysOfT(), QStringList{keyed() + QStringLiteral(">p.c CASCADE")});
    EXPECT_EQ(rows(QStringLiteral("SELECT name FROM pragma_table_info('t') ORDER BY cid")),
              (QStringList{QStringLiteral("id"), keyed()}));
    EXPECT_EQ(rowsLeftAfterCascade(), QStringList{QStringLiteral("10")});
    expectClean();
}

TEST_P(UnicodeTwinColumnsTest, DeletingTheParentsTwinColumnKeepsKeysIntoTheOther)
{
    run(QStringLiteral("PRAGMA foreign_keys = ON;"
                       "CREATE TABLE p(id INTEGER PRIMARY KEY, %1 INTEGER UNIQUE, %2 INTEGER UNIQUE);"
                       "INSERT INTO p VALUES (1, 5, 6);"
                       "CREATE TABLE t(id INTEGER PRIMARY KEY, r INTEGER REFERENCES p(%1), q INTEGER REFERENCES p(%2));"
                       "INSERT INTO t VALUES (1, 5, 6);")
            .arg(quoted(keyed()), quoted(twin())));
    readSchema();
    std::shared_ptr<SQLiteTable> parent;
    for (const auto& table : tables) {
        if (table->name() == QStringLiteral("p"))
            parent = table;
    }
    ASSERT_TRUE(parent);
    const auto column = parent->getColumnByName(twin());
    ASSERT_TRUE(column);
    ASSERT_EQ(column->name(), twin());
    VTError error;
    ASSERT_TRUE(SQLTableManager::executeColumnRemoval(*column, tables, *db, &error)) << error.toString().toStdString();
    EXPECT_EQ(keysOfT(), QStringList{QStringLiteral("r>p.") + keyed() + QStringLiteral(" NO ACTION")});
    EXPECT_EQ(rows(QStringLiteral("SELECT name FROM pragma_table_info('p') ORDER BY cid")),
              (QStringList{QStringLiteral("id"), keyed()}));
    EXPECT_EQ(rows(QStringLiteral("SELECT id, r, q FROM t")), QStringList{QStringLiteral("1|5|6")});
    expectClean();
}

INSTANTIATE_TEST_SUITE_P(Twins, UnicodeTwinColumnsTest, ::testing::ValuesIn(twinCases),
                         [](const ::testing::TestParamInfo<Twins>& info) { return std::string(info.param.label); });
