// What the SQL highlighter does when the incremental base asks it: word colours,
// unterminated tokens, bracket matching, and the comment and string tests.

#include "HighlighterTestSupport.h"
#include "TestSupport.h"
#include "SQLHighligherDelegate.h"
#include "VTHighlightableAttributedString.h"

#include <QTextCursor>

#include <gtest/gtest.h>

namespace {

// Checks the SQL rules of the highlighter: which colour a word or literal takes, which tokens
// count as unterminated, where a bracket's partner is, and whether a caret stands in a comment or
// string. Word colours come from keyword and function lists passed to updateKeywordCache() and
// from names supplied by a delegate, for which NamesSource stands in; highlightString() then
// colours a text without any document. The parameterised suites use a bare highlighter and a table
// of cases. The position tests bind a highlighter to a document, because they ask about the tokens
// kept for its text.
class NamesSource : public SQLHighligherDelegate
{
public:
    QStringList tableNames() override { return tables; }
    QStringList columnNames() override { return columns; }
    std::optional<QStringList> schemaNames() override { return schemas; }
    // Offers "x" and counts the calls. The first test has an x in its text and expects it plain
    // and the count 0, so both would show it if these names were asked for.
    std::optional<QStringList> userFunctions() override
    {
        ++userFunctionCalls;
        return QStringList{QStringLiteral("x")};
    }

    QStringList tables;
    QStringList columns;
    // Unset unless a test fills it, which is different from an empty list.
    std::optional<QStringList> schemas;
    int userFunctionCalls = 0;
};

// The colour of each character of `text` as highlightString gives it, per word.
QColor colorOf(const VTMutableAttributedString& coloured, const QString& word)
{
    // Reads the first character of the first occurrence, so the word must be in the text and must
    // not turn up earlier inside another word: "t" would be found in "select".
    return colorAt(coloured, coloured.string().indexOf(word));
}

} // namespace

class SQLHighlighterRulesTest : public ::testing::Test
{
protected:
    // Members are initialised in the order of their declaration, so the theme exists before it is
    // handed over here. Tests build the word cache after this, and its colours are then those of
    // m_theme.
    SQLHighlighterRulesTest()
    {
        m_highlighter.setTheme(m_theme);
        m_highlighter.setSqlPreParsingOptions(sqliteOptions());
    }

    CoderTheme::Pointer m_theme = testTheme();
    SQLHighlighter m_highlighter;
};

TEST_F(SQLHighlighterRulesTest, WordsTakeTheColoursOfTheirListsIgnoringCase)
{
    NamesSource names;
    names.tables = {QStringLiteral("t")};
    names.columns = {QStringLiteral("Price")};
    names.schemas = QStringList{QStringLiteral("main")};
    // The delegate has to be in place before updateKeywordCache(), which builds the word colours
    // from its names as well as from the two lists passed in.
    m_highlighter.setSqlDelegate(&names);
    m_highlighter.updateKeywordCache({QStringLiteral("SELECT"), QStringLiteral("FROM")}, {QStringLiteral("count")});

    const VTMutableAttributedString coloured =
        m_highlighter.highlightString(QStringLiteral("select count(x), PRICE from main.t"), *m_theme);

    EXPECT_EQ(colorOf(coloured, QStringLiteral("select")), m_theme->keywordColor());
    EXPECT_EQ(colorAt(coloured, 5), m_theme->keywordColor()); // the whole word
    EXPECT_EQ(colorOf(coloured, QStringLiteral("from")), m_theme->keywordColor());
    EXPECT_EQ(colorOf(coloured, QStringLiteral("count")), m_theme->functionColor());
    EXPECT_EQ(colorOf(coloured, QStringLiteral("PRICE")), m_theme->columnNameColor());
    EXPECT_EQ(colorOf(coloured, QStringLiteral("main")), m_theme->schemaColor());
    // The table "t" is read by its index, the last one, because a search for it would stop at the
    // t of "select".
    EXPECT_EQ(colorAt(coloured, coloured.string().size() - 1), m_theme->tableNameColor());
    for (const QString& plain : {QStringLiteral("("), QStringLiteral("x"), QStringLiteral(")"), QStringLiteral(","),
                                 QStringLiteral(".")})
        EXPECT_EQ(colorOf(coloured, plain), m_theme->plainTextColor()) << plain.toStdString();
    EXPECT_FALSE(colorAt(coloured, 6).isValid()); // white space is not coloured
    EXPECT_EQ(names.userFunctionCalls, 0);
}

