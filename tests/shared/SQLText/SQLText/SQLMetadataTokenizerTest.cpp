/*
 * Pins down how SQL text is cut into typed tokens under different dialect options. Table rows turn
 * a bit mask into tokenizer options and compare the tokens, written as "type:text", with the
 * expected list. The remaining tests use the tokenizer directly: its tokens must follow each other
 * without gaps, a stop request or stop index must end the run, and the options it was built with
 * must be its own copy.
 */
#include "EditorTestSupport.h"
#include "SQLMetadataTokenizer.h"
#include "VTException.h"
#include "Utf8Text.h"

#include <gtest/gtest.h>

namespace {

// Each dialect switch has its own bit, so a case can combine them with |. SQLite is 1 + 16 + 32 =
// 49, and SQLite | Variables gives 53. A new flag has to take the next free power of two or it
// would switch on others too.
enum OptionFlag {
    Plain = 0,
    Nested = 1,
    Hash = 2,
    Variables = 4,
    Escapes = 8,
    Brackets = 16,
    Backquotes = 32,
    SQLite = Nested | Brackets | Backquotes,
};

struct TokenizerCase
{
    // Also becomes part of the generated test name, so it must be unique within the table and hold
    // only letters, digits and underscores.
    const char* name;
    QString text;
    int flags;
    // The number before the colon is the token type: 0 plain code, 1 line comment, 2 block
    // comment, 3 single-quoted string, 4 double-quoted text, 5 variable, 6 number, 7 bracketed or
    // backquoted name.
    QStringList expected; // "type:text"
};

void PrintTo(const TokenizerCase& c, std::ostream* os)
{
    *os << c.name;
}

// Every switch is set explicitly from its bit, a non-zero mask result converting to true, so no
// case depends on the defaults of the options class. The stop index and the cancelled state are
// left as constructed.
SQLMetadataTokenizerOptions optionsFor(int flags)
{
    SQLMetadataTokenizerOptions options;
    options.setAllowNestedMultilineComments(flags & Nested);
    options.setHashMarksAreComments(flags & Hash);
    options.setIncludeMSSQLVariables(flags & Variables);
    options.setBackslashEscapesInStrings(flags & Escapes);
    options.setSquareBracketsQuoteIdentifiers(flags & Brackets);
    options.setBackquotesQuoteIdentifiers(flags & Backquotes);
    return options;
}

} // namespace

class SQLMetadataTokenizerCases : public ::testing::TestWithParam<TokenizerCase> {};

TEST_P(SQLMetadataTokenizerCases, CutsTheTextIntoTokens)
{
    const TokenizerCase& c = GetParam();
    EXPECT_EQ(describeTokens(c.text, optionsFor(c.flags)), c.expected);
}

