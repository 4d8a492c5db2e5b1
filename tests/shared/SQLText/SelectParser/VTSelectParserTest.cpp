/*
 * Checks how VTSelectParser lists the fields and tables of a SELECT and splits each of them into a
 * name and an alias. The case tables run a whole parse, or parseRawField for a single entry, and
 * compare the result as plain strings. The other tests call the steps below parse directly, to pin
 * down what they answer and what they leave behind. A parser keeps its state and its lists from
 * one call to the next, so tests use a fresh parser unless this carry-over is what they check.
 */
#include "SQLMetadataTokenizerOptions.h"
#include "VTSelectParser.h"

#include <gtest/gtest.h>

namespace {

// The dialect of SQLite's connection details: nested block comments, and
// [name] and `name` as quoted names.
SQLMetadataTokenizerOptions sqliteOptions()
{
    SQLMetadataTokenizerOptions options;
    options.setAllowNestedMultilineComments(true);
    options.setSquareBracketsQuoteIdentifiers(true);
    options.setBackquotesQuoteIdentifiers(true);
    return options;
}

// A result rendered as "token => name AS alias", so that a failing case shows the
// raw text next to how it was split.
QString describe(const VTSelectTokenField& field)
{
    // A missing alias still leaves the closing " AS ", so a plain field a reads "a => a AS ". The
    // expected strings depend on that last space.
    return field.token() + QStringLiteral(" => ") + field.columnName() + QStringLiteral(" AS ")
        + field.columnAlias();
}

QString describe(const VTSelectTokenTable& table)
{
    return table.token() + QStringLiteral(" => ") + table.tableName() + QStringLiteral(" AS ")
        + table.tableAlias();
}

QStringList describeColumns(const VTSelectParser& parser)
{
    QStringList lines;
    for (const VTSelectTokenField& field : parser.columns())
        lines.append(describe(field));
    return lines;
}

QStringList describeTables(const VTSelectParser& parser)
{
    QStringList lines;
    for (const VTSelectTokenTable& table : parser.tables())
        lines.append(describe(table));
    return lines;
}

QString u(const char* text)
{
    return QString::fromUtf8(text);
}

// columns and tables hold the rendered form made by describe, in the order in which the parser
// lists them.
struct ParseCase
{
    const char* name;
    QString text;
    QStringList columns;
    QStringList tables;
};

// Has to share the namespace of ParseCase, where GoogleTest looks for it.
void PrintTo(const ParseCase& c, std::ostream* os)
{
    *os << c.name;
}

} // namespace

class SelectParserCases : public ::testing::TestWithParam<ParseCase> {};

// parse answers true for all of these cases, even for an UPDATE and an empty text, so its answer
// does not tell whether a SELECT was found; only the lists do.
TEST_P(SelectParserCases, ListsFieldsAndTables)
{
    const ParseCase& c = GetParam();
    const SQLMetadataTokenizerOptions options = sqliteOptions();
    VTSelectParser parser(c.text, options);
    EXPECT_TRUE(parser.parse());
    EXPECT_EQ(describeColumns(parser), c.columns);
    EXPECT_EQ(describeTables(parser), c.tables);
}

