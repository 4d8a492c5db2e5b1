// The colours of the XML and HTML highlighters by token type, on coloured copies and on
// screen, and the HTML comment extension rule.

#include "HTMLHighlighter.h"
#include "VTHighlightableAttributedString.h"
#include "MarkupTestSupport.h"
#include "XMLHighlighter.h"
#include "MarkupDialect.h"

#include <memory>

#include <gtest/gtest.h>

namespace {

// Pins down which colour each kind of XML and HTML token gets, and when an HTML token must be
// extended. Highlighters made without a document colour a copy of a sample text, and each case
// looks up a probe in it and compares the colours found there with the theme or with a fixed
// value. A second table feeds hand-made tokens to the extension test. The remaining tests bind an
// HTML highlighter to a document to check display colours, the debug background and the answers it
// gives the editor, and run both highlighters on empty text.
std::unique_ptr<VTSyntaxHighlighter> viewlessHighlighter(Dialect dialect)
{
    if (dialect == Dialect::XML)
        return std::make_unique<XMLHighlighter>();
    return std::make_unique<HTMLHighlighter>();
}

using ColourOf = QColor (*)(const CoderTheme&);

// One probe into a sample and the colour expected there. The expected colour is a function of the
// theme, so the table can be built before a theme exists.
struct ColourCase
{
    // Also becomes part of the test's name, so it must be unique in the table and hold just
    // letters, digits or underscores.
    const char* name;
    Dialect dialect;
    QString text;
    // The first occurrence of `probe` in `text` is checked, character by character (the
    // first blank of the samples is inside their first tag).
    QString probe;
    ColourOf colour; // none: no colour at all
};

void PrintTo(const ColourCase& c, std::ostream* os)
{
    *os << c.name;
}

// Probes match at their first occurrence, so the order inside the samples matters: "p" is found at
// 1 in the opening tag, not in "script", and "</" at 29 in "</p>". Check each probe again after
// changing a sample.
const QString Sample = QStringLiteral("<p id=\"v\"> text <!-- note --></p><script>go()</script><style>b{}</style>");
// Here "r" is found at 1, in the tag name, well before the "r" of "raw" in the CDATA section.
const QString XMLSample = QStringLiteral("<r id=\"v\"> text <!-- note --><![CDATA[raw]]></r>");

} // namespace

class MarkupColourTest : public ::testing::TestWithParam<ColourCase> {};

TEST_P(MarkupColourTest, ColoursTokensByType)
{
    const ColourCase& c = GetParam();
    const CoderTheme::Pointer theme = testTheme();
    const std::unique_ptr<VTSyntaxHighlighter> highlighter = viewlessHighlighter(c.dialect);
    // Tokenises and colours in one call and returns a coloured copy, so no document, view or
    // earlier invalidateAllSyntax() is needed.
    const VTMutableAttributedString coloured = highlighter->highlightString(c.text, *theme);
    const qsizetype at = c.text.indexOf(c.probe);
    // indexOf gives -1 for a probe that is not in the sample. Stopping here keeps the loop from
    // starting at a negative index.
    ASSERT_GE(at, 0);
    for (qsizetype k = at; k < at + c.probe.size(); ++k) {
        // A null function stands for "no colour", which differs from plain text: the character
        // must carry no colour at all.
        if (c.colour)
            EXPECT_EQ(colorAt(coloured, k), c.colour(*theme)) << "at " << k;
        else
            EXPECT_FALSE(colorAt(coloured, k).isValid()) << "at " << k;
    }
}