// A digit starts a number only at the start of the text, after a separator or after a finished
// token: "a-1" gives "a-" and 1, while "x1" and "a>1" stay plain. A doubled quote ends one string
// and opens the next, so 'it''s' gives two adjacent type 3 tokens. An N right before a quote joins
// the string even at the end of a word, which cuts WHEN'x' into WHE and N'x'. Unterminated
// strings, comments and names run to the end of the text. The lambda names each test after its
// case.
INSTANTIATE_TEST_SUITE_P(
    Tokens, SQLMetadataTokenizerCases,
    ::testing::Values(
        TokenizerCase{"empty", u(""), Plain, {}},
        TokenizerCase{"doubledQuoteGivesTwoStrings", u("SELECT 'it''s'"), Plain,
                      {u("0:SELECT "), u("3:'it'"), u("3:'s'")}},
        TokenizerCase{"nationalPrefix", u("N'x'"), Plain, {u("3:N'x'")}},
        TokenizerCase{"nationalPrefixAfterWord", u("WHEN'x'"), Plain, {u("0:WHE"), u("3:N'x'")}},
        TokenizerCase{"backslashEscapesWhereEnabled", u("'it\\'s'"), Escapes, {u("3:'it\\'s'")}},
        TokenizerCase{"escapedBackslashEndsString", u("'a\\\\' b"), Escapes, {u("3:'a\\\\'"), u("0: b")}},
        TokenizerCase{"sqliteBackslashIsPlain", u("'C:\\' ; SELECT 1"), Nested,
                      {u("3:'C:\\'"), u("0: ; SELECT "), u("6:1")}},
        TokenizerCase{"sqliteBackslashBeforeQuoteCloses", u("'it\\'s'"), Nested,
                      {u("3:'it\\'"), u("0:s"), u("3:'")}},
        TokenizerCase{"doubleQuotedIdentifiers", u("\"a\"\"b\" x"), Plain,
                      {u("4:\"a\""), u("4:\"b\""), u("0: x")}},
        TokenizerCase{"numberAfterSeparator", u("a-1"), Plain, {u("0:a-"), u("6:1")}},
        TokenizerCase{"digitInWord", u("x1"), Plain, {u("0:x1")}},
        TokenizerCase{"digitAfterComparison", u("a>1"), Plain, {u("0:a>1")}},
        TokenizerCase{"decimalPointSplitsNumber", u("1.5"), Plain, {u("6:1"), u("0:."), u("6:5")}},
        TokenizerCase{"hexNumber", u("0x1F"), Plain, {u("6:0x1F")}},
        TokenizerCase{"hexWithoutDigits", u("0xZ"), Plain, {u("6:0"), u("0:xZ")}},
        TokenizerCase{"upperCaseXIsNoHex", u("0X1F"), Plain, {u("6:0"), u("0:X1F")}},
        TokenizerCase{"anyFirstDigitStartsHex", u("1x2"), Plain, {u("6:1x2")}},
        TokenizerCase{"lineCommentToEnd", u("SELECT -- c"), Plain, {u("0:SELECT "), u("1:-- c")}},
        TokenizerCase{"lineCommentTakesCRLF", u("-- c\r\nx"), Plain, {u("1:-- c\r\n"), u("0:x")}},
        TokenizerCase{"nestedComment", u("/* a /* b */ c */ d"), Nested, {u("2:/* a /* b */ c */"), u("0: d")}},
        TokenizerCase{"unnestedComment", u("/* a /* b */ c */ d"), Plain, {u("2:/* a /* b */"), u("0: c */ d")}},
        TokenizerCase{"commentAfterNumber", u("SELECT 1/* x */ FROM t"), Nested,
                      {u("0:SELECT "), u("6:1"), u("2:/* x */"), u("0: FROM t")}},
        TokenizerCase{"adjacentComments", u("/* a *//* b */"), Plain, {u("2:/* a */"), u("2:/* b */")}},
        TokenizerCase{"starAfterComment", u("/* a */* 2"), Plain, {u("2:/* a */"), u("0:* "), u("6:2")}},
        TokenizerCase{"slashStarSlashStaysOpen", u("/*/ x */"), Plain, {u("2:/*/ x */")}},
        TokenizerCase{"unterminatedComment", u("x /* y"), Nested, {u("0:x "), u("2:/* y")}},
        TokenizerCase{"variableOff", u("@a b"), Plain, {u("0:@a b")}},
        TokenizerCase{"variableOn", u("@a b"), Variables, {u("5:@a"), u("0: b")}},
        TokenizerCase{"variableInsideWord", u("x@a"), Variables, {u("0:x@a")}},
        TokenizerCase{"variableAfterNumber", u("1@a"), Variables, {u("6:1"), u("0:@a")}},
        TokenizerCase{"variableEndsAtQuote", u("(@a'x'"), Variables, {u("0:("), u("5:@a"), u("3:'x'")}},
        TokenizerCase{"hashOff", u("#x"), Plain, {u("0:#x")}},
        TokenizerCase{"hashOn", u("#x\ny"), Hash, {u("1:#x\n"), u("0:y")}},
        TokenizerCase{"hashAfterNumber", u("1#x"), Hash, {u("6:1"), u("0:#x")}},
        TokenizerCase{"unterminatedString", u("'abc"), Plain, {u("3:'abc")}},
        TokenizerCase{"numberThenLineComment", u("1--x"), Plain, {u("6:1"), u("1:--x")}},
        TokenizerCase{"nonAsciiSpaceIsNoSeparator", u("x\u00a01"), Plain, {u("0:x\u00a01")}},
        TokenizerCase{"nonAsciiDigitIsNoDigit", u("(\u0661"), Plain, {u("0:(\u0661")}},
        TokenizerCase{"emojiInString", u("SELECT '\U0001F600;'"), Plain,
                      {u("0:SELECT "), u("3:'\U0001F600;'")}},
        // Bracketed and backquoted names, where the dialect has them: whatever they
        // hold is one name.
        TokenizerCase{"bracketedName", u("SELECT [order;x] FROM t"), SQLite,
                      {u("0:SELECT "), u("7:[order;x]"), u("0: FROM t")}},
        TokenizerCase{"quoteInBracketedName", u("[it's] 'x'"), SQLite, {u("7:[it's]"), u("0: "), u("3:'x'")}},
        TokenizerCase{"commentOpenersInBracketedName", u("[a--b/*c\"] 1"), SQLite,
                      {u("7:[a--b/*c\"]"), u("0: "), u("6:1")}},
        TokenizerCase{"bracketsDoNotNest", u("[a[b]]"), SQLite, {u("7:[a[b]"), u("0:]")}},
        TokenizerCase{"adjacentBracketedNames", u("[a][b]"), SQLite, {u("7:[a]"), u("7:[b]")}},
        TokenizerCase{"backquotedName", u("`a;b` x"), SQLite, {u("7:`a;b`"), u("0: x")}},
        TokenizerCase{"doubledBackquoteGivesTwoNames", u("`a``b'c`"), SQLite, {u("7:`a`"), u("7:`b'c`")}},
        TokenizerCase{"unterminatedBracketedName", u("x [a;b"), SQLite, {u("0:x "), u("7:[a;b")}},
        TokenizerCase{"bracketedNameAfterNumber", u("1[a'b]"), SQLite, {u("6:1"), u("7:[a'b]")}},
        TokenizerCase{"backquotedNameAfterVariable", u("@v`a`"), SQLite | Variables, {u("5:@v"), u("7:`a`")}},
        TokenizerCase{"bracketsInStringsAndComments", u("'[' \"`\" -- [\n/* ` */"), SQLite,
                      {u("3:'['"), u("0: "), u("4:\"`\""), u("0: "), u("1:-- [\n"), u("2:/* ` */")}},
        TokenizerCase{"bracketsAreCodeWithoutTheOption", u("[it's] x"), Backquotes, {u("0:[it"), u("3:'s] x")}},
        TokenizerCase{"backquotesAreCodeWithoutTheOption", u("`a'b` x"), Brackets, {u("0:`a"), u("3:'b` x")}}),
    [](const ::testing::TestParamInfo<TokenizerCase>& info) { return std::string(info.param.name); });

