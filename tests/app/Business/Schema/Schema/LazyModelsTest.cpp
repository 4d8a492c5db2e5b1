// A table read from a database makes its column and index models on first need: the
// models it makes are the ones every later question gets, they hang together (keys and
// UNIQUE groups among the columns, every model pointing back at its table), names and
// counts agree with them before and after, and threads that ask at once get one set.
#include "SQLTableIndexColumn.h"
#include "SQLiteTableColumn.h"
#include "SQLiteTableIndex.h"
#include "SchemaTestDatabase.h"

#include <QSet>

#include <thread>
#include <vector>

namespace {

// Each piece serves a check below. The key of member lists person before team although the columns
// run team, person, role; its UNIQUE group carries a DESC; account_lower indexes an expression
// instead of a column; and empty_like has neither keys nor indexes.
const char* const Schema = R"SQL(
CREATE TABLE account (id INTEGER PRIMARY KEY, email TEXT UNIQUE, name TEXT COLLATE NOCASE DEFAULT '');
CREATE TABLE member (team TEXT, person TEXT, role TEXT, PRIMARY KEY (person, team), UNIQUE (role DESC, team));
CREATE INDEX member_role ON member (role COLLATE NOCASE DESC);
CREATE UNIQUE INDEX account_lower ON account (lower(email));
CREATE TABLE empty_like (a, a2);
CREATE VIEW people AS SELECT name, email FROM account;
)SQL";

// Takes its list by value, so sorting leaves the caller's list as it was.
QStringList sorted(QStringList names)
{
    names.sort();
    return names;
}

class LazyModelsTest : public SchemaTestDatabase
{
protected:
    // The base class has to set up first, since db is used right after. A fatal failure here makes
    // GoogleTest skip the test body, so no test runs on a half-built schema.
    void SetUp() override
    {
        SchemaTestDatabase::SetUp();
        VTError error;
        ASSERT_TRUE(db->executeBatch(QString::fromUtf8(Schema), &error)) << error.localizedDescription().toStdString();
        readSchema();
        // Three tables and the view people, which is read as a table model too.
        ASSERT_EQ(tables.size(), 4);
    }
};

} // namespace

TEST_F(LazyModelsTest, NamesAndCountsAgreeWithTheModelsMadeLater)
{
    for (const auto& read : std::as_const(tables)) {
        SCOPED_TRACE(read->name().toStdString());
        // Asked before any model exists.
        const QStringList names = read->columnNames();
        // The counts, like the names, have to be taken before columns() and indexes() are called,
        // because those calls make the models. Moved below them, these lines would no longer test
        // the answers given without models.
        const qsizetype columnCount = read->columnCount();
        const qsizetype indexCount = read->indexCount();
        const QList<std::shared_ptr<SQLiteTableColumn>> columns = read->columns();
        QStringList modelNames;
        for (const auto& column : columns)
            modelNames << column->name();
        EXPECT_EQ(names, modelNames);
        EXPECT_EQ(columnCount, columns.size());
        EXPECT_EQ(indexCount, read->indexes().size());
        // Asked a second time now that the models exist: the answer may come from another source
        // but must be the same.
        EXPECT_EQ(read->columnNames(), names);
        EXPECT_EQ(read->columnCount(), columnCount);
    }
    EXPECT_EQ(sorted(table(QStringLiteral("member"))->columnNames()),
              (QStringList{QStringLiteral("person"), QStringLiteral("role"), QStringLiteral("team")}));
}

