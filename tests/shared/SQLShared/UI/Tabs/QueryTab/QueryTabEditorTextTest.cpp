// The editor text a query tab sets, and the statement painted at the caret with the
// "current statement" execution style.
#include "EventPump.h"
#include "QueryTabEditorText.h"
#include "QueryTabServicesTestSupport.h"
#include "SQLHighlighter.h"
#include "VTPreferencesDelegateHelper.h"
#include "VTTextView.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

using TestSupport::pumpUntil;

namespace {

// `text` with "|" marking the caret, and the statements given as (location, length).
struct CaretCase
{
    const char* name;
    QList<VTRange> statements;
    // A position between characters, from 0 to textLength inclusive.
    qsizetype caret;
    qsizetype textLength;
    // An index into statements, or -1 when there is none to choose.
    qsizetype expected;
};

class StatementAtCaretTest : public ::testing::TestWithParam<CaretCase>
{
};

// The service is declared after the editor it points to, so it is built last and destroyed first.
// Tests drive the editor or the service and read the result from the editor's
// selectedQueryRange().
class QueryTabEditorTextTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A statement is painted only with this style. The setting is shared by the whole process,
        // so TearDown() puts the default for other tests back.
        switches().setQueryExecutionStyle(VTPreferencesDelegateHelper::ExecuteCurrent);
        // The highlighter tells the editor which range an edit touched.
        auto* highlighter = new SQLHighlighter(&editor);
        highlighter->setSqlPreParsingOptions(*details->createPreParserOptions());
        editor.setSyntaxHighlighter(highlighter);
        editor.resize(500, 300);
        editor.show();
        // A short pause before the whole text is split again after typing, so that waiting for it
        // costs little time.
        text.setEntireQuerySelectionDelay(50);
    }
    void TearDown() override { switches().setQueryExecutionStyle(VTPreferencesDelegateHelper::ExecuteAll); }

    static VTPreferencesDelegateHelper& switches() { return VTPreferencesDelegateHelper::sharedInstance(); }

    // Gives an empty string both for a range that is not found and for one of length zero. Tests
    // that care about the difference read the range itself.
    [[nodiscard]] QString markedText() const
    {
        const VTRange range = editor.selectedQueryRange();
        return range.location == VTNotFound ? QString() : editor.string().mid(range.location, range.length);
    }

    // Sends real key events, so the edit takes the user's way through the editor and not the
    // service's own setter. The focus comes first because the keys are meant for a focused editor.
    void type(const QString& keys)
    {
        editor.setFocus();
        QTest::keyClicks(&editor, keys);
    }

    std::shared_ptr<EditorServicesDetails> details = std::make_shared<EditorServicesDetails>();
    VTTextView editor;
    QueryTabEditorText text{&editor, [this] { return details; }};
};

} // namespace

TEST_P(StatementAtCaretTest, ChoosesTheStatementTheCaretStandsFor)
{
    QList<VTQueryDetails> queries;
    // Only the range is filled in, since the choice depends on nothing but the ranges, the caret
    // and the text length.
    for (const VTRange& range : GetParam().statements) {
        VTQueryDetails query;
        query.setQueryRange(range);
        queries << query;
    }
    // A statement's end is exclusive: (0, 9) covers 0 to 8, so caret 9 already belongs to the next
    // one, index 1. Behind the last statement, which ends at 20, the last is kept. An empty
    // statement at the caret yields to the one before it, and an empty first one wraps round to
    // the last, index 2.
    EXPECT_EQ(QueryTabEditorText::statementIndexAtCaret(queries, GetParam().caret, GetParam().textLength),
              GetParam().expected);
}

// "SELECT 1;  SELECT 2;  " : statements at (0, 9) and (11, 9), 22 characters.
INSTANTIATE_TEST_SUITE_P(
    Cases, StatementAtCaretTest,
    ::testing::Values(CaretCase{"NoStatements", {}, 0, 0, -1},
                      CaretCase{"InsideTheFirst", {{0, 9}, {11, 9}}, 3, 22, 0},
                      CaretCase{"AtTheStartOfTheSecond", {{0, 9}, {11, 9}}, 11, 22, 1},
                      CaretCase{"InTheGapTakesTheNext", {{0, 9}, {11, 9}}, 10, 22, 1},
                      CaretCase{"RightAfterTheFirstTakesTheNext", {{0, 9}, {11, 9}}, 9, 22, 1},
                      CaretCase{"AfterTheLastStatementTakesTheLast", {{0, 9}, {11, 9}}, 21, 22, 1},
                      CaretCase{"AtTheEndOfTheText", {{0, 9}, {11, 9}}, 22, 22, 1},
                      CaretCase{"AnEmptyStatementAtTheCaretTakesTheOneBefore", {{0, 5}, {5, 0}, {6, 4}}, 5, 10, 0},
                      CaretCase{"AnEmptyFirstStatementAtTheCaretTakesTheLast", {{0, 0}, {1, 4}, {6, 3}}, 0, 10, 2}),
    [](const ::testing::TestParamInfo<CaretCase>& info) { return std::string(info.param.name); });

