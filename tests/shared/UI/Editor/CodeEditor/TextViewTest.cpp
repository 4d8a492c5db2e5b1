/*
 * Drives a SQL text view through its public calls and through synthetic mouse and drop events,
 * then checks the result. Tests set a known text in an EditorFixture, so the ranges they expect
 * can be counted by hand as location and length. Where the outcome is visual, helpers turn
 * character positions into viewport coordinates and read the colours from a grabbed image;
 * elsewhere the checks look at the document, its undo steps, the clipboard or a written file.
 * Events must be pumped after scrolling, focus or theme changes before anything is measured. The
 * clipboard, the current theme and the preferences helper are shared by the whole process, so what
 * a test leaves in them can reach the next one.
 */
#include "CodeEditorTestSupport.h"
#include "NSColorHex.h"
#include "VTLineNumberRuler.h"
#include "VTMutableAttributedString.h"
#include "VTNotificationCenter.h"
#include "VTPreferencesDelegateHelper.h"
#include "VTRTFWriter.h"
#include "VTTextStorage.h"
#include "VTTextViewLayoutManager.h"

#include <QAction>
#include <QClipboard>
#include <QDropEvent>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPdfWriter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The colour `over` at `alpha` makes on `under`.
QColor blend(const QColor& under, const QColor& over, double alpha)
{
    // Each channel is mixed separately: 0.1 under 0.5 at alpha 0.3 gives 0.1 * 0.7 + 0.5 * 0.3 =
    // 0.22. The result is opaque, like a pixel read from a grabbed image.
    return QColor::fromRgbF(float(under.redF() * (1 - alpha) + over.redF() * alpha),
                            float(under.greenF() * (1 - alpha) + over.greenF() * alpha),
                            float(under.blueF() * (1 - alpha) + over.blueF() * alpha));
}

// Compares channel by channel on the 0 to 255 scale. The tolerance absorbs the rounding of 8-bit
// blending, so an expected 65 accepts 62 to 68.
bool near(const QColor& a, const QColor& b, int tolerance = 3)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

// The viewport as drawn, in viewport coordinates.
QImage paintedViewport(VTTextView* view)
{
    // grab() renders the widget afresh, so the image shows the present state even if no paint
    // event has been handled yet.
    return view->viewport()->grab().toImage();
}

// How many pixels that `matches` are painted under the characters from `from` to `to` (of
// one line), down to `rowsBelow` rows under the line's box.
int pixelsUnder(VTTextView* view, qsizetype from, qsizetype to, int rowsBelow,
                const std::function<bool(const QColor&)>& matches)
{
    // A new image for each call, so a caller can change the view and count again straight away.
    const QImage image = paintedViewport(view);
    QTextCursor cursor(view->document());
    cursor.setPosition(int(from));
    const QRect start = view->cursorRect(cursor);
    cursor.setPosition(int(to));
    const QRect end = view->cursorRect(cursor);
    int count = 0;
    // The column at `end` is left out, so neighbouring ranges share no pixels. Both ends must lie
    // on one line: the rows come from `start` alone, and an end on another line would give an
    // unrelated x.
    for (int x = start.x(); x < end.x(); ++x)
        for (int y = start.top(); y <= start.bottom() + rowsBelow && y < image.height(); ++y)
            if (matches(image.pixelColor(x, y)))
                ++count;
    return count;
}

// The centre of character `index` in viewport coordinates.
QPoint characterCentre(VTTextView* view, qsizetype index)
{
    // A separate cursor on the document is used, so measuring leaves the view's own caret and
    // selection alone.
    QTextCursor cursor(view->document());
    cursor.setPosition(int(index));
    const QRect left = view->cursorRect(cursor);
    cursor.setPosition(int(index) + 1);
    const QRect right = view->cursorRect(cursor);
    // Halfway between the caret before the character and the caret after it: carets at x 70 and 78
    // give 74. The character must not be the last of its line, or a wrapped next position would
    // spoil the mean.
    return QPoint((left.x() + right.x()) / 2, left.center().y());
}