TEST_F(LazyModelsTest, TheModelsMadeOnceHangTogether)
{
    for (const auto& read : std::as_const(tables)) {
        SCOPED_TRACE(read->name().toStdString());
        const QList<std::shared_ptr<SQLiteTableColumn>> columns = read->columns();
        // Comparing lists of shared pointers compares addresses, so equal lists mean the very same
        // objects and not just equal contents. The contains() checks below rely on this as well.
        EXPECT_EQ(read->columns(), columns) << "the same models every time";
        for (const auto& column : columns)
            EXPECT_EQ(column->parentTable(), read);
        for (const auto& key : read->primaryKeys())
            EXPECT_TRUE(columns.contains(key));
        for (const auto& group : read->uniqueColumns())
            for (const auto& entry : group)
                EXPECT_TRUE(columns.contains(entry.column));
        const auto indexes = read->indexes();
        EXPECT_EQ(read->indexes(), indexes);
        for (const auto& index : indexes)
            EXPECT_EQ(index->table(), read);
    }
    const std::shared_ptr<SQLiteTable> member = table(QStringLiteral("member"));
    ASSERT_EQ(member->primaryKeys().size(), 2);
    // PRIMARY KEY (person, team) puts person first, although team is the first column of the
    // table.
    EXPECT_EQ(member->primaryKeys().at(0)->name(), QStringLiteral("person")) << "key order, not column order";
    ASSERT_EQ(member->uniqueColumns().size(), 1);
    EXPECT_EQ(member->uniqueColumns().first().first().sortOrder, QStringLiteral("DESC"));
    // SQLite also keeps automatic indexes for the primary key and the UNIQUE group of this table.
    // They are not listed; only the index made with CREATE INDEX is.
    ASSERT_EQ(member->indexes().size(), 1);
    EXPECT_EQ(member->indexes().first()->columnDisplay(), QStringLiteral("role COLLATE NOCASE DESC"));
    const std::shared_ptr<SQLiteTable> account = table(QStringLiteral("account"));
    EXPECT_TRUE(account->getColumnByName(QStringLiteral("email"))->isIndividuallyUnique());
    EXPECT_EQ(account->getColumnByName(QStringLiteral("name"))->collation(), QStringLiteral("COLLATE NOCASE"));
    // The default is kept as SQL text, so an empty string appears as its two quotes and stays
    // distinct from having no default.
    EXPECT_EQ(account->getColumnByName(QStringLiteral("name"))->defaultValue(), QStringLiteral("''"));
    ASSERT_EQ(account->indexes().size(), 1);
    EXPECT_TRUE(account->indexes().first()->hasExpressions());
    EXPECT_EQ(account->indexes().first()->origionalSQL(),
              QStringLiteral("CREATE UNIQUE INDEX account_lower ON account (lower(email))"));
}

TEST_F(LazyModelsTest, AnEditBeforeAnyModelStartsFromTheReadModels)
{
    const std::shared_ptr<SQLiteTable> member = table(QStringLiteral("member"));
    // This is the first call on the table, so the removal has to make the models itself. Column 0
    // is team, which is also part of the key; it leaves both lists, and the key shrinks from
    // (person, team) to person.
    member->removeColumnAtIndex(0);
    EXPECT_EQ(member->columnNames(), (QStringList{QStringLiteral("person"), QStringLiteral("role")}));
    EXPECT_EQ(member->columnCount(), 2);
    ASSERT_EQ(member->primaryKeys().size(), 1);
    EXPECT_EQ(member->primaryKeys().first()->name(), QStringLiteral("person"));

    const std::shared_ptr<SQLiteTable> account = table(QStringLiteral("account"));
    const auto column = std::make_shared<SQLiteTableColumn>();
    column->setName(QStringLiteral("only"));
    // Replaces the columns before anything was read from the model. Keys and indexes still come
    // from the schema afterwards, so the primary key is id although no such column is left.
    account->setColumns({column});
    EXPECT_EQ(account->columnNames(), QStringList{QStringLiteral("only")});
    ASSERT_EQ(account->primaryKeys().size(), 1) << "the keys read stay until they are set";
    EXPECT_EQ(account->indexCount(), 1);
}

TEST_F(LazyModelsTest, ThreadsAskingAtOnceGetOneSetOfModels)
{
    constexpr int threads = 8;
    // One list per thread, sized up front. Each thread appends to its own slot and the vector
    // never grows, so the lists need no lock.
    std::vector<QList<const void*>> seen(threads);
    std::vector<std::thread> askers;
    for (int t = 0; t < threads; ++t) {
        // The thread number is captured by value because the loop goes on changing it. Capturing
        // seen by reference is fine since the threads are joined before it goes out of scope.
        askers.emplace_back([this, t, &seen] {
            for (const auto& read : std::as_const(tables)) {
                // Names from the facts and models race for the same table.
                if (t % 2)
                    (void)read->columnNames();
                // Addresses are recorded in the same order by each thread, so two lists are equal
                // only if both threads got the same objects.
                for (const auto& column : read->columns())
                    seen[t] << column.get();
                for (const auto& index : read->indexes())
                    seen[t] << index.get();
                for (const auto& key : read->primaryKeys())
                    seen[t] << key.get();
            }
        });
    }
    // Nothing may read the lists until the threads are done, and destroying a std::thread that is
    // still joinable would end the process.
    for (std::thread& asker : askers)
        asker.join();
    for (int t = 1; t < threads; ++t)
        EXPECT_EQ(seen[t], seen[0]);
    // Guards the comparison above, which eight empty lists would pass as well.
    EXPECT_FALSE(seen[0].isEmpty());
}