TEST_F(SQLHighlighterRulesTest, TheLookupFindsEveryNameWhateverTheLocaleOrder)
{
    // Names of one length that the locale and a plain case-insensitive comparison put
    // in different orders ("_" and digits against letters).
    NamesSource names;
    // Seven names of three characters, which all land in the same group of the cache. If sorting
    // and lookup compared names differently, some of them would be missed.
    names.tables = {QStringLiteral("a_b"), QStringLiteral("a1b"), QStringLiteral("a2b"), QStringLiteral("aab"),
                    QStringLiteral("abb"), QStringLiteral("A_C"), QStringLiteral("z9z")};
    m_highlighter.setSqlDelegate(&names);
    m_highlighter.updateKeywordCache({}, {});
    for (const QString& name : names.tables) {
        // The added "x" is in no list. It shows that a word next to a found name does not take
        // that name's colour.
        const VTMutableAttributedString coloured = m_highlighter.highlightString(name + QStringLiteral(" x"), *m_theme);
        EXPECT_EQ(colorAt(coloured, 0), m_theme->tableNameColor()) << name.toStdString();
        EXPECT_EQ(colorAt(coloured, name.size() + 1), m_theme->plainTextColor());
    }
    // Has to stop the test when it fails, as the next line reads through the optional.
    ASSERT_TRUE(m_highlighter.keywordCache().has_value());
    EXPECT_EQ(m_highlighter.keywordCache()->size(), names.tables.size());
    EXPECT_EQ(m_highlighter.keywordCacheByLength().value(3).size(), names.tables.size());
}

// The words of a large schema are sorted on a queue: the colours built before stay until
// the new ones arrive, the arrival is told, and only the last call's colours land.
TEST_F(SQLHighlighterRulesTest, TheWordColoursOfALargeSchemaArriveFromAQueueLastCallWinning)
{
    NamesSource names;
    // The columns alone reach the number of words handled at once; the table and the keyword bring
    // the total above it, so the work goes to the queue.
    for (int i = 0; i < SQLHighlighter::WordsColouredAtOnce; ++i)
        names.columns << QStringLiteral("c%1").arg(i);
    names.tables = {QStringLiteral("orders")};
    m_highlighter.setSqlDelegate(&names);
    // Colours a text of one word with whatever word colours are in place at the moment of the
    // call, so the same word can be asked about before and after an arrival.
    const auto colourOf = [this](const QString& word) {
        return colorAt(m_highlighter.highlightString(word, *m_theme), 0);
    };
    m_highlighter.updateKeywordCache({QStringLiteral("SELECT")}, {});
    int arrivals = 0;
    // Connecting after the call misses nothing: no events are handled until pumpUntil() below, and
    // the next check confirms that no colours have arrived yet.
    QObject::connect(&m_highlighter, &VTSyntaxHighlighter::wordColoursChanged, [&arrivals] { ++arrivals; });
    EXPECT_FALSE(m_highlighter.keywordCache().has_value()) << "nothing before the first colours arrive";
    EXPECT_EQ(colourOf(QStringLiteral("select")), m_theme->plainTextColor());
    ASSERT_TRUE(TestSupport::pumpUntil([&arrivals] { return arrivals > 0; }));
    EXPECT_EQ(colourOf(QStringLiteral("select")), m_theme->keywordColor());
    EXPECT_EQ(colourOf(QStringLiteral("orders")), m_theme->tableNameColor());
    // Exists as a column only while WordsColouredAtOnce is at least 2000.
    EXPECT_EQ(colourOf(QStringLiteral("c1999")), m_theme->columnNameColor());

    // Two calls in a row: the first one's colours never land.
    names.tables = {QStringLiteral("invoices")};
    m_highlighter.updateKeywordCache({QStringLiteral("SELECT")}, {});
    EXPECT_EQ(colourOf(QStringLiteral("orders")), m_theme->tableNameColor()) << "the earlier colours stay meanwhile";
    names.tables = {QStringLiteral("payments")};
    // Follows the previous call without any events handled in between, so the first request is
    // already out of date when results can arrive.
    m_highlighter.updateKeywordCache({QStringLiteral("SELECT")}, {});
    // Starts the count anew, so that it covers the two calls above and not the first arrival.
    arrivals = 0;
    ASSERT_TRUE(TestSupport::pumpUntil([&arrivals] { return arrivals > 0; }));
    // Leaves time for a late result of the first call. Without this wait the count of 1 would only
    // say that one result had come so far.
    TestSupport::pumpEvents(100);
    EXPECT_EQ(arrivals, 1);
    EXPECT_EQ(colourOf(QStringLiteral("payments")), m_theme->tableNameColor());
    // The new colours replace the old ones and are not added to them: neither the skipped
    // "invoices" nor the earlier "orders" keeps a table colour.
    EXPECT_EQ(colourOf(QStringLiteral("invoices")), m_theme->plainTextColor());
    EXPECT_EQ(colourOf(QStringLiteral("orders")), m_theme->plainTextColor());
}