void doubleClick(VTTextView* view, QPoint position)
{
    // `buttons` is the state after the event, as Qt defines it: the left button is held during a
    // press and no button is held after a release.
    const auto send = [&](QEvent::Type type, Qt::MouseButtons buttons) {
        QMouseEvent event(type, position, view->viewport()->mapToGlobal(position), Qt::LeftButton, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &event);
    };
    // Qt delivers a real double click in this order, with the second press replaced by the
    // double-click event. Leaving out the last release would leave the view in the middle of a
    // drag.
    send(QEvent::MouseButtonPress, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
    send(QEvent::MouseButtonDblClick, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
}

// Makes `theme` current for the life of the object.
class CurrentTheme
{
public:
    // The initialiser reads the old theme before the body replaces it; the other way round, the
    // destructor would restore the new theme.
    explicit CurrentTheme(const CoderTheme::Pointer& theme) : m_previous(CoderTheme::currentTheme())
    {
        CoderTheme::setCurrentTheme(theme);
    }
    // Runs on every way out of the scope, including the early return of a failed ASSERT, so later
    // tests find the theme they expect.
    ~CurrentTheme() { CoderTheme::setCurrentTheme(m_previous); }

private:
    CoderTheme::Pointer m_previous;
};

} // namespace

// ---------------------------------------------------------------------------------
// Words

TEST(TextStorageTest, DoubleClickSelectsOnePartOfADottedName)
{
    // Positions: "main" is 7 to 10, the periods are 11 and 18, "orders" is 12 to 17, "id" is 19
    // and 20, "total" is 23 to 27. The text is 35 characters long.
    const VTTextStorage storage(QStringLiteral("select main.orders.id, total from t"));
    struct Case
    {
        const char* name;
        qsizetype index;
        VTRange expected;
    };
    // A period bounds the words on both sides and is a selection of its own when hit. Index 14
    // falls inside "orders" and yields (12, 6), not the full dotted name. Index 35 is just past
    // the last character and yields an empty range there.
    const Case cases[] = {
        {"FirstPart", 8, VTRange(7, 4)},        {"MiddlePart", 14, VTRange(12, 6)},
        {"LastPart", 19, VTRange(19, 2)},       {"ThePeriodAlone", 11, VTRange(11, 1)},
        {"AWordWithoutPeriods", 25, VTRange(23, 5)}, {"EndOfTheText", 35, VTRange(35, 0)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(storage.doubleClickAtIndex(c.index), c.expected) << c.name;
}

TEST(TextViewTest, DoubleClickingInADottedNameSelectsOnePart)
{
    // The same rule as in the storage test, but reached through real mouse events on the viewport.
    EditorFixture editor;
    editor.setText(QStringLiteral("select * from main.table where x"));
    doubleClick(editor.view, characterCentre(editor.view, 16)); // the "i" of "main"
    EXPECT_EQ(editor.view->textCursor().selectedText(), QStringLiteral("main"));
    doubleClick(editor.view, characterCentre(editor.view, 21)); // the "b" of "table"
    EXPECT_EQ(editor.view->textCursor().selectedText(), QStringLiteral("table"));
}

// ---------------------------------------------------------------------------------
// Selection colours

TEST(TextViewTest, AnUnfocusedSelectionIsPaintedInTheThemesSelectionColourAtHalfOpacity)
{
    EditorFixture editor;
    // Gives the focus somewhere to go, so that the view can lose it while its window stays active.
    auto* other = new QLineEdit(editor.window.get());
    editor.window->layout()->addWidget(other);
    // Widgets gain keyboard focus only in the active window, so without this the hasFocus() waits
    // below could not succeed.
    QApplication::setActiveWindow(editor.window.get());
    // Ten spaces are selected between the letters, so the pixel sampled at character 5 shows the
    // selection colour with no glyph in the way.
    editor.setText(QStringLiteral("a          b"), VTRange(1, 10));
    const QPoint inside = characterCentre(editor.view, 5);
    const QColor background = editor.theme->backgroundColor();
    const QColor selection = editor.theme->selectionColor();

    editor.view->setFocus();
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return editor.view->hasFocus(); }));
    EXPECT_TRUE(near(paintedViewport(editor.view).pixelColor(inside), selection))
        << paintedViewport(editor.view).pixelColor(inside).name().toStdString();

    other->setFocus();
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return other->hasFocus(); }));
    // The layout manager is asked for the translucent colour itself, while the painted pixel
    // further down is that colour already mixed with the background.
    QColor half = selection;
    half.setAlphaF(0.5f);
    EXPECT_EQ(editor.view->layoutManager()->noFocusSelectionColor(), half);
    const QColor painted = paintedViewport(editor.view).pixelColor(inside);
    EXPECT_TRUE(near(painted, blend(background, selection, 0.5))) << painted.name().toStdString();
}

// ---------------------------------------------------------------------------------
// Current statement

class StatementPaintingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString text;
        // Each line is cut to 49 characters and given a line break, 50 in all, so line n starts at
        // 50 * n and the text has 20,000 characters. The padded number keeps the lines equally
        // long.
        for (int line = 0; line < 400; ++line)
            text += QStringLiteral("select %1 from some_table where x = 1;            ").arg(line, 4, 10, QLatin1Char('0'))
                        .left(49)
                    + QLatin1Char('\n');
        editor.setText(text);
        editor.view->verticalScrollBar()->setValue(200);
        // The scrolling has to take effect before the visible range is read, or the tests would
        // compute their ranges from the old position.
        TestSupport::pumpEvents(20);
        visible = editor.view->getViewableRange();
    }

    EditorFixture editor;
    VTRange visible;
};

TEST_F(StatementPaintingTest, LongStatementsArePaintedOnlyAroundTheVisibleRange)
{
    // The cases below start up to 2,000 characters before the visible range, so it must lie far
    // enough into the text for those locations to stay positive.
    ASSERT_GT(visible.location, 5000);
    ASSERT_GT(visible.length, 0);
    ASSERT_LT(visible.length, 3000);
    // The window is the visible range with 500 characters added at each end: (10000, 1500) becomes
    // (9500, 2500), which ends at 12000.
    const VTRange window(visible.location - 500, visible.length + 1000);

    // Exactly at the limit, so it is still returned unchanged; one character more, in the next
    // case, brings the cut.
    editor.view->setSelectedQueryRange(VTRange(visible.location - 2000, 5000));
    EXPECT_EQ(editor.view->currentStatementPaintRange(), VTRange(visible.location - 2000, 5000))
        << "5,000 characters are painted whole";

    editor.view->setSelectedQueryRange(VTRange(visible.location - 2000, 5001));
    EXPECT_EQ(editor.view->currentStatementPaintRange(), window) << "5,001 characters around the view: the window";

    // It starts 100 characters after the window does, so the window is not contained in it, and
    // length alone does not cause a cut.
    editor.view->setSelectedQueryRange(VTRange(visible.location - 400, 5001));
    EXPECT_EQ(editor.view->currentStatementPaintRange(), VTRange(visible.location - 400, 5001))
        << "not covering the window: painted whole";

    // A missing statement and, below, an empty one both yield VTNotFound as the location, which
    // means there is nothing to paint.
    editor.view->setSelectedQueryRange(VTRange(VTNotFound, 10));
    EXPECT_EQ(editor.view->currentStatementPaintRange().location, VTNotFound);
    editor.view->setSelectedQueryRange(VTRange(visible.location, 0));
    EXPECT_EQ(editor.view->currentStatementPaintRange().location, VTNotFound);
}