// Only AS makes an alias: "orders o" stays a name as a whole. A table's raw token runs up to JOIN,
// so "t LEFT OUTER" keeps the join words that its name t drops. A quoted text or a number ends the
// split, which is why "1 AS one" gives the name 1 and no alias. Commas inside brackets do not
// separate entries, while a closing bracket without an opening one leaves later commas working.
INSTANTIATE_TEST_SUITE_P(
    Statements, SelectParserCases,
    ::testing::Values(
        ParseCase{"fieldsWithAndWithoutAs",
                  u("SELECT a, b AS total FROM orders o JOIN items AS i WHERE x = 1"),
                  {u("a => a AS "), u("b AS total => b AS total")},
                  {u("orders o => orders o AS "), u("items AS i => items AS i")}},
        ParseCase{"star", u("SELECT * FROM t"), {u("* => * AS ")}, {u("t => t AS ")}},
        ParseCase{"leftOuterJoinWordsStayInTokenNotName", u("SELECT a FROM t LEFT OUTER JOIN u"),
                  {u("a => a AS ")}, {u("t LEFT OUTER => t AS "), u("u => u AS ")}},
        ParseCase{"quotedFieldEndsTheSplitBeforeAs", u("SELECT \"a b\" AS x FROM t"),
                  {u("\"a b\" AS x => \"a b\" AS ")}, {u("t => t AS ")}},
        ParseCase{"aliasesWithAndWithoutAs", u("SELECT t1.a AS x, u1.b y FROM t AS t1, u u1"),
                  {u("t1.a AS x => t1.a AS x"), u("u1.b y => u1.b y AS ")},
                  {u("t AS t1 => t AS t1"), u("u u1 => u u1 AS ")}},
        ParseCase{"commentBeforeFirstFieldSkipped", u("SELECT /* the id */ a FROM t"), {u("a => a AS ")},
                  {u("t => t AS ")}},
        ParseCase{"commentsInsideFieldLeftOutOfName", u("SELECT a -- note\n AS x, b FROM t"),
                  {u("a -- note\n AS x => a AS x"), u("b => b AS ")}, {u("t => t AS ")}},
        ParseCase{"updateGivesNothing", u("UPDATE t SET a = 1"), {}, {}},
        ParseCase{"keywordsInAnyCase", u("select a As b from t as x order by a"), {u("a As b => a AS b")},
                  {u("t as x => t AS x")}},
        ParseCase{"commaInsideFunctionKeepsField", u("SELECT max(a, b) AS m, c FROM t"),
                  {u("max(a, b) AS m => max(a, b) AS m"), u("c => c AS ")}, {u("t => t AS ")}},
        ParseCase{"bracketThatStartsAFieldOpensIt", u("SELECT (a + b) AS s FROM t"),
                  {u("(a + b) AS s => (a + b) AS s")}, {u("t => t AS ")}},
        ParseCase{"squareBracketNames", u("SELECT [a, b] FROM [my, table]"), {u("[a, b] => [a, b] AS ")},
                  {u("[my, table] => [my, table] AS ")}},
        ParseCase{"subqueryInFromIsOneTable", u("SELECT x FROM (SELECT a, b FROM c WHERE d) AS s WHERE x"),
                  {u("x => x AS ")},
                  {u("(SELECT a, b FROM c WHERE d) AS s => (SELECT a, b FROM c WHERE d) AS s")}},
        ParseCase{"strayClosingBracketDoesNotHoldLaterCommas", u("SELECT a), b FROM t"),
                  {u("a) => a) AS "), u("b => b AS ")}, {u("t => t AS ")}},
        ParseCase{"joinConditionStaysWithTable", u("SELECT a FROM t JOIN u ON t.id = u.id GROUP BY a"),
                  {u("a => a AS ")}, {u("t => t AS "), u("u ON t.id = u.id => u ON t.id = u.id AS ")}},
        ParseCase{"commaBeforeWhereGivesEmptyTable", u("SELECT a FROM t, WHERE b"), {u("a => a AS ")},
                  {u("t => t AS "), u(" =>  AS ")}},
        ParseCase{"fromRightAfterSelectAddsNoField", u("SELECT FROM t"), {}, {u("t => t AS ")}},
        ParseCase{"numberEndsTheSplitBeforeAs", u("SELECT 1 AS one FROM t LIMIT 2"), {u("1 AS one => 1 AS ")},
                  {u("t => t AS ")}},
        ParseCase{"unfinishedFieldListClosedAtEnd", u("SELECT a, b  "), {u("a => a AS "), u("b => b AS ")},
                  {}},
        ParseCase{"commentBeforeSelect", u("-- header\nSELECT a FROM t"), {u("a => a AS ")}, {u("t => t AS ")}},
        ParseCase{"emptyText", u(""), {}, {}}));

TEST(SelectParser, RangesPointIntoTheParsedText)
{
    const QString text = u("SELECT * FROM t");
    const SQLMetadataTokenizerOptions options = sqliteOptions();
    VTSelectParser parser(text, options);
    parser.parse();
    // These assertions stop the test when a list has the wrong size, since at(0) below needs an
    // entry.
    ASSERT_EQ(parser.columns().size(), 1);
    ASSERT_EQ(parser.tables().size(), 1);
    // The field runs up to FROM, white space included; the table ends with the text.
    EXPECT_EQ(parser.columns().at(0).tokenRange(), VTRange(7, 2));
    EXPECT_EQ(parser.columns().at(0).tokenType(), VTSelectToken::TypeField);
    EXPECT_EQ(parser.tables().at(0).tokenRange(), VTRange(14, 1));
    EXPECT_EQ(parser.tables().at(0).tokenType(), VTSelectToken::TypeTable);
    // The text ends inside the table list. Only a word that ends the list, such as WHERE, moves
    // the parser on to StateDone.
    EXPECT_EQ(parser.state(), VTSelectParser::StateTables);
}

