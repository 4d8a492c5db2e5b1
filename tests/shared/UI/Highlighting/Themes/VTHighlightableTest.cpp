/*
 * Tests one highlighting interface over two targets: an attributed string, where colours become
 * part of the data, and a document layout, where they are only displayed. The base class raises
 * for each operation, which the parameterised test checks by message. The string's own splitting
 * and joining of runs is tested separately, since the string target writes into it. The layout
 * tests use the document of an editor and read the formats back from its text blocks, checking
 * that text, undo history and modified flag stay as they were.
 */
#include "QtPrinters.h"
#include "VTException.h"
#include "VTHighlightable.h"
#include "VTHighlightableAttributedString.h"
#include "VTHighlightableLayoutManager.h"
#include "VTMutableAttributedString.h"

#include <QAbstractTextDocumentLayout>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <functional>

#include <gtest/gtest.h>

namespace {

// Attributes are keyed by Qt's text format properties, so the results can be read through
// QTextCharFormat accessors such as foreground() and fontWeight().
const int Foreground = QTextFormat::ForegroundBrush;
const int Weight = QTextFormat::FontWeight;

// A format without a foreground also gives a black colour here, so tests for a missing colour ask
// hasProperty() instead.
QColor foregroundAt(const VTMutableAttributedString& string, qsizetype index)
{
    return string.attributesAtIndex(index).foreground().color();
}

// The display-only formats of the block holding `position`, at that position.
QTextCharFormat layoutFormatAt(const QTextDocument& document, int position)
{
    // Layout formats count from the start of their block. In the three-line text used below, the
    // second block starts at 10, so position 12 becomes offset 2. The position must lie in the
    // document, because an invalid block has no layout.
    const QTextBlock block = document.findBlock(position);
    const int offset = position - block.position();
    for (const QTextLayout::FormatRange& range : block.layout()->formats()) {
        // The end is exclusive: a range with start 0 and length 6 covers the offsets 0 to 5.
        if (offset >= range.start && offset < range.start + range.length)
            return range.format;
    }
    return QTextCharFormat();
}

struct AbstractCase
{
    const char* expectedMessage;
    std::function<void(VTHighlightable&)> call;
};

// GoogleTest finds this function by its name and uses it to show the parameter in its output, in
// place of the raw bytes of the struct.
void PrintTo(const AbstractCase& c, std::ostream* os)
{
    *os << c.expectedMessage;
}

} // namespace

class VTHighlightableAbstract : public ::testing::TestWithParam<AbstractCase> {};

TEST_P(VTHighlightableAbstract, RaisesNamingTheOperation)
{
    VTHighlightable bare;
    try {
        GetParam().call(bare);
        // FAIL() records the failure and returns from the test; it does not normally throw, so the
        // handler below sees only what the call raised.
        FAIL() << "no exception";
    } catch (const VTException& e) {
        EXPECT_EQ(e.name(), VTException::InvalidArgument);
        EXPECT_EQ(e.reason(), QString::fromUtf8(GetParam().expectedMessage));
    }
}

// The reason is compared as a whole, so the method names with their colons are part of the
// expected behaviour and must match exactly.
INSTANTIATE_TEST_SUITE_P(
    Operations, VTHighlightableAbstract,
    ::testing::Values(
        AbstractCase{"-[VTHighlightable beginEditing] must be overridden in a subclass/category",
                     [](VTHighlightable& h) { h.beginEditing(); }},
        AbstractCase{"-[VTHighlightable endEditing] must be overridden in a subclass/category",
                     [](VTHighlightable& h) { h.endEditing(); }},
        AbstractCase{"-[VTHighlightable length] must be overridden in a subclass/category",
                     [](VTHighlightable& h) { (void)h.length(); }},
        AbstractCase{"-[VTHighlightable addAttribute:value:range:] must be overridden in a subclass/category",
                     [](VTHighlightable& h) { h.addAttribute(Foreground, QColor(Qt::red), VTRange(0, 1)); }},
        AbstractCase{"-[VTHighlightable removeAttribute:range:] must be overridden in a subclass/category",
                     [](VTHighlightable& h) { h.removeAttribute(Foreground, VTRange(0, 1)); }},
        AbstractCase{"-[VTHighlightable substringWithRange:] must be overridden in a subclass/category",
                     [](VTHighlightable& h) { (void)h.substringWithRange(VTRange(0, 1)); }}));