TEST_F(StatementPaintingTest, TheStatementIsPaintedAt30PercentUnlessTextIsSelected)
{
    // 200 characters past the first visible one is four lines further down, so the chosen line is
    // on screen.
    const QTextBlock line = editor.view->document()->findBlock(int(visible.location) + 200);
    // QTextBlock::length() counts the line break, so this range is 50 characters long. Having the
    // break inside it is what extends the colour to the right of the text.
    editor.view->setSelectedQueryRange(VTRange(line.position(), line.length()));
    // An empty range only places the caret. Any selected text would suppress the statement's
    // colour, as the second half of the test shows.
    editor.view->setSelectedRange(VTRange(line.position(), 0));
    editor.view->viewport()->update();
    TestSupport::pumpEvents(20);
    // Right of the text, on the statement's line (it holds its line break).
    QTextCursor cursor(editor.view->document());
    cursor.setPosition(line.position());
    // Ten pixels from the right edge there is no text, so the sample is pure background or
    // statement colour.
    const QPoint beyondText(editor.view->viewport()->width() - 10, editor.view->cursorRect(cursor).center().y());
    const QColor background = editor.theme->backgroundColor();
    EXPECT_TRUE(editor.view->shouldPaintCurrentStatement());
    QColor painted = paintedViewport(editor.view).pixelColor(beyondText);
    EXPECT_TRUE(near(painted, blend(background, editor.theme->selectionColor(), 0.3))) << painted.name().toStdString();

    // The selection is at the very start of the text, away from the statement: selected text
    // anywhere turns the statement's colour off.
    editor.view->setSelectedRange(VTRange(0, 3));
    EXPECT_FALSE(editor.view->shouldPaintCurrentStatement());
    painted = paintedViewport(editor.view).pixelColor(beyondText);
    EXPECT_TRUE(near(painted, background)) << painted.name().toStdString();
}

// ---------------------------------------------------------------------------------
// Error underline

TEST(TextViewLayoutManagerTest, TheErrorUnderlineIsATriangleWave)
{
    // The last corner is at 10.5 and the next would be at 13.5, beyond the width of 12, so the
    // wave is cut at x = 12. Halfway between 9.5 and 6.5 it is back on the middle line, at 8.
    const QPainterPath path = VTTextViewLayoutManager::errorUnderlinePath(QRectF(0, 0, 12, 10), 4);
    // Middle 10 - 4 / 2 = 8; corners at 1.5 + 3k swing 1.5 either side of it.
    const QList<QPointF> expected{{0, 8}, {1.5, 6.5}, {4.5, 9.5}, {7.5, 6.5}, {10.5, 9.5}, {12, 8}};
    // Stops here on a mismatch, because the loop indexes both lists by the same k.
    ASSERT_EQ(path.elementCount(), expected.size());
    for (int k = 0; k < path.elementCount(); ++k) {
        EXPECT_NEAR(path.elementAt(k).x, expected.at(k).x(), 1e-9) << k;
        EXPECT_NEAR(path.elementAt(k).y, expected.at(k).y(), 1e-9) << k;
    }
    EXPECT_TRUE(VTTextViewLayoutManager::isErrorUnderlineStyle(15));
    // 0x10f is 256 + 15: further bits above the 15 do not stop it from being an error underline.
    EXPECT_TRUE(VTTextViewLayoutManager::isErrorUnderlineStyle(0x10f));
    EXPECT_FALSE(VTTextViewLayoutManager::isErrorUnderlineStyle(1));
}

TEST(TextViewTest, ErrorUnderlinesAreRedDisplayOnlyAndFollowTheText)
{
    EditorFixture editor;
    editor.setText(QStringLiteral("select * from missing_table\nwhere x = 1"));
    // "missing_table" starts at 14 and is 13 characters long, so the underline covers 14 up to,
    // but not including, 27.
    editor.view->addTemporaryUnderline(VTRange(14, 13), VTTextViewLayoutManager::ErrorUnderlineStyle);
    EXPECT_EQ(editor.view->document()->availableUndoSteps(), 0) << "not an edit";

    const auto redPixelsUnder = [&](qsizetype from, qsizetype to) {
        // Two rows below the line's box are searched as well, since the lower corners of the wave
        // may reach past it.
        return pixelsUnder(editor.view, from, to, 2,
                           [](const QColor& c) { return c.red() > 150 && c.green() < 90 && c.blue() < 90; });
    };
    EXPECT_GT(redPixelsUnder(14, 27), 10);
    EXPECT_EQ(redPixelsUnder(0, 6), 0);

    QTextCursor cursor(editor.view->document());
    // A fresh cursor stands at position 0, so both spaces go in before the underline and its
    // location moves from 14 to 16 while its length stays 13.
    cursor.insertText(QStringLiteral("  "));
    ASSERT_EQ(editor.view->layoutManager()->temporaryUnderlines().size(), 1);
    EXPECT_EQ(editor.view->layoutManager()->temporaryUnderlines().first().range, VTRange(16, 13));
    EXPECT_EQ(editor.view->string(), QStringLiteral("  select * from missing_table\nwhere x = 1"));

    // Takes 20 to 23 out of 16 to 28, which splits the underline: 16 to 19 remains as (16, 4) and
    // 24 to 28 as (24, 5).
    editor.view->removeTemporaryUnderline(VTRange(20, 4));
    const QList<VTTextViewLayoutManager::TemporaryUnderline> parts = editor.view->layoutManager()->temporaryUnderlines();
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts.at(0).range, VTRange(16, 4));
    EXPECT_EQ(parts.at(1).range, VTRange(24, 5));

    // The range runs past the end of the text and still removes both remaining parts, so red found
    // afterwards could only come from the style 1 underline.
    editor.view->removeTemporaryUnderline(VTRange(0, 100));
    editor.view->addTemporaryUnderline(VTRange(16, 13), 1);
    EXPECT_EQ(redPixelsUnder(16, 29), 0) << "style 1 is a plain underline";
}

