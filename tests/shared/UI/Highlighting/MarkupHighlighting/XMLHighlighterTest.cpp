// The XML highlighter as the XML cell editor uses it: bound to a live editor it answers
// every question of the editor without raising, whatever is typed; its comment and
// string test, its rule for unterminated tokens and its bracket matching.

#include "MarkupTestSupport.h"
#include "VTHighlightableAttributedString.h"
#include "VTTextView.h"
#include "VTTextViewPreferencesDelegate.h"
#include "XMLHighlighter.h"
#include "XMLPreParser.h"

#include <QApplication>
#include <QKeyEvent>

#include <random>

#include <gtest/gtest.h>

namespace {

// Exercises the XML highlighter in three settings: on a live text view, on a plain document, and
// on its own with the text passed in. In the live test typeSomething changes the text through key
// events or insertions, then askEverything puts the editor's questions to the highlighter; both
// draw from one seeded generator. What counts during that loop is that nothing raises, and only at
// the end is the token list compared with a whole parser run. The other tests check colours,
// positions, open tokens and brackets against fixed answers.
QList<VTTokenizerToken> wholeXMLRun(const QString& text)
{
    QList<VTTokenizerToken> tokens;
    for (const XMLParserStringType& token : XMLPreParser().parseString(text))
        tokens.append(VTTokenizerToken(token.type(), token.range()));
    return tokens;
}

// Every editing switch on, so that typing goes through all of the editor's rules.
class AllSwitchesOn : public VTTextViewPreferencesDelegate
{
public:
    [[nodiscard]] bool isAutocompleteEnabled() const override { return true; }
    [[nodiscard]] bool shouldAutoIndent() const override { return true; }
    [[nodiscard]] bool shouldInsertClosingBracketsAndQuotes() const override { return true; }
};

// sendEvent delivers at once and doesn't take ownership, so the events can live on the stack and
// the widget has handled both when this returns. The text is what a typing key would insert; keys
// such as Backspace leave it empty.
void press(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = QString())
{
    QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(widget, &event);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(widget, &release);
}

// One key press or paste of a user typing XML, with mistakes and second thoughts.
void typeSomething(std::mt19937& random, VTTextView& editor)
{
    // Of a hundred draws about 55 type a piece, 10 an odd character, 10 Backspace, 5 Delete, 8
    // move the caret, 4 undo, 3 type over a selection, 4 paste and 1 replaces everything.
    const int kind = std::uniform_int_distribution<int>(0, 99)(random);
    if (kind < 55) {
        const QString piece = randomMarkup(random, 1);
        // Typed one character at a time, so the highlighter meets each unfinished form: "<!--"
        // passes through "<", "<!" and "<!-". Qt's codes for letter keys are those of the
        // capitals, hence toUpper, and its Return key carries "\r" instead of a newline.
        for (const QChar c : piece) {
            if (c == u'\n')
                press(&editor, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
            else
                press(&editor, int(c.toUpper().unicode()), Qt::NoModifier, QString(c));
        }
    } else if (kind < 65) {
        // Characters no XML text should hold: controls, surrogate halves, symbols.
        const char16_t units[] = {u'\0', u'\t', u'\x1b', u'\xd800', u'\xdc00', u'\xfffe', u'\xfeff', u'&', u'%'};
        // Key 0 names no key, so only the text counts. A string made from a QChar has length 1
        // even for the null character.
        press(&editor, 0, Qt::NoModifier, QString(QChar(units[random() % std::size(units)])));
    } else if (kind < 75) {
        press(&editor, Qt::Key_Backspace);
    } else if (kind < 80) {
        press(&editor, Qt::Key_Delete);
    } else if (kind < 88) {
        const int keys[] = {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down, Qt::Key_Home, Qt::Key_End};
        // Moves the caret, so that later keys also land inside existing tokens and not just at the
        // end.
        press(&editor, keys[random() % std::size(keys)]);
    } else if (kind < 92) {
        press(&editor, Qt::Key_Z, Qt::ControlModifier);
    } else if (kind < 95) {
        // Selects up to two characters to the left, which the ">" then replaces.
        press(&editor, Qt::Key_Left, Qt::ShiftModifier);
        press(&editor, Qt::Key_Left, Qt::ShiftModifier);
        press(&editor, 0, Qt::NoModifier, QStringLiteral(">"));
    } else if (kind < 99) {
        // Puts 25 pieces in as one change, without key events.
        editor.insertPlainText(randomMarkup(random, 25));
    } else {
        editor.selectAll();
        editor.insertPlainText(randomMarkup(random, 10));
    }
}

// Everything the editor, its drawing and its copy command ask of a highlighter.
void askEverything(std::mt19937& random, XMLHighlighter& highlighter, VTTextView& editor)
{
    const QString text = editor.toPlainText();
    const qsizetype caret = editor.textCursor().position();
    // The first question below asks for both results, the second passes nullptr for them and
    // includes a position three past the end. The answers are dropped, since only raising matters
    // here.
    int kind = 0;
    qsizetype first = 0;
    (void)highlighter.arePositionsInCommentOrString({caret}, &kind, &first);
    (void)highlighter.arePositionsInCommentOrString({caret, 0, text.size(), text.size() + 3}, nullptr, nullptr);
    (void)highlighter.shouldAutoCompleteTriggerForPositions({caret});
    // Four pairs of brackets and one character that is none. A search to the right gets the text
    // after the caret, one to the left the text before it.
    for (const QChar bracket : QStringLiteral("()[]{}<>x")) {
        (void)highlighter.findMatchingBracket(bracket, text.mid(caret), caret, true);
        (void)highlighter.findMatchingBracket(bracket, text.left(caret), caret, false);
    }
    // Lies between 0 and text.size(), both included; the last gives an empty range at the end.
    const qsizetype from = text.isEmpty() ? 0 : qsizetype(random() % (text.size() + 1));
    highlighter.highlightRange(VTRange(0, text.size()));
    highlighter.highlightRange(VTRange(from, 0));
    (void)highlighter.highlightedAttributedStringForRange(VTRange(from, text.size() - from));
    (void)highlighter.highlightString(text.mid(from), *highlighter.theme());
    // The target works on this string through a pointer, so the string is declared first and
    // outlives it.
    VTMutableAttributedString copy(text);
    VTHighlightableAttributedString target(&copy);
    // The range runs two past the end on purpose: with 10 characters and from 4 the length is 8,
    // so it ends at 12.
    highlighter.highlightTextInString(target, VTRange(from, text.size() - from + 2));
    const VTSyntaxTokenList& tokens = highlighter.syntaxHighlightEntries();
    // Looks at up to three tokens from the caret on. The check against size() covers an empty list
    // and a caret behind the last token.
    for (qsizetype k = tokens.firstEndingAtOrAfter(caret); k < tokens.size() && k < tokens.firstEndingAtOrAfter(caret) + 3;
         ++k)
        (void)highlighter.needsToExpandParserStringType(tokens.token(k), text.mid(tokens.location(k), tokens.length(k)));
}

} // namespace

// As the XML cell editor sets up its editor: the highlighter bound to the view and given
// to it, the theme applied, the whole text highlighted.
TEST(XMLHighlighterTest, BoundToAnEditorNeverRaisesWhateverIsTyped)
{
    // Declared before the editor, which keeps a pointer to it, so it is still there when the
    // editor is destroyed, even if an ASSERT returns early and the reset at the end is skipped.
    AllSwitchesOn switches;
    VTTextView editor;
    editor.resize(500, 300);
    editor.setPreferencesDelegate(&switches);
    auto* bound = new XMLHighlighter(&editor);
    editor.setSyntaxHighlighter(bound);
    XMLHighlighter& highlighter = *bound;
    highlighter.setTheme(testTheme());
    highlighter.updateKeywordCache({QStringLiteral("SELECT")}, {QStringLiteral("count")});
    editor.show();
    editor.highlight();

    // Typing and asking share this generator, so an extra draw in askEverything changes everything
    // typed after it.
    std::mt19937 random(4711);
    for (int step = 0; step < 800; ++step) {
        ASSERT_NO_THROW(typeSomething(random, editor)) << "step " << step;
        ASSERT_NO_THROW(askEverything(random, highlighter, editor)) << "step " << step;
        if (step % 25 == 0) {
            ASSERT_NO_THROW((void)editor.grab()) << "step " << step; // draws, and so colours
        }
        // At steps 100, 300, 500 and 700 the text changes while the highlighter is off, and the
        // comparison at the end shows whether it caught up. Debugging is switched on at 100 and
        // 500, off again at 300 and 700.
        if (step % 200 == 100) {
            ASSERT_NO_THROW(highlighter.setEnabled(false));
            ASSERT_NO_THROW(typeSomething(random, editor));
            ASSERT_NO_THROW(highlighter.setEnabled(true));
            ASSERT_NO_THROW(highlighter.setDebugEnabled(step % 400 == 100));
        }
    }
    const QString text = editor.toPlainText();
    // Keeps the comparison below from passing on a nearly empty text, as it would if the keys
    // never reached the editor.
    EXPECT_GT(text.size(), 100);
    EXPECT_EQ(describe(highlighter.syntaxHighlightEntries().tokens(), text), describe(wholeXMLRun(text), text));
    editor.setPreferencesDelegate(nullptr);
}

// A CDATA section as long as a stored document is coloured where it is drawn only.
TEST(XMLHighlighterTest, ColoursOnlyTheDrawnPartOfALongToken)
{
    // 20,012 characters, of which the content between opener and end takes 9 to 20,008.
    const QString text = QStringLiteral("<![CDATA[") + QString(20'000, QLatin1Char('x')) + QStringLiteral("]]>");
    auto document = plainDocument(text);
    XMLHighlighter highlighter(document.get());
    const CoderTheme::Pointer theme = testTheme();
    highlighter.setTheme(theme);
    highlighter.invalidateAllSyntax();
    highlighter.highlightRange(VTRange(100, 50));
    EXPECT_EQ(displayColorAt(*document, 120), theme->plainTextColor());
    // Position 15,000 belongs to the same content as 120 but lies outside the range asked for, so
    // it must have no colour yet.
    EXPECT_FALSE(displayColorAt(*document, 15'000).isValid());
}

struct PositionCase
{
    const char* name;
    // Positions are given as the index of a marker text in the sample, plus an offset.
    QList<QPair<QString, int>> positions;
    // True only if every position is inside, as the case OneOutside shows.
    bool inside;
    // 1 for a comment, 2 for a quoted value, 3 when the positions fall into both.
    int kind;
    QString firstAt; // where the first token found starts; empty for none
};

void PrintTo(const PositionCase& c, std::ostream* os)
{
    *os << c.name;
}

// The last value is left open, so the end of the text, 47, still counts as inside it, while 49 in
// PastTheEnd does not.
const QString PositionSample = QStringLiteral("<a b=\"xy\" c='z' f=h><!-- note -->text<d e=\"open");

class XMLCommentOrStringTest : public ::testing::TestWithParam<PositionCase> {};

TEST_P(XMLCommentOrStringTest, FindsCommentsAndQuotedValues)
{
    const PositionCase& c = GetParam();
    auto document = plainDocument(PositionSample);
    XMLHighlighter highlighter(document.get());
    highlighter.invalidateAllSyntax();
    QList<qsizetype> positions;
    for (const auto& [marker, offset] : c.positions)
        positions.append(PositionSample.indexOf(marker) + offset);
    int kind = 0;
    // No expected token starts at 7, so a call that reports true but leaves this unset fails the
    // test.
    qsizetype first = 7;
    EXPECT_EQ(highlighter.arePositionsInCommentOrString(positions, &kind, &first), c.inside);
    if (c.inside) {
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(first, PositionSample.indexOf(c.firstAt));
    }
    // Holds for every case, inside and outside alike.
    EXPECT_FALSE(highlighter.shouldAutoCompleteTriggerForPositions(positions));
}

// A position is a place between characters. The value "xy" with its quotes takes 5 to 8, so 6 and
// 8 are inside, but 5, before the opening quote, and 9, after the closing one, are not. BothKinds
// asks for 26 and 7 and expects 5: the first token is the earliest in the text, not the one of the
// first position listed.
INSTANTIATE_TEST_SUITE_P(
    Cases, XMLCommentOrStringTest,
    ::testing::Values(
        PositionCase{"InsideAValue", {{"\"xy\"", 2}}, true, 2, "\"xy\""},
        PositionCase{"RightAfterTheOpeningQuote", {{"\"xy\"", 1}}, true, 2, "\"xy\""},
        PositionCase{"BeforeTheClosingQuote", {{"\"xy\"", 3}}, true, 2, "\"xy\""},
        PositionCase{"SingleQuotedValue", {{"'z'", 1}}, true, 2, "'z'"},
        PositionCase{"BeforeTheOpeningQuote", {{"\"xy\"", 0}}, false, 0, ""},
        PositionCase{"AfterAClosedValue", {{"\"xy\"", 4}}, false, 0, ""},
        PositionCase{"UnquotedValue", {{"=h", 2}}, false, 0, ""},
        PositionCase{"InsideAComment", {{"note", 0}}, true, 1, "<!--"},
        PositionCase{"AfterAClosedComment", {{"text", 0}}, false, 0, ""},
        PositionCase{"CharacterData", {{"text", 2}}, false, 0, ""},
        PositionCase{"AtTheEndOfAnOpenValue", {{"open", 4}}, true, 2, "\"open"},
        PositionCase{"BothKinds", {{"note", 1}, {"\"xy\"", 2}}, true, 3, "\"xy\""},
        PositionCase{"OneOutside", {{"\"xy\"", 2}, {"text", 1}}, false, 0, ""},
        PositionCase{"Start", {{"<a", 0}}, false, 0, ""},
        PositionCase{"PastTheEnd", {{"open", 6}}, false, 0, ""}),
    [](const ::testing::TestParamInfo<PositionCase>& info) { return std::string(info.param.name); });

struct XMLExtensionCase
{
    const char* name;
    quint64 type;
    QString text;
    bool open;
};

void PrintTo(const XMLExtensionCase& c, std::ostream* os)
{
    *os << c.name;
}

class XMLExtensionTest : public ::testing::TestWithParam<XMLExtensionCase> {};

TEST_P(XMLExtensionTest, CommentsAndQuotedValuesWithoutTheirEndAreOpen)
{
    // The highlighter has no document here, so its answer can rest only on the token and the text
    // passed with it.
    const XMLExtensionCase& c = GetParam();
    EXPECT_EQ(XMLHighlighter().needsToExpandParserStringType(VTTokenizerToken(c.type, VTRange(0, c.text.size())),
                                                              c.text),
              c.open);
}

// In "<!-->" the opener and the end would have to share their dashes, so it is open, and "<!---->"
// is the shortest closed comment. Likewise a lone quote can't close itself, and a value ends only
// with the quote it began with. The type matters too: a quote in character data opens nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, XMLExtensionTest,
    ::testing::Values(XMLExtensionCase{"ClosedComment", XMLParsingStateComment, "<!-- x -->", false},
                      XMLExtensionCase{"EmptyComment", XMLParsingStateComment, "<!---->", false},
                      XMLExtensionCase{"ShortCommentIsOpen", XMLParsingStateComment, "<!-->", true},
                      XMLExtensionCase{"CommentWithoutEnd", XMLParsingStateComment, "<!-- x", true},
                      XMLExtensionCase{"ClosedValue", XMLParsingStateAttributeValue, "\"abc\"", false},
                      XMLExtensionCase{"SingleQuotedValue", XMLParsingStateAttributeValue, "'a'", false},
                      XMLExtensionCase{"ValueWithoutEnd", XMLParsingStateAttributeValue, "\"abc", true},
                      XMLExtensionCase{"LoneQuote", XMLParsingStateAttributeValue, "'", true},
                      XMLExtensionCase{"OtherQuoteInside", XMLParsingStateAttributeValue, "\"a'", true},
                      XMLExtensionCase{"UnquotedValue", XMLParsingStateAttributeValue, "abc", false},
                      XMLExtensionCase{"CharacterData", XMLParsingStateElementValue, "\"", false}),
    [](const ::testing::TestParamInfo<XMLExtensionCase>& info) { return std::string(info.param.name); });

struct BracketCase
{
    const char* name;
    // Not part of the text, which holds only what lies on the side searched.
    QChar bracket;
    QString text;
    // True searches from the start of the text to the right, false from its end to the left.
    bool right;
    qsizetype expected;
};

void PrintTo(const BracketCase& c, std::ostream* os)
{
    *os << c.name;
}

class MarkupBracketTest : public ::testing::TestWithParam<BracketCase> {};

TEST_P(MarkupBracketTest, MatchesBracketsOutsideCommentsAndValues)
{
    const BracketCase& c = GetParam();
    EXPECT_EQ(XMLHighlighter().findMatchingBracket(c.bracket, c.text, 0, c.right), c.expected);
}

// In Nested the bracket counts as one open level: "{" at 1 makes two, "}" at 3 leaves one, and "}"
// at 5 closes it, hence 5. In the first case the ")" at 6 is in a value and the one at 15 in a
// comment, so 21 is the partner.
INSTANTIATE_TEST_SUITE_P(
    Cases, MarkupBracketTest,
    ::testing::Values(BracketCase{"RightSkipsValuesAndComments", u'(', "<a t=\")\"/><!-- ) --> )", true, 21},
                      BracketCase{"LeftSkipsComments", u')', "( <!-- ( -->", false, 0},
                      BracketCase{"Nested", u'{', "a{b}c}", true, 5},
                      BracketCase{"LeftNested", u']', "[x[y]", false, 0},
                      BracketCase{"NoPartner", u'[', "abc", true, VTNotFound},
                      BracketCase{"NotABracket", u'<', "a>b", true, VTNotFound}),
    [](const ::testing::TestParamInfo<BracketCase>& info) { return std::string(info.param.name); });
