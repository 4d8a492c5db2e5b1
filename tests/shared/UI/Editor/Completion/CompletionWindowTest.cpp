/*
 * Checks the completion popup as a real widget over a real text editor: its place and size, its
 * selection, the text it hands back, the look of its cells and the way it closes. The fixture
 * shows an editor with the caret behind a partial word and builds the popup on it. To show the
 * popup, a test fills it with setCompletions() and then calls updateWindowLocation(), which sizes,
 * places and shows it; orderFront() after that reports the first selection. Events are pumped
 * before checks that depend on layout or focus.
 */
#include "CoderTheme.h"
#include "CompletionTestSupport.h"
#include "TestSupport.h"
#include "VTTextViewAutocompleteTableCellView.h"
#include "VTTextViewCompletionDelegateHelper.h"
#include "VTTextViewCompletionsWindow.h"
#include "VTTextViewCompletionsWindowTableView.h"

#include <QFontMetricsF>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The position is in the widget's own coordinates. The buttons argument is the state after the
// event, so a release carries no button while a press or double click still holds the left one.
// sendEvent() delivers at once, so the effect can be checked right after the call.
void sendMouse(QWidget* widget, QEvent::Type type, QPoint pos)
{
    QMouseEvent event(type, QPointF(pos), QPointF(widget->mapToGlobal(pos)), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

void click(QWidget* widget, QPoint pos)
{
    sendMouse(widget, QEvent::MouseButtonPress, pos);
    sendMouse(widget, QEvent::MouseButtonRelease, pos);
}

// Qt reports a double click as press, release, double click, release, without a second press. A
// handler for single clicks therefore sees the first pair too.
void doubleClick(QWidget* widget, QPoint pos)
{
    click(widget, pos);
    sendMouse(widget, QEvent::MouseButtonDblClick, pos);
    sendMouse(widget, QEvent::MouseButtonRelease, pos);
}

VTAutocompleteEntry keyword(const QString& text)
{
    return VTAutocompleteEntry(text, std::nullopt, VTTextViewCompletionDelegateHelper::keywordIcon(),
                               QStringLiteral("keyword"));
}

// The escaped form is quoted even for plain names, so it always differs from the text and a test
// can tell which of the two was returned.
VTAutocompleteEntry column(const QString& text, const QString& table)
{
    return VTAutocompleteEntry(text, QLatin1Char('"') + text + QLatin1Char('"'),
                               VTTextViewCompletionDelegateHelper::columnIcon(), table);
}

VTAutocompleteEntry favorite(const QString& name, const QString& sql)
{
    return VTAutocompleteEntry(name, sql, VTTextViewCompletionDelegateHelper::favoriteIcon(), QStringLiteral("favorite"));
}

VTAutocompleteEntry bare(const QString& text)
{
    return VTAutocompleteEntry(text, std::nullopt, QIcon(), std::nullopt);
}

class CompletionWindow : public ::testing::Test
{
protected:
    // The editor has to hold the focus before the popup is made, because later checks rely on the
    // popup leaving it there. The text ends in "cus" with the caret behind it, which is the
    // partial word that the placement test measures.
    void SetUp() override
    {
        editorWindow = std::make_unique<QWidget>();
        editorWindow->setGeometry(100, 100, 600, 400);
        editor = new QPlainTextEdit(editorWindow.get());
        editor->setGeometry(0, 0, 600, 400);
        editor->setPlainText(QStringLiteral("SELECT * FROM orders WHERE cus"));
        editor->moveCursor(QTextCursor::End);
        editorWindow->show();
        editorWindow->activateWindow();
        editor->setFocus();
        ASSERT_TRUE(TestSupport::pumpUntil([this] { return editor->hasFocus(); }));
        window = std::make_unique<VTTextViewCompletionsWindow>(editor);
    }

    // The popup is a child of the editor's window, so it must go first; otherwise the parent would
    // delete it and the unique_ptr would delete it again.
    void TearDown() override
    {
        window.reset();
        editorWindow.reset();
    }

    // The kind cell of `row` as it is painted, selected or not.
    VTTextViewAutocompleteTableCellView* mainCell(int row, bool selected)
    {
        auto* cell = window->tableViewViewForTableColumnRow(QStringLiteral("mainCell"), row);
        // The style is set on each request, in both directions, because a cell may have served a
        // row in the other state before.
        cell->setBackgroundStyle(selected ? VTTextViewAutocompleteTableCellView::BackgroundStyle::Emphasized
                                          : VTTextViewAutocompleteTableCellView::BackgroundStyle::Normal);
        return cell;
    }

    // Numbers are padded to two digits, word00, word01 and so on, so the texts have equal length
    // and sort in row order.
    QList<VTAutocompleteEntry> numbered(int count)
    {
        QList<VTAutocompleteEntry> entries;
        for (int i = 0; i < count; ++i)
            entries << keyword(QStringLiteral("word%1").arg(i, 2, 10, QLatin1Char('0')));
        return entries;
    }

    std::unique_ptr<QWidget> editorWindow;
    QPlainTextEdit* editor = nullptr;
    std::unique_ptr<VTTextViewCompletionsWindow> window;
};

} // namespace

TEST_F(CompletionWindow, AFramelessToolWindowOverTheEditorsWindow)
{
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->parentWidget(), editorWindow.get());
    const Qt::WindowFlags flags = window->windowFlags();
    // The mask strips the hint bits, so the window type is compared alone and the hints are tested
    // one by one below.
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::ToolTip);
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_EQ(window->accessibleName(), QStringLiteral("Autocomplete window"));
    EXPECT_EQ(window->completionsTableView()->accessibleName(), QStringLiteral("Autocomplete table"));
    EXPECT_EQ(window->completionsTableView()->tableColumnIdentifiers(),
              (QStringList{QStringLiteral("mainCell"), QStringLiteral("displayCell")}));
    // The frame adds 6 on each side: 10 and 20 become 4 and 14, while the width and height grow by
    // 12.
    EXPECT_EQ(VTTextViewCompletionsWindow::frameRectForActualContentRect(QRectF(10, 20, 100, 50)),
              QRectF(4, 14, 112, 62));

    const QFontMetricsF metrics(VTTextViewCompletionsWindow::themeFont());
    // The height is measured on a line of digits and capitals, rounded up, with 2 added. A row
    // adds 2 more, so a text height of 14.3 gives 17 and a row of 19.
    EXPECT_EQ(window->themeFontHeight(),
              std::ceil(metrics.size(Qt::TextSingleLine, QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ")).height()) + 2);
    EXPECT_EQ(window->tableRowHeight(), window->themeFontHeight() + 2);

    // Shown, the list leaves the keyboard with the editor.
    window->setCompletions({keyword(QStringLiteral("customers"))}, QStringLiteral("cus"));
    window->updateWindowLocation();
    window->orderFront();
    // Focus and activation changes arrive through the event loop, so a popup that took the
    // keyboard would only show it after this.
    TestSupport::pumpEvents(50);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(editor->hasFocus());
    EXPECT_TRUE(editorWindow->isActiveWindow());
    EXPECT_FALSE(window->isActiveWindow());
}

TEST_F(CompletionWindow, PlacedUnderTheCaretAtMostTenRowsHigh)
{
    // With nothing to offer, placing the window must not show it.
    window->setCompletions({}, QString());
    window->updateWindowLocation();
    EXPECT_FALSE(window->isVisible());

    const QList<VTAutocompleteEntry> one{column(QStringLiteral("customer_id"), QStringLiteral("orders"))};
    window->setCompletions(one, QStringLiteral("cus"));
    window->updateWindowLocation();
    ASSERT_TRUE(window->isVisible());
    const int row = int(window->tableRowHeight());
    // The window is the inner view with a one-pixel border; the rest of the list's
    // frame is only reckoned with.
    EXPECT_EQ(window->height(), row + 2);
    EXPECT_EQ(window->innerView()->geometry(), QRect(1, 1, window->width() - 2, row));

    // The text column starts under the partial word: caret x less the word's width, the
    // kind width and the fixed offsets.
    const QFontMetricsF metrics(VTTextViewCompletionsWindow::themeFont());
    const qreal parentWidth = metrics.horizontalAdvance(QStringLiteral("orders")) + 10;
    const QRect caret = editor->cursorRect();
    const QPoint caretTopLeft = editor->viewport()->mapToGlobal(caret.topLeft());
    // Here the partial word is "cus" and the widest kind label is "orders", so both widths are
    // taken from the text column's left edge. The 6 removed here and the 5 added back in the next
    // check leave one pixel, which is the border the window really has.
    const qreal x = caretTopLeft.x() - 6 - metrics.horizontalAdvance(QStringLiteral("cus")) - parentWidth - 44;
    EXPECT_EQ(window->geometry().topLeft(), QPoint(qRound(x) + 5, caretTopLeft.y() + caret.height() - 1));
    auto* table = window->completionsTableView();
    // The kind column is 18 for the icon, which sits 3 from the left and is 15 wide, plus the
    // label width with its 10 of padding. With no parents at all, the 18 remains alone, as checked
    // at the end of this test.
    EXPECT_EQ(table->columnWidth(0), int(std::ceil(18 + parentWidth)));
    EXPECT_EQ(table->columnWidth(1), int(std::ceil(metrics.horizontalAdvance(QStringLiteral("customer_id")) + 60)));
    EXPECT_EQ(window->width(), table->columnWidth(0) + table->columnWidth(1) + 2);

    // Twenty-five entries are more than the limit of ten rows, so the height stops at ten and the
    // list has to scroll.
    window->setCompletions(numbered(25), QStringLiteral("w"));
    window->updateWindowLocation();
    EXPECT_EQ(window->height(), 10 * row + 2);
    // The scroll bar appears only once the table has been laid out again, which needs the event
    // loop.
    TestSupport::pumpEvents(20);
    EXPECT_TRUE(table->verticalScrollBar()->isVisible());
    // Selection starts at row 0, so 24 steps reach the last of the 25 rows, and the view must have
    // scrolled to keep it in sight.
    for (int i = 0; i < 24; ++i)
        window->navigateToNextCompletion();
    EXPECT_EQ(table->selectedRow(), 24);
    EXPECT_GT(table->verticalScrollBar()->value(), 0);
    EXPECT_TRUE(table->viewport()->rect().contains(table->visualRect(table->model()->index(24, 0))));

    // Without any parent the kind column holds the icon only.
    window->setCompletions({bare(QStringLiteral("a")), bare(QStringLiteral("b"))}, QString());
    window->updateWindowLocation();
    EXPECT_EQ(table->columnWidth(0), 18);
    EXPECT_EQ(mainCell(0, false)->textField().text, QString());
}

TEST_F(CompletionWindow, SelectionStopsAtTheEndsAndReportsEachChange)
{
    QObjectList senders;
    // The callback gets the popup as its sender, and the list grows by one for each report, so its
    // size serves as a counter from here on.
    window->completionsTableView()->setNavigateAction([&senders](QObject* sender) { senders << sender; });
    window->setCompletions(numbered(3), QStringLiteral("w"));
    window->updateWindowLocation();
    EXPECT_EQ(window->completionsTableView()->selectedRow(), 0);
    EXPECT_TRUE(senders.isEmpty());

    window->orderFront(); // reports the row selected at first
    EXPECT_EQ(senders, QObjectList{window.get()});
    // Already at the top, so nothing moves and nothing is reported. Of the three steps down that
    // follow, only two change the row, which brings the count from 1 to 3.
    window->navigateToPreviousCompletion();
    EXPECT_EQ(window->completionsTableView()->selectedRow(), 0);
    window->navigateToNextCompletion();
    window->navigateToNextCompletion();
    window->navigateToNextCompletion();
    EXPECT_EQ(window->completionsTableView()->selectedRow(), 2);
    EXPECT_EQ(senders.size(), 3);
    EXPECT_EQ(window->selectedCompletion(false), QStringLiteral("word02"));

    // New entries keep a row that is still there and select silently.
    window->setCompletions(numbered(2), QStringLiteral("w"));
    EXPECT_EQ(window->completionsTableView()->selectedRow(), 0);
    EXPECT_EQ(senders.size(), 3);

    // A click selects (and previews), a double click inserts.
    int doubleActions = 0;
    window->completionsTableView()->setDoubleAction([&doubleActions](QObject*) { ++doubleActions; });
    TestSupport::pumpEvents(20);
    auto* table = window->completionsTableView();
    // visualRect() is in viewport coordinates, so the clicks below go to the viewport and not to
    // the table itself.
    const QPoint second = table->visualRect(table->model()->index(1, 1)).center();
    click(table->viewport(), second);
    EXPECT_EQ(table->selectedRow(), 1);
    EXPECT_EQ(senders.size(), 4);
    // The row is selected already when the double click starts; what counts here is that the whole
    // sequence triggers the double action once.
    doubleClick(table->viewport(), second);
    EXPECT_EQ(doubleActions, 1);
}

TEST_F(CompletionWindow, TheEscapedFormWhereAnEntryHasOne)
{
    // The three entries cover no escaped form, a quoted name and a favourite whose escaped form is
    // its whole SQL text. For the first, asking for the escaped form falls back to the plain text.
    window->setCompletions({keyword(QStringLiteral("SELECT")), column(QStringLiteral("my column"), QStringLiteral("t")),
                            favorite(QStringLiteral("Recent"), QStringLiteral("SELECT 1"))},
                           QString());
    EXPECT_EQ(window->selectedCompletion(true), QStringLiteral("SELECT"));
    EXPECT_EQ(window->selectedCompletion(false), QStringLiteral("SELECT"));
    window->navigateToNextCompletion();
    EXPECT_EQ(window->selectedCompletion(true), QStringLiteral("\"my column\""));
    EXPECT_EQ(window->selectedCompletion(false), QStringLiteral("my column"));
    window->navigateToNextCompletion();
    EXPECT_EQ(window->selectedCompletion(true), QStringLiteral("SELECT 1"));
}

TEST_F(CompletionWindow, KindLabelsInTheirColours)
{
    // The colour follows the kind of entry: table names are blue, favourites orange, keywords and
    // schemas grey. The last entry has an empty parent, not a missing one, and its blank label
    // takes the blue of a table name.
    window->setCompletions({column(QStringLiteral("id"), QStringLiteral("orders")),
                            favorite(QStringLiteral("Recent"), QStringLiteral("SELECT 1")),
                            keyword(QStringLiteral("SELECT")),
                            VTAutocompleteEntry(QStringLiteral("main"), QStringLiteral("main"),
                                                VTTextViewCompletionDelegateHelper::schemaIcon(), QStringLiteral("Schema")),
                            VTAutocompleteEntry(QStringLiteral("x"), std::nullopt, QIcon(), QString())},
                           QString());
    const QPalette palette = window->completionsTableView()->palette();
    struct Expected
    {
        QString label;
        QColor color;
    };
    const QList<Expected> expected{{QStringLiteral("orders"), QColor(94, 160, 225)},
                                   {QStringLiteral("favorite"), QColor::fromRgbF(1.0, 0.5, 0.0)},
                                   {QStringLiteral("keyword"), QColor(110, 110, 110)},
                                   {QStringLiteral("Schema"), QColor(110, 110, 110)},
                                   {QString(), QColor(94, 160, 225)}};
    for (int row = 0; row < expected.size(); ++row) {
        VTTextViewAutocompleteTableCellView* cell = mainCell(row, false);
        EXPECT_EQ(cell->textField().text, expected[row].label) << row;
        EXPECT_EQ(cell->effectiveTextColor(palette), expected[row].color) << row;
        EXPECT_TRUE(cell->textField().alignment.testFlag(Qt::AlignRight));
        // Taking off 7.5, half of the icon's 15, from the middle of the row centres the icon
        // vertically.
        EXPECT_EQ(cell->imageView()->frame, QRectF(3, window->tableRowHeight() / 2 - 7.5, 15, 15));
        // Selected, a label shows in white at 0.8.
        EXPECT_EQ(mainCell(row, true)->effectiveTextColor(palette), QColor::fromRgbF(1, 1, 1, 0.8)) << row;
        EXPECT_FALSE(cell->alternativeTextFont().has_value());
    }
    // A cell serving an unselected row after a selected one shows its own colour again.
    mainCell(1, true);
    EXPECT_EQ(mainCell(0, false)->effectiveTextColor(palette), QColor(94, 160, 225));

    auto* detail = window->tableViewViewForTableColumnRow(QStringLiteral("displayCell"), 2);
    EXPECT_EQ(detail->textField().text, QStringLiteral("SELECT"));
    EXPECT_FALSE(detail->imageView().has_value());
}

TEST_F(CompletionWindow, CellColoursFollowTheRowStyle)
{
    window->setCompletions({keyword(QStringLiteral("SELECT"))}, QString());
    auto* cell = window->tableViewViewForTableColumnRow(QStringLiteral("mainCell"), 0);
    using Style = VTTextViewAutocompleteTableCellView::BackgroundStyle;
    const QColor grey(110, 110, 110);
    // Without an alternative the emphasized style has nothing to switch to, so the first check
    // must see the main colour; the later ones set white and watch it come and go.
    cell->setAlternativeTextColor(std::nullopt);
    cell->setBackgroundStyle(Style::Emphasized);
    EXPECT_EQ(cell->textField().textColor, grey); // no alternative colour: nothing changes
    cell->setAlternativeTextColor(Qt::white);
    cell->setBackgroundStyle(Style::Emphasized);
    EXPECT_EQ(cell->textField().textColor, QColor(Qt::white));
    // The main colour is kept apart from the one shown, which is what lets the normal style bring
    // the grey back.
    EXPECT_EQ(cell->mainTextColor(), grey);
    cell->setBackgroundStyle(Style::Normal);
    EXPECT_EQ(cell->textField().textColor, grey);

    const QFont bold(QStringLiteral("Sans"), 20, QFont::Bold);
    // Read before the alternative font is set, so that the last check compares with the original
    // font.
    const QFont plain = cell->textField().font;
    cell->setAlternativeTextFont(bold);
    cell->setBackgroundStyle(Style::Emphasized);
    EXPECT_EQ(cell->textField().font, bold);
    cell->setBackgroundStyle(Style::Normal);
    EXPECT_EQ(cell->textField().font, plain);
}

TEST_F(CompletionWindow, ClosesOnceAndWhenItLosesKeyStatus)
{
    // The counter shows that the second close() sends no further signal.
    int closing = 0;
    QObject::connect(window.get(), &VTTextViewCompletionsWindow::windowWillClose, [&closing] { ++closing; });
    window->setCompletions(numbered(2), QString());
    window->updateWindowLocation();
    window->orderFront();
    window->close();
    window->close();
    EXPECT_EQ(closing, 1);
    EXPECT_TRUE(window->closing());
    EXPECT_FALSE(window->isVisible());

    // A second popup on the same editor, because the first is closed for good by now. Losing key
    // status must hide it and send the signal just as close() does.
    VTTextViewCompletionsWindow other(editor);
    int otherClosing = 0;
    QObject::connect(&other, &VTTextViewCompletionsWindow::windowWillClose, [&otherClosing] { ++otherClosing; });
    other.setCompletions(numbered(2), QString());
    other.updateWindowLocation();
    other.resignKeyWindow();
    EXPECT_EQ(otherClosing, 1);
    EXPECT_FALSE(other.isVisible());
}

TEST_F(CompletionWindow, RowMetricsComeFromTheThemeWhenTheWindowIsMade)
{
    // The current theme is shared by the whole program, so it is put back as soon as the second
    // window exists and before any check, which keeps later tests on the usual metrics.
    const CoderTheme::Pointer previous = CoderTheme::currentTheme();
    const CoderTheme::Pointer large = CoderTheme::newDefaultTheme(QStringLiteral("Large"));
    QFont font = VTTextViewCompletionsWindow::themeFont();
    // Three times the size gives a little less than three times the row height, since the added 4
    // does not grow: text heights of 15 and 45 would give rows of 19 and 49. Asking for more than
    // double leaves room for that.
    font.setPointSizeF(font.pointSizeF() * 3);
    large->setFont(font);
    CoderTheme::setCurrentTheme(large);
    VTTextViewCompletionsWindow made(editor);
    CoderTheme::setCurrentTheme(previous);
    EXPECT_GT(made.tableRowHeight(), window->tableRowHeight() * 2);
    EXPECT_EQ(made.completionsTableView()->verticalHeader()->defaultSectionSize(), int(made.tableRowHeight()));
    // The window made before keeps its metrics.
    EXPECT_LT(window->tableRowHeight(), made.tableRowHeight());
}