TEST(TextViewTest, TemporaryBackgroundsAreDisplayOnlyClippedAndReplacedWhole)
{
    EditorFixture editor;
    editor.setText(QStringLiteral("create table a(x);\ncreate table b(y);"));
    const QColor green = QColor::fromRgbF(0, 1, 0, 0.5);
    // The text has 37 characters, two lines of 18 and a line break, so the second range is cut to
    // 37 - 30 = 7. The third starts beyond the end and the fourth has no location; neither leaves
    // a trace.
    editor.view->setTemporaryBackgrounds({{VTRange(13, 4), green},
                                          {VTRange(30, 100), green}, // runs past the end: clipped
                                          {VTRange(500, 3), green},  // outside: ignored
                                          {VTRange(VTNotFound, 0), green}});
    EXPECT_EQ(editor.view->document()->availableUndoSteps(), 0) << "not an edit";
    EXPECT_FALSE(editor.view->document()->isModified());
    QList<VTRange> painted;
    // The list is filtered by colour because extra selections may also serve other highlights. The
    // order of those left must match the order in which they were given.
    for (const QTextEdit::ExtraSelection& selection : editor.view->extraSelections())
        if (selection.format.background().color() == green)
            painted << VTRange(selection.cursor.selectionStart(), selection.cursor.selectionEnd() - selection.cursor.selectionStart());
    EXPECT_EQ(painted, (QList<VTRange>{VTRange(13, 4), VTRange(30, 7)}));

    const auto greenPixelsUnder = [&](qsizetype from, qsizetype to) {
        return pixelsUnder(editor.view, from, to, 0,
                           [](const QColor& c) { return c.green() > 180 && c.red() < 180 && c.blue() < 180; });
    };
    EXPECT_GT(greenPixelsUnder(13, 17), 20);
    EXPECT_EQ(greenPixelsUnder(0, 6), 0);

    // A new list replaces the old one; an empty list removes every background.
    editor.view->setTemporaryBackgrounds({{VTRange(0, 6), green}});
    EXPECT_EQ(editor.view->temporaryBackgrounds().size(), 1);
    EXPECT_GT(greenPixelsUnder(0, 6), 20);
    EXPECT_EQ(greenPixelsUnder(13, 17), 0);
    editor.view->setTemporaryBackgrounds({});
    EXPECT_EQ(greenPixelsUnder(0, 6), 0);
}

// ---------------------------------------------------------------------------------
// Clipboard

TEST(TextViewTest, HtmlKeepsOnePreElementPerFontFamily)
{
    EditorFixture editor;
    // Character by character: a and b are 0 and 1, the quote is 2, "<" is 3, "c" is 4 and ">" is
    // 5. The last one is given a colour but no font.
    VTMutableAttributedString text(QStringLiteral("ab\"<c>"));
    QTextCharFormat monaco;
    monaco.setFontFamilies({QStringLiteral("Monaco")});
    QTextCharFormat lowerMonaco;
    lowerMonaco.setFontFamilies({QStringLiteral("monaco")});
    QTextCharFormat menlo;
    menlo.setFontFamilies({QStringLiteral("Menlo")});
    // Copies a format one property at a time, so a second call or a colour adds to a range without
    // clearing what it already has.
    const auto apply = [&](const QTextCharFormat& format, VTRange range) {
        const QMap<int, QVariant> properties = format.properties();
        for (auto it = properties.constBegin(); it != properties.constEnd(); ++it)
            text.addAttribute(it.key(), it.value(), range);
    };
    apply(monaco, VTRange(0, 1));
    // Differs from the first family only in case. It makes a run and thus a span of its own, but
    // must not open a second pre element.
    apply(lowerMonaco, VTRange(1, 1));
    apply(menlo, VTRange(2, 3));
    text.addAttribute(QTextFormat::ForegroundBrush, QColor(0x11, 0x22, 0x33), VTRange(0, 2));
    text.addAttribute(QTextFormat::ForegroundBrush, QColor(0xaa, 0xbb, 0xcc), VTRange(2, 4));

    EXPECT_EQ(editor.view->htmlForAttributedString(text),
              QStringLiteral("<meta charset='utf-8'><div style=\"background-color: #1e1e1e\">"
                             "<pre style=\"font-family: Monaco; \"><span style=\"color: #112233;\">a</span>"
                             "<span style=\"color: #112233;\">b</span></pre>"
                             "<pre style=\"font-family: Menlo; \"><span style=\"color: #aabbcc;\">&quot;&lt;c</span>"
                             "<span style=\"color: #aabbcc;\">&gt;</span></pre></div></meta>"))
        << "a run without a font stays in the open element";
    // "\r\n" becomes a single line break element, not two, and both kinds of quote are escaped.
    EXPECT_EQ(VTTextView::textToHtml(QStringLiteral("a\r\n<b> & \"c\" 'd'")),
              QStringLiteral("a<br />&lt;b&gt; &amp; &quot;c&quot; &#039;d&#039;"));
}