// Callers can rebuild the text by joining the tokens only if each one starts where the previous
// one ended. The text mixes strings, a hex number, a nested comment, a line comment and a variable
// so that many state changes are crossed.
TEST(SQLMetadataTokenizerTest, TokensCoverTheTextWithoutGapsOrEmptyTokens)
{
    const QString text = QStringLiteral("SELECT \"a\", 'b''c', 0x1F, 2.5 /* x /* y */ */ -- z\nFROM t WHERE N'q' = @v");
    SQLMetadataTokenizerOptions options = sqliteTokenizerOptions();
    options.setIncludeMSSQLVariables(true);
    qsizetype position = 0;
    for (const SQLParserStringType& token : SQLMetadataTokenizer(text, options).allTokens()) {
        // Position holds the end of the previous token, 0 at first; a gap or an overlap shows up
        // here, and lost text at the end shows up in the check after the loop.
        EXPECT_EQ(token.range().location, position);
        EXPECT_GT(token.range().length, 0);
        position = token.range().end();
    }
    EXPECT_EQ(position, text.size());
}

// Setting stop in the callback marks the tokenizer's own options as cancelled, and that mark
// outlives the call. A later allTokens on the same object therefore yields nothing, so a new run
// needs a new tokenizer.
TEST(SQLMetadataTokenizerTest, StopFlagEndsTheRunForGood)
{
    SQLMetadataTokenizer tokenizer(QStringLiteral("SELECT 'a', 1 -- x"), SQLMetadataTokenizerOptions());
    int calls = 0;
    // The text holds several tokens, so a count of 1 proves that the flag is looked at right after
    // the first callback.
    tokenizer.enumerateTokensWithBlock([&](SQLParserStringType&, bool& stop) {
        ++calls;
        stop = true;
    });
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(tokenizer.tokenizerOptions().isCancelled());
    EXPECT_TRUE(tokenizer.allTokens().isEmpty());
}

// Stopping does not cut the text short: whatever token is open at the stop index is stretched to
// the end, so the tokens still cover everything.
TEST(SQLMetadataTokenizerTest, StopIndexEndsTheRunWithTheOpenTokenReachingTheEnd)
{
    SQLMetadataTokenizerOptions options;
    // Index 8 is the a inside the quotes. The string opened at 7 is already the current token, so
    // it takes in " FROM t" as well, and its closing quote no longer ends it.
    options.setStopPreParserAtIndex(8);
    EXPECT_EQ(describeTokens(QStringLiteral("SELECT 'a' FROM t"), options),
              (QStringList{QStringLiteral("0:SELECT "), QStringLiteral("3:'a' FROM t")}));
    // A stop index on the slash of a closing "*/" still stops the run.
    options.setStopPreParserAtIndex(4);
    // The comment occupies 0 to 4 and still closes properly. Everything after it becomes one plain
    // token, in which 'y' is not recognised as a string.
    EXPECT_EQ(describeTokens(QStringLiteral("/* */ x 'y'"), options),
              (QStringList{QStringLiteral("2:/* */"), QStringLiteral("0: x 'y'")}));
}

// A cancelled run cannot be started again, so the constructor refuses such options by throwing
// rather than giving an empty result.
TEST(SQLMetadataTokenizerTest, CancelledOptionsAreAProgrammingError)
{
    SQLMetadataTokenizerOptions options;
    options.setCancelled(true);
    try {
        SQLMetadataTokenizer tokenizer(QStringLiteral("x"), options);
        // Reached only if the constructor did not throw; without it the test would pass silently
        // in that case.
        FAIL() << "no exception";
    } catch (const VTException& e) {
        // Matched as a substring, letter for letter, so changing the wording of the exception
        // means changing this text too.
        EXPECT_TRUE(e.reason().contains(QStringLiteral("Cannot be initalized with a cancelled tokenzier.")))
            << e.what();
    }
}

// The options are changed after construction, and the tokenizer must not notice: otherwise a
// caller reusing its options object could cancel or alter a run that belongs to someone else.
TEST(SQLMetadataTokenizerTest, KeepsItsOwnCopyOfTheOptions)
{
    SQLMetadataTokenizerOptions options = sqliteTokenizerOptions();
    options.setStopPreParserAtIndex(3);
    SQLMetadataTokenizer tokenizer(QStringLiteral("a 'b'"), options);
    options.setCancelled(true);
    options.setAllowNestedMultilineComments(false);
    EXPECT_FALSE(tokenizer.tokenizerOptions().isCancelled());
    EXPECT_TRUE(tokenizer.tokenizerOptions().allowNestedMultilineComments());
    EXPECT_EQ(tokenizer.tokenizerOptions().stopPreParserAtIndex(), 3);
    // Index 3 is the b inside the quotes, so the result is "a " and "'b'". Had the later cancel
    // reached the tokenizer, the list would be empty.
    EXPECT_EQ(tokenizer.allTokens().size(), 2);

    // Copying keeps the run state too, so a copy of cancelled options is itself cancelled and
    // cannot be used to build a tokenizer.
    const SQLMetadataTokenizerOptions copy(options);
    EXPECT_TRUE(copy.isCancelled());
    EXPECT_EQ(copy.stopPreParserAtIndex(), 3);
}
