// The editing commands with real key presses: each case starts from a text with the
// caret ("|") or a selection ("«...»"), runs its keys or command, and checks the text,
// the selection, the beeps, the flashed character and that the change is one undo step.
#include "CodeEditorTestSupport.h"
#include "VTTextStorage.h"

#include <QTextDocument>

#include <functional>

#include <gtest/gtest.h>

namespace {

// The two preferences a case can turn on; the test body copies them into the fixture's preferences
// before the text is set. The constants below fill it by position, so the order of the fields
// matters.
struct Switches
{
    bool closingPairs = false;
    bool autoIndent = false;
};

// One row of the table at the end of the suite, filled by position. `before` and `after` carry the
// caret or selection markers that unmark() and mark() understand. The trailing fields default to
// the common case: no beep, no flash, one undo step.
struct EditCase
{
    const char* name;
    Switches switches;
    QString before;
    std::function<void(EditorFixture&)> action;
    QString after;
    int beeps = 0;
    // Zero-based position of the single character that must flash. For "(a[1|" and a typed "]" it
    // is 2, the "[". Left empty, the case demands that nothing flashed at all.
    std::optional<qsizetype> flashed = std::nullopt;
    // Undo steps the action leaves (0 when the text does not change).
    int undoSteps = 1;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name instead
// of a dump of its bytes.
void PrintTo(const EditCase& c, std::ostream* os)
{
    *os << c.name;
}

std::function<void(EditorFixture&)> typing(const QString& keys)
{
    // Captured by value: the action is stored in the case and runs long after `keys` has gone out
    // of scope.
    return [keys](EditorFixture& editor) {
        for (const QChar c : keys)
            editor.type(c);
    };
}

// For keys that type no character of their own, or need modifiers. `times` repeats the whole
// press: two Shift-Tabs on six leading spaces remove four, then the remaining two, and so leave
// two undo steps.
std::function<void(EditorFixture&)> pressing(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                                             const QString& text = QString(), int times = 1)
{
    return [=](EditorFixture& editor) {
        for (int k = 0; k < times; ++k)
            editor.press(key, modifiers, text);
    };
}

// Calls a command of the view directly, with no key event involved. It fits only methods without
// arguments that return nothing.
std::function<void(EditorFixture&)> command(void (VTTextView::*method)())
{
    return [method](EditorFixture& editor) { (editor.view->*method)(); };
}

const Switches Pairs{true, false};
const Switches Indent{false, true};
const Switches Off{};

// Holds no state; each case builds its own EditorFixture in the test body, so beeps, flashes and
// undo steps cannot carry over from one case to the next.
class EditingCommandTest : public ::testing::TestWithParam<EditCase>
{
};

} // namespace

TEST_P(EditingCommandTest, ChangesTextAndSelectionAsOneUndoStep)
{
    const EditCase& c = GetParam();
    EditorFixture editor;
    editor.preferences.closingPairs = c.switches.closingPairs;
    editor.preferences.autoIndent = c.switches.autoIndent;
    // `text` is kept without its markers because the last check compares the undone document with
    // it.
    const auto [text, selection] = unmark(c.before);
    editor.setText(text, selection);
    // Proves that the view took over the text and selection as marked. Without this, a wrong
    // starting selection would show up as a failure of the command.
    ASSERT_EQ(mark(editor.view->string(), editor.view->selectedRange()), c.before);

    c.action(editor);

    EXPECT_EQ(mark(editor.view->string(), editor.view->selectedRange()), c.after);
    EXPECT_EQ(editor.view->beeps, c.beeps);
    if (c.flashed)
        EXPECT_EQ(editor.view->lastFindIndicatorRange(), VTRange(*c.flashed, 1));
    else
        EXPECT_EQ(editor.view->lastFindIndicatorRange().location, VTNotFound);
    // What one Undo of the user takes back.
    int steps = 0;
    // setText() leaves an empty undo stack, so the steps counted here come from the action alone.
    // The limit of 10 ends the loop should undo stay available without end.
    for (QTextDocument* document = editor.view->document(); document->isUndoAvailable() && steps < 10; ++steps)
        document->undo();
    EXPECT_EQ(steps, c.undoSteps);
    // Only the text is compared, not the selection. In a case with 0 undo steps nothing was
    // undone, so this also proves that the action left the text alone.
    EXPECT_EQ(editor.view->string(), text) << "undoing the steps restores the text";
}

// The values after `after` are beeps, flashed position and undo steps. Typing ")" at "((a|)" gives
// "((a)|" with 0, 1, 0: no beep, a flash of the "(" at 1 that partners the ")" at 3, and no undo
// step, since the caret only moves past the bracket already there. The closing lambda turns each
// case's name into the test's name, so names must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, EditingCommandTest,
    ::testing::Values(
        // Closing pairs
        EditCase{"ParenthesisPairBeforeSpace", Pairs, "select | x", typing("("), "select (|) x"},
        EditCase{"ParenthesisPairAtTheEnd", Pairs, "select count|", typing("("), "select count(|)"},
        EditCase{"NoPairBeforeALetter", Pairs, "select |x", typing("("), "select (|x"},
        EditCase{"NoPairWithTheSwitchOff", Off, "select |", typing("("), "select (|"},
        EditCase{"BracketPairBeforeALineBreak", Pairs, "|\nx", typing("["), "[|]\nx"},
        EditCase{"BracePairBeforeATab", Pairs, "x |\t", typing("{"), "x {|}\t"},
        EditCase{"SingleQuotePair", Pairs, "where x = |", typing("'"), "where x = '|'"},
        EditCase{"DoubleQuotePair", Pairs, "select |", typing("\""), "select \"|\""},
        EditCase{"NoPairsInALineComment", Pairs, "-- note |", typing("('"), "-- note ('|"},
        EditCase{"NoPairsInABlockComment", Pairs, "/* a | */", typing("("), "/* a (| */"},
        // Closing brackets
        EditCase{"TypingOverACloserWhenOpenersOutnumberClosers", Off, "((a|)", typing(")"), "((a)|", 0, 1, 0},
        EditCase{"TypingOverACloserWithPairsOn", Pairs, "select count(a|) x", typing(")"), "select count(a)| x", 0,
                 12, 0},
        EditCase{"BalancedClosersBeepAndInsert", Off, "(a)|)", typing(")"), "(a))|)", 1},
        EditCase{"ACloserWithoutOpenerBeeps", Off, "a|", typing(")"), "a)|", 1},
        EditCase{"ACloserFlashesItsPartner", Off, "(a[1|", typing("]"), "(a[1]|", 0, 2},
        EditCase{"ABraceCloserBeyondAStringFlashesItsPartner", Off, "{ '}' |", typing("}"), "{ '}' }|", 0, 0},
        // Quotes
        EditCase{"TypingOverTheClosingQuote", Pairs, "where x = 'abc|'", typing("'"), "where x = 'abc'|", 0, 10, 0},
        EditCase{"TypingOverTheClosingDoubleQuote", Pairs, "select \"a b|\"", typing("\""), "select \"a b\"|", 0, 7,
                 0},
        EditCase{"AQuoteAfterABackslashIsInserted", Pairs, "where x = 'ab\\|'", typing("'"), "where x = 'ab\\'|'"},
        EditCase{"WithPairsOffTheQuoteFlashesItsOpenerAndIsInserted", Off, "where x = 'abc|'", typing("'"),
                 "where x = 'abc'|'", 0, 10},
        EditCase{"TheOtherQuoteInsideAStringIsInserted", Pairs, "where x = 'a|'", typing("\""), "where x = 'a\"|'"},
        // Auto-indent
        EditCase{"AutoIndentAfterABraceAddsATab", Indent, "    begin {|", typing("\n"), "    begin {\n    \t|"},
        EditCase{"AutoIndentMovesTheClosingBraceToItsOwnLine", Indent, "    begin {|}", typing("\n"),
                 "    begin {\n    \t|\n    }"},
        EditCase{"AutoIndentCopiesTheFirstLinesIndentation", Indent, "  select|", typing("\n"), "  select\n  |"},
        EditCase{"NoAutoIndentWithTheSwitchOff", Off, "  select|", typing("\n"), "  select\n|"},
        // Comment toggle
        EditCase{"CommentingAddsToEveryLine", Off, "«select 1\n--from t»", command(&VTTextView::commentUncomment),
                 "«--select 1\n----from t»"},
        EditCase{"UncommentingRemovesFromTheLinesThatHaveIt", Off, "«--select 1\nfrom t\n--where x»",
                 command(&VTTextView::commentUncomment), "«select 1\nfrom t\nwhere x»"},
        EditCase{"CommentingTheCaretsLine", Off, "select 1\nfrom |t", command(&VTTextView::commentUncomment),
                 "select 1\n--fro|m t"},
        EditCase{"CommentingAnEmptyEditor", Off, "|", command(&VTTextView::commentUncomment), "|--"},
        EditCase{"CommentingWholeLinesLeavesTheNextLineAlone", Off, "«select 1\n»from t",
                 command(&VTTextView::commentUncomment), "«--select 1\n»from t"},
        // Line shifts
        EditCase{"ShiftTabRemovesFourSpacesThenTheRest", Off, "«      a\n      b»",
                 pressing(Qt::Key_Backtab, Qt::ShiftModifier, QString(), 2), "«a\nb»", 0, std::nullopt, 2},
        EditCase{"TabIndentsTheSelectedLines", Off, "«a\nb»", pressing(Qt::Key_Tab, Qt::NoModifier, "\t"),
                 "«\ta\n\tb»"},
        EditCase{"ShiftTabOnUnindentedLinesBeeps", Off, "«a\nb»", pressing(Qt::Key_Backtab, Qt::ShiftModifier), "«a\nb»",
                 1, std::nullopt, 0},
        // Case
        EditCase{"UpperCasingTheSharpS", Off, "«straße»", command(&VTTextView::uppercaseSelectedText), "«STRASS»E"},
        EditCase{"LowerCasing", Off, "select «FROM» t", command(&VTTextView::lowercaseSelectedText), "select «from» t"},
        // Bracket flash on arrows
        EditCase{"RightArrowOverAParenthesisFlashesItsPartner", Off, "|(a)", pressing(Qt::Key_Right), "(|a)", 0, 2,
                 0},
        EditCase{"RightArrowOverABraceFlashesItsPartner", Off, "x |{a} y", pressing(Qt::Key_Right), "x {|a} y", 0, 4,
                 0},
        EditCase{"LeftArrowOverAClosingParenthesisFlashesItsPartner", Off, "(a)|", pressing(Qt::Key_Left), "(a|)", 0,
                 0, 0},
        EditCase{"RightArrowOverAnUnmatchedBracketBeeps", Off, "|(a", pressing(Qt::Key_Right), "(|a", 1, std::nullopt,
                 0},
        EditCase{"RightArrowOverALetterFlashesNothing", Off, "|ab", pressing(Qt::Key_Right), "a|b", 0, std::nullopt,
                 0},
        // Shift-Home
        EditCase{"ShiftHomeStopsAtTheIndentationThenTheLineStart", Off, "select\n    from t|",
                 [](EditorFixture& editor) {
                     // The second line starts at 7 and its word at 11. The first press extends the
                     // selection from the caret at 17 back to 11.
                     editor.press(Qt::Key_Home, Qt::ShiftModifier);
                     // Checked between the presses, because the final selection alone would not
                     // show the stop at the indentation.
                     EXPECT_EQ(mark(editor.view->string(), editor.view->selectedRange()),
                               QStringLiteral("select\n    «from t»"));
                     // From the indentation the second press goes on to 7, which adds the four
                     // spaces to the selection.
                     editor.press(Qt::Key_Home, Qt::ShiftModifier);
                 },
                 "select\n«    from t»", 0, std::nullopt, 0},
        EditCase{"ShiftHomeOnTheFirstLineSelectsToTheLineStart", Off, "  sel|ect", pressing(Qt::Key_Home, Qt::ShiftModifier),
                 "«  sel»ect", 0, std::nullopt, 0},
        // Word moves stop at periods
        EditCase{"WordMovesForwardStopAtThePeriod", Off, "|main.orders x",
                 [](EditorFixture& editor) {
                     // The period of "main.orders x" is at 4, so one word takes two stops, at 4
                     // and at 5.
                     editor.press(Qt::Key_Right, Qt::ControlModifier);
                     EXPECT_EQ(editor.view->selectedRange(), VTRange(4, 0)) << "before the period";
                     editor.press(Qt::Key_Right, Qt::ControlModifier);
                     EXPECT_EQ(editor.view->selectedRange(), VTRange(5, 0)) << "after the period";
                     // From 5 the move passes "orders" and the space after it, and lands before
                     // the "x" at 12.
                     editor.press(Qt::Key_Right, Qt::ControlModifier);
                 },
                 "main.orders |x", 0, std::nullopt, 0},
        EditCase{"WordMovesBackwardStopAtThePeriod", Off, "main.orders|",
                 [](EditorFixture& editor) {
                     // Starts at the end of the text, 11. The stops mirror the forward move: 5,
                     // then 4, then 0.
                     editor.press(Qt::Key_Left, Qt::ControlModifier);
                     EXPECT_EQ(editor.view->selectedRange(), VTRange(5, 0)) << "after the period";
                     editor.press(Qt::Key_Left, Qt::ControlModifier);
                     EXPECT_EQ(editor.view->selectedRange(), VTRange(4, 0)) << "before the period";
                     editor.press(Qt::Key_Left, Qt::ControlModifier);
                 },
                 "|main.orders", 0, std::nullopt, 0},
        EditCase{"SelectingByWordStopsAtThePeriod", Off, "|main.orders",
                 pressing(Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier), "«main».orders", 0, std::nullopt,
                 0}),
    [](const ::testing::TestParamInfo<EditCase>& info) { return std::string(info.param.name); });

