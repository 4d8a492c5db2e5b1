// How the XML and HTML tokenizers cut texts, and that a run begun where they say a text
// is in character data goes on as a whole run does.

#include "HTMLPreParser.h"
#include "MarkupTestSupport.h"
#include "XMLPreParser.h"
#include "MarkupDialect.h"

#include <QStringList>

#include <random>

#include <gtest/gtest.h>

namespace {

// Tests the tokenizers in two ways. A table gives short texts with the exact tokens expected,
// written as strings so that a failure can be read at once. Random markup is then cut once from
// its start and again from each place where the tokenizer says a run may begin, and the second run
// must repeat the rest of the first. The table goes through parseString of the two pre-parsers,
// the random test through enumerateTokens of their common base, which hands tokens to a callback.
struct CutCase
{
    const char* name;
    Dialect dialect;
    QString text;
    // "type:text" per token; a trailing "/" marks a closing-element token, a trailing
    // "#" a CDATA one.
    QStringList tokens;
};

void PrintTo(const CutCase& c, std::ostream* os)
{
    *os << c.name;
}

// A template because the two pre-parsers return lists of different token classes. For "</a>" the
// first line is "1:<//": type 1, the text "</", then the closing mark. Should a token carry both
// marks, "/" comes before "#". Positions don't appear in the lines, only the text that the ranges
// cut out.
template <class Token>
QStringList describe(const QList<Token>& tokens, const QString& text)
{
    QStringList lines;
    for (const Token& token : tokens) {
        QString line = QString::number(token.type()) + QLatin1Char(':')
            + text.mid(token.range().location, token.range().length);
        if (token.isClosingElement())
            line += QLatin1Char('/');
        if (token.isCData())
            line += QLatin1Char('#');
        lines.append(line);
    }
    return lines;
}

// Each call makes its own pre-parser, so nothing can pass from one case to the next.
QStringList cut(Dialect dialect, const QString& text)
{
    if (dialect == Dialect::XML)
        return describe(XMLPreParser().parseString(text), text);
    return describe(HTMLPreParser().parseString(text), text);
}

} // namespace

class MarkupCutTest : public ::testing::TestWithParam<CutCase> {};

TEST_P(MarkupCutTest, CutsTheTextIntoTokens)
{
    const CutCase& c = GetParam();
    EXPECT_EQ(cut(c.dialect, c.text), c.tokens);
}

