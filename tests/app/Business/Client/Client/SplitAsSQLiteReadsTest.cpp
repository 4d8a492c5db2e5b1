// Scripts with bracketed and backquoted names split where SQLite ends its statements:
// the splitter of the SQLite connection details, the client's split of one piece and
// SQLite's own completeness test agree on every piece, and every piece runs.

#include "SQLiteClient.h"
#include "SQLiteConnection.h"
#include "SQLiteDatabaseConnectionDetails.h"
#include "SQLiteResultCursor.h"
#include "VTQuerySplitter.h"

#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

struct SplitCase
{
    const char* name;
    const char* text;
    // The statements expected from the splitter, in order. White space between two statements
    // belongs to the later one, hence the leading space in " SELECT 2;".
    std::vector<const char*> pieces;
};

// GoogleTest finds this through the type of its argument, so it has to stay in the same namespace
// as SplitCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const SplitCase& c, std::ostream* os)
{
    *os << c.name;
}

QString u(const char* text)
{
    return QString::fromUtf8(text);
}

// A table whose names hold what the cases put between brackets and backquotes.
const char* const Schema = "CREATE TABLE t(\"order;x\", \"a;b\", \"it's\", \"a\"\"b;\", \"a`;b'\", \"x;\", \"$$\", "
                           "\"begin\", \"case\", \"--\", \"/*\");";

} // namespace

// Gives each case a new database in its own directory, so that objects created by one script
// cannot disturb another.
class SplitAsSQLiteReads : public ::testing::TestWithParam<SplitCase>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_db = SQLiteConnection::databaseWithPath(m_dir.filePath(QStringLiteral("split.sqlite")));
        ASSERT_TRUE(m_db->open());
        // The pieces are really executed, so the columns have to exist. SQLite may read an unknown
        // name in double quotes as a string, but not one in brackets or backquotes, which would be
        // an error.
        ASSERT_TRUE(m_db->executeUpdate(u(Schema)));
    }

    QTemporaryDir m_dir;
    // Declared after m_dir and therefore destroyed before it, so the connection is released before
    // the directory with its file is removed.
    std::shared_ptr<SQLiteConnection> m_db;
};

TEST_P(SplitAsSQLiteReads, EveryPieceIsOneCompleteStatement)
{
    const SplitCase& c = GetParam();
    const QString text = u(c.text);
    QStringList expected;
    for (const char* piece : c.pieces)
        expected << u(piece);

    // Splitting needs neither a file nor a connection, only the SQLite options that the details
    // give to the splitter.
    SQLiteDatabaseConnectionDetails details(QUrl(), nullptr);
    const std::shared_ptr<VTQuerySplitter> splitter = details.createQuerySplitter();
    splitter->setQueryToSplit(text);
    splitter->setRequiresFullSplit(true);
    splitter->setProcessingForQueryExecution(true);
    QStringList pieces;
    for (const VTQueryDetails& query : splitter->splitQueries())
        pieces << query.targetQuery();
    EXPECT_EQ(pieces, expected);

    // Goes through the expected pieces, not the ones the splitter produced, so the table of cases
    // is itself checked against SQLite. They run in order, since a later piece may use a table
    // that an earlier one created.
    for (const QString& piece : std::as_const(expected)) {
        SCOPED_TRACE(piece.toStdString());
        // The whole piece has to be complete, and the loop then tries every semicolon before the
        // last character. In "SELECT [order;x] FROM t;" the one at 13 gives "SELECT [order;",
        // which SQLite must call incomplete because the bracket is still open.
        EXPECT_TRUE(SQLiteConnection::isCompleteStatement(piece));
        // No earlier semicolon ends a statement for SQLite.
        for (qsizetype at = piece.indexOf(u';'); at >= 0 && at + 1 < piece.size(); at = piece.indexOf(u';', at + 1))
            EXPECT_FALSE(SQLiteConnection::isCompleteStatement(piece.first(at + 1))) << "cut at " << at;
        EXPECT_TRUE(m_db->executeUpdate(piece)) << m_db->lastErrorMessage().toStdString();
    }

    // The client, given the whole script as one piece, cuts it the same way.
    VTQueryDetails whole;
    // The text bypasses the splitter here, so the client's own cutting is tested independently of
    // it.
    whole.setTargetQuery(text);
    whole.setQueryRange(VTRange(0, text.size()));
    QStringList statements;
    for (const VTQueryDetails& statement : SQLiteClient::splitIntoStatements(whole))
        statements << statement.targetQuery();
    QStringList trimmedExpected;
    // The client drops the white space around each statement while the splitter keeps it, so the
    // expected pieces are trimmed before they are compared.
    for (const QString& piece : std::as_const(expected))
        trimmedExpected << piece.trimmed();
    if (expected.size() > 1) {
        EXPECT_EQ(statements, trimmedExpected);
    }
}