// With either switch on the result would differ: closing pairs would add a ")", and auto-indent
// would repeat the two leading spaces on the new line.
TEST(EditingCommandsTest, WithoutAPreferencesDelegateNoSwitchIsOn)
{
    EditorFixture editor(false);
    editor.setText(QStringLiteral("  select"), VTRange(8, 0));
    editor.type(QLatin1Char('('));
    editor.type(QLatin1Char('\n'));
    EXPECT_EQ(editor.view->string(), QStringLiteral("  select(\n"));
}

// The counterpart of the case TabIndentsTheSelectedLines: with a bare caret the tab goes in at the
// caret, between "a" and "b", and not at the start of the line.
TEST(EditingCommandsTest, TabWithoutASelectionInsertsATab)
{
    EditorFixture editor;
    editor.setText(QStringLiteral("ab"), VTRange(1, 0));
    editor.press(Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
    EXPECT_EQ(editor.view->string(), QStringLiteral("a\tb"));
}

TEST(EditingCommandsTest, ARefusedChangeDoesNotBeep)
{
    EditorFixture editor;
    // The range of 15 covers the whole text: 8 characters, the line break and 6 more.
    editor.setText(QStringLiteral("select 1\nfrom t"), VTRange(0, 15));
    // Set after the text, so that only the two commands below meet a read-only view. Shift-Tab
    // with nothing to remove beeps once, as a case above shows; a change refused for being
    // read-only stays silent.
    editor.view->setReadOnly(true);
    editor.view->commentUncomment();
    editor.view->toggleLinePrefix(QStringLiteral("\t"), 0);
    EXPECT_EQ(editor.view->string(), QStringLiteral("select 1\nfrom t"));
    EXPECT_EQ(editor.view->beeps, 0);
}

// The range grows by one character on each side when those two neighbours are a matching pair,
// which may be square brackets as well as quotes.
TEST(EditingCommandsTest, WidenedOverQuotesOnlyBetweenAPairOfQuotes)
{
    EditorFixture editor;
    editor.setText(QStringLiteral("x = [a b] 'c' d"));
    // "a b" covers 5 to 7, with "[" at 4 and "]" at 8, so the widened range starts at 4 and has
    // length 5.
    EXPECT_EQ(editor.view->extendRangeWithQuotesIfPossible(VTRange(5, 3)), VTRange(4, 5));
    EXPECT_EQ(editor.view->extendRangeWithQuotesIfPossible(VTRange(11, 1)), VTRange(10, 3));
    // The "d" at 14 is the last character and the "x" at 0 the first. Each lacks a neighbour on
    // one side, and the range must come back unchanged.
    EXPECT_EQ(editor.view->extendRangeWithQuotesIfPossible(VTRange(14, 1)), VTRange(14, 1)) << "ends the text";
    EXPECT_EQ(editor.view->extendRangeWithQuotesIfPossible(VTRange(0, 1)), VTRange(0, 1)) << "starts the text";
}

TEST(EditingCommandsTest, InsertingAfterTheInsertionPointLeavesTheCaretBeforeTheText)
{
    EditorFixture editor;
    // The caret stands between the two spaces, at 7. An ordinary insertion would push it to 8,
    // behind the "*".
    editor.setText(QStringLiteral("select  from t"), VTRange(7, 0));
    editor.view->insertTextAfterInsertionPoint(QStringLiteral("*"));
    EXPECT_EQ(editor.view->string(), QStringLiteral("select * from t"));
    EXPECT_EQ(editor.view->selectedRange(), VTRange(7, 0));
}

TEST(EditingCommandsTest, KeyPressesAreKeptInTheDebugHistoryNewestFirst)
{
    EditorFixture editor;
    // Starting from an empty text makes the recorded length equal to the number of keys typed
    // before.
    editor.setText(QString());
    // The letters run through the alphabet again and again, so the newest entry can be told by its
    // character: the last k is 59, and 59 % 26 = 7 gives "h".
    for (int k = 0; k < 60; ++k)
        editor.type(QLatin1Char('a' + k % 26));
    const QList<QVariantMap>& history = editor.view->debugHistory();
    // Stops the test here on a wrong size, before first() is called on a list that might be empty.
    ASSERT_EQ(history.size(), VTTextView::DebugHistoryLength);
    EXPECT_EQ(history.first().value(QStringLiteral("characters")).toString(), QStringLiteral("h")) << "the 60th key";
    // 59 and not 60: the entry is recorded before the key's own character enters the text.
    EXPECT_EQ(history.first().value(QStringLiteral("length")).toLongLong(), 59);
    // Only the presence of these keys is checked; their values are left open.
    for (const char* key : {"keyCode", "flags", "selectionRange", "x.when", "x.self", "x.completionsWindow.isVisible"})
        EXPECT_TRUE(history.first().contains(QString::fromLatin1(key))) << key;
}
