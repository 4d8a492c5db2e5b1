#include "VTGoToLineWindowController.h"
#include "VTLineNumberRuler.h"
#include "VTSelectTextRangeWindowController.h"
#include "VTTextView.h"
#include "WidgetTestSupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace WidgetTestSupport;

namespace {

// A document window holding one text view, as the SQL editor will sit in it.
struct EditorWindow
{
    std::unique_ptr<QWidget> window = makeWindow();
    VTTextView* view = new VTTextView(window.get());

    explicit EditorWindow(const QString& text)
    {
        auto* layout = new QVBoxLayout(window.get());
        layout->addWidget(view);
        view->setPlainText(text);
        view->show();
    }
    [[nodiscard]] qsizetype caret() const { return view->textCursor().position(); }
};

struct LineFieldCase
{
    const char* name;
    QString field;
    bool accepted;
};

void PrintTo(const LineFieldCase& c, std::ostream* os)
{
    *os << c.name;
}

class GoToLineFieldTest : public ::testing::TestWithParam<LineFieldCase>
{
};

} // namespace

TEST_P(GoToLineFieldTest, AcceptsOnlyLinesOfTheText)
{
    const LineFieldCase& c = GetParam();
    EditorWindow editor(QStringLiteral("one\ntwo\nthree"));
    editor.view->moveCursor(QTextCursor::End);
    VTGoToLineWindowController* sheet = VTGoToLineWindowController::beginSheetForTextView(editor.view);

    EXPECT_EQ(sheet->maxLineNumber(), 3u);
    EXPECT_EQ(sheet->gotoLineDisplay()->text(), QStringLiteral("Go to line: (1-3)"));
    EXPECT_EQ(sheet->goToLineTextField()->text(), QStringLiteral("1"));
    EXPECT_TRUE(sheet->isVisible());

    sheet->goToLineTextField()->setText(c.field);
    EXPECT_EQ(sheet->acceptButton()->isEnabled(), c.accepted);
    sheet->onAccept(); // the button may be disabled; the action checks again itself
    EXPECT_EQ(sheet->isVisible(), !c.accepted);
    if (c.accepted) {
        EXPECT_EQ(editor.caret(), 8);
        EXPECT_EQ(editor.view->textCursor().selectionStart(), editor.view->textCursor().selectionEnd());
    } else {
        EXPECT_EQ(editor.caret(), 13) << "the caret stays while the sheet stays open";
        sheet->onCancel();
        EXPECT_EQ(editor.caret(), 13);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GoToLineFieldTest,
    ::testing::Values(LineFieldCase{"Last", "3", true}, LineFieldCase{"Zero", "0", false},
                      LineFieldCase{"PastTheEnd", "4", false}, LineFieldCase{"Empty", "", false},
                      LineFieldCase{"NotANumber", "abc", false},
                      LineFieldCase{"Negative", "-1", false},
                      LineFieldCase{"FractionCutOff", "3.7", true}),
    [](const ::testing::TestParamInfo<LineFieldCase>& info) { return std::string(info.param.name); });

TEST(GoToLineTest, LineOneOfAnEmptyTextIsPositionZero)
{
    EditorWindow editor{QString()};
    VTGoToLineWindowController* sheet = VTGoToLineWindowController::beginSheetForTextView(editor.view);
    EXPECT_EQ(sheet->gotoLineDisplay()->text(), QStringLiteral("Go to line: (1-1)"));
    sheet->onAccept();
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(editor.caret(), 0);
}

TEST(GoToLineTest, TheEmptyLineAfterAFinalLineFeedCanBeReached)
{
    EditorWindow editor(QStringLiteral("ab\ncd\n"));
    VTGoToLineWindowController* sheet = VTGoToLineWindowController::beginSheetForTextView(editor.view);
    EXPECT_EQ(sheet->maxLineNumber(), 3u);
    sheet->goToLineTextField()->setText(QStringLiteral("3"));
    sheet->onAccept();
    EXPECT_EQ(editor.caret(), 6);

    VTGoToLineWindowController::goToLine(editor.view, 2);
    EXPECT_EQ(editor.caret(), 3);
}

TEST(GoToLineTest, CancelChangesNothing)
{
    EditorWindow editor(QStringLiteral("ab\ncd"));
    editor.view->moveCursor(QTextCursor::End);
    VTGoToLineWindowController* sheet = VTGoToLineWindowController::beginSheetForTextView(editor.view);
    sheet->goToLineTextField()->setText(QStringLiteral("1"));
    sheet->reject();
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(editor.caret(), 5);
}

TEST(GoToLineTest, FirstCharacterOfRowCountsBlocksFromZero)
{
    QTextDocument document(QStringLiteral("a\nbc\n\nd"));
    EXPECT_EQ(VTLineNumberRuler::firstCharacterOfRow(&document, 0), 0);
    EXPECT_EQ(VTLineNumberRuler::firstCharacterOfRow(&document, 1), 2);
    EXPECT_EQ(VTLineNumberRuler::firstCharacterOfRow(&document, 2), 5);
    EXPECT_EQ(VTLineNumberRuler::firstCharacterOfRow(&document, 3), 6);
    EXPECT_EQ(VTLineNumberRuler::firstCharacterOfRow(&document, 4), 7) << "past the last row";
}

TEST(SelectRangeTest, ARangePastTheEndKeepsTheSelection)
{
    EditorWindow editor(QStringLiteral("abcdefg"));
    QTextCursor cursor = editor.view->textCursor();
    cursor.setPosition(1);
    cursor.setPosition(2, QTextCursor::KeepAnchor);
    editor.view->setTextCursor(cursor);

    EXPECT_FALSE(VTSelectTextRangeWindowController::selectRange(editor.view, VTRange(5, 3)));
    EXPECT_EQ(editor.view->textCursor().selectedText(), QStringLiteral("b"));
    EXPECT_FALSE(VTSelectTextRangeWindowController::selectRange(editor.view, VTRange(-1, 2)));
    EXPECT_FALSE(VTSelectTextRangeWindowController::selectRange(editor.view, VTRange(2, -1)));
    EXPECT_EQ(editor.view->textCursor().selectedText(), QStringLiteral("b"));
}

TEST(SelectRangeTest, TheSheetSelectsARangeWithinTheText)
{
    EditorWindow editor(QStringLiteral("abcdefgh"));
    VTSelectTextRangeWindowController* sheet = VTSelectTextRangeWindowController::beginSheetForTextView(editor.view);
    sheet->locationTextField()->setText(QStringLiteral("5"));
    sheet->lengthTextField()->setText(QStringLiteral("3"));
    EXPECT_EQ(sheet->selectedRange(), VTRange(5, 3));
    sheet->onAccept();
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(editor.view->textCursor().selectedText(), QStringLiteral("fgh"));
}

TEST(SelectRangeTest, FieldsReadTheirLeadingInteger)
{
    struct Case
    {
        QString text;
        qsizetype value;
    };
    const Case cases[] = {{"12", 12}, {"  7 apples", 7}, {"-3", -3}, {"+4", 4}, {"abc", 0}, {"", 0},
                          {"99999999999999999999999", std::numeric_limits<qsizetype>::max()}};
    for (const Case& c : cases)
        EXPECT_EQ(VTSelectTextRangeWindowController::integerValue(c.text), c.value) << c.text.toStdString();
}