// The same kind of token can differ by language: element text takes the number colour in HTML but
// the plain text colour in XML. HTML comments, scripts and styles are compared with constants, so
// they must not follow the theme. The generator at the end names each case after its `name` field.
INSTANTIATE_TEST_SUITE_P(
    Cases, MarkupColourTest,
    ::testing::Values(
        ColourCase{"HTMLMarkup", Dialect::HTML, Sample, "<", [](const CoderTheme& t) { return t.columnNameColor(); }},
        ColourCase{"HTMLEndTagMarkup", Dialect::HTML, Sample, "</", [](const CoderTheme& t) { return t.columnNameColor(); }},
        ColourCase{"HTMLElementName", Dialect::HTML, Sample, "p", [](const CoderTheme& t) { return t.columnNameColor(); }},
        ColourCase{"HTMLElementValue", Dialect::HTML, Sample, " text ", [](const CoderTheme& t) { return t.numberColor(); }},
        ColourCase{"HTMLAttributeName", Dialect::HTML, Sample, "id", [](const CoderTheme& t) { return t.keywordColor(); }},
        ColourCase{"HTMLAttributeValue", Dialect::HTML, Sample, "\"v\"",
                   [](const CoderTheme& t) { return t.tableNameColor(); }},
        ColourCase{"HTMLCommentIsFixedGray", Dialect::HTML, Sample, "<!-- note -->",
                   [](const CoderTheme&) { return QColor(0x80, 0x80, 0x80); }},
        ColourCase{"HTMLScriptIsFixedOrange", Dialect::HTML, Sample, "go()",
                   [](const CoderTheme&) { return QColor(0xff, 0x80, 0x00); }},
        ColourCase{"HTMLStyleIsFixedCyan", Dialect::HTML, Sample, "b{}",
                   [](const CoderTheme&) { return QColor(0x00, 0xff, 0xff); }},
        ColourCase{"HTMLUnclassifiedHasNoColour", Dialect::HTML, Sample, " ", nullptr},
        ColourCase{"XMLMarkup", Dialect::XML, XMLSample, "<![CDATA[", [](const CoderTheme& t) { return t.columnNameColor(); }},
        ColourCase{"XMLElementName", Dialect::XML, XMLSample, "r", [](const CoderTheme& t) { return t.columnNameColor(); }},
        ColourCase{"XMLElementValue", Dialect::XML, XMLSample, " text ", [](const CoderTheme& t) { return t.plainTextColor(); }},
        ColourCase{"XMLCDataValue", Dialect::XML, XMLSample, "raw", [](const CoderTheme& t) { return t.plainTextColor(); }},
        ColourCase{"XMLAttributeName", Dialect::XML, XMLSample, "id", [](const CoderTheme& t) { return t.keywordColor(); }},
        ColourCase{"XMLAttributeValue", Dialect::XML, XMLSample, "\"v\"", [](const CoderTheme& t) { return t.stringColor(); }},
        ColourCase{"XMLComment", Dialect::XML, XMLSample, "<!-- note -->", [](const CoderTheme& t) { return t.commentColor(); }},
        ColourCase{"XMLUnclassifiedHasNoColour", Dialect::XML, XMLSample, " ", nullptr}),
    [](const ::testing::TestParamInfo<ColourCase>& info) { return std::string(info.param.name); });

// A token type with the token's full text, and whether the highlighter should ask for more text
// before trusting where that token ends.
struct ExtensionCase
{
    const char* name;
    quint64 type;
    QString text;
    bool needsExtension;
};

void PrintTo(const ExtensionCase& c, std::ostream* os)
{
    *os << c.name;
}

class HTMLExtensionTest : public ::testing::TestWithParam<ExtensionCase> {};

// The token always spans the whole text, {0, size}, so the answer depends on the type and on how
// the text ends.
TEST_P(HTMLExtensionTest, OnlyAnUnterminatedCommentNeedsExtension)
{
    const ExtensionCase& c = GetParam();
    const HTMLHighlighter highlighter;
    EXPECT_EQ(highlighter.needsToExpandParserStringType(VTTokenizerToken(c.type, VTRange(0, c.text.size())), c.text),
              c.needsExtension);
}

// "<!-->" counts as closed because its last three characters are "-->", even though the dashes are
// also those of the opener. "<!-- x --" lacks just the final ">" and is still open. An open
// attribute value or script asks for no extension.
INSTANTIATE_TEST_SUITE_P(
    Cases, HTMLExtensionTest,
    ::testing::Values(ExtensionCase{"ClosedComment", HTMLParsingStateComment, "<!-- x -->", false},
                      ExtensionCase{"ShortClosedComment", HTMLParsingStateComment, "<!-->", false},
                      ExtensionCase{"UnterminatedComment", HTMLParsingStateComment, "<!-- x --", true},
                      ExtensionCase{"BareCommentOpener", HTMLParsingStateComment, "<!--", true},
                      ExtensionCase{"OpenAttributeValue", HTMLParsingStateAttributeValue, "\"abc", false},
                      ExtensionCase{"OpenScript", HTMLParsingStateJavascript, "if (", false},
                      ExtensionCase{"CharacterData", HTMLParsingStateElementValue, "-->x", false}),
    [](const ::testing::TestParamInfo<ExtensionCase>& info) { return std::string(info.param.name); });