TEST(TextViewTest, CopyPutsPlainTextRtfAndHtmlOnTheClipboard)
{
    EditorFixture editor;
    const QString text = QStringLiteral("SELECT \"a<b>\", 'x' FROM t\r\nWHERE é > 1");
    editor.setText(text, VTRange(0, 0));
    // Selecting everything afterwards makes the copy cover the entire text, including the line
    // break.
    editor.view->selectAll();
    editor.view->copy();

    const QMimeData* data = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(data);
    // The "\r\n" went in as one line break and comes out as a lone "\n".
    EXPECT_EQ(data->text(), QStringLiteral("SELECT \"a<b>\", 'x' FROM t\nWHERE é > 1"));

    const QString font = editor.theme->font()->family();
    // Both values go into one arg() call, which replaces the markers together, so a "%1" in the
    // text would not be taken for a marker.
    const auto span = [](const QColor& color, const QString& text) {
        return QStringLiteral("<span style=\"color: %1;\">%2</span>").arg(Hex::hexadecimalValue(color), text);
    };
    const CoderTheme& theme = *editor.theme;
    // One span per run of the coloured copy; the spaces between tokens carry no colour
    // of their own and show in the text colour.
    const QColor plain = theme.plainTextColor();
    // Neighbouring runs are not merged even when they share a colour: the comma and the space
    // after it, or "t" and the line break, each get a span. Joining them would look the same but
    // fail this exact comparison.
    const QString expected = QStringLiteral("<meta charset='utf-8'><div style=\"background-color: #1e1e1e\">")
        + QStringLiteral("<pre style=\"font-family: %1; \">").arg(font) + span(theme.keywordColor(), "SELECT")
        + span(plain, " ") + span(theme.stringColor(), "&quot;a&lt;b&gt;&quot;") + span(plain, ",") + span(plain, " ")
        + span(theme.stringColor(), "&#039;x&#039;") + span(plain, " ") + span(theme.keywordColor(), "FROM")
        + span(plain, " ") + span(plain, "t") + span(plain, "<br />") + span(theme.keywordColor(), "WHERE")
        + span(plain, " ") + span(plain, "é") + span(plain, " ") + span(plain, "&gt;") + span(plain, " ")
        + span(theme.numberColor(), "1") + QStringLiteral("</pre></div></meta>");
    EXPECT_EQ(data->html(), expected);

    ASSERT_TRUE(data->hasFormat(QStringLiteral("text/rtf")));
    const QByteArray rtf = data->data(QStringLiteral("text/rtf"));
    EXPECT_TRUE(rtf.startsWith("{\\rtf1\\ansi"));
    EXPECT_TRUE(rtf.endsWith('}'));
    EXPECT_TRUE(rtf.contains("{\\fonttbl{\\f0\\fmodern\\fcharset0 " + font.toLatin1() + ";}}"));
    EXPECT_TRUE(rtf.contains("\\red64\\green144\\blue255;")) << "the keyword colour";
    EXPECT_TRUE(rtf.contains("\\red30\\green30\\blue30;")) << "the background colour";
    EXPECT_TRUE(rtf.contains("SELECT}"));
    EXPECT_TRUE(rtf.contains("\\par\n")) << "the line break";
    // The escape holds the decimal code, 0xE9 = 233. The "?" is the fallback that a reader without
    // Unicode support shows.
    EXPECT_TRUE(rtf.contains("\\u233?")) << "é as a Unicode escape";
    // Where char is signed, byte 0xE9 would read as -23 and pass the comparison, hence the cast.
    for (const char c : rtf)
        EXPECT_LT(static_cast<unsigned char>(c), 128u) << "RTF is 7-bit text";
}