TEST(SelectParser, SecondParseAppendsToTheFirst)
{
    const SQLMetadataTokenizerOptions options = sqliteOptions();
    VTSelectParser parser(u("SELECT a FROM t"), options);
    parser.parse();
    // The lists are not cleared and the state is not reset. The parser is still in the table list,
    // so the second run adds a table but no field.
    parser.parse();
    // The second run starts in the table list with "t" still open.
    EXPECT_EQ(describeColumns(parser), QStringList{u("a => a AS ")});
    EXPECT_EQ(describeTables(parser), (QStringList{u("t => t AS "), u("t => t AS ")}));
}

TEST(SelectParser, SecondParseInFieldListDropsBackwardRange)
{
    // The open field "b" begins after the first comma of the second run, which
    // would make a range of negative length; that range is dropped.
    const SQLMetadataTokenizerOptions options = sqliteOptions();
    VTSelectParser parser(u("SELECT a, b"), options);
    parser.parse();
    // The field b starts at 10 and the first comma is at 8, so closing it there would give a
    // length of -2. After that comma b is opened once more and closed at the end of the text,
    // which gives the third entry.
    parser.parse();
    EXPECT_EQ(describeColumns(parser), (QStringList{u("a => a AS "), u("b => b AS "), u("b => b AS ")}));
}

TEST(SelectParser, CancelledBeforeParseFindsNothing)
{
    const SQLMetadataTokenizerOptions options = sqliteOptions();
    VTSelectParser parser(u("SELECT a FROM t"), options);
    parser.cancel();
    // A cancelled parse still answers true, so a caller has to look at the cancel itself to tell
    // an empty result from a stopped one.
    EXPECT_TRUE(parser.parse());
    EXPECT_TRUE(parser.columns().isEmpty());
    EXPECT_TRUE(parser.tables().isEmpty());
}

TEST(SelectParser, CancelledParseKeepsWhatWasFound)
{
    const SQLMetadataTokenizerOptions options = sqliteOptions();
    VTSelectParser parser(u("SELECT a, b FROM t"), options);
    // Feeds the first 10 characters at offset 0, so that positions agree with the parser's text.
    // The comma closes the field a; b has not been read when the cancel comes, and the parse after
    // it adds nothing.
    parser.parseElements(u("SELECT a, "), 0);
    parser.cancel();
    EXPECT_TRUE(parser.parse());
    EXPECT_EQ(describeColumns(parser), QStringList{u("a => a AS ")});
    EXPECT_TRUE(parser.tables().isEmpty());
}

// processToken takes a word and its position in the text. It answers false before the SELECT, true
// from SELECT through the table list, and false from WHERE on. Keywords count in any case, as the
// lower case select and where show.
TEST(SelectParser, StateMachineAnswers)
{
    const SQLMetadataTokenizerOptions options = sqliteOptions();
    VTSelectParser parser(u("SELECT a FROM t WHERE b"), options);
    EXPECT_FALSE(parser.processToken(u("WITH"), 0));
    EXPECT_TRUE(parser.processToken(u("select"), 0));
    EXPECT_TRUE(parser.processToken(u("a"), 7));
    EXPECT_TRUE(parser.processToken(u("FROM"), 9));
    EXPECT_TRUE(parser.processToken(u("t"), 14));
    EXPECT_FALSE(parser.processToken(u("where"), 16));
    EXPECT_FALSE(parser.processToken(u("b"), 22));
    // The word after WHERE does not bring the parser back from StateDone.
    EXPECT_EQ(parser.state(), VTSelectParser::StateDone);
}

// The answer is that of the last word only. In "x SELECT" the x alone would answer false, but
// SELECT turns it to true; a lone x with no SELECT before it leaves it false.
TEST(SelectParser, ParseElementsAnswersAsTheLastElement)
{
    const SQLMetadataTokenizerOptions options = sqliteOptions();
    VTSelectParser before(u("x SELECT"), options);
    EXPECT_TRUE(before.parseElements(u("x SELECT"), 0));
    VTSelectParser after(u("SELECT x"), options);
    EXPECT_FALSE(after.parseElements(u("x"), 0));
}

