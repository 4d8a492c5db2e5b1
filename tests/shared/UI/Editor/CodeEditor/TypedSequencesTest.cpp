// Whole key sequences typed into the real editor with bracket and quote pairing on, as a
// user types them: each case starts from a text with the caret ("|") or a selection
// ("«...»"), presses its keys one after another and checks the exact text and caret
// they leave. Special keys are written as one character each: "⌫" Backspace,
// "←" and "→" the arrows, "↶" Undo (Ctrl+Z) and "↷" Redo (Ctrl+Shift+Z).
#include "CodeEditorTestSupport.h"

#include <gtest/gtest.h>

namespace {

void typeKeys(EditorFixture& editor, const QString& keys)
{
    for (const QChar c : keys) {
        switch (c.unicode()) {
        case u'⌫':
            editor.press(Qt::Key_Backspace);
            break;
        case u'←':
            editor.press(Qt::Key_Left);
            break;
        case u'→':
            editor.press(Qt::Key_Right);
            break;
        case u'↶':
            editor.press(Qt::Key_Z, Qt::ControlModifier);
            break;
        case u'↷':
            editor.press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
            break;
        default:
            editor.type(c);
            break;
        }
    }
}

struct TypedCase
{
    const char* name;
    QString before;
    QString keys;
    QString after;
};

void PrintTo(const TypedCase& c, std::ostream* os)
{
    *os << c.name;
}

class TypedSequenceTest : public ::testing::TestWithParam<TypedCase>
{
};

} // namespace

TEST_P(TypedSequenceTest, LeavesExactlyTheTextTyped)
{
    const TypedCase& c = GetParam();
    EditorFixture editor;
    editor.preferences.closingPairs = true;
    const auto [text, selection] = unmark(c.before);
    editor.setText(text, selection);

    typeKeys(editor, c.keys);

    EXPECT_EQ(mark(editor.view->string(), editor.view->selectedRange()), c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TypedSequenceTest,
    ::testing::Values(
        // A closing bracket typed right after a closing quote types over the automatic one.
        TypedCase{"StringInParentheses", "|", "('x')", "('x')|"},
        TypedCase{"EmptyStringInParentheses", "|", "('')", "('')|"},
        TypedCase{"QuotedNameInParentheses", "|", "(\"x\")", "(\"x\")|"},
        TypedCase{"InsertStatement", "|", "INSERT INTO t VALUES ('x');", "INSERT INTO t VALUES ('x');|"},
        TypedCase{"FunctionOfAString", "|", "SELECT upper('abc');", "SELECT upper('abc');|"},
        TypedCase{"TwoStringArguments", "|", "f('a', 'b')", "f('a', 'b')|"},
        TypedCase{"StringInBrackets", "|", "['x']", "['x']|"},
        TypedCase{"StringInBraces", "|", "{'x'}", "{'x'}|"},
        // Brackets and nesting
        TypedCase{"NestedCalls", "|", "f(g(1))", "f(g(1))|"},
        TypedCase{"NestedStringsAndCalls", "|", "f(g('a'), h(\"b\"))", "f(g('a'), h(\"b\"))|"},
        TypedCase{"MixedBrackets", "|", "a[(b)]", "a[(b)]|"},
        TypedCase{"AClosingBracketBeforeTextIsInserted", "|x", "()", "()|x"},
        TypedCase{"ExtraClosingBracketIsInserted", "|", "())", "())|"},
        // Quotes
        TypedCase{"DoubledQuoteInsideAString", "|", "'it''s'", "'it''s'|"},
        TypedCase{"ConcatenatedStrings", "|", "'a' || 'b'", "'a' || 'b'|"},
        TypedCase{"BracketsInsideAStringAreText", "|", "'(x'", "'(x'|"},
        TypedCase{"StringAfterAComment", "|", "-- c\n('x')", "-- c\n('x')|"},
        TypedCase{"ClosedBlockCommentThenParentheses", "|", "/* c */ ('x')", "/* c */ ('x')|"},
        TypedCase{"NoPairsInsideALineComment", "|", "-- (a'", "-- (a'|"},
        TypedCase{"TypingBeforeAClosedString", "|'x'", "(", "(|'x'"},
        // Undo, Backspace and arrows
        // Undo takes back the run of typed characters and leaves the automatic bracket.
        TypedCase{"UndoTakesBackTheTypedRun", "|", "('x')↶", "(|)"},
        TypedCase{"UndoThenRedo", "|", "('x')↶↷", "('x'|)"},
        TypedCase{"UndoOfAnAutomaticPair", "|", "(↶", "|"},
        TypedCase{"BackspaceInsideAnAutomaticPair", "|", "(⌫", "|)"},
        TypedCase{"ArrowOutOfAnAutomaticPairThenMoreText", "|", "('x'→ + 1", "('x') + 1|"},
        TypedCase{"AnUnclosedStringSwallowsTheBracket", "|", "('x→ + 1", "('x) + 1|"},
        TypedCase{"ArrowBackThenTheBracketTypesOverIt", "|", "('x')←)", "('x')|"},
        // Selections
        TypedCase{"ABracketReplacesTheSelection", "select «x»", "(", "select (|"},
        TypedCase{"AQuoteReplacesTheSelection", "select «x» from t", "'a'", "select 'a'| from t"},
        TypedCase{"TypingOverASelectionThenClosing", "«abc»", "('x')", "('x')|"}),
    [](const ::testing::TestParamInfo<TypedCase>& info) { return std::string(info.param.name); });
