/*
 * Drives the sheets that move the caret to a line or select a range of a text view, and the line
 * number ruler beside the text. The tests put text into an editor window, begin a sheet for its
 * view, fill in the fields, accept or cancel, and read the outcome from the text cursor. Positions
 * count characters from 0 with a line feed as one; the line sheet counts lines from 1, but the
 * ruler counts rows from 0. Refused input leaves the caret or selection alone. The last test
 * deletes a view that a ruler is still watching.
 */
#include "VTGoToLineWindowController.h"
#include "VTLineNumberRuler.h"
#include "VTSelectTextRangeWindowController.h"
#include "VTTextView.h"
#include "WidgetTestSupport.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace WidgetTestSupport;

namespace {

// A document window holding one text view, as the SQL editor will sit in it.
struct EditorWindow
{
    std::unique_ptr<QWidget> window = makeWindow();
    // Must stay below window: members are initialised in the order of declaration, and the view
    // takes the window as its parent.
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

TEST(GoToLineSheetTest, TheFieldOpensSelectedSoThatTypingReplacesIt)
{
    EditorWindow editor(QStringLiteral("one\ntwo\nthree"));
    editor.window->show();
    editor.window->activateWindow();
    VTGoToLineWindowController* sheet = VTGoToLineWindowController::beginSheetForTextView(editor.view);
    ASSERT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->goToLineTextField()->selectedText(), QStringLiteral("1"));
    // Were the preset "1" not selected, the typed 2 would join it as "12" or "21", beyond the
    // three lines of the text.
    QTest::keyClick(sheet->goToLineTextField(), Qt::Key_2);
    EXPECT_EQ(sheet->goToLineTextField()->text(), QStringLiteral("2"));
    QTest::keyClick(sheet->goToLineTextField(), Qt::Key_Return);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(editor.caret(), 4);
}

TEST_P(GoToLineFieldTest, AcceptsOnlyLinesOfTheText)
{
    const LineFieldCase& c = GetParam();
    EditorWindow editor(QStringLiteral("one\ntwo\nthree"));
    // Puts the caret at 13, behind 3 + 1 + 3 + 1 + 5 characters, so that both a move and the lack
    // of one can be seen.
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
    // Accepted without typing: an empty document still has one line, and the preset number is 1.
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

    // Moves the caret directly, with no sheet involved.
    VTGoToLineWindowController::goToLine(editor.view, 2);
    EXPECT_EQ(editor.caret(), 3);
}

TEST(GoToLineTest, CancelChangesNothing)
{
    EditorWindow editor(QStringLiteral("ab\ncd"));
    editor.view->moveCursor(QTextCursor::End);
    VTGoToLineWindowController* sheet = VTGoToLineWindowController::beginSheetForTextView(editor.view);
    sheet->goToLineTextField()->setText(QStringLiteral("1"));
    // Had the "1" been applied, the caret would be at 0 instead of 5.
    sheet->reject();
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(editor.caret(), 5);
}

TEST(GoToLineTest, FirstCharacterOfRowCountsBlocksFromZero)
{
    // Rows begin at 0, 2, 5 and 6; row 2 is empty and holds just its line feed at 5. A row past
    // the last gives 7, the length of the text.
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
    // KeepAnchor leaves the anchor at 1 while the caret goes to 2, which selects "b".
    cursor.setPosition(2, QTextCursor::KeepAnchor);
    editor.view->setTextCursor(cursor);

    // 5 + 3 = 8 is beyond the 7 characters. The range is refused as a whole and not cut down to
    // "fg".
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
    // 5 + 3 = 8 is exactly the length of this text, so a range that ends at the end is still
    // accepted.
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
    // Leading spaces and a sign are allowed, and reading stops at the first character that is no
    // digit. Text without a leading number gives 0, and a number too large is held at the maximum
    // instead of wrapping around.
    const Case cases[] = {{"12", 12}, {"  7 apples", 7}, {"-3", -3}, {"+4", 4}, {"abc", 0}, {"", 0},
                          {"99999999999999999999999", std::numeric_limits<qsizetype>::max()}};
    for (const Case& c : cases)
        EXPECT_EQ(VTSelectTextRangeWindowController::integerValue(c.text), c.value) << c.text.toStdString();
}

namespace {

// Counts the events it is still given once its view has said it is going (in a counter
// of the test's, since a ruler inside the view goes with it).
class WatchingRuler : public VTLineNumberRuler
{
public:
    // Both references point to locals of the test, which must outlive the ruler.
    WatchingRuler(QAbstractScrollArea* view, QWidget* parent, const bool& viewGoing, int& eventsAfterTheViewWent)
        : VTLineNumberRuler(view, parent), m_viewGoing(viewGoing), m_events(eventsAfterTheViewWent)
    {
    }

protected:
    // Counts first and then passes the event on, so that the ruler behaves as it does without the
    // counting.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (m_viewGoing)
            ++m_events;
        return VTLineNumberRuler::eventFilter(watched, event);
    }

private:
    const bool& m_viewGoing;
    int& m_events;
};

} // namespace

TEST(LineNumberRulerTest, StopsListeningWhenItsViewGoes)
{
    // Beside the view (as in the results pane) and inside it (as in the SQL editor).
    for (const bool insideTheView : {false, true}) {
        SCOPED_TRACE(insideTheView ? "inside" : "beside");
        bool viewGoing = false;
        int eventsAfterTheViewWent = 0;
        QWidget window;
        auto* layout = new QHBoxLayout(&window);
        auto* view = new QPlainTextEdit(&window);
        // The parent decides who deletes the ruler: inside, it goes with the view; beside, it
        // stays until the window goes.
        QWidget* rulerParent = insideTheView ? static_cast<QWidget*>(view) : &window;
        QPointer<WatchingRuler> ruler = new WatchingRuler(view, rulerParent, viewGoing, eventsAfterTheViewWent);
        // A layout gives the widgets added to it its own window as parent, so adding the inner
        // ruler would take it out of the view.
        if (!insideTheView)
            layout->addWidget(ruler);
        layout->addWidget(view);
        view->setPlainText(QStringLiteral("a\nb\nc"));
        window.show();
        QCoreApplication::processEvents();
        ASSERT_EQ(ruler->visibleLineNumbers().size(), 3);

        // Connected after the ruler's own answer to the view's going.
        QObject::connect(view, &QObject::destroyed, [&viewGoing] { viewGoing = true; });
        delete view;
        EXPECT_TRUE(viewGoing);
        EXPECT_EQ(eventsAfterTheViewWent, 0);
        // Null just in the inside case, where the view took its child along.
        EXPECT_EQ(ruler.isNull(), insideTheView);
        if (ruler) {
            EXPECT_EQ(ruler->textView(), nullptr);
            EXPECT_TRUE(ruler->visibleLineNumbers().isEmpty());
            // Paints at once with no view left, which would touch the deleted view if the ruler
            // had kept its pointer.
            ruler->repaint();
        }
    }
}