TEST(RTFWriterTest, EscapesWhatRtfGivesAMeaning)
{
    struct Case
    {
        const char* name;
        QString text;
        QByteArray rtf;
    };
    const Case cases[] = {
        {"Braces", "{a}", "\\{a\\}"},
        {"Backslash", "a\\b", "a\\\\b"},
        {"LineBreakAndReturn", "a\r\nb", "a\\par\nb"},
        {"Tab", "a\tb", "a\\tab b"},
        {"Accent", "é", "\\u233?"},
        {"BeyondSignedRange", QString(QChar(0x4e2d)), "\\u20013?"},
        {"HighCodeUnit", QString(QChar(0xfffd)), "\\u-3?"},
        {"ControlCharacterDropped", QString(QChar(0x01)) + "x", "x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VTRTFWriter::escapedText(c.text), c.rtf) << c.name;
}

TEST(TextViewTest, PastingRichTextInsertsPlainTextInTheThemesFont)
{
    EditorFixture editor;
    CurrentTheme current(editor.theme);
    // Deliberately unlike the theme's font, so the font checks after the paste would notice if it
    // stayed.
    editor.view->setFont(QFont(QStringLiteral("Serif"), 20));
    // The caret stands between the two spaces, so the pasted "a, b" ends up with one space on
    // either side.
    editor.setText(QStringLiteral("select  from t"), VTRange(7, 0));

    // setMimeData() hands the object over to the clipboard, so it must not be deleted here or live
    // on the stack.
    auto* data = new QMimeData;
    data->setHtml(QStringLiteral("<b style=\"font-family: Courier; font-size: 30pt; color: red\">a, b</b>"));
    data->setText(QStringLiteral("a, b"));
    QApplication::clipboard()->setMimeData(data);
    editor.view->paste();

    EXPECT_EQ(editor.view->string(), QStringLiteral("select a, b from t"));
    EXPECT_EQ(editor.view->font().family(), QStringLiteral("DejaVu Sans Mono"));
    EXPECT_EQ(editor.view->font().pointSize(), 12);
    // Walks the runs of the first line and asks whether a property is set at all. Comparing values
    // instead would miss a format that happens to equal the default.
    for (QTextBlock::iterator it = editor.view->document()->firstBlock().begin(); !it.atEnd(); ++it) {
        const QTextCharFormat format = it.fragment().charFormat();
        EXPECT_FALSE(format.hasProperty(QTextFormat::FontFamilies)) << "no font of its own";
        EXPECT_FALSE(format.hasProperty(QTextFormat::FontWeight));
        EXPECT_FALSE(format.hasProperty(QTextFormat::ForegroundBrush));
    }

    auto* htmlOnly = new QMimeData;
    htmlOnly->setHtml(QStringLiteral("<i>x</i>"));
    QApplication::clipboard()->setMimeData(htmlOnly);
    editor.view->setSelectedRange(VTRange(0, 0));
    editor.view->paste();
    EXPECT_EQ(editor.view->string(), QStringLiteral("xselect a, b from t")) << "HTML alone pastes as its text";
}

// ---------------------------------------------------------------------------------
// Drop

class FileDropTest : public ::testing::Test
{
protected:
    // Takes raw bytes so that tests can write invalid UTF-8. The QFile closes and flushes when it
    // goes out of scope, so the file is complete before its path is used.
    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    // True only if the view both accepted the drop and left a real action on it. The mime data can
    // live on the stack because sendEvent() returns after the event has been handled.
    bool drop(const QList<QUrl>& urls)
    {
        QMimeData data;
        data.setUrls(urls);
        // A drop goes to the widget that accepted the drag when it entered.
        QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(editor.view->viewport(), &enter);
        QDropEvent event(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // Starts from "refused", so that acceptance can only come from the view's handling of the
        // drop.
        event.setAccepted(false);
        QApplication::sendEvent(editor.view->viewport(), &event);
        return event.isAccepted() && event.dropAction() != Qt::IgnoreAction;
    }

    QTemporaryDir folder;
    EditorFixture editor;
};

TEST_F(FileDropTest, AUtf8FileReplacesTheTextAndFocusesTheView)
{
    auto* other = new QLineEdit(editor.window.get());
    editor.window->layout()->addWidget(other);
    QApplication::setActiveWindow(editor.window.get());
    // The focus is put elsewhere first, so that finding it in the view later shows that the drop
    // moved it.
    other->setFocus();
    editor.setText(QStringLiteral("old text"));
    const QString path = writeFile(QStringLiteral("query.sql"), QStringLiteral("select 'é' from t;\n").toUtf8());

    EXPECT_TRUE(drop({QUrl::fromLocalFile(path)}));
    EXPECT_EQ(editor.view->string(), QStringLiteral("select 'é' from t;\n"));
    EXPECT_TRUE(TestSupport::pumpUntil([&] { return editor.view->hasFocus(); }));
    editor.view->undo();
    EXPECT_EQ(editor.view->string(), QStringLiteral("old text")) << "the drop is one undo step";
}

TEST_F(FileDropTest, AFileThatIsNotUtf8LeavesTheTextAlone)
{
    editor.setText(QStringLiteral("old text"));
    // 0xE9 is é in Latin-1, but in UTF-8 it must be followed by two continuation bytes, and the
    // quote after it is not one.
    const QString latin1 = writeFile(QStringLiteral("latin1.sql"), QByteArray("select 'caf\xe9';\n"));
    EXPECT_FALSE(drop({QUrl::fromLocalFile(latin1)}));
    // 0xC3 opens a two-byte character and the file ends right there, so a decoder has to treat an
    // unfinished sequence as an error too.
    EXPECT_FALSE(drop({QUrl::fromLocalFile(writeFile(QStringLiteral("cut.sql"), QByteArray("select 1; -- \xc3")))}))
        << "a multi-byte character cut off at the end";
    EXPECT_FALSE(drop({QUrl::fromLocalFile(folder.filePath(QStringLiteral("missing.sql")))}));
    EXPECT_FALSE(drop({QUrl::fromLocalFile(folder.path())})) << "a folder";
    // The file dropped next is valid UTF-8, so only the read-only state can be the cause of its
    // refusal.
    editor.view->setReadOnly(true);
    EXPECT_FALSE(drop({QUrl::fromLocalFile(writeFile(QStringLiteral("ok.sql"), "select 1"))}));
    // One check covers all five refused drops, since any text taken from them would still be
    // visible here.
    EXPECT_EQ(editor.view->string(), QStringLiteral("old text"));
}

// ---------------------------------------------------------------------------------
// Context menu, line numbers, printing

TEST(TextViewTest, TheContextMenuHoldsOneFormatAndOneDebugEntryHoweverOftenItOpens)
{
    EditorFixture editor;
    editor.setText(QStringLiteral("select 1"));
    // An entry added again at each opening would pass the first round and be counted twice in a
    // later one.
    for (int round = 0; round < 3; ++round) {
        // The caller owns the returned menu and deletes it after each round, while the format and
        // debug entries remain reachable through the view.
        std::unique_ptr<QMenu> menu(editor.view->menuForEvent(QPoint(10, 10)));
        int format = 0;
        int debug = 0;
        for (QAction* action : menu->actions()) {
            // Adds 1 for a match and 0 otherwise, so duplicates are counted and not just noticed.
            format += action->text() == QLatin1String("Format query");
            debug += action->text() == QLatin1String("Debug");
            if (action->menu()) {
                EXPECT_EQ(action, editor.view->debugMenuItem()) << "no other submenu";
            }
        }
        EXPECT_EQ(format, 1);
        EXPECT_EQ(debug, 1);
        EXPECT_TRUE(editor.view->formatMenuItem()->isEnabled());
        ASSERT_TRUE(editor.view->debugMenuItem()->menu());
        QStringList debugItems;
        for (QAction* action : editor.view->debugMenuItem()->menu()->actions())
            debugItems << action->text();
        EXPECT_EQ(debugItems, QStringList({"Syntax highlight", "Force re-highlight", "Select range"}));
        EXPECT_EQ(editor.view->debugMenuItem()->data().toInt(), 1000);
    }
    editor.view->setReadOnly(true);
    // Opened anew after the switch to read-only, so the entry's state is the one a user would meet
    // in this menu.
    std::unique_ptr<QMenu> menu(editor.view->menuForEvent(QPoint(10, 10)));
    EXPECT_FALSE(editor.view->formatMenuItem()->isEnabled()) << "read-only";
}

TEST(TextViewTest, LineNumbersComeAndGo)
{
    EditorFixture editor;
    editor.setText(QStringLiteral("a\nb\nc"));
    TestSupport::pumpEvents(10);
    VTLineNumberRuler* ruler = editor.view->lineNumberView();
    ASSERT_TRUE(ruler);
    EXPECT_TRUE(editor.view->areLineNumbersShown());
    EXPECT_TRUE(ruler->isVisible());
    EXPECT_GT(ruler->width(), 0);
    EXPECT_GE(editor.view->viewport()->geometry().left(), ruler->width()) << "the text starts right of the numbers";
    EXPECT_EQ(ruler->backgroundColor(), QColor::fromRgbF(0.9375f, 0.9375f, 0.9375f));

    editor.view->disableLineNumbers();
    EXPECT_FALSE(editor.view->areLineNumbersShown());
    EXPECT_FALSE(ruler->isVisible());
    // With the numbers hidden, the text moves left into the room they took, so no empty margin of
    // that width remains.
    EXPECT_LT(editor.view->viewport()->geometry().left(), ruler->requiredThickness());

    editor.view->enableLineNumbers();
    EXPECT_TRUE(ruler->isVisible());
    // Rows count from 0: index 4 is the "c" after two line breaks, so its row is 2.
    EXPECT_EQ(VTLineNumberRuler::rowForCharacterIndex(editor.view->document(), 4), 2);
}

// The numbers' column is shaded from the editor's own background, as far from it as the
// light grey is from white: light under a light theme, dark under a dark one, and it
// follows a change of theme at once. The numbers stand out from it either way.
TEST(TextViewTest, TheLineNumberGutterFollowsTheTheme)
{
    EditorFixture editor;
    editor.setText(QStringLiteral("SELECT 1\nFROM t\nWHERE x"));
    VTLineNumberRuler* ruler = editor.view->lineNumberView();
    ASSERT_TRUE(ruler);
    // A copy, so that turning it light leaves the fixture's own dark theme as it was for the first
    // and last case.
    const CoderTheme::Pointer light = editor.theme->copy();
    light->setBackgroundColor(Qt::white);
    light->setPlainTextColor(QColor(0x20, 0x21, 0x24));
    struct Case
    {
        const char* name;
        CoderTheme::Pointer theme;
        QColor gutter;
    };
    // The dark theme's background is 0x1e grey: a sixteenth of the way to white.
    const int darkGutter = qRound(0x1e + (255 - 0x1e) * 0.0625);
    // The dark gutter works out as 30 + 225 * 0.0625 = 44.06, rounded to 44. The dark theme comes
    // back at the end so that a change in either direction is covered.
    const Case cases[] = {{"dark", editor.theme, QColor(darkGutter, darkGutter, darkGutter)},
                          {"light", light, QColor::fromRgbF(0.9375f, 0.9375f, 0.9375f)},
                          {"dark again", editor.theme, QColor(darkGutter, darkGutter, darkGutter)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the highlighter is told about the theme; the ruler has to follow without a call of
        // its own.
        editor.view->syntaxHighlighter()->setTheme(c.theme);
        TestSupport::pumpEvents(10);
        const QImage painted = ruler->grab().toImage();
        // Below the last number: background only.
        const QColor background = painted.pixelColor(1, painted.height() - 2);
        EXPECT_TRUE(near(background, c.gutter)) << background.name().toStdString();
        // The numbers: the pixel that differs most from the background differs a lot.
        int contrast = 0;
        // Searches for the greatest difference in lightness, so it works for light digits on dark
        // and dark digits on light alike. The two rightmost columns are left out.
        for (int y = 0; y < painted.height(); ++y)
            for (int x = 0; x < painted.width() - 2; ++x)
                contrast = std::max(contrast, std::abs(painted.pixelColor(x, y).lightness() - background.lightness()));
        EXPECT_GT(contrast, 80);
        const bool darkTheme = c.theme->backgroundColor().lightness() < 128;
        // The gutter must fall on the same side of mid-grey as the editor's background.
        EXPECT_EQ(background.lightness() < 128, darkTheme);
    }
}

TEST(TextViewTest, PrintingWritesAPage)
{
    EditorFixture editor;
    editor.setText(QStringLiteral("select * from t where x = 'a';"));
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("query.pdf"));
    {
        // The inner scope matters: the PDF is completed when the writer is destroyed, and only
        // after that can the file be read back.
        QPdfWriter writer(path);
        editor.view->printToDevice(&writer);
    }
    QFile pdf(path);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdf.read(5).startsWith("%PDF"));
    EXPECT_GT(pdf.size(), 500);
}

// ---------------------------------------------------------------------------------
// Owner set-up

TEST(PreferencesDelegateHelperTest, StartsWithTheDesignedSwitchesAndAlwaysNotifies)
{
    // The helper is one object for the whole process, so these start values hold only if no
    // earlier test has left a switch changed.
    VTPreferencesDelegateHelper& helper = VTPreferencesDelegateHelper::sharedInstance();
    EXPECT_EQ(&helper, &VTPreferencesDelegateHelper::sharedInstance());
    EXPECT_TRUE(helper.isAutocompleteEnabled());
    EXPECT_FALSE(helper.shouldAutoIndent());
    EXPECT_FALSE(helper.shouldInsertClosingBracketsAndQuotes());
    EXPECT_TRUE(helper.showLineNumbers());
    EXPECT_TRUE(helper.enableSyntaxHighlighting());
    EXPECT_EQ(helper.queryExecutionStyle(), 0u);
    EXPECT_EQ(VTPreferencesDelegateHelper::notificationName(),
              QStringLiteral("com.veltrano.tabulostudio.vtpreferencesdelegatehelpernotification"));

    int posted = 0;
    QObject context;
    VTNotificationCenter::defaultCenter().addObserver(
        VTPreferencesDelegateHelper::notificationName(), [&](const VTNotification&) { ++posted; }, nullptr, &context);
    helper.setShouldAutoIndent(true);
    EXPECT_EQ(posted, 0) << "setters alone notify nobody";
    helper.notify();
    helper.notify();
    EXPECT_EQ(posted, 2) << "unchanged values still notify";

    EditorFixture editor(false);
    editor.view->setPreferencesDelegate(&helper);
    // With the caret after "a", the line break repeats the two leading spaces of the line, giving
    // "  a\n  ".
    editor.setText(QStringLiteral("  a"), VTRange(3, 0));
    editor.type(QLatin1Char('\n'));
    EXPECT_EQ(editor.view->string(), QStringLiteral("  a\n  ")) << "the editor reads the switch at the key stroke";
    // Puts the shared helper back to its start value; otherwise later tests that use it would
    // begin with auto-indent on.
    helper.setShouldAutoIndent(false);
    editor.view->setPreferencesDelegate(nullptr);
}

TEST(TextViewTest, LastEditedRangeFollowsTheHighlighter)
{
    EditorFixture editor;
    editor.setText(QStringLiteral("select 1"), VTRange(8, 0));
    // Clears what setting the text may have recorded, so the range checked below must come from
    // the key stroke.
    editor.view->setLastEditedRange(VTRange(0, 0));
    editor.type(QLatin1Char('0'));
    EXPECT_EQ(editor.view->lastEditedRange(), VTRange(8, 1));
    // After this the view has no highlighter, and typing must still reach the text: the second "0"
    // turns "select 10" into "select 100".
    editor.view->cleanup();
    EXPECT_EQ(editor.view->syntaxHighlighter(), nullptr);
    editor.type(QLatin1Char('0'));
    EXPECT_EQ(editor.view->string(), QStringLiteral("select 100"));
}

TEST(TextViewTest, GoToLineAndSelectRangeSheetsOpenOnTheEditor)
{
    EditorFixture editor;
    editor.setText(QStringLiteral("select 1\nfrom t\nwhere x"));
    editor.view->onGoToLine();
    VTGoToLineWindowController* goToLine = editor.view->goToLineWindowController();
    ASSERT_TRUE(goToLine);
    EXPECT_EQ(goToLine->maxLineNumber(), 3u);
    // The sheet does not block its caller: onGoToLine() has already returned, so the test can fill
    // in the field and accept it directly.
    goToLine->goToLineTextField()->setText(QStringLiteral("3"));
    goToLine->onAccept();
    EXPECT_EQ(editor.view->selectedRange(), VTRange(16, 0));

    editor.view->onSelectRange();
    VTSelectTextRangeWindowController* selectRange = editor.view->selectTextRangeWindowController();
    ASSERT_TRUE(selectRange);
    selectRange->locationTextField()->setText(QStringLiteral("9"));
    selectRange->lengthTextField()->setText(QStringLiteral("4"));
    selectRange->onAccept();
    EXPECT_EQ(editor.view->textCursor().selectedText(), QStringLiteral("from"));
}