// Types: 0 unclassified, 1 markup, 2 element name, 3 character data, 4 attribute name,
// 5 attribute value, 6 comment, 7 script, 8 style.
INSTANTIATE_TEST_SUITE_P(
    Cases, MarkupCutTest,
    ::testing::Values(
        CutCase{"Empty", Dialect::XML, "", {}},
        CutCase{"ElementWithAttributes", Dialect::XML, "<row id=\"1\" name='a b'>x</row>",
                {"1:<", "2:row", "0: ", "4:id", "1:=", "5:\"1\"", "0: ", "4:name", "1:=", "5:'a b'", "1:>", "3:x",
                 "1:<//", "2:row/", "1:>/"}},
        CutCase{"SelfClosingAndSpaces", Dialect::XML, "<a b = 'c' />", {"1:<", "2:a", "0: ", "4:b", "0: ", "1:=",
                                                                       "0: ", "5:'c'", "0: ", "1:/>"}},
        CutCase{"Declaration", Dialect::XML, "<?xml version=\"1.0\"?>\n<r/>",
                {"1:<?", "2:xml", "0: ", "4:version", "1:=", "5:\"1.0\"", "1:?>", "3:\n", "1:<", "2:r", "1:/>"}},
        CutCase{"Comment", Dialect::XML, "a<!-- <b> -->c", {"3:a", "6:<!-- <b> -->", "3:c"}},
        CutCase{"UnterminatedCommentRunsToTheEnd", Dialect::XML, "<!-- a <b>", {"6:<!-- a <b>"}},
        CutCase{"XMLShortCommentIsOpen", Dialect::XML, "<!-->x", {"6:<!-->x"}},
        CutCase{"CommentOpenerInPieces", Dialect::XML, "<!-x", {"1:<!-", "2:x"}},
        CutCase{"CData", Dialect::XML, "<a><![CDATA[<b>&]]]]>tail</a>",
                {"1:<", "2:a", "1:>", "1:<![CDATA[", "3:<b>&]]#", "1:]]>", "3:tail", "1:<//", "2:a/", "1:>/"}},
        CutCase{"UnterminatedCDataRunsToTheEnd", Dialect::XML, "<![CDATA[x<y", {"1:<![CDATA[", "3:x<y#"}},
        CutCase{"CDataOpenerInPieces", Dialect::XML, "<![CDA x", {"1:<![CDA", "0: ", "4:x"}},
        CutCase{"Doctype", Dialect::XML, "<!DOCTYPE r>", {"1:<!", "2:DOCTYPE", "0: ", "4:r", "1:>"}},
        CutCase{"UnquotedValue", Dialect::XML, "<a b=c/>", {"1:<", "2:a", "0: ", "4:b", "1:=", "5:c", "1:/>"}},
        CutCase{"XMLValueStopsBeforeATag", Dialect::XML, "<a b=\"c<d>", {"1:<", "2:a", "0: ", "4:b", "1:=", "5:\"c",
                                                                        "1:<", "2:d", "1:>"}},
        CutCase{"TagLeftOpen", Dialect::XML, "<a <b>", {"1:<", "2:a", "0: ", "1:<", "2:b", "1:>"}},
        CutCase{"StrayCharactersInATag", Dialect::XML, "<a 1b / ?>", {"1:<", "2:a", "0: 1", "4:b", "0: ", "0:/", "0: ",
                                                                     "1:?>"}},
        CutCase{"NoName", Dialect::XML, "< >", {"1:<", "0: ", "1:>"}},
        CutCase{"UnicodeNames", Dialect::XML, "<été ü='x'/>", {"1:<", "2:été", "0: ", "4:ü", "1:=", "5:'x'", "1:/>"}},
        CutCase{"LoneLessThanAtTheEnd", Dialect::XML, "a<", {"3:a", "1:<"}},
        CutCase{"HTMLScript", Dialect::HTML, "<script type=x>if (a<b) f('</p>');</script>",
                {"1:<", "2:script", "0: ", "4:type", "1:=", "5:x", "1:>", "7:if (a<b) f('</p>');", "1:<//",
                 "2:script/", "1:>/"}},
        CutCase{"HTMLStyleEndTagInAnyCase", Dialect::HTML, "<STYLE>p{}</Style>",
                {"1:<", "2:STYLE", "1:>", "8:p{}", "1:<//", "2:Style/", "1:>/"}},
        CutCase{"HTMLUnterminatedScript", Dialect::HTML, "<script>a</scrip", {"1:<", "2:script", "1:>",
                                                                              "7:a</scrip"}},
        CutCase{"HTMLEmptyScript", Dialect::HTML, "<script></script>", {"1:<", "2:script", "1:>", "1:<//",
                                                                        "2:script/", "1:>/"}},
        CutCase{"HTMLSelfClosedScriptHasNoBody", Dialect::HTML, "<script/>x", {"1:<", "2:script", "1:/>", "3:x"}},
        CutCase{"HTMLScriptEndTagOpensNoBody", Dialect::HTML, "</script>x", {"1:<//", "2:script/", "1:>/", "3:x"}},
        CutCase{"HTMLShortComments", Dialect::HTML, "<!-->a<!--->b", {"6:<!-->", "3:a", "6:<!--->", "3:b"}},
        CutCase{"HTMLHasNoCData", Dialect::HTML, "<![CDATA[x]]>", {"1:<!", "0:[", "4:CDATA", "0:[", "4:x", "0:]]",
                                                                  "1:>"}},
        CutCase{"HTMLValueMayHoldATag", Dialect::HTML, "<a title=\"<b>\">", {"1:<", "2:a", "0: ", "4:title", "1:=",
                                                                            "5:\"<b>\"", "1:>"}}),
    [](const ::testing::TestParamInfo<CutCase>& info) { return std::string(info.param.name); });