// The second number of a range is a length. Blue on 0 to 5 and 9 to 12 with bold on 4 to 10 gives
// these runs: blue 0 to 3, both 4 to 5, bold 6 to 8, both 9 to 10, blue 11 to 12, and nothing on
// 13 to 14. The effective range reports the run around an index, also for the stretch without
// attributes.
TEST(VTMutableAttributedStringTest, OverlappingAttributesSplitAndJoinRuns)
{
    VTMutableAttributedString string(QStringLiteral("SELECT a FROM t"));
    string.addAttribute(Foreground, QColor(Qt::blue), VTRange(0, 6));
    string.addAttribute(Foreground, QColor(Qt::blue), VTRange(9, 4));
    string.addAttribute(Weight, QFont::Bold, VTRange(4, 7));

    VTRange effective;
    EXPECT_EQ(string.attributesAtIndex(0, &effective).foreground().color(), QColor(Qt::blue));
    EXPECT_EQ(effective, VTRange(0, 4));
    EXPECT_EQ(string.attributesAtIndex(4, &effective).fontWeight(), QFont::Bold);
    EXPECT_EQ(effective, VTRange(4, 2));
    EXPECT_FALSE(string.attributesAtIndex(6, &effective).hasProperty(Foreground));
    EXPECT_EQ(effective, VTRange(6, 3));
    EXPECT_EQ(string.attributesAtIndex(14, &effective).properties().size(), 0);
    EXPECT_EQ(effective, VTRange(13, 2));

    // Removing the weight leaves the colour; pieces without properties disappear.
    string.removeAttribute(Weight, VTRange(0, string.length()));
    string.removeAttribute(Foreground, VTRange(9, 4));
    // Only the blue on 0 to 5 is left. The split at 4, made for the weight, has to be joined
    // again, or there would be two runs.
    ASSERT_EQ(string.formats().size(), 1);
    EXPECT_EQ(string.formats().first().start, 0);
    EXPECT_EQ(string.formats().first().length, 6);

    // Touching runs with equal formats become one.
    string.addAttribute(Foreground, QColor(Qt::blue), VTRange(6, 3));
    ASSERT_EQ(string.formats().size(), 1);
    EXPECT_EQ(string.formats().first().length, 9);
}

TEST(VTMutableAttributedStringTest, RangesOutsideTheTextRaise)
{
    VTMutableAttributedString string(QStringLiteral("abc"));
    // Starts inside the text but ends at 4, one past the length of 3.
    EXPECT_THROW(string.addAttribute(Foreground, QColor(Qt::red), VTRange(2, 2)), VTException);
    EXPECT_THROW(string.removeAttribute(Foreground, VTRange(-1, 1)), VTException);
    // An empty range at the very end is allowed and must not leave a run of length zero behind.
    EXPECT_NO_THROW(string.addAttribute(Foreground, QColor(Qt::red), VTRange(3, 0)));
    EXPECT_TRUE(string.formats().isEmpty());
}

TEST(VTHighlightableAttributedStringTest, ColoursAreAttributesOfTheStringAndSurviveCopying)
{
    VTMutableAttributedString string(QStringLiteral("SELECT 'x' -- c"));
    // The target works on the string behind the pointer and keeps no text of its own, so the
    // string has to outlive it.
    VTHighlightableAttributedString target(&string);
    EXPECT_EQ(target.internalString(), &string);
    EXPECT_EQ(target.length(), 15);
    EXPECT_EQ(target.substringWithRange(VTRange(7, 3)), QStringLiteral("'x'"));

    target.beginEditing();
    target.addAttribute(Foreground, QColor(Qt::blue), VTRange(0, 6));
    target.addAttribute(Foreground, QColor(Qt::red), VTRange(7, 3));
    target.addAttribute(Foreground, QColor(Qt::darkGreen), VTRange(11, 4));
    target.endEditing();

    const VTMutableAttributedString copy = string;
    EXPECT_EQ(copy, string);
    EXPECT_EQ(foregroundAt(copy, 0), QColor(Qt::blue));
    EXPECT_EQ(foregroundAt(copy, 8), QColor(Qt::red));
    EXPECT_EQ(foregroundAt(copy, 14), QColor(Qt::darkGreen));
    EXPECT_FALSE(copy.attributesAtIndex(6).hasProperty(Foreground));

    // Clears the original through the target, after the copy was made. The copy must keep its
    // colours.
    target.removeAttribute(Foreground, VTRange(0, target.length()));
    EXPECT_TRUE(string.formats().isEmpty());
    EXPECT_EQ(foregroundAt(copy, 0), QColor(Qt::blue)); // the copy is its own text
}

class VTHighlightableLayoutManagerTest : public ::testing::Test
{
protected:
    // The editor owns the document and its layout, so targets made in the tests are valid while
    // the fixture lives. Being a widget, it needs a running QApplication.
    QPlainTextEdit m_editor;
    QTextDocument& document() { return *m_editor.document(); }
    QAbstractTextDocumentLayout* layout() { return document().documentLayout(); }
};

