/*
 * Pins how SQLHighlighter cuts a script into statements or GO batches, strips comments and tells
 * statement kinds. Tables of named cases drive the parameterized suites: an instantiation feeds
 * structs to its TEST_P, whose body makes the call and compares the result with the expectation
 * stored in the struct. Plain tests cover what the tables leave out: a cancelled split, ranges
 * checked against texts, one delimiter step with its in-out arguments, and the two regular
 * expressions. Statement splitting, comment removal and kind checks run with the SQLite options,
 * GO batches with default ones. The tests share no mutable state, so their order does not matter.
 */
#include "EditorTestSupport.h"
#include "SQLHighlighter.h"
#include "Utf8Text.h"

#include <gtest/gtest.h>

namespace {

// One row of the statement table. The fields are filled by position in the braces below, so their
// order here must match the rows.
struct SplitCase
{
    // Becomes the last part of the test's name. GoogleTest accepts letters, digits and underscores
    // there and aborts on a duplicate, so a new row needs a fresh name without blanks or dashes.
    const char* name;
    QString text;
    // The pieces in script order. A piece keeps its delimiter and the blanks before its first
    // word, so "SELECT 1; SELECT 2" gives "SELECT 1;" and " SELECT 2". An empty list means that
    // the text holds no statement.
    QStringList expected;
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the same namespace
// as SplitCase. Without it a failing case would be shown as a dump of the struct's bytes.
void PrintTo(const SplitCase& c, std::ostream* os)
{
    *os << c.name;
}

// Three semicolons, of which just the last ends the statement. The first END closes CASE and the
// second closes BEGIN; taking the first one for the end of the block would cut after "2 END;" and
// leave " END;" as a piece of its own.
const char* const Trigger =
    "CREATE TRIGGER t AFTER INSERT ON a BEGIN INSERT INTO b VALUES (1); SELECT CASE WHEN 1 THEN 2 END; END;";

} // namespace

// Adds nothing to the base class but a suite name of its own, which ties the TEST_P to its
// instantiation. The options are built anew in the test body, so no case can change them for
// another.
class SQLHighlighterSplitCases : public ::testing::TestWithParam<SplitCase> {};

// The comparison is exact, blanks and line ends included. A change that trims the pieces would
// fail here even if it still cut at the right semicolons.
TEST_P(SQLHighlighterSplitCases, SplitsIntoStatements)
{
    const SplitCase& c = GetParam();
    EXPECT_EQ(SQLHighlighter::splitQueriesBySemiQuote(c.text, sqliteTokenizerOptions()), c.expected);
}

// Rows to know before changing the splitter: after a cut, a second ";" makes no piece of its own
// but opens the next, as in "SELECT 1;" and ";SELECT 2". A rest of blanks is dropped, a rest with
// a comment is kept. In 'C:\' the backslash does not escape the quote, so the string ends there
// and the ";" after it cuts. A DELIMITER command stays in the piece of the statement after it:
// "\nDELIMITER ;\nSELECT 2;" is one piece, and from there ";" cuts again.
INSTANTIATE_TEST_SUITE_P(
    Statements, SQLHighlighterSplitCases,
    ::testing::Values(
        SplitCase{"two", u("SELECT 1; SELECT 2"), {u("SELECT 1;"), u(" SELECT 2")}},
        SplitCase{"adjacentDelimiters", u("SELECT 1;;SELECT 2"), {u("SELECT 1;"), u(";SELECT 2")}},
        SplitCase{"delimiterInString", u("SELECT ';' ; SELECT 2;"), {u("SELECT ';' ;"), u(" SELECT 2;")}},
        SplitCase{"delimiterInComments", u("SELECT 1 /* ; */ -- ;\n; SELECT 2;"),
                  {u("SELECT 1 /* ; */ -- ;\n;"), u(" SELECT 2;")}},
        SplitCase{"trailingBlanksDropped", u("SELECT 1; \n \n"), {u("SELECT 1;")}},
        SplitCase{"trailingCommentKept", u("SELECT 1; -- done"), {u("SELECT 1;"), u(" -- done")}},
        SplitCase{"empty", u(""), {}},
        SplitCase{"blanksOnly", u("  \n "), {}},
        SplitCase{"crlf", u("SELECT 1;\r\nSELECT 2;"), {u("SELECT 1;"), u("\r\nSELECT 2;")}},
        SplitCase{"sqliteStringWithBackslash", u("SELECT 'C:\\'; SELECT 2;"), {u("SELECT 'C:\\';"), u(" SELECT 2;")}},
        SplitCase{"triggerWithCase", u(Trigger) + u(" SELECT 3;"), {u(Trigger), u(" SELECT 3;")}},
        SplitCase{"triggerEndIf", u("CREATE PROCEDURE p() BEGIN IF x THEN SELECT 1; END IF; SELECT 2; END; SELECT 3;"),
                  {u("CREATE PROCEDURE p() BEGIN IF x THEN SELECT 1; END IF; SELECT 2; END;"), u(" SELECT 3;")}},
        SplitCase{"nestedBlocks", u("CREATE PROCEDURE p() BEGIN BEGIN SELECT 1; END; SELECT 2; END; SELECT 3;"),
                  {u("CREATE PROCEDURE p() BEGIN BEGIN SELECT 1; END; SELECT 2; END;"), u(" SELECT 3;")}},
        SplitCase{"repeatUntil", u("CREATE PROCEDURE p() BEGIN REPEAT SET x = x + 1; UNTIL x > 3 END REPEAT; END; CALL p();"),
                  {u("CREATE PROCEDURE p() BEGIN REPEAT SET x = x + 1; UNTIL x > 3 END REPEAT; END;"), u(" CALL p();")}},
        // A BEGIN that starts a transaction opens no block.
        SplitCase{"beginTransaction", u("BEGIN TRANSACTION; INSERT INTO t VALUES (1); COMMIT;"),
                  {u("BEGIN TRANSACTION;"), u(" INSERT INTO t VALUES (1);"), u(" COMMIT;")}},
        SplitCase{"beginSemicolon", u("BEGIN; SELECT 1; END;"), {u("BEGIN;"), u(" SELECT 1;"), u(" END;")}},
        SplitCase{"beginBlankSemicolon", u("begin ; select 1; commit;"), {u("begin ;"), u(" select 1;"), u(" commit;")}},
        SplitCase{"beginImmediate", u("BEGIN IMMEDIATE; SELECT 1; COMMIT;"), {u("BEGIN IMMEDIATE;"), u(" SELECT 1;"), u(" COMMIT;")}},
        SplitCase{"beginDeferred", u("begin deferred transaction; select 1;"), {u("begin deferred transaction;"), u(" select 1;")}},
        SplitCase{"beginExclusiveAfterComment", u("BEGIN /* c */ EXCLUSIVE; SELECT 1;"),
                  {u("BEGIN /* c */ EXCLUSIVE;"), u(" SELECT 1;")}},
        SplitCase{"beginWork", u("BEGIN WORK; SELECT 1;"), {u("BEGIN WORK;"), u(" SELECT 1;")}},
        SplitCase{"beginAtEnd", u("SELECT 1; BEGIN\n"), {u("SELECT 1;"), u(" BEGIN\n")}},
        SplitCase{"endTransactionClosesNothing", u("BEGIN TRANSACTION; SELECT 1; END TRANSACTION; SELECT 2; SELECT 3;"),
                  {u("BEGIN TRANSACTION;"), u(" SELECT 1;"), u(" END TRANSACTION;"), u(" SELECT 2;"), u(" SELECT 3;")}},
        SplitCase{"transactionAroundTrigger",
                  u("BEGIN; CREATE TRIGGER tr AFTER INSERT ON a BEGIN SELECT 1; END; COMMIT;"),
                  {u("BEGIN;"), u(" CREATE TRIGGER tr AFTER INSERT ON a BEGIN SELECT 1; END;"), u(" COMMIT;")}},
        // BEGIN, END, CASE and UNTIL count only as whole words.
        SplitCase{"wordsInsideNames",
                  u("CREATE TRIGGER tr AFTER UPDATE ON a BEGIN UPDATE b SET end_date = casefold, until_x = begin_y; "
                    "INSERT INTO c VALUES (2); END; SELECT 3;"),
                  {u("CREATE TRIGGER tr AFTER UPDATE ON a BEGIN UPDATE b SET end_date = casefold, until_x = begin_y; "
                     "INSERT INTO c VALUES (2); END;"),
                   u(" SELECT 3;")}},
        SplitCase{"caseInParentheses",
                  u("CREATE TRIGGER tr AFTER INSERT ON a BEGIN SELECT (CASE WHEN new.x THEN 1 ELSE 2 END); SELECT 5; END; SELECT 3;"),
                  {u("CREATE TRIGGER tr AFTER INSERT ON a BEGIN SELECT (CASE WHEN new.x THEN 1 ELSE 2 END); SELECT 5; END;"),
                   u(" SELECT 3;")}},
        SplitCase{"endRightAfterDelimiter", u("CREATE TRIGGER tr AFTER INSERT ON a BEGIN SELECT 1;END; SELECT 3;"),
                  {u("CREATE TRIGGER tr AFTER INSERT ON a BEGIN SELECT 1;END;"), u(" SELECT 3;")}},
        SplitCase{"qualifiedEndColumn", u("CREATE TRIGGER tr AFTER INSERT ON a BEGIN SELECT t.end FROM t; SELECT 5; END; SELECT 3;"),
                  {u("CREATE TRIGGER tr AFTER INSERT ON a BEGIN SELECT t.end FROM t; SELECT 5; END;"), u(" SELECT 3;")}},
        // DELIMITER, dollar-quoted bodies.
        SplitCase{"delimiterCommand", u("DELIMITER //\nCREATE PROCEDURE p() BEGIN SELECT 1; END//\nDELIMITER ;\nCALL p();"),
                  {u("DELIMITER //\nCREATE PROCEDURE p() BEGIN SELECT 1; END//"), u("\nDELIMITER ;\nCALL p();")}},
        SplitCase{"delimiterMixedCase", u("DeLiMiTeR //\nCREATE TRIGGER tr AFTER INSERT ON a BeGiN SELECT 1; EnD//\nSELECT 2//"),
                  {u("DeLiMiTeR //\nCREATE TRIGGER tr AFTER INSERT ON a BeGiN SELECT 1; EnD//"), u("\nSELECT 2//")}},
        SplitCase{"mixedCaseBlock", u("create trigger tr after insert on a Begin select 1; End; select 2;"),
                  {u("create trigger tr after insert on a Begin select 1; End;"), u(" select 2;")}},
        SplitCase{"delimiterKeepsBlanks", u("DELIMITER //  \nSELECT 1//  SELECT 2//\nSELECT 3"),
                  {u("DELIMITER //  \nSELECT 1//  "), u("SELECT 2//\nSELECT 3")}},
        SplitCase{"delimiterCRLF", u("DELIMITER $$\r\nSELECT 1$$\r\nSELECT 2$$"),
                  {u("DELIMITER $$\r\nSELECT 1$$"), u("\r\nSELECT 2$$")}},
        SplitCase{"delimiterColumnIsNoCommand", u("SELECT delimiter FROM t; SELECT 2;"),
                  {u("SELECT delimiter FROM t;"), u(" SELECT 2;")}},
        SplitCase{"delimiterColumnInTable", u("CREATE TABLE t(id, delimiter TEXT); INSERT INTO t VALUES (1, 'a'); SELECT 1;"),
                  {u("CREATE TABLE t(id, delimiter TEXT);"), u(" INSERT INTO t VALUES (1, 'a');"), u(" SELECT 1;")}},
        SplitCase{"delimiterColumnBeforeTrigger",
                  u("SELECT delimiter FROM t; CREATE TRIGGER tr AFTER INSERT ON a BEGIN SELECT 1; END; SELECT 2;"),
                  {u("SELECT delimiter FROM t;"), u(" CREATE TRIGGER tr AFTER INSERT ON a BEGIN SELECT 1; END;"),
                   u(" SELECT 2;")}},
        SplitCase{"delimiterAfterStatement", u("SELECT 1; DELIMITER //\nSELECT 2//"),
                  {u("SELECT 1;"), u(" DELIMITER //\nSELECT 2//")}},
        SplitCase{"dollarBody",
                  u("CREATE FUNCTION f() RETURNS void AS $$ BEGIN PERFORM 1; END; $$ LANGUAGE plpgsql; SELECT 2;"),
                  {u("CREATE FUNCTION f() RETURNS void AS $$ BEGIN PERFORM 1; END; $$ LANGUAGE plpgsql;"), u(" SELECT 2;")}},
        SplitCase{"namedDollarBody", u("CREATE FUNCTION f() AS $body$ SELECT 1; $body$; SELECT 2;"),
                  {u("CREATE FUNCTION f() AS $body$ SELECT 1; $body$;"), u(" SELECT 2;")}},
        // SQLite's $name parameters and "$" inside names are no dollar tags.
        SplitCase{"dollarParameters", u("SELECT $a, $b; SELECT 1;"), {u("SELECT $a, $b;"), u(" SELECT 1;")}},
        SplitCase{"dollarInNames", u("SELECT a$b, c$d FROM t; SELECT 1;"), {u("SELECT a$b, c$d FROM t;"), u(" SELECT 1;")}},
        // "$" words before block words: the tag search goes on from where it stopped.
        SplitCase{"dollarWordsBeforeCase",
                  u("BEGIN TRANSACTION; SELECT $a, CASE WHEN $b THEN 1 END, $c, CASE WHEN x THEN y END; SELECT 2;"),
                  {u("BEGIN TRANSACTION;"), u(" SELECT $a, CASE WHEN $b THEN 1 END, $c, CASE WHEN x THEN y END;"),
                   u(" SELECT 2;")}},
        SplitCase{"dollarWordsInTrigger",
                  u("CREATE TRIGGER tr AFTER INSERT ON a BEGIN SELECT $a, CASE WHEN $b THEN 1 END; END; SELECT $c; SELECT 3;"),
                  {u("CREATE TRIGGER tr AFTER INSERT ON a BEGIN SELECT $a, CASE WHEN $b THEN 1 END; END;"),
                   u(" SELECT $c;"), u(" SELECT 3;")}},
        SplitCase{"dollarBodyAfterCase",
                  u("SELECT $x, CASE WHEN 1 THEN 2 END FROM t; CREATE FUNCTION f() AS $body$ BEGIN SELECT 1; END; $body$; "
                    "SELECT 2;"),
                  {u("SELECT $x, CASE WHEN 1 THEN 2 END FROM t;"),
                   u(" CREATE FUNCTION f() AS $body$ BEGIN SELECT 1; END; $body$;"), u(" SELECT 2;")}},
        SplitCase{"dollarTagBeforeCase", u("BEGIN TRANSACTION; SELECT $a, $b$ CASE ; $b$, CASE WHEN 1 THEN 2 END; SELECT 3;"),
                  {u("BEGIN TRANSACTION;"), u(" SELECT $a, $b$ CASE ; $b$, CASE WHEN 1 THEN 2 END;"), u(" SELECT 3;")}},
        // DELIMITER commands begin statements, after blanks and comments.
        SplitCase{"delimiterAfterComment", u("SELECT 1; /* c */ DELIMITER //\nSELECT 2// SELECT 3"),
                  {u("SELECT 1;"), u(" /* c */ DELIMITER //\nSELECT 2//"), u(" SELECT 3")}},
        SplitCase{"delimiterAfterLineComment", u("SELECT 1;\n-- note\nDELIMITER //\nSELECT 2//"),
                  {u("SELECT 1;"), u("\n-- note\nDELIMITER //\nSELECT 2//")}},
        SplitCase{"delimiterAfterColumnNamedSo", u("SELECT delimiter FROM t; DELIMITER //\nSELECT 2//"),
                  {u("SELECT delimiter FROM t;"), u(" DELIMITER //\nSELECT 2//")}},
        SplitCase{"delimiterRightAfterSemicolon", u("SELECT 1;DELIMITER //\nSELECT 2; SELECT 3//"),
                  {u("SELECT 1;"), u("DELIMITER //\nSELECT 2; SELECT 3//")}},
        SplitCase{"delimiterAfterString", u("SELECT 'x'; DELIMITER //\nSELECT 2//\nDELIMITER ;\nSELECT 3; SELECT 4;"),
                  {u("SELECT 'x';"), u(" DELIMITER //\nSELECT 2//"), u("\nDELIMITER ;\nSELECT 3;"), u(" SELECT 4;")}},
        SplitCase{"delimiterBackToSemicolon", u("DELIMITER //\nSELECT 1//\nDELIMITER ;\nSELECT 2; SELECT 3;"),
                  {u("DELIMITER //\nSELECT 1//"), u("\nDELIMITER ;\nSELECT 2;"), u(" SELECT 3;")}},
        // Bracketed and backquoted names hold whatever they hold.
        SplitCase{"semicolonInBracketedName", u("SELECT [a;b] FROM t; SELECT 2;"),
                  {u("SELECT [a;b] FROM t;"), u(" SELECT 2;")}},
        SplitCase{"quoteInBracketedName", u("SELECT [it's] FROM t; SELECT 'x;y';"),
                  {u("SELECT [it's] FROM t;"), u(" SELECT 'x;y';")}},
        SplitCase{"quoteInBackquotedName", u("SELECT `it's;` FROM t; SELECT 2;"),
                  {u("SELECT `it's;` FROM t;"), u(" SELECT 2;")}},
        SplitCase{"blockWordsInBracketedNames", u("SELECT [begin], `case` FROM t; SELECT 2;"),
                  {u("SELECT [begin], `case` FROM t;"), u(" SELECT 2;")}},
        SplitCase{"dollarTagInBracketedName", u("SELECT [$$] FROM t; SELECT 2;"),
                  {u("SELECT [$$] FROM t;"), u(" SELECT 2;")}}),
    [](const ::testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

// Cancelling is no error and gives no empty list: the caller gets the text back as a single piece.
// The result alone therefore does not tell a cancelled split from a script with one statement.
TEST(SQLHighlighterSplitTest, CancelledSplitOptionsGiveTheWholeText)
{
    SQLSplitOptions splitOptions;
    // Set before the call, so the split sees the flag from its start. The text has two statements,
    // which makes an ignored flag show up as a list of two.
    splitOptions.setCancelled(true);
    const QString text = QStringLiteral("SELECT 1; SELECT 2;");
    EXPECT_EQ(SQLHighlighter::splitQueriesBySemiQuote(text, sqliteTokenizerOptions(), &splitOptions), QStringList{text});
}

// The range variant has to agree with the text variant cut for cut, so the test checks fixed
// numbers first and then rebuilds the texts from the ranges.
TEST(SQLHighlighterSplitTest, RangesAreTheStatementsWithoutTheirTexts)
{
    const QString text = QStringLiteral("SELECT 1; SELECT ';'; -- x\n \n");
    const QList<VTRange> ranges = SQLHighlighter::splitQueryRangesBySemiQuote(text, sqliteTokenizerOptions());
    // Location and length, each range starting where the one before ends: "SELECT 1;" is 0 to 8, "
    // SELECT ';';" is 9 to 20, and the rest starts at 21. The quoted semicolon at 18 makes no cut.
    // The rest is 8 long because its comment keeps it alive together with the blanks and line
    // feeds after it; 21 + 8 is the full length of 29.
    EXPECT_EQ(ranges, (QList<VTRange>{VTRange(0, 9), VTRange(9, 12), VTRange(21, 8)}));
    QStringList texts;
    // sliced() requires a range inside the text, where mid() would quietly shorten it.
    for (const VTRange& range : ranges)
        texts << text.sliced(range.location, range.length);
    EXPECT_EQ(texts, SQLHighlighter::splitQueriesBySemiQuote(text, sqliteTokenizerOptions()));
}

// Calls a single step of the splitter directly. Its range, statement list and start position are
// in-out arguments, so the test checks what the step leaves in them as well as what it finds.
TEST(SQLHighlighterSplitTest, StepsWorkOnTheGivenRange)
{
    const QString text = QStringLiteral("a;b;c");
    QStringList statements;
    // Start of the piece not yet cut. It moves past each delimiter found: 0, then 2 after "a;",
    // then 4 after "b;".
    qsizetype last = 0;
    // Covers "a;b;" and leaves out the "c" at index 4, although the token passed below spans the
    // full five characters. The range bounds the search, not the token.
    VTRange range(0, 4);
    SQLHighlighter::splitByDelimiter(QStringLiteral(";"), range, text, statements, last,
                                     SQLParserStringType(0, VTRange(0, 5)));
    // The "c" is missing on purpose: the step appends pieces that end in a delimiter, and a rest
    // is left to the caller, who finds its start in last.
    EXPECT_EQ(statements, (QStringList{QStringLiteral("a;"), QStringLiteral("b;")}));
    EXPECT_EQ(last, 4);
    EXPECT_EQ(range, VTRange(3, 1)); // the last search made
}

// The capture is the delimiter itself, so blanks after it belong to it while the carriage return
// and line feed do not. The delimiterKeepsBlanks case rests on this: with "//  " as delimiter,
// "SELECT 1//  " is cut, but "SELECT 2//\n" is not, as its slashes lack the two blanks.
TEST(SQLHighlighterPatternTest, DelimiterPatternStopsAtTheLineEnd)
{
    const auto match = SQLHighlighter::MySQLDelimiterRegularExpression().match(QStringLiteral("delimiter //  \r\nx"));
    // Stops the test when nothing matched, since the capture read next would then be a null string
    // and the failure would mislead.
    ASSERT_TRUE(match.hasMatch());
    EXPECT_EQ(match.captured(1), QStringLiteral("//  "));
}

// Covers both sides of the rule: "go" in either case matches between line feeds or as the whole
// text, but not after other words on its line, nor as the start of a longer word such as GOTO.
TEST(SQLHighlighterPatternTest, GoPatternNeedsALineOfItsOwn)
{
    const QRegularExpression& go = SQLHighlighter::mssqlNewlineRegexSplitter();
    EXPECT_TRUE(go.match(QStringLiteral("x\ngo\n")).hasMatch());
    EXPECT_TRUE(go.match(QStringLiteral("GO")).hasMatch());
    EXPECT_FALSE(go.match(QStringLiteral("x GO\n")).hasMatch());
    EXPECT_FALSE(go.match(QStringLiteral("x\nGOTO y")).hasMatch());
}

// Comment removal.

struct RemoveCommentsCase
{
    const char* name;
    QString text;
    // Exact text after removal, including the "\r\n" put in place of a comment.
    QString expected;
};

void PrintTo(const RemoveCommentsCase& c, std::ostream* os)
{
    *os << c.name;
}

// A separate suite, because its parameter type differs: a fixture derived from TestWithParam takes
// one type of case.
class RemoveCommentsCases : public ::testing::TestWithParam<RemoveCommentsCase> {};

TEST_P(RemoveCommentsCases, ReplacesEachCommentByOneLineEnd)
{
    EXPECT_EQ(SQLHighlighter::removeCommentsFromString(GetParam().text, sqliteTokenizerOptions()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    RemoveComments, RemoveCommentsCases,
    ::testing::Values(RemoveCommentsCase{"lineComment", u("SELECT 1 -- x\nFROM t"), u("SELECT 1 \r\nFROM t")},
                      RemoveCommentsCase{"blockComment", u("a/* b /* c */ */d"), u("a\r\nd")},
                      RemoveCommentsCase{"stringsKept", u("SELECT '--x', \"/*y*/\""), u("SELECT '--x', \"/*y*/\"")},
                      RemoveCommentsCase{"empty", u(""), u("")}),
    [](const ::testing::TestParamInfo<RemoveCommentsCase>& info) { return std::string(info.param.name); });

// Statement kinds.

struct KindCase
{
    const char* name;
    QString statement;
    bool select;
    bool updateOrDelete;
};

void PrintTo(const KindCase& c, std::ostream* os)
{
    *os << c.name;
}

class StatementKindCases : public ::testing::TestWithParam<KindCase> {};

// Both questions are asked of the same statement, so a word added to one group by mistake shows up
// in the other column of the table.
TEST_P(StatementKindCases, TellsTheKindByTheFirstCodeWord)
{
    const KindCase& c = GetParam();
    EXPECT_EQ(SQLHighlighter::isQuerySelectStatement(c.statement, sqliteTokenizerOptions()), c.select);
    EXPECT_EQ(SQLHighlighter::isQueryUpdateOrDeleteStatement(c.statement, sqliteTokenizerOptions()), c.updateOrDelete);
}

// Blanks and comments before the first word are skipped, but a parenthesis is not, so "(SELECT 1)"
// is no select. "WITHOUT x" counts as one although it merely begins like WITH, which pins that a
// longer word can pass too. Empty and blank statements are of neither kind.
INSTANTIATE_TEST_SUITE_P(
    Kinds, StatementKindCases,
    ::testing::Values(KindCase{"commentFirst", u("/* c */ select * from t"), true, false},
                      KindCase{"lineCommentFirst", u("-- c\n  SELECT 1"), true, false},
                      KindCase{"parenthesis", u("(SELECT 1)"), false, false},
                      KindCase{"string", u("'x'"), false, false},
                      KindCase{"number", u("1"), false, false},
                      KindCase{"prefixOnly", u("WITHOUT x"), true, false},
                      KindCase{"values", u("values (1)"), true, false},
                      KindCase{"pragma", u("PRAGMA table_info(t)"), true, true},
                      KindCase{"explain", u("EXPLAIN QUERY PLAN SELECT 1"), true, true},
                      KindCase{"insert", u("INSERT INTO t VALUES (1)"), false, false},
                      KindCase{"update", u("update t set a = 1"), false, true},
                      KindCase{"delete", u("\n DELETE FROM t"), false, true},
                      KindCase{"empty", u(""), false, false},
                      KindCase{"blank", u("  \n"), false, false}),
    [](const ::testing::TestParamInfo<KindCase>& info) { return std::string(info.param.name); });

// GO batches.

struct BatchCase
{
    const char* name;
    QString text;
    // Batches without their GO. The line feed before the GO stays with the batch it ends.
    QStringList expected;
};

void PrintTo(const BatchCase& c, std::ostream* os)
{
    *os << c.name;
}

class BatchSplitCases : public ::testing::TestWithParam<BatchCase> {};

// Runs with default options, unlike the other suites, so the SQLite settings for nested comments
// and quoted names are not applied here.
TEST_P(BatchSplitCases, SplitsAtGoLines)
{
    EXPECT_EQ(SQLHighlighter::splitMSSQLQueries2(GetParam().text, SQLMetadataTokenizerOptions()), GetParam().expected);
}

// A batch closed by a GO loses the line feed after the previous GO, while the rest behind the last
// GO keeps it: "SELECT 2" comes out as "SELECT 2\n" in the first row but as "\nSELECT 2" in the
// second. A GO inside a string or block comment separates nothing. A blank rest is dropped, and a
// blank text gives an empty list.
INSTANTIATE_TEST_SUITE_P(
    Batches, BatchSplitCases,
    ::testing::Values(
        BatchCase{"two", u("SELECT 1\nGO\nSELECT 2\nGO"), {u("SELECT 1\n"), u("SELECT 2\n")}},
        BatchCase{"restIsLastBatch", u("SELECT 1\ngo\nSELECT 2"), {u("SELECT 1\n"), u("\nSELECT 2")}},
        BatchCase{"goInString", u("SELECT '\nGO\n'"), {u("SELECT '\nGO\n'")}},
        BatchCase{"goInComment", u("/*\nGO\n*/ SELECT 1"), {u("/*\nGO\n*/ SELECT 1")}},
        // A line comment ends with its line feed; the GO on the next line still separates.
        BatchCase{"goAfterLineComment", u("SELECT 1 -- note\nGO\nSELECT 2"), {u("SELECT 1 -- note\n"), u("\nSELECT 2")}},
        // A batch that is only GO is no batch.
        BatchCase{"leadingGo", u("GO\nSELECT 1\nGO"), {u("SELECT 1\n")}},
        BatchCase{"blankAfterLastGo", u("SELECT 1\nGO\n \n"), {u("SELECT 1\n")}},
        BatchCase{"blankText", u(" \n"), {}}),
    [](const ::testing::TestParamInfo<BatchCase>& info) { return std::string(info.param.name); });