TEST_F(QueryTabEditorTextTest, TheStatementAtTheCaretIsPaintedAndFollowsEdits)
{
    const QString query = QStringLiteral("SELECT 1;\nSELECT x FROM t;\n\nUPDATE t SET x = 2");
    text.doSetCurrentQuery(query);
    // The second statement starts at 10 and "x FROM" at 17, so the caret stands inside it.
    editor.setSelectedRange(VTRange(query.indexOf(QStringLiteral("x FROM")), 0));
    EXPECT_TRUE(markedText().startsWith(QStringLiteral("SELECT x FROM t"))) << markedText().toStdString();
    // The caret is behind the last character of a statement without a semicolon, which still
    // counts as being at that statement.
    editor.setSelectedRange(VTRange(query.size(), 0));
    EXPECT_TRUE(markedText().startsWith(QStringLiteral("UPDATE t")));
    editor.setSelectedRange(VTRange(2, 0));
    EXPECT_TRUE(markedText().startsWith(QStringLiteral("SELECT 1")));

    editor.setSelectedRange(VTRange(query.indexOf(QStringLiteral(" FROM t;")), 0));
    type(QStringLiteral(", x + 1 AS y"));
    // The painted range must already have grown with the typed text here, before the pause after
    // which everything is split again.
    EXPECT_TRUE(markedText().startsWith(QStringLiteral("SELECT x, x + 1 AS y FROM t"))) << markedText().toStdString();
    // A last edited range of VTNotFound means that no edit is waiting to be split.
    ASSERT_TRUE(pumpUntil([&] { return editor.lastEditedRange().location == VTNotFound; }))
        << "the whole text is split again once the typing pauses";
    EXPECT_EQ(text.currentQueryMetadata().size(), 3);
    EXPECT_TRUE(markedText().startsWith(QStringLiteral("SELECT x, x + 1 AS y FROM t")));
}

TEST_F(QueryTabEditorTextTest, NothingIsPaintedWithTheExecuteAllStyleOrAnEmptyText)
{
    switches().setQueryExecutionStyle(VTPreferencesDelegateHelper::ExecuteAll);
    text.doSetCurrentQuery(QStringLiteral("SELECT 1;\nSELECT 2;"));
    // Position 12 lies inside the second statement, which starts at 10, so the other style would
    // paint it.
    editor.setSelectedRange(VTRange(12, 0));
    EXPECT_EQ(editor.selectedQueryRange().location, VTNotFound);
    EXPECT_TRUE(text.currentQueryMetadata().isEmpty());

    switches().setQueryExecutionStyle(VTPreferencesDelegateHelper::ExecuteCurrent);
    // The caret moves on by one so that the selection changes and the new style is taken into
    // account.
    editor.setSelectedRange(VTRange(13, 0));
    EXPECT_EQ(markedText(), QStringLiteral("SELECT 2;"));
    text.doSetCurrentQuery(QString());
    editor.setSelectedRange(VTRange(0, 0));
    EXPECT_TRUE(markedText().isEmpty());
    EXPECT_EQ(editor.selectedQueryRange().length, 0) << "nothing painted";
    EXPECT_EQ(editor.lastEditedRange().location, VTNotFound);
}

TEST_F(QueryTabEditorTextTest, SetTextIsOneUndoableChangeOrTheWholeTextWhenNotEditable)
{
    QSignalSpy selections(&text, &QueryTabEditorText::selectionDidChange);
    editor.setPlainText(QStringLiteral("SELECT 1; SELECT 2;"));
    // Setting the plain text may have moved the caret, so signals up to here are dropped.
    selections.clear();
    // "SELECT 1; " takes 10 characters, so (10, 9) replaces just "SELECT 2;". One undo has to
    // bring it back, which shows that removal and insertion form a single step.
    text.doSetCurrentQuery(QStringLiteral("SELECT 3;"), VTRange(10, 9));
    EXPECT_EQ(editor.string(), QStringLiteral("SELECT 1; SELECT 3;"));
    EXPECT_TRUE(selections.isEmpty()) << "the service's own change is not the user's selection";
    EXPECT_FALSE(text.isCurrentlySettingQuery());
    editor.undo();
    EXPECT_EQ(editor.string(), QStringLiteral("SELECT 1; SELECT 2;"));

    text.setQueryAndSelectAll(QStringLiteral("SELECT 'all'"));
    EXPECT_EQ(editor.selectedRange(), VTRange(0, editor.textLength()));

    editor.setReadOnly(true);
    // The range asks for three characters only, but a read-only editor ignores it and is emptied
    // completely.
    text.doSetCurrentQuery(QString(), VTRange(0, 3));
    EXPECT_EQ(editor.string(), QString()) << "no editable range: the whole text goes";
    // Typing needs an editable editor again.
    editor.setReadOnly(false);

    editor.setSelectedRange(VTRange(0, 0));
    type(QStringLiteral("S"));
    EXPECT_FALSE(selections.isEmpty()) << "the user's caret moves are told";
}

TEST_F(QueryTabEditorTextTest, TextFromAnotherThreadArrivesOnTheMainThread)
{
    QThread* worker = QThread::create([this] { text.setCurrentQuery(QStringLiteral("SELECT 'from a worker'")); });
    worker->start();
    // The main thread is blocked here and handles no events, so setCurrentQuery() must return
    // without waiting for it, or both would hang. The text arrives once events are pumped below.
    worker->wait();
    delete worker;
    ASSERT_TRUE(pumpUntil([&] { return editor.string() == QStringLiteral("SELECT 'from a worker'"); }));
}

TEST_F(QueryTabEditorTextTest, AClosedServiceNoLongerFollowsTheCaret)
{
    text.doSetCurrentQuery(QStringLiteral("SELECT 1;\nSELECT 2;"));
    editor.setSelectedRange(VTRange(12, 0));
    ASSERT_EQ(markedText(), QStringLiteral("SELECT 2;"));
    text.close();
    EXPECT_TRUE(text.currentQueryMetadata().isEmpty());
    // Position 2 is inside the first statement, so an open service would now move the painting
    // there.
    editor.setSelectedRange(VTRange(2, 0));
    EXPECT_EQ(markedText(), QStringLiteral("SELECT 2;")) << "left as it was";
}