TEST_F(VTHighlightableLayoutManagerTest, EmptyTextHasLengthZero)
{
    VTHighlightableLayoutManager target(layout());
    EXPECT_EQ(target.internalLayoutManager(), layout());
    EXPECT_EQ(target.length(), 0);
    EXPECT_EQ(target.substringWithRange(VTRange(0, 0)), QString());
}

TEST_F(VTHighlightableLayoutManagerTest, ColoursAreDisplayOnlyAndShowAtOnce)
{
    m_editor.setPlainText(QStringLiteral("SELECT 1;\n-- note\nSELECT 'two';"));
    // Cleared so that the check at the end sees only changes made by the colouring.
    document().setModified(false);
    const QString before = m_editor.toPlainText();
    VTHighlightableLayoutManager target(layout());
    ASSERT_EQ(target.length(), before.size());
    // A line break counts as one character and comes back as "\n", not as the paragraph separator
    // that Qt uses inside documents. Positions 7 to 11 therefore hold the end of the first line,
    // the break at 9 and the two hyphens.
    EXPECT_EQ(target.substringWithRange(VTRange(7, 5)), QStringLiteral("1;\n--"));

    QObject::connect(&document(), &QTextDocument::contentsChange, [&](int, int removed, int added) {
        EXPECT_EQ(removed, added); // never a change of the text
    });

    // No batching on screen: each colour is in the layout as soon as it is added.
    target.beginEditing();
    target.addAttribute(Foreground, QColor(Qt::blue), VTRange(0, 6));
    EXPECT_EQ(layoutFormatAt(document(), 2).foreground().color(), QColor(Qt::blue));
    // One range across a line break colours both lines.
    target.addAttribute(Foreground, QColor(Qt::darkGreen), VTRange(10, 12));
    target.endEditing();

    EXPECT_EQ(layoutFormatAt(document(), 12).foreground().color(), QColor(Qt::darkGreen));
    EXPECT_EQ(layoutFormatAt(document(), 18).foreground().color(), QColor(Qt::darkGreen));
    EXPECT_FALSE(layoutFormatAt(document(), 22).hasProperty(Foreground));

    // The document itself is untouched.
    EXPECT_EQ(m_editor.toPlainText(), before);
    EXPECT_FALSE(document().isModified());
    EXPECT_FALSE(document().isUndoAvailable());
    // The cursor reads the format stored in the document, where display-only colours must not
    // appear.
    QTextCursor cursor(&document());
    cursor.setPosition(3);
    EXPECT_FALSE(cursor.charFormat().hasProperty(Foreground));

    target.removeAttribute(Foreground, VTRange(0, target.length()));
    // The entry itself has to go; a range left behind with an empty format would fail here.
    EXPECT_TRUE(document().firstBlock().layout()->formats().isEmpty());
    EXPECT_FALSE(document().isUndoAvailable());
}

TEST_F(VTHighlightableLayoutManagerTest, RangesOutsideTheTextRaise)
{
    m_editor.setPlainText(QStringLiteral("abc"));
    VTHighlightableLayoutManager target(layout());
    // Starts at 1 with length 3 and so ends at 4, beyond the three characters. The range below
    // ends exactly at the end of the text and is accepted.
    EXPECT_THROW(target.addAttribute(Foreground, QColor(Qt::red), VTRange(1, 3)), VTException);
    EXPECT_NO_THROW(target.addAttribute(Foreground, QColor(Qt::red), VTRange(0, 3)));
    EXPECT_EQ(layoutFormatAt(document(), 2).foreground().color(), QColor(Qt::red));
}

TEST_F(VTHighlightableLayoutManagerTest, WorksOnADocumentWithoutAView)
{
    QTextDocument standalone(QStringLiteral("x = 1"));
    // The layout is set before the target is made, because the document takes ownership of the new
    // layout and discards the old one, which would leave the target with a dangling pointer.
    standalone.setDocumentLayout(new QPlainTextDocumentLayout(&standalone));
    VTHighlightableLayoutManager target(standalone.documentLayout());
    // Position 4 is the digit, the last character of the text, so this also covers a range that
    // ends with the document.
    target.addAttribute(Foreground, QColor(Qt::magenta), VTRange(4, 1));
    EXPECT_EQ(layoutFormatAt(standalone, 4).foreground().color(), QColor(Qt::magenta));
    EXPECT_EQ(standalone.toPlainText(), QStringLiteral("x = 1"));
}
