// A run resumed where a whole run had a token boundary, or inside a token that allows
// it, delivers what the whole run delivers from there.

#include "EditorTestSupport.h"
#include "SQLMetadataTokenizer.h"
#include "VTException.h"

#include <gtest/gtest.h>

namespace {

// One text with the two tokenizer switches it runs under; name becomes the last part of the test's
// name.
struct ResumeCase
{
    const char* name;
    QString text;
    bool hashComments;
    bool variables;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ResumeCase. Without it a failure would print the raw bytes of the struct.
void PrintTo(const ResumeCase& c, std::ostream* os)
{
    *os << c.name;
}

// Renders a token as its type number, a colon and its text. The text is cut from the full input,
// so a resumed run must deliver ranges relative to the whole text and not to the point where it
// was resumed.
QStringList tail(const QList<SQLParserStringType>& tokens, const QString& text)
{
    QStringList lines;
    for (const SQLParserStringType& token : tokens)
        lines.append(QString::number(token.type()) + QLatin1Char(':')
                     + text.mid(token.range().location, token.range().length));
    return lines;
}

} // namespace

class TokenizerResume : public ::testing::TestWithParam<ResumeCase> {};

// The whole run is the reference. For a token k the text is resumed once at the boundary behind it
// and, where its type allows, at each position inside it; the resumed list must equal the end of
// the whole list.
TEST_P(TokenizerResume, GoesOnAsTheWholeRun)
{
    const ResumeCase& c = GetParam();
    SQLMetadataTokenizerOptions options = sqliteTokenizerOptions();
    options.setHashMarksAreComments(c.hashComments);
    options.setIncludeMSSQLVariables(c.variables);
    const QList<SQLParserStringType> whole = SQLMetadataTokenizer(c.text, options).allTokens();

    // The boundary check is left out for the last token, as no token follows it; resuming at the
    // very end has a test of its own below.
    for (qsizetype k = 0; k < whole.size(); ++k) {
        const SQLParserStringType& token = whole.at(k);
        const quint64 type = token.type();
        // Resumed at the boundary after token k: code, numbers and variables are still open there.
        if (k + 1 < whole.size()) {
            // Tokens of these types could still grow at the boundary, so the resumed run is told
            // their type and start. After other types it starts fresh, with the unknown state and
            // the boundary itself as start.
            const bool open = type == SQLParsingStateUnknown || type == SQLParsingStateNumeric
                || type == SQLParsingStateVariable;
            const qsizetype at = token.range().end();
            // Whether a number is hexadecimal can't be told from its type, so it is passed
            // separately. 0x1F has an x as its second character and gives true, 1.5 gives false;
            // the length check keeps a number of one digit from being judged by the character
            // after it.
            const bool hex = type == SQLParsingStateNumeric && token.range().length >= 2
                && c.text.at(token.range().location + 1) == QLatin1Char('x');
            QList<SQLParserStringType> resumed;
            SQLMetadataTokenizer(c.text, options)
                .enumerateTokensFromIndex(at, open ? type : quint64(SQLParsingStateUnknown),
                                          open ? token.range().location : at, hex,
                                          [&](SQLParserStringType& t, bool&) { resumed.append(t); });
            // An open token is delivered again in full from its own start, so the comparison
            // begins with token k; otherwise it begins with the token after it.
            EXPECT_EQ(tail(resumed, c.text), tail(whole.mid(open ? k : k + 1), c.text)) << "after token " << k;
        }
        // Resumed inside code, a line comment or a string, after the character that opened it.
        const bool resumable = type == SQLParsingStateUnknown || type == SQLParsingStateSingleLineComment
            || type == SQLParsingStateSingleQuoteString || type == SQLParsingStateDoubleQuoteString;
        // A string token may start with a prefix letter, as in N'n'. The quote that opens it is
        // then one character later, and the first position tried is the one behind the quote, two
        // after the token's start.
        const qsizetype opened = token.range().location
            + (type == SQLParsingStateSingleQuoteString && c.text.at(token.range().location) != QLatin1Char('\'') ? 1
                                                                                                                 : 0);
        for (qsizetype at = opened + 1; resumable && at < token.range().end(); ++at) {
            QList<SQLParserStringType> resumed;
            SQLMetadataTokenizer(c.text, options)
                .enumerateTokensFromIndex(at, type, token.range().location, false,
                                          [&](SQLParserStringType& t, bool&) { resumed.append(t); });
            EXPECT_EQ(tail(resumed, c.text), tail(whole.mid(k), c.text)) << "inside token " << k << " at " << at;
        }
    }
}

// The two flags that end a case are hashComments and variables, in that order. GoogleTest builds
// test names from the lambda, so case names must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Texts, TokenizerResume,
    ::testing::Values(
        ResumeCase{"statements", QStringLiteral("select a, 'b''c', \"d\" from t -- x\nwhere n = 0x1F /* y */;"), false,
                   false},
        ResumeCase{"numbersAndSeparators", QStringLiteral("a-1 x1 (2) 1.5 0xZ 12'q'3 N'n' WHEN'x'"), false, false},
        ResumeCase{"hashAfterANumber", QStringLiteral("1#x\n# c\n2 3"), true, false},
        ResumeCase{"variables", QStringLiteral("@a b 1@c (@d) x@e @f'g'"), false, true},
        ResumeCase{"nestedComments", QStringLiteral("1/* a /* b */ c */ d /*/ e */2"), false, false},
        ResumeCase{"unterminatedString", QStringLiteral("x 'abc"), false, false},
        ResumeCase{"quotedNames", QStringLiteral("[a;b] `c``d'` x[e]'f' 1[g]2`h` [i"), false, true}),
    [](const ::testing::TestParamInfo<ResumeCase>& info) { return std::string(info.param.name); });

TEST(TokenizerResumeLimits, ResumingAtTheEndClosesTheOpenToken)
{
    // The quote is at 7 and the text is 10 long, so the string left open is delivered as 3
    // characters from 7 although nothing remains to be read.
    const QString text = QStringLiteral("select 'ab");
    QList<SQLParserStringType> resumed;
    SQLMetadataTokenizer(text, sqliteTokenizerOptions())
        .enumerateTokensFromIndex(text.size(), SQLParsingStateSingleQuoteString, 7, false,
                                  [&](SQLParserStringType& t, bool&) { resumed.append(t); });
    ASSERT_EQ(resumed.size(), 1);
    EXPECT_EQ(resumed.first().range(), VTRange(7, 3));

    // With no token open, start and position are both the end of the text; the empty stretch
    // between them must not come out as a token.
    resumed.clear();
    SQLMetadataTokenizer(text, sqliteTokenizerOptions())
        .enumerateTokensFromIndex(text.size(), SQLParsingStateUnknown, text.size(), false,
                                  [&](SQLParserStringType& t, bool&) { resumed.append(t); });
    EXPECT_TRUE(resumed.isEmpty());
}

// Position 3 is the letter inside the comment. The arguments of a resume carry a position, a type,
// a start and the hexadecimal flag but no nesting depth, and the call throws instead of delivering
// tokens.
TEST(TokenizerResumeLimits, ABlockCommentCannotBeResumedInside)
{
    EXPECT_THROW(SQLMetadataTokenizer(QStringLiteral("/* a */"), sqliteTokenizerOptions())
                     .enumerateTokensFromIndex(3, SQLParsingStateMultiLineComment, 0, false,
                                               [](SQLParserStringType&, bool&) {}),
                 VTException);
}