TEST_F(SQLHighlighterRulesTest, WithoutWordColoursWordsArePlainButLiteralsAndCommentsAreNot)
{
    EXPECT_FALSE(m_highlighter.keywordCache().has_value());
    SQLMetadataTokenizerOptions options = sqliteOptions();
    // Without this option "@v" would not be cut as a variable, and sqliteOptions() does not set
    // it.
    options.setIncludeMSSQLVariables(true);
    m_highlighter.setSqlPreParsingOptions(options);

    const VTMutableAttributedString coloured = m_highlighter.highlightString(
        QStringLiteral("select 'a', \"b\", 12, @v -- note\n/* block */"), *m_theme);

    // A keyword needs the word cache, which was not built here. The colours checked below follow
    // from the type of the token alone.
    EXPECT_EQ(colorOf(coloured, QStringLiteral("select")), m_theme->plainTextColor());
    EXPECT_EQ(colorOf(coloured, QStringLiteral("'a'")), m_theme->stringColor());
    EXPECT_EQ(colorOf(coloured, QStringLiteral("\"b\"")), m_theme->stringColor());
    EXPECT_EQ(colorOf(coloured, QStringLiteral("12")), m_theme->numberColor());
    EXPECT_EQ(colorOf(coloured, QStringLiteral("@v")), m_theme->variableColor());
    EXPECT_EQ(colorOf(coloured, QStringLiteral("-- note")), m_theme->commentColor());
    EXPECT_EQ(colorOf(coloured, QStringLiteral("block")), m_theme->commentColor());
}

TEST_F(SQLHighlighterRulesTest, QuotesInsideBracketedAndBackquotedNamesOpenNoString)
{
    NamesSource names;
    names.tables = {QStringLiteral("actor")};
    m_highlighter.setSqlDelegate(&names);
    m_highlighter.updateKeywordCache({QStringLiteral("select")}, {});

    const QString text = QStringLiteral("select [it's], `a'b`, [actor] -- x\n, 'y'");
    const VTMutableAttributedString coloured = m_highlighter.highlightString(text, *m_theme);

    // If both inner quotes counted, a string would run from the one in "it's" to the one in "a'b"
    // and cover the a. If just the second counted, the string would run on to the quote before y
    // and cover ", [". Each word here catches one such mistake.
    for (const QString& word : {QStringLiteral("it's"), QStringLiteral("a'b"), QStringLiteral(", [")})
        EXPECT_NE(colorOf(coloured, word), m_theme->stringColor()) << word.toStdString();
    // The name is looked up without its brackets, so it still finds its table.
    EXPECT_EQ(colorOf(coloured, QStringLiteral("actor")), m_theme->tableNameColor());
    EXPECT_EQ(colorOf(coloured, QStringLiteral("-- x")), m_theme->commentColor());
    EXPECT_EQ(colorOf(coloured, QStringLiteral("'y'")), m_theme->stringColor());
}

TEST_F(SQLHighlighterRulesTest, PlainWordsTakeTheHighlightersOwnTheme)
{
    m_highlighter.updateKeywordCache({QStringLiteral("select")}, {});
    CoderTheme::Pointer other = testTheme();
    other->setPlainTextColor(QColor(0x77, 0x77, 0x77));
    other->setStringColor(QColor(0x11, 0x22, 0x33));

    // Three sources meet in this text: the plain word takes the highlighter's theme, the string
    // takes the theme passed in, and the keyword takes the colour stored in the cache.
    const VTMutableAttributedString coloured = m_highlighter.highlightString(QStringLiteral("select a, 'b'"), *other);

    EXPECT_EQ(colorOf(coloured, QStringLiteral("a")), m_theme->plainTextColor());
    EXPECT_EQ(colorOf(coloured, QStringLiteral("'b'")), other->stringColor());
    // The word colours are those of the theme the cache was built with.
    EXPECT_EQ(colorOf(coloured, QStringLiteral("select")), m_theme->keywordColor());
}

TEST_F(SQLHighlighterRulesTest, ALongTokenIsColouredOnlyWhereItIsDrawn)
{
    m_highlighter.updateKeywordCache({QStringLiteral("select")}, {});
    const QString text = QStringLiteral("select x, ") + QLatin1Char('\'') + QString(19998, QLatin1Char('a'))
        + QLatin1Char('\'');
    // The tokens are made by hand, so the colouring is tested without the tokenizer. The code
    // takes 0 to 9 and the string 10 to 20009, the end of the text.
    const VTTokenizerToken code(SQLParsingStateUnknown, VTRange(0, 10));
    const VTTokenizerToken string(SQLParsingStateSingleQuoteString, VTRange(10, 20000));
    VTMutableAttributedString coloured(text);
    VTHighlightableAttributedString target(&coloured);
    // Ends inside the string, so of its 20,000 characters only 10 to 999 may be coloured.
    const VTRange visible(0, 1000);

    m_highlighter.highlightParserStringType(code, target, *m_theme, visible);
    m_highlighter.highlightParserStringType(string, target, *m_theme, visible);

    EXPECT_EQ(colorAt(coloured, 0), m_theme->keywordColor());
    EXPECT_EQ(colorAt(coloured, 7), m_theme->plainTextColor());
    EXPECT_EQ(colorAt(coloured, 10), m_theme->stringColor());
    EXPECT_EQ(colorAt(coloured, 999), m_theme->stringColor());
    EXPECT_FALSE(colorAt(coloured, 1000).isValid());
    EXPECT_FALSE(colorAt(coloured, 20009).isValid());

    // A token of 10,000 characters is coloured whole.
    const VTTokenizerToken shorter(SQLParsingStateSingleQuoteString, VTRange(10, 10000));
    // The same visible range as before, but at exactly 10,000 characters the range no longer
    // limits the colouring: it reaches 10009, far beyond 1000. The token's range decides this, not
    // the text below it, which is still the long string.
    m_highlighter.highlightParserStringType(shorter, target, *m_theme, visible);
    EXPECT_EQ(colorAt(coloured, 10009), m_theme->stringColor());
}

namespace {

struct ExpandCase
{
    const char* name;
    // The tokenizer state of the token. It decides which closing mark is looked for.
    quint64 type;
    // The token's whole text, including its opening mark and, where there is one, its closing
    // mark.
    QString text;
    // True when the token lacks its end, so that text typed after it would still belong to it.
    bool open;
};

void PrintTo(const ExpandCase& c, std::ostream* os)
{
    *os << c.name;
}

} // namespace

class SQLHighlighterExpand : public ::testing::TestWithParam<ExpandCase> {};

TEST_P(SQLHighlighterExpand, TellsUnterminatedTokens)
{
    const ExpandCase& c = GetParam();
    SQLHighlighter highlighter;
    // The range covers the whole text, so the last character of the text is the last of the token.
    const VTTokenizerToken token(c.type, VTRange(0, c.text.size()));
    EXPECT_EQ(highlighter.needsToExpandParserStringType(token, c.text), c.open);
}

INSTANTIATE_TEST_SUITE_P(
    Tokens, SQLHighlighterExpand,
    ::testing::Values(ExpandCase{"closedString", SQLParsingStateSingleQuoteString, QStringLiteral("'abc'"), false},
                      ExpandCase{"openString", SQLParsingStateSingleQuoteString, QStringLiteral("'abc"), true},
                      ExpandCase{"loneQuote", SQLParsingStateSingleQuoteString, QStringLiteral("'"), true},
                      ExpandCase{"prefixedString", SQLParsingStateSingleQuoteString, QStringLiteral("N'x'"), false},
                      ExpandCase{"closedIdentifier", SQLParsingStateDoubleQuoteString, QStringLiteral("\"a b\""), false},
                      ExpandCase{"openIdentifier", SQLParsingStateDoubleQuoteString, QStringLiteral("\"a b"), true},
                      ExpandCase{"loneDoubleQuote", SQLParsingStateDoubleQuoteString, QStringLiteral("\""), true},
                      ExpandCase{"closedComment", SQLParsingStateMultiLineComment, QStringLiteral("/* x */"), false},
                      ExpandCase{"slashStarSlash", SQLParsingStateMultiLineComment, QStringLiteral("/*/"), true},
                      ExpandCase{"openComment", SQLParsingStateMultiLineComment, QStringLiteral("/* x"), true},
                      ExpandCase{"emptyComment", SQLParsingStateMultiLineComment, QStringLiteral("/**/"), false},
                      ExpandCase{"lineCommentWithBreak", SQLParsingStateSingleLineComment, QStringLiteral("-- a\n"),
                                 false},
                      ExpandCase{"lineCommentWithReturn", SQLParsingStateSingleLineComment, QStringLiteral("-- a\r"),
                                 false},
                      ExpandCase{"lineCommentAtTheEnd", SQLParsingStateSingleLineComment, QStringLiteral("-- a"),
                                 true},
                      ExpandCase{"closedBracketedName", SQLParsingStateQuotedIdentifier, QStringLiteral("[a'b]"),
                                 false},
                      ExpandCase{"openBracketedName", SQLParsingStateQuotedIdentifier, QStringLiteral("[a`"), true},
                      ExpandCase{"loneBracket", SQLParsingStateQuotedIdentifier, QStringLiteral("["), true},
                      ExpandCase{"closedBackquotedName", SQLParsingStateQuotedIdentifier, QStringLiteral("`a]`"),
                                 false},
                      ExpandCase{"openBackquotedName", SQLParsingStateQuotedIdentifier, QStringLiteral("`a]"), true},
                      ExpandCase{"loneBackquote", SQLParsingStateQuotedIdentifier, QStringLiteral("`"), true},
                      ExpandCase{"code", SQLParsingStateUnknown, QStringLiteral("select '"), false},
                      ExpandCase{"number", SQLParsingStateNumeric, QStringLiteral("12"), false}),
    [](const ::testing::TestParamInfo<ExpandCase>& info) { return std::string(info.param.name); });

namespace {

struct BracketCase
{
    const char* name;
    // The bracket whose partner is wanted. It is not part of the text.
    char16_t bracket;
    // What lies on the searched side of the bracket: the text after it when searching right, the
    // text before it when searching left.
    QString text;
    bool right;
    // Index of the partner within the text, or VTNotFound.
    qsizetype expected;
};

void PrintTo(const BracketCase& c, std::ostream* os)
{
    *os << c.name;
}

} // namespace

class SQLHighlighterBrackets : public ::testing::TestWithParam<BracketCase> {};

TEST_P(SQLHighlighterBrackets, FindsThePartnerOutsideStringsAndComments)
{
    const BracketCase& c = GetParam();
    SQLHighlighter highlighter;
    EXPECT_EQ(highlighter.findMatchingBracket(QChar(c.bracket), c.text, 0, c.right), c.expected);
}

// Nested pairs are counted off first. In "f(x), (y)) z" the pairs at 1 and 3 and at 6 and 8 cancel
// out, so the partner is at 9; searching left in "x ((a) b" the bracket at 3 belongs to the one at
// 5, which leaves 2. A character that is no bracket finds nothing, even with a bracket in the
// text.
INSTANTIATE_TEST_SUITE_P(
    Brackets, SQLHighlighterBrackets,
    ::testing::Values(
        BracketCase{"rightSkipsAString", u'(', QStringLiteral("a ')' b) c"), true, 7},
        BracketCase{"rightSkipsComments", u'(', QStringLiteral("a -- )\n /* ) */ )"), true, 16},
        BracketCase{"rightCountsNesting", u'(', QStringLiteral("f(x), (y)) z"), true, 9},
        BracketCase{"leftSkipsAString", u')', QStringLiteral("(a '(' b"), false, 0},
        BracketCase{"leftCountsNesting", u')', QStringLiteral("x ((a) b"), false, 2},
        BracketCase{"squareBrackets", u'[', QStringLiteral("a [b] ] c"), true, 6},
        BracketCase{"braces", u'}', QStringLiteral("{ \"}\" x"), false, 0},
        BracketCase{"noPartner", u'(', QStringLiteral("a ')' b"), true, VTNotFound},
        BracketCase{"notABracket", u'x', QStringLiteral("x)"), true, VTNotFound}),
    [](const ::testing::TestParamInfo<BracketCase>& info) { return std::string(info.param.name); });

class SQLHighlighterPositionsTest : public ::testing::Test
{
protected:
    // Sets no theme and builds no word cache: the questions asked here depend on tokens alone. The
    // options come before invalidateAllSyntax(), which cuts the text by them.
    void bind(const QString& text)
    {
        m_document = plainDocument(text);
        m_highlighter = std::make_unique<SQLHighlighter>(m_document.get());
        m_highlighter->setSqlPreParsingOptions(sqliteOptions());
        m_highlighter->invalidateAllSyntax();
    }

    std::unique_ptr<QTextDocument> m_document;
    std::unique_ptr<SQLHighlighter> m_highlighter;
};

TEST_F(SQLHighlighterPositionsTest, CommentAndStringTests)
{
    // 0         1         2
    // 0123456789012345678901234567
    // select 'abc' -- note\nfrom t
    bind(QStringLiteral("select 'abc' -- note\nfrom t"));
    // Collects one bit per kind met: 1 for a comment, 2 for a string.
    int kind = 0;
    // Receives the start of a token, not the position asked about: 9 lies in the string that
    // starts at 7.
    qsizetype first = 0;

    EXPECT_TRUE(m_highlighter->arePositionsInCommentOrString({9}, &kind, &first));
    EXPECT_EQ(kind, 2);
    EXPECT_EQ(first, 7);

    kind = 0;
    // Position 16 is in the comment and 10 in the string, so both bits are set, 1 + 2 = 3.
    EXPECT_TRUE(m_highlighter->arePositionsInCommentOrString({16, 10}, &kind, &first));
    EXPECT_EQ(kind, 3);
    EXPECT_EQ(first, 7); // the first in ascending order

    kind = 4; // kinds are added to what the caller brings
    EXPECT_TRUE(m_highlighter->arePositionsInCommentOrString({16}, &kind, &first));
    EXPECT_EQ(kind, 5);
    EXPECT_EQ(first, 13);

    // One position in code is enough for a false answer: 9 is in the string, but 24 is not.
    EXPECT_FALSE(m_highlighter->arePositionsInCommentOrString({9, 24}, nullptr, &first));
    EXPECT_FALSE(m_highlighter->arePositionsInCommentOrString({3}, nullptr, nullptr));
    EXPECT_FALSE(m_highlighter->arePositionsInCommentOrString({0}, nullptr, nullptr));
    // With no positions there is none outside, so the answer is true for a text that has tokens.
    // An empty text gives false, as a later test shows.
    EXPECT_TRUE(m_highlighter->arePositionsInCommentOrString({}, nullptr, nullptr));
    // Just past a closed string the caret is outside it.
    EXPECT_FALSE(m_highlighter->arePositionsInCommentOrString({12}, nullptr, nullptr));

    // Completion may open exactly where the caret is not in a comment or string: 17 is in the
    // comment, 24 in the code after it.
    EXPECT_FALSE(m_highlighter->shouldAutoCompleteTriggerForPositions({17}));
    EXPECT_TRUE(m_highlighter->shouldAutoCompleteTriggerForPositions({24}));
}

TEST_F(SQLHighlighterPositionsTest, ACaretJustPastAClosedStringOrCommentIsOutsideIt)
{
    struct Case
    {
        const char* name;
        QString text;
        // A caret stands before the character of the same index, so one equal to the text's length
        // is at the very end.
        qsizetype caret;
        bool inside;
        int kind;
        qsizetype first;
    };
    // An end mark puts the caret after it outside, while a token without its end keeps the caret
    // inside even at the end of the text. In "select 'abc'" caret 12 is outside and 11, before the
    // closing quote, is inside; in the same text without that quote 11 is the end and still
    // inside. A line comment ends only with its line end.
    const Case cases[] = {
        {"closedStringAtTheEnd", QStringLiteral("select 'abc'"), 12, false, 0, VTNotFound},
        {"closedStringBeforeABracket", QStringLiteral("values ('x')"), 11, false, 0, VTNotFound},
        {"emptyStringBeforeABracket", QStringLiteral("('')"), 3, false, 0, VTNotFound},
        {"closedQuotedName", QStringLiteral("(\"x\")"), 4, false, 0, VTNotFound},
        {"insideBeforeTheClosingQuote", QStringLiteral("select 'abc'"), 11, true, 2, 7},
        {"openStringAtTheEnd", QStringLiteral("select 'abc"), 11, true, 2, 7},
        {"openStringBeforeABracket", QStringLiteral("('x)"), 4, true, 2, 1},
        {"aLoneQuoteOpensAString", QStringLiteral("select '"), 8, true, 2, 7},
        {"closedBlockComment", QStringLiteral("/* a */"), 7, false, 0, VTNotFound},
        {"openBlockComment", QStringLiteral("x /* a"), 6, true, 1, 2},
        {"lineCommentWithoutItsLineEnd", QStringLiteral("x -- a"), 6, true, 1, 2},
        {"pastTheLineEndOfALineComment", QStringLiteral("-- a\nx"), 5, false, 0, VTNotFound},
    };
    for (const Case& c : cases) {
        // Names the case in each failure message, since all cases share the same checks.
        SCOPED_TRACE(c.name);
        bind(c.text);
        int kind = 0;
        qsizetype first = VTNotFound;
        EXPECT_EQ(m_highlighter->arePositionsInCommentOrString({c.caret}, &kind, &first), c.inside);
        // The kind and start listed for outside cases are placeholders and are not compared.
        if (c.inside) {
            EXPECT_EQ(kind, c.kind);
            EXPECT_EQ(first, c.first);
        }
        EXPECT_EQ(m_highlighter->shouldAutoCompleteTriggerForPositions({c.caret}), !c.inside);
    }

    bind(QStringLiteral("select a"));
    // Caret 8 is at the end of the text, where the last token is code, so an unfinished word does
    // not count as an open string.
    EXPECT_FALSE(m_highlighter->arePositionsInCommentOrString({8}, nullptr, nullptr));
    EXPECT_TRUE(m_highlighter->shouldAutoCompleteTriggerForPositions({8}));
}

TEST_F(SQLHighlighterPositionsTest, NothingIsInACommentOfAnEmptyText)
{
    bind(QString());
    // The same empty list of positions gives true for a text with tokens.
    EXPECT_FALSE(m_highlighter->arePositionsInCommentOrString({}, nullptr, nullptr));
    EXPECT_TRUE(m_highlighter->shouldAutoCompleteTriggerForPositions({0}));
}

TEST_F(SQLHighlighterPositionsTest, AQuoteInsideABracketedNameOpensNoString)
{
    // Completion opens after the name and inside it, as it does in code.
    bind(QStringLiteral("select [it's] x"));
    // Had the quote at 10 opened a string, it would have no end, and the caret at 15, the end of
    // the text, would be inside it.
    EXPECT_FALSE(m_highlighter->arePositionsInCommentOrString({15}, nullptr, nullptr));
    EXPECT_TRUE(m_highlighter->shouldAutoCompleteTriggerForPositions({15}));
    bind(QStringLiteral("select `o'k`, [it's], x"));
    // Both carets stand after the quote but before the closing mark of their name: 11 is before
    // the second backquote, 18 before the s of "it's".
    EXPECT_TRUE(m_highlighter->shouldAutoCompleteTriggerForPositions({11}));
    EXPECT_TRUE(m_highlighter->shouldAutoCompleteTriggerForPositions({18}));
}

TEST_F(SQLHighlighterPositionsTest, TokenisesInTheDialectOfItsOptions)
{
    bind(QStringLiteral("select 1 # not a comment\n"));
    // The hash mark is code here, so the tokens are "select ", the number, and all the rest.
    EXPECT_EQ(m_highlighter->syntaxHighlightEntries().size(), 3);
    SQLMetadataTokenizerOptions mysql;
    mysql.setHashMarksAreComments(true);
    m_highlighter->setSqlPreParsingOptions(mysql);
    // New options need a new run over the text, because the tokens kept so far were cut by the old
    // ones.
    m_highlighter->invalidateAllSyntax();
    const VTSyntaxTokenList& tokens = m_highlighter->syntaxHighlightEntries();
    // The blank before the hash mark is now a token of its own, followed by the comment. The check
    // stops the test on failure, as the next line reads the fourth token.
    ASSERT_EQ(tokens.size(), 4);
    EXPECT_EQ(tokens.type(3), quint64(SQLParsingStateSingleLineComment));
}
