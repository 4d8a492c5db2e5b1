/*
 * Runs one chain of schema edits for each awkward name, on a parent and a child table joined by a
 * foreign key. The steps share one database and build on each other: the column renamed early is
 * the one retyped next and updated at the end, so their order matters. After each rebuild the same
 * view query must give the same rows. The last steps change data, to show that the trigger and the
 * cascade act and are not merely present in the schema.
 */
#include "RebuildTestDatabase.h"
#include "SQLiteChange.h"
#include "SQLiteTableForeignKey.h"
#include "SQLiteTableIndex.h"

#include <QFile>

// Names that need quoting, through every edit the designers make: each edit must leave
// the view and the trigger that name the column working, the keys and the file sound.
namespace {

struct HostileName
{
    // Becomes the last part of the test's name, so it must be unique and made of letters and
    // digits, which is why the name itself cannot serve.
    const char* label;
    // The bare name without quotes, decoded as UTF-8 by the test.
    const char* name;
};

// GoogleTest finds this overload by the argument's type and prints the label in its messages.
void PrintTo(const HostileName& name, std::ostream* os)
{
    *os << name.label;
}

// Writes a name as an SQL identifier. Only the double quote needs doubling inside double quotes:
// a"b becomes "a""b", while a]b just becomes "a]b".
QString quotedName(const QString& name)
{
    QString inner = name;
    inner.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

class HostileNamesTest : public RebuildTestDatabase, public ::testing::WithParamInterface<HostileName>
{
protected:
    // Makes one edit and checks the view and the file afterwards. A failure prints the whole
    // schema, each statement on one line, and the test goes on to the next step. The mapping is
    // left out where no column is added or renamed.
    void rebuild(const QString& name, const std::function<void(SQLiteTable&)>& edit,
                 const SQLTableManager::ColumnMapping* mapping = nullptr)
    {
        VTError error;
        EXPECT_TRUE(rebuildTable(name, edit, mapping, &error))
            << error.toString().toStdString() << "\n"
            << rows(QStringLiteral("SELECT replace(replace(sql, char(13), ''), char(10), ' ') FROM sqlite_master")).join('\n').toStdString();
        expectSound();
    }

    // The view answers as at the start, the keys and the file are clean.
    void expectSound()
    {
        EXPECT_EQ(rows(QStringLiteral("SELECT k, x FROM v ORDER BY k")), viewRows);
        expectClean();
    }

    // Positions count from 0, so in c the key column is 1 and the first added column is 3.
    QString columnOf(const char* tableName, int position)
    {
        return scalar(QStringLiteral("SELECT name FROM pragma_table_info(?) WHERE cid = ?"),
                      {QString::fromUtf8(tableName), position})
            .toString();
    }

    // The rows of c as the view gives them at the start. They hold for every schema edit, since
    // none of these may change data.
    QStringList viewRows{QStringLiteral("10|a"), QStringLiteral("20|b")};
};

const HostileName hostileNames[] = {
    {"Blank", "my col"},        {"DoubleQuote", "a\"b"}, {"Backtick", "a`b"},    {"OpeningBracket", "a[b"},
    {"ClosingBracket", "a]b"},  {"SingleQuote", "a'b"},  {"Keyword", "order"},   {"NonAscii", "größe"},
    {"LeadingDigit", "1st"},
};

} // namespace

TEST_P(HostileNamesTest, EveryEditKeepsViewsTriggersAndKeysWorking)
{
    const QString name = QString::fromUtf8(GetParam().name);
    const QString key = quotedName(name);
    // The view names its column k, so its query stays the same when the column below is renamed.
    // The parent's column is UNIQUE because a foreign key may only refer to a unique column. The
    // trigger sets x, which its UPDATE OF does not name, so its own update does not fire it again.
    run(QStringLiteral("CREATE TABLE p (id INTEGER PRIMARY KEY, %1 INTEGER UNIQUE);"
                       "CREATE TABLE c (id INTEGER PRIMARY KEY, %1 INTEGER REFERENCES p (%1), x TEXT);"
                       "INSERT INTO p VALUES (1, 10), (2, 20), (3, 30);"
                       "INSERT INTO c VALUES (1, 10, 'a'), (2, 20, 'b');"
                       "CREATE INDEX %2 ON c (%1);"
                       "CREATE VIEW v AS SELECT c.%1 AS k, x FROM c;"
                       "CREATE TRIGGER %3 AFTER UPDATE OF %1 ON c BEGIN "
                       "UPDATE c SET x = 'moved' WHERE id = NEW.id; END;"
                       "PRAGMA foreign_keys = ON;")
            .arg(key, quotedName(name + QStringLiteral(" index")), quotedName(name + QStringLiteral(" trigger"))));

    // Add a column.
    const QString added = name + QStringLiteral(" added");
    // An added column is entered without a counterpart, whereas a rename pairs the old name with
    // the new one.
    const SQLTableManager::ColumnMapping adding{{added, std::nullopt}};
    rebuild(QStringLiteral("c"), [&](SQLiteTable& t) { t.addDefaultColumn(added); }, &adding);
    EXPECT_EQ(columnOf("c", 3), added);

    // Rename the key column: the view and the trigger follow it.
    const QString renamed = name + QStringLiteral("2");
    const SQLTableManager::ColumnMapping renaming{{name, renamed}};
    rebuild(QStringLiteral("c"), [&](SQLiteTable& t) { t.renameColumn(name, renamed); }, &renaming);
    EXPECT_EQ(columnOf("c", 1), renamed);

    // Retype it.
    rebuild(QStringLiteral("c"), [&](SQLiteTable& t) { t.getColumnByName(renamed)->setDataType(QStringLiteral("NUMERIC")); });
    EXPECT_EQ(scalar(QStringLiteral("SELECT type FROM pragma_table_info('c') WHERE cid = 1")).toString(),
              QStringLiteral("NUMERIC"));

    // Edit the foreign key.
    rebuild(QStringLiteral("c"),
            [&](SQLiteTable& t) { t.foreignKeys().constFirst()->setExtraData(QStringLiteral("ON DELETE CASCADE")); });
    EXPECT_EQ(scalar(QStringLiteral("SELECT on_delete FROM pragma_foreign_key_list('c')")).toString(),
              QStringLiteral("CASCADE"));

    // Add an index under the name.
    rebuild(QStringLiteral("c"), [&](SQLiteTable& t) { t.addDefaultIndex()->setIndexName(name); });
    // Two are expected: the index made at the start, which has to survive the rebuilds, and the
    // new one that bears the column's original name.
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name IN (?, ?)"),
                     {name, name + QStringLiteral(" index")})
                  .toInt(),
              2);

    // Drop the added column.
    rebuild(QStringLiteral("c"), [&](SQLiteTable& t) { t.removeColumnAtIndex(positionOfColumn(t, added)); });
    // Back to id, the renamed key and x.
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM pragma_table_info('c')")).toInt(), 3);

    // Rename the referenced column of the parent: the child's key follows.
    const QString parentKey = name + QStringLiteral("3");
    const SQLTableManager::ColumnMapping parentRenaming{{name, parentKey}};
    rebuild(QStringLiteral("p"), [&](SQLiteTable& t) { t.renameColumn(name, parentKey); }, &parentRenaming);
    // Only p was edited, yet the key stored with c must name the new column. The word to is an SQL
    // keyword and needs the quotes.
    EXPECT_EQ(scalar(QStringLiteral("SELECT \"to\" FROM pragma_foreign_key_list('c')")).toString(), parentKey);

    // Rename the table to a name of its own kind.
    const QString tableName = name + QStringLiteral(" table");
    // Loaded afresh, so that the rename starts from the table as the rebuilds left it.
    const auto child = table(QStringLiteral("c"));
    ASSERT_TRUE(child);
    const auto changes = SQLTableManager::changesForTableRename(*child, tableName, tables);
    VTError error;
    ASSERT_TRUE(SQLTableManager::executeTableRename(*child, tableName, changes, *db, &error))
        << error.toString().toStdString();
    expectSound();

    // The trigger fires on the renamed column, and the key cascades.
    run(QStringLiteral("UPDATE %1 SET %2 = 30 WHERE id = 1").arg(quotedName(tableName), quotedName(renamed)));
    // Row 1 moves from 10 to 30, a value that p holds, so the foreign key allows it. The trigger
    // then turns its x into 'moved', and the order by k puts it behind 20.
    EXPECT_EQ(rows(QStringLiteral("SELECT k, x FROM v ORDER BY k")),
              (QStringList{QStringLiteral("20|b"), QStringLiteral("30|moved")}));
    // Parent row 2 holds 20, so the ON DELETE CASCADE set earlier removes the child row 20|b and
    // leaves the moved one.
    run(QStringLiteral("DELETE FROM p WHERE id = 2"));
    EXPECT_EQ(rows(QStringLiteral("SELECT k, x FROM v ORDER BY k")), QStringList{QStringLiteral("30|moved")});
    expectClean();
}

INSTANTIATE_TEST_SUITE_P(Names, HostileNamesTest, ::testing::ValuesIn(hostileNames),
                         [](const ::testing::TestParamInfo<HostileName>& info) { return info.param.label; });