// Each script holds something that misleads a reader unaware of bracket and backquote names. The
// quote in [it's] would open a string and swallow the next semicolon, [--] would start a comment,
// and [begin] would open a block. Two scripts test the reverse: a bracket inside a string or a
// comment must not open a name. A doubled backquote stands for one, so `a``;b'` is a single name.
// The last script combines these with a trigger, whose inner semicolons must not end the
// statement.
INSTANTIATE_TEST_SUITE_P(
    Scripts, SplitAsSQLiteReads,
    ::testing::Values(
        SplitCase{"semicolonInBrackets", "SELECT [order;x] FROM t; SELECT 2;", {"SELECT [order;x] FROM t;", " SELECT 2;"}},
        SplitCase{"semicolonInBackquotes", "SELECT `a;b` FROM t; SELECT 2;", {"SELECT `a;b` FROM t;", " SELECT 2;"}},
        SplitCase{"quoteInBrackets", "SELECT [it's] FROM t; SELECT 'x;y'; SELECT 3;",
                  {"SELECT [it's] FROM t;", " SELECT 'x;y';", " SELECT 3;"}},
        SplitCase{"quoteInBackquotes", "SELECT `it's` FROM t;\nSELECT 'x;y';", {"SELECT `it's` FROM t;", "\nSELECT 'x;y';"}},
        SplitCase{"doubleQuoteInBrackets", "SELECT [a\"b;] FROM t; SELECT \"x;\" FROM t;",
                  {"SELECT [a\"b;] FROM t;", " SELECT \"x;\" FROM t;"}},
        SplitCase{"doubledBackquote", "SELECT `a``;b'` FROM t; SELECT 2;", {"SELECT `a``;b'` FROM t;", " SELECT 2;"}},
        SplitCase{"bracketsInQuotedText", "SELECT '[', \"x;\", ']' FROM t; SELECT '`';",
                  {"SELECT '[', \"x;\", ']' FROM t;", " SELECT '`';"}},
        SplitCase{"commentMarkersInBrackets", "SELECT [--], [/*] FROM t; SELECT 2;",
                  {"SELECT [--], [/*] FROM t;", " SELECT 2;"}},
        SplitCase{"bracketInAComment", "SELECT 1 -- [x;\n; SELECT `y;` FROM (SELECT 1 AS `y;`);",
                  {"SELECT 1 -- [x;\n;", " SELECT `y;` FROM (SELECT 1 AS `y;`);"}},
        SplitCase{"blockWordsAndTagsInNames", "SELECT [begin], `case`, [$$] FROM t; SELECT 2;",
                  {"SELECT [begin], `case`, [$$] FROM t;", " SELECT 2;"}},
        SplitCase{"namesOfNewObjects",
                  "CREATE TABLE [n;1]([c'd] INTEGER, `e;f` TEXT); INSERT INTO [n;1] VALUES (1, 'x'); "
                  "CREATE TRIGGER [g;r] AFTER INSERT ON [n;1] BEGIN SELECT [it's] FROM t; SELECT `e;f` FROM [n;1]; END; "
                  "SELECT * FROM `n;1`;",
                  {"CREATE TABLE [n;1]([c'd] INTEGER, `e;f` TEXT);", " INSERT INTO [n;1] VALUES (1, 'x');",
                   " CREATE TRIGGER [g;r] AFTER INSERT ON [n;1] BEGIN SELECT [it's] FROM t; SELECT `e;f` FROM [n;1]; END;",
                   " SELECT * FROM `n;1`;"}}),
    [](const ::testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });
