/*
 * Checks how text is cut into words, in terms of ranges that must lie inside the text. Table rows
 * go through splitString with two switches, one for white space and one for symbols, and the
 * returned ranges are sliced back into strings for comparison. A separate test compares raw
 * offsets through the two shorthand calls.
 */
#include "SQLHighlighter.h"
#include "Utf8Text.h"

#include <gtest/gtest.h>

namespace {

struct WordSplitCase
{
    const char* name;
    QString text;
    bool byWhiteSpace;
    bool andSymbols;
    QStringList words;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// WordSplitCase; without it a failing case would print as raw bytes.
void PrintTo(const WordSplitCase& c, std::ostream* os)
{
    *os << c.name;
}

} // namespace

class SQLHighlighterWordSplitCases : public ::testing::TestWithParam<WordSplitCase> {};

TEST_P(SQLHighlighterWordSplitCases, CutsWords)
{
    const WordSplitCase& c = GetParam();
    QStringList words;
    for (const VTRange& range : SQLHighlighter::splitString(c.text, c.byWhiteSpace, c.andSymbols))
        words.append(c.text.sliced(range.location, range.length));
    EXPECT_EQ(words, c.words);
}

INSTANTIATE_TEST_SUITE_P(
    Words, SQLHighlighterWordSplitCases,
    ::testing::Values(
        WordSplitCase{"empty", u(""), true, true, {}},
        WordSplitCase{"whiteSpaceOnly", u(" \t\r\n "), true, true, {}},
        WordSplitCase{"everySymbolIsAWord", u("a(b)c*d+e,f-g.h/i:j;k=l[m\\n]o"), true, true,
                      {u("a"), u("("), u("b"), u(")"), u("c"), u("*"), u("d"), u("+"), u("e"), u(","),
                       u("f"), u("-"), u("g"), u("."), u("h"), u("/"), u("i"), u(":"), u("j"), u(";"),
                       u("k"), u("="), u("l"), u("["), u("m"), u("\\"), u("n"), u("]"), u("o")}},
        WordSplitCase{"bracesStayInWords", u("{a} <b>"), true, true, {u("{a}"), u("<b>")}},
        WordSplitCase{"whiteSpaceOffKeepsIt", u("a b,c"), false, true, {u("a b"), u(","), u("c")}},
        WordSplitCase{"symbolsOffKeepsThem", u("f(a, b)  c"), true, false, {u("f(a,"), u("b)"), u("c")}},
        WordSplitCase{"nonAsciiSpaceIsPartOfWord", u("a\u00a0b c"), true, true, {u("a\u00a0b"), u("c")}}));

TEST(SQLHighlighterWordSplit, RangesAreInTextOrder)
{
    // In " ab,c " the words sit at 1, 3 and 4; with white space alone, "ab,c" stays one range of
    // length 4 starting at 1.
    const QList<VTRange> ranges = SQLHighlighter::splitStringByWhiteSpaceAndSymbols(u(" ab,c "));
    EXPECT_EQ(ranges, (QList<VTRange>{VTRange(1, 2), VTRange(3, 1), VTRange(4, 1)}));
    EXPECT_EQ(SQLHighlighter::splitStringByWhiteSpace(u(" ab,c ")), QList<VTRange>{VTRange(1, 4)});
}
