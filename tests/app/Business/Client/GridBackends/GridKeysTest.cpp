/*
 * Checks the search that decides whether a query's result can be edited, and the scanner that
 * spots combined row sources in SQL text. A helper is given a statement and a delegate,
 * beginLoadingPrimaryKeys starts the search, and the test runs the event loop until
 * isLoadingPrimaryKeys turns false. The answer then shows in the table names the delegate recorded
 * and, in some tests, in the helper's key columns. Further tests cover timing: a busy connection,
 * a helper destroyed early, a newer search replacing an older one, and several searches at once.
 * The scanner test needs no database.
 */
#include "GridBackendsTestSupport.h"
#include "ResultSetViewControllerHelperDelegate.h"
#include "SQLiteResultSetViewControllerHelper.h"
#include "SQLiteStatementReader.h"
#include "TestSupport.h"
#include "VTDatabaseResultSet.h"

namespace {

// Appends every call instead of keeping the last one, so a second or late answer shows as an extra
// entry and an empty list means that no table was reported.
class RecordingGrid : public ResultSetViewControllerHelperDelegate
{
public:
    void loadedPrimaryKeysForTable(const QString& table, const QString& schema) override
    {
        tables << table;
        schemas << schema;
    }
    void resultDetailsAvailable() override {}

    QStringList tables;
    QStringList schemas;
};

// The key of pair is declared as (b, a) although its columns run a, b, which makes the order of
// the reported keys visible. The name shadowed exists in both the main and the temporary schema.
// The views give results that look like rows of t.
const char* const KeysSchema = R"(
    CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT, note TEXT);
    CREATE TABLE t2(id INTEGER PRIMARY KEY, t_id INTEGER, label TEXT);
    CREATE TABLE nokey(a, b);
    CREATE TABLE "my table"(k TEXT PRIMARY KEY, v);
    CREATE TABLE pair(a, b, c, PRIMARY KEY(b, a));
    CREATE TABLE shadowed(id INTEGER PRIMARY KEY);
    CREATE TEMP TABLE shadowed(id INTEGER PRIMARY KEY);
    CREATE VIEW both_tables AS SELECT id, name FROM t UNION ALL SELECT id, label FROM t2;
    CREATE VIEW plain_view AS SELECT id, name FROM t;
)";

// One statement with its expected answer; the name goes into the failure trace.
struct KeyCase
{
    const char* name;
    const char* sql;
    // Empty: the result must stay read-only.
    QString table;
    // Names as the result spells them: for "id AS ID" the key is ID.
    QStringList keys;
};

class GridKeys : public BackendFixture
{
protected:
    void SetUp() override { openWithSchema(QString::fromLatin1(KeysSchema)); }

    // Runs the key search the way the results area starts it and waits for it.
    std::shared_ptr<SQLiteResultSetViewControllerHelper> search(const QString& sql, RecordingGrid& grid)
    {
        auto helper = std::dynamic_pointer_cast<SQLiteResultSetViewControllerHelper>(
            details->createResultSetViewControllerHelper());
        EXPECT_TRUE(helper);
        helper->setExecutedQuery(sql);
        // Only the address is handed over, so the result set is a fixture member that lives until
        // the test ends. The grid is a plain pointer too, which is why the tests declare it before
        // the helper.
        helper->setResultSet(&record);
        helper->setDelegate(&grid);
        helper->beginLoadingPrimaryKeys();
        // The answer arrives through the event loop, so a blocking wait would never see it.
        EXPECT_TRUE(TestSupport::pumpUntil([&] { return !helper->isLoadingPrimaryKeys(); }));
        // Anything queued behind the answer would show up now.
        TestSupport::pumpEvents(10);
        return helper;
    }

    VTDatabaseResultSet record;
};

} // namespace

TEST_F(GridKeys, OnlyAResultReadStraightFromOneTableWithItsKeysIsEditable)
{
    // The refused statements fall into a few groups: rows from more than one source, rows not read
    // straight from a table, and columns that do not lead back to a stored row or value. In
    // "SELECT id, note AS name FROM t", for instance, an edit of name would reach the wrong
    // column. Some refusals are cautious: a subquery in the WHERE clause leaves the rows as plain
    // rows of t, yet the result stays read-only.
    const QList<KeyCase> cases{
        {"one table with a WHERE clause", "SELECT * FROM t WHERE id > 0", "t", {"id"}},
        {"columns in another order, ORDER BY list", "SELECT name, id FROM t ORDER BY name, id", "t", {"id"}},
        {"a quoted name with a space is unquoted", R"(SELECT * FROM "my table")", "my table", {"k"}},
        {"a quoted plain name is unquoted", R"(SELECT * FROM "t")", "t", {"id"}},
        {"a two-column key, in the document's order", "SELECT c, b, a FROM pair", "pair", {"a", "b"}},
        {"a key named in other case", "SELECT id AS ID, name FROM t", "t", {"ID"}},
        {"a subquery in the WHERE clause", "SELECT * FROM t WHERE id IN (SELECT t_id FROM t2)", {}, {}},
        {"a JOIN", "SELECT t.* FROM t JOIN t2 ON t2.t_id = t.id", {}, {}},
        {"two tables after FROM", "SELECT t.* FROM t, t2", {}, {}},
        {"a self-join", "SELECT a.id, b.name FROM t AS a JOIN t AS b ON b.id = a.id + 1", {}, {}},
        {"a self-join by comma", "SELECT a.id, b.name FROM t a, t b", {}, {}},
        {"a table without primary key", "SELECT * FROM nokey", {}, {}},
        {"a subquery in the select list", "SELECT id, name, (SELECT count(*) FROM t2) AS n FROM t", {}, {}},
        {"a FROM inside a comment", "SELECT /* FROM t */ a, b FROM nokey", {}, {}},
        {"a FROM inside a string", "SELECT a, b FROM nokey WHERE a <> ' FROM t'", {}, {}},
        {"a FROM inside a subquery", "SELECT (SELECT id FROM t LIMIT 1) AS id FROM nokey", {}, {}},
        {"a UNION", "SELECT id, name FROM t UNION SELECT id, label FROM t2", {}, {}},
        {"a view hiding a UNION", "SELECT * FROM both_tables", {}, {}},
        {"a plain view", "SELECT * FROM plain_view", {}, {}},
        {"a common table expression", "WITH c AS (SELECT * FROM t) SELECT * FROM c", {}, {}},
        {"a column under another column's name", "SELECT id, note AS name FROM t", {}, {}},
        {"an expression column", "SELECT id, upper(name) FROM t", {}, {}},
        {"the key left out", "SELECT name, note FROM t", {}, {}},
        {"a table shadowed by a temporary one", "SELECT * FROM main.shadowed", {}, {}},
        {"text that is no statement", "SELECT FROM WHERE", {}, {}},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new grid for each case, since the recorded names would otherwise add up.
        RecordingGrid grid;
        const auto helper = search(QString::fromUtf8(c.sql), grid);
        // Read-only has to show on both sides: the helper has no key columns and the delegate was
        // not called.
        if (c.table.isEmpty()) {
            EXPECT_FALSE(helper->primaryKeyColumnNames().has_value());
            EXPECT_TRUE(grid.tables.isEmpty());
        } else {
            EXPECT_EQ(helper->primaryKeyColumnNames(), std::optional<QStringList>(c.keys));
            // Comparing the whole list also proves that the delegate was called exactly once.
            EXPECT_EQ(grid.tables, QStringList{c.table});
            ASSERT_EQ(grid.schemas.size(), 1);
            // The editable statements above name no schema, and the delegate is told so with a
            // null string, not an empty one.
            EXPECT_TRUE(grid.schemas.first().isNull());
        }
    }
}

TEST_F(GridKeys, ATableInTheTemporarySchemaIsEditable)
{
    run(QStringLiteral("CREATE TEMP TABLE scratch(id INTEGER PRIMARY KEY, x);"));
    // The table was created after the fixture built its document, so the document has to load the
    // schema again.
    document->reload();
    RecordingGrid grid;
    const auto helper = search(QStringLiteral("SELECT * FROM scratch"), grid);
    // Unlike shadowed, scratch exists in one schema only, so its name is not ambiguous.
    EXPECT_EQ(grid.tables, QStringList{QStringLiteral("scratch")});
}

TEST_F(GridKeys, ASearchWaitsForAConnectionBusyWithAnotherStatement)
{
    // Marks the connection as busy by hand, as a running statement would.
    ASSERT_TRUE(db->tryClaimExecution());
    RecordingGrid grid;
    auto helper = std::dynamic_pointer_cast<SQLiteResultSetViewControllerHelper>(
        details->createResultSetViewControllerHelper());
    helper->setExecutedQuery(QStringLiteral("SELECT * FROM t"));
    helper->setDelegate(&grid);
    helper->beginLoadingPrimaryKeys();
    // Gives the search time to meet the busy connection. If it took the refusal as its answer, it
    // would end here and no table would be recorded.
    TestSupport::pumpEvents(100);
    db->setIsExecutingStatement(false);
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return !helper->isLoadingPrimaryKeys(); }));
    EXPECT_EQ(grid.tables, QStringList{QStringLiteral("t")});
}

TEST_F(GridKeys, ACompanionGoneBeforeTheAnswerTellsNoOne)
{
    RecordingGrid grid;
    {
        // The helper goes out of scope before any event is processed, so the search has been
        // started but its answer cannot have been delivered yet.
        auto helper = details->createResultSetViewControllerHelper();
        helper->setExecutedQuery(QStringLiteral("SELECT * FROM t"));
        helper->setDelegate(&grid);
        helper->beginLoadingPrimaryKeys();
    }
    // Leaves time for a late answer to reach the grid, which is still alive.
    TestSupport::pumpEvents(200);
    EXPECT_TRUE(grid.tables.isEmpty());
    // The document counts the key questions it gets; none means the search stopped before asking.
    EXPECT_EQ(document->keyQuestions, 0);
}

TEST_F(GridKeys, ALaterSearchSupersedesAnEarlierOne)
{
    RecordingGrid grid;
    auto helper = std::dynamic_pointer_cast<SQLiteResultSetViewControllerHelper>(
        details->createResultSetViewControllerHelper());
    helper->setDelegate(&grid);
    helper->setExecutedQuery(QStringLiteral("SELECT * FROM t"));
    // No events run between the two starts, so the first search is still open when the second
    // begins.
    helper->beginLoadingPrimaryKeys();
    helper->setExecutedQuery(QStringLiteral("SELECT * FROM \"my table\""));
    helper->beginLoadingPrimaryKeys();
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return !helper->isLoadingPrimaryKeys(); }));
    // Loading has ended, but an answer of the first search might still be queued. It would add "t"
    // to the list.
    TestSupport::pumpEvents(100);
    EXPECT_EQ(grid.tables, QStringList{QStringLiteral("my table")});

    // Keys of the earlier statement do not stay behind for one that has none.
    helper->setExecutedQuery(QStringLiteral("SELECT * FROM nokey"));
    helper->beginLoadingPrimaryKeys();
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return !helper->isLoadingPrimaryKeys(); }));
    EXPECT_FALSE(helper->primaryKeyColumnNames().has_value());
    // The single entry is still the one for "my table"; a statement without keys adds no call.
    EXPECT_EQ(grid.tables.size(), 1);
}

TEST_F(GridKeys, SearchesOfSeveralGridsOnOneConnectionAllAnswer)
{
    // The grids of one run search at once; each search waits for the others instead of
    // taking a refusal for an answer.
    const QStringList statements{QStringLiteral("SELECT * FROM t"), QStringLiteral("SELECT * FROM pair"),
                                 QStringLiteral("SELECT * FROM \"my table\""), QStringLiteral("SELECT * FROM t2")};
    const QStringList tables{QStringLiteral("t"), QStringLiteral("pair"), QStringLiteral("my table"), QStringLiteral("t2")};
    // Repeated because the order in which the searches get the connection may differ from round to
    // round.
    for (int round = 0; round < 10; ++round) {
        // Sized before use because the helpers receive pointers to the elements; growing the list
        // later could move them.
        QList<RecordingGrid> grids(statements.size());
        QList<std::shared_ptr<SQLiteResultSetViewControllerHelper>> helpers;
        for (qsizetype i = 0; i < statements.size(); ++i) {
            auto helper = std::dynamic_pointer_cast<SQLiteResultSetViewControllerHelper>(
                details->createResultSetViewControllerHelper());
            helper->setExecutedQuery(statements[i]);
            helper->setDelegate(&grids[i]);
            helpers << helper;
        }
        // Started in a loop of their own, after all are set up, so that the searches overlap.
        for (const auto& helper : helpers)
            helper->beginLoadingPrimaryKeys();
        ASSERT_TRUE(TestSupport::pumpUntil([&] {
            return std::none_of(helpers.cbegin(), helpers.cend(), [](const auto& h) { return h->isLoadingPrimaryKeys(); });
        }));
        // Each grid must hold its own table and nothing else, which also rules out an answer
        // delivered to another grid.
        for (qsizetype i = 0; i < statements.size(); ++i)
            EXPECT_EQ(grids[i].tables, QStringList{tables[i]}) << "round " << round << ": " << statements[i].toStdString();
    }
}

TEST(StatementReader, CombinedRowSourcesAreFoundInCodeOnly)
{
    // A comma counts only between row sources: those in IN lists, ORDER BY, GROUP BY, LIMIT and
    // function arguments do not. Keywords inside strings, quoted names and comments do not count
    // either. In "[t -- ] JOIN u" the dashes belong to the bracketed name, so no comment starts
    // and the JOIN is found. Subqueries are searched as well, and lower-case keywords such as
    // except are recognised.
    const QList<std::pair<const char*, bool>> cases{
        {"SELECT * FROM t", false},
        {"SELECT a, b FROM t WHERE c IN (1, 2) ORDER BY a, b LIMIT 1, 2", false},
        {"SELECT * FROM json_each('[1,2]')", false},
        {"SELECT 'a JOIN b', \"join\", [x, y], `union` FROM t -- JOIN\n", false},
        {"SELECT * FROM t /* , u */ WHERE x", false},
        {"SELECT * FROM [t -- ] JOIN u", true},
        {"SELECT * FROM t NATURAL JOIN u", true},
        {"SELECT * FROM t, u", true},
        {"SELECT * FROM (SELECT * FROM t, u)", true},
        {"SELECT * FROM t WHERE x IN (SELECT y FROM u, v)", true},
        {"SELECT 1 UNION ALL SELECT 2", true},
        {"SELECT 1 except SELECT 2", true},
        {"SELECT * FROM t GROUP BY a, b", false},
    };
    for (const auto& [sql, combines] : cases) {
        SCOPED_TRACE(sql);
        EXPECT_EQ(SQLiteStatementReader::combinesRowSources(QString::fromUtf8(sql)), combines);
    }
}