TEST(SelectParser, RangesOutsideTheTextAddNothing)
{
    const SQLMetadataTokenizerOptions options = sqliteOptions();
    VTSelectParser parser(u("SELECT a"), options);
    // The text is 8 characters long. This range would end at 12 and the next one starts before 0,
    // so both are dropped; 7 with length 1 is the letter a and is kept. The parse then finds the
    // same a again, which makes two entries.
    parser.addFieldToken(VTRange(7, 5));
    parser.addTableToken(VTRange(-1, 2));
    parser.addFieldToken(VTRange(7, 1));
    parser.parse();
    EXPECT_EQ(describeColumns(parser), (QStringList{u("a => a AS "), u("a => a AS ")}));
}

// before and after are the words on either side of AS, with white space and comments left out.
struct RawFieldCase
{
    const char* name;
    QString text;
    QStringList before;
    QStringList after;
};

void PrintTo(const RawFieldCase& c, std::ostream* os)
{
    *os << c.name;
}

class SelectParserRawFieldCases : public ::testing::TestWithParam<RawFieldCase> {};

TEST_P(SelectParserRawFieldCases, SplitsAtAs)
{
    const RawFieldCase& c = GetParam();
    const SQLMetadataTokenizerOptions options = sqliteOptions();
    // The parser's own text is empty because parseRawField works on the text it is given and hands
    // its words back through the two lists.
    VTSelectParser parser(QString(), options);
    QStringList before;
    QStringList after;
    EXPECT_TRUE(parser.parseRawField(c.text, before, after));
    EXPECT_EQ(before, c.before);
    EXPECT_EQ(after, c.after);
}

// Join words are dropped in any case. A string is taken as a word and then ends the split: in a AS
// "b c" d the d is lost, and in 's' AS y the alias is. AS counts only as a word of its own, so
// neither the one in a comment nor the start of "alias" separates anything.
INSTANTIATE_TEST_SUITE_P(
    Words, SelectParserRawFieldCases,
    ::testing::Values(RawFieldCase{"plain", u("  a  "), {u("a")}, {}},
                      RawFieldCase{"withAs", u("a AS b"), {u("a")}, {u("b")}},
                      RawFieldCase{"asInAnyCase", u("a as b c"), {u("a")}, {u("b"), u("c")}},
                      RawFieldCase{"joinWordsDropped", u("natural t inner Left RIGHT outer"), {u("t")}, {}},
                      RawFieldCase{"stringEndsSplit", u("'s' AS y"), {u("'s'")}, {}},
                      RawFieldCase{"stringAfterAs", u("a AS \"b c\" d"), {u("a")}, {u("\"b c\"")}},
                      RawFieldCase{"commentsSkipped", u("a /* AS */ AS b"), {u("a")}, {u("b")}},
                      RawFieldCase{"onlyAs", u("AS"), {}, {}},
                      RawFieldCase{"asInsideWordIsAWord", u("alias AS base"), {u("alias")}, {u("base")}},
                      RawFieldCase{"empty", u(""), {}, {}}));

TEST(SelectToken, DescriptionsShowRangeTypeTextNameAndAlias)
{
    // The types are not set here, yet the descriptions show FIELD and TABLE: the two classes bring
    // their own type, while a plain token starts as UNKNOWN with the range {0, 0}.
    VTSelectTokenField field;
    field.setToken(u("b AS total"));
    field.setTokenRange(VTRange(10, 11));
    field.setColumnName(u("b"));
    field.setColumnAlias(u("total"));
    EXPECT_EQ(field.description(), u("{10, 11} (FIELD) - RAW (b AS total) [b] AS {total}"));

    VTSelectTokenTable table;
    table.setToken(u("orders o"));
    table.setTokenRange(VTRange(26, 9));
    table.setTableName(u("orders o"));
    // No alias was set, so the text ends in NO ALIAS instead of AS and a name in braces.
    EXPECT_EQ(table.description(), u("{26, 9} (TABLE) - RAW (orders o) [orders o] NO ALIAS"));

    VTSelectToken token;
    token.setToken(u("x"));
    EXPECT_EQ(token.description(), u("{0, 0} (UNKNOWN) - RAW (x)"));
}

TEST(SelectToken, TypeDisplay)
{
    // Types are plain numbers, so a token can carry one that has no name. 4 is the first behind
    // the named ones and 99 is far off; both must show as an empty string and not as UNKNOWN.
    const struct
    {
        quint64 type;
        const char* display;
    } cases[] = {{0, "UNKNOWN"}, {1, "KEYWORD"}, {2, "FIELD"}, {3, "TABLE"}, {4, ""}, {99, ""}};
    for (const auto& c : cases) {
        VTSelectToken token;
        token.setTokenType(c.type);
        EXPECT_EQ(token.typeDisplay(), u(c.display)) << c.type;
    }
}