// On screen the colours are display formats of the document; with the debug view on,
// each coloured HTML token's background is made clear.
TEST(HTMLHighlighterTest, ColoursOnScreenAndClearsTheBackgroundInTheDebugView)
{
    auto document = plainDocument(QStringLiteral("<b>bold</b>"));
    HTMLHighlighter highlighter(document.get());
    const CoderTheme::Pointer theme = testTheme();
    highlighter.setTheme(theme);
    // Builds the token list that highlightRange() colours from.
    highlighter.invalidateAllSyntax();
    // All 11 characters: "<b>" at 0 to 2, "bold" at 3 to 6 and "</b>" at 7 to 10. Positions 0 and
    // 4 below therefore sample the markup and the element text.
    highlighter.highlightRange(VTRange(0, 11));
    EXPECT_EQ(displayColorAt(*document, 0), theme->columnNameColor());
    EXPECT_EQ(displayColorAt(*document, 4), theme->numberColor());
    // Colouring must not alter the text itself.
    EXPECT_TRUE(document->toPlainText() == QStringLiteral("<b>bold</b>"));

    highlighter.setDebugEnabled(true);
    // A separate attributed string, so the formats checked below come from the single call that
    // follows and not from the earlier colouring of the document.
    VTMutableAttributedString copy(QStringLiteral("<b>bold</b>"));
    VTHighlightableAttributedString target(&copy);
    // The token is made by hand, {3, 4} for "bold", and lies wholly inside the visible range.
    highlighter.highlightParserStringType(VTTokenizerToken(HTMLParsingStateElementValue, VTRange(3, 4)), target,
                                          *theme, VTRange(0, 11));
    const QTextCharFormat format = copy.attributesAtIndex(4);
    // The brush has to be present and fully transparent. Testing alpha alone would not tell a
    // cleared background from one that was never set.
    ASSERT_TRUE(format.hasProperty(QTextFormat::BackgroundBrush));
    EXPECT_EQ(format.background().color().alpha(), 0);
    // Index 0 lies outside the token, so its background must stay unset.
    EXPECT_FALSE(copy.attributesAtIndex(0).hasProperty(QTextFormat::BackgroundBrush));
}

// The editor asks HTML for no comment, string or completion behaviour.
TEST(HTMLHighlighterTest, AnswersNoToTheEditorsTestsAndLeavesTheOutValues)
{
    auto document = plainDocument(QStringLiteral("<!-- comment --><a href=\"x\">"));
    HTMLHighlighter highlighter(document.get());
    highlighter.invalidateAllSyntax();
    // Arbitrary starting values that the calls must leave alone. A caller therefore cannot read a
    // result from them when the answer is false.
    int kind = 5;
    qsizetype first = 42;
    // Position 5 is inside the comment, which covers 0 to 15, and 26 is at the closing quote of
    // the attribute value. Both would be likely places for a yes.
    EXPECT_FALSE(highlighter.arePositionsInCommentOrString({5}, &kind, &first));
    EXPECT_FALSE(highlighter.arePositionsInCommentOrString({26}, &kind, &first));
    EXPECT_EQ(kind, 5);
    EXPECT_EQ(first, 42);
    EXPECT_FALSE(highlighter.shouldAutoCompleteTriggerForPositions({5}));
    // 16 is the start of the "<a" tag, right after the comment.
    EXPECT_FALSE(highlighter.shouldAutoCompleteTriggerForPositions({16}));
}

// Empty text gives no tokens and so no colours.
TEST(MarkupColourTest, EmptyTextHasNoColours)
{
    const CoderTheme::Pointer theme = testTheme();
    // Both highlighters are temporaries without a document; the length is read before they are
    // destroyed.
    EXPECT_EQ(HTMLHighlighter().highlightString(QString(), *theme).length(), 0);
    EXPECT_EQ(XMLHighlighter().highlightString(QString(), *theme).length(), 0);
}