namespace {

// What is kept of a token after the callback returns: just enough to tell whether two runs cut the
// text alike.
struct TokenRun
{
    quint64 type;
    VTRange range;
    // QList's own == needs this to compare the runs element by element.
    bool operator==(const TokenRun& other) const { return type == other.type && range == other.range; }
};

// Collects the tokens of a run begun at `from`. The ranges are expected to count from the start of
// the whole text, not from `from`; the comparison with the tail of a whole run rests on that. The
// callback leaves its stop flag alone, so the run goes to the end.
QList<TokenRun> runFrom(const VTMarkupTokenizer& tokenizer, const QString& text, qsizetype from)
{
    QList<TokenRun> runs;
    tokenizer.enumerateTokens(text, from, [&runs](VTMarkupParserStringType& token, bool&) {
        runs.append(TokenRun{token.type(), token.range()});
    });
    return runs;
}

} // namespace

// Every place the tokenizer names as character data (or a tag's start) is one where a
// run may begin and give the rest of a whole run; and the tokens cover the text.
TEST(MarkupTokenizerTest, RunsBegunInCharacterDataGoOnAsAWholeRun)
{
    const XMLPreParser xml;
    const HTMLPreParser html;
    std::mt19937 random(7031);
    for (int round = 0; round < 300; ++round) {
        const QString text = randomMarkup(random, 40);
        // The casts give both pointers one type, without which the braced list could not be looped
        // over. Both tokenizers get the same text.
        for (const VTMarkupTokenizer* tokenizer : {static_cast<const VTMarkupTokenizer*>(&xml),
                                                   static_cast<const VTMarkupTokenizer*>(&html)}) {
            const QList<TokenRun> whole = runFrom(*tokenizer, text, 0);
            // End of the text covered so far. Each token must begin exactly there, which rules out
            // gaps and overlaps: for "a<b" it goes 0, 1, 2, 3.
            qsizetype covered = 0;
            for (const TokenRun& run : whole) {
                ASSERT_EQ(run.range.location, covered) << text.toStdString();
                // An empty token would slip through the location check, and would also blur the
                // choice between k and k + 1 below.
                ASSERT_GT(run.range.length, 0) << text.toStdString();
                covered = run.range.end();
            }
            // Without this a run that gave up early would pass, as the loop only looks at tokens
            // that were reported.
            ASSERT_EQ(covered, text.size());
            for (qsizetype k = 0; k < whole.size(); ++k) {
                const TokenRun& run = whole.at(k);
                const QString tokenText = text.mid(run.range.location, run.range.length);
                // Stays -1 for a token that offers no place to begin, such as one in the middle of
                // a tag.
                qsizetype from = -1;
                // A token that opens a tag offers its own start, another one may offer its end.
                // The second question also needs the character that follows, a null QChar at the
                // end of the text.
                if (VTMarkupTokenizer::opensTag(run.type, tokenText))
                    from = run.range.location;
                else if (tokenizer->endsInCharacterData(run.type, tokenText,
                                                        run.range.end() < text.size() ? text.at(run.range.end())
                                                                                      : QChar()))
                    from = run.range.end();
                if (from < 0)
                    continue;
                const QList<TokenRun> rest = runFrom(*tokenizer, text, from);
                // Starting at the token's own place, the rest includes token k; starting at its
                // end, it begins with k + 1. In "a<b>c" the "<" is token 1 and gives mid(1), while
                // ">" is token 3 and gives mid(4). A start at the end of the text must yield no
                // tokens.
                const QList<TokenRun> expected = whole.mid(from == run.range.location ? k : k + 1);
                ASSERT_TRUE(rest == expected) << "from " << from << " in " << text.toStdString();
            }
        }
    }
}

// The callback sets the flag on its second call. The text has more than two tokens, so a run that
// ignored the flag would call again and leave `seen` above 2.
TEST(MarkupTokenizerTest, StoppingEndsTheRun)
{
    int seen = 0;
    XMLPreParser().enumerateTokens(QStringLiteral("<a>b</a>"), 0, [&seen](VTMarkupParserStringType&, bool& stop) {
        stop = ++seen == 2;
    });
    EXPECT_EQ(seen, 2);
}
