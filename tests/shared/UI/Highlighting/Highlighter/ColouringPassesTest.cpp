// Which tokens are coloured, where, when and how often.

#include "HighlighterTestSupport.h"
#include "VTHighlightableAttributedString.h"

#include <QPlainTextEdit>
#include <QTextCursor>

#include <gtest/gtest.h>

// Checks when a bound SQL highlighter colours a token again and where the colours land, by drawing
// ranges of small known texts. bind() makes a fresh document and a CountingSQLHighlighter, which
// notes the range of each token it is asked to colour; a test then draws and compares
// takeColoured() with the ranges it expects. Display colours are read back from the block layouts
// with displayColorAt(), colours of attributed strings with colorAt(). Tests that need an editor,
// or no document at all, build their own highlighter instead of calling bind().
class ColouringPassesTest : public ::testing::Test
{
protected:
    // Theme and options come before the word cache, since the cache keeps the colours of the theme
    // it was built with. invalidateAllSyntax() comes last, so that the text is cut into tokens
    // under these options.
    void bind(const QString& text)
    {
        m_document = plainDocument(text);
        m_highlighter = std::make_unique<CountingSQLHighlighter>(m_document.get());
        m_highlighter->setSqlPreParsingOptions(sqliteOptions());
        m_highlighter->setTheme(m_theme);
        m_highlighter->updateKeywordCache({QStringLiteral("select"), QStringLiteral("from")}, {});
        m_highlighter->invalidateAllSyntax();
    }

    void drawAll() { m_highlighter->highlightRange(VTRange(0, m_highlighter->textLength())); }

    // Hands over the ranges noted since the last call and empties the list, so a check sees just
    // the draws between two calls.
    QList<VTRange> takeColoured() { return std::exchange(m_highlighter->coloured, {}); }

    CoderTheme::Pointer m_theme = testTheme();
    std::unique_ptr<QTextDocument> m_document;
    // Declared after the document it points to, so it is destroyed first.
    std::unique_ptr<CountingSQLHighlighter> m_highlighter;
};

TEST_F(ColouringPassesTest, ShortTokensAreColouredOnceLongOnesAtEveryDraw)
{
    // With its two quotes the string has 10,001 characters, one more than the length up to which a
    // token is coloured whole. The code before it takes 0 to 9, so the string spans 10 to 10010
    // and the code after it starts at 10011.
    const QString longString = QLatin1Char('\'') + QString(9999, QLatin1Char('x')) + QLatin1Char('\'');
    bind(QStringLiteral("select a, ") + longString + QStringLiteral("\nfrom t"));
    const VTRange longRange(10, 10001);

    m_highlighter->highlightRange(VTRange(0, 50));
    EXPECT_EQ(takeColoured(), (QList<VTRange>{VTRange(0, 10), longRange}));
    // Only the drawn part of the long token.
    EXPECT_EQ(displayColorAt(*m_document, 49), m_theme->stringColor());
    EXPECT_FALSE(displayColorAt(*m_document, 60).isValid());

    // The code token counts as drawn after the first pass and is skipped. The string has to come
    // back, because a pass colours just the part of it inside the drawn range.
    m_highlighter->highlightRange(VTRange(0, 50));
    EXPECT_EQ(takeColoured(), QList<VTRange>{longRange});

    m_highlighter->highlightRange(VTRange(55, 10));
    EXPECT_EQ(takeColoured(), QList<VTRange>{longRange});
    EXPECT_EQ(displayColorAt(*m_document, 60), m_theme->stringColor());

    drawAll();
    EXPECT_EQ(takeColoured(), (QList<VTRange>{longRange, VTRange(10011, 7)}));
    drawAll();
    EXPECT_EQ(takeColoured(), QList<VTRange>{longRange});
}

TEST_F(ColouringPassesTest, AfterAnEditOnlyTheTokensOfTheEditedLineAreColouredAgain)
{
    const QString line = QStringLiteral("select 'abc' from t where n = 1;\n");
    QString text;
    for (int i = 0; i < 6; ++i)
        text += line;
    bind(text);
    drawAll();
    // Drops the record of the first draw, which would otherwise mix with the ranges compared
    // below.
    takeColoured();

    // A line has 33 characters, so the fourth one begins at 99 and, with "xx" in it, the next
    // begins at 134.
    const int lineStart = int(line.size()) * 3;
    QTextCursor cursor(m_document.get());
    cursor.setPosition(lineStart);
    cursor.insertText(QStringLiteral("xx"));
    drawAll();

    const QList<VTRange> again = takeColoured();
    ASSERT_FALSE(again.isEmpty());
    // The bounds ask for overlap, not containment: a code token runs across a line end, so the one
    // that starts at 97 with the third line's semicolon also holds the edited word.
    for (const VTRange& range : again) {
        EXPECT_GT(range.end(), lineStart) << range.location;
        EXPECT_LE(range.location, lineStart + line.size() + 2) << range.location;
    }
    // The colours stand at the characters' new places.
    const int string = lineStart + 2 + 7;
    // The opening quote is now at 99 + 2 + 7 = 108, the closing one at 112 and the f of "from" at
    // 114.
    EXPECT_EQ(displayColorAt(*m_document, string), m_theme->stringColor());
    EXPECT_EQ(displayColorAt(*m_document, string + 4), m_theme->stringColor());
    EXPECT_EQ(displayColorAt(*m_document, string + 6), m_theme->keywordColor()); // "from"
    EXPECT_EQ(displayColorAt(*m_document, lineStart), m_theme->plainTextColor()); // "xxselect"
    EXPECT_FALSE(displayColorAt(*m_document, string - 1).isValid());               // the blank
    // Other lines keep theirs.
    EXPECT_EQ(displayColorAt(*m_document, 7), m_theme->stringColor());
}

TEST_F(ColouringPassesTest, ARangeThatMeetsNoTokenColoursNothingButTheStartOfTheText)
{
    bind(QStringLiteral("select 'a'"));
    // The text ends at 10, so no token reaches this range.
    m_highlighter->highlightRange(VTRange(20, 5));
    EXPECT_TRUE(takeColoured().isEmpty());

    // An empty range at 0 still colours the token that starts there, but once: the repeat finds it
    // drawn already.
    m_highlighter->highlightRange(VTRange(0, 0));
    EXPECT_EQ(takeColoured(), QList<VTRange>{VTRange(0, 7)});
    m_highlighter->highlightRange(VTRange(0, 0));
    EXPECT_TRUE(takeColoured().isEmpty());

    // A caret inside a token, or where one ends, meets it.
    m_highlighter->highlightRange(VTRange(8, 0));
    EXPECT_EQ(takeColoured(), QList<VTRange>{VTRange(7, 3)});
}

TEST_F(ColouringPassesTest, ATokenEndingBeyondTheTargetIsSkipped)
{
    bind(QStringLiteral("select 'abc'"));
    // The string token runs from 7 to 12 while the target has 10 characters, so colouring it would
    // write past the end. The code token ends at 7 and fits.
    VTMutableAttributedString shorter(QStringLiteral("select 'ab"));
    VTHighlightableAttributedString target(&shorter);

    m_highlighter->highlightRange(VTRange(0, 10), target, false);

    EXPECT_EQ(takeColoured(), QList<VTRange>{VTRange(0, 7)});
    EXPECT_EQ(colorAt(shorter, 0), m_theme->keywordColor());
    EXPECT_FALSE(colorAt(shorter, 8).isValid());
}

TEST_F(ColouringPassesTest, ACopyCarriesColoursOfUndrawnTokensAndTheFont)
{
    QPlainTextEdit view;
    view.setPlainText(QStringLiteral("select 'abc' from t -- done"));
    CountingSQLHighlighter highlighter(&view);
    highlighter.setSqlPreParsingOptions(sqliteOptions());
    CoderTheme::Pointer theme = testTheme();
    theme->setFont(QFont(QStringLiteral("Monospace"), 15));
    highlighter.setTheme(theme);
    highlighter.updateKeywordCache({QStringLiteral("select"), QStringLiteral("from")}, {});
    highlighter.invalidateAllSyntax();

    // An index in the copy is the document position less 3: the opening quote at 7 becomes index
    // 4, the r of "from" at 14 becomes index 11.
    const VTMutableAttributedString copy = highlighter.highlightedAttributedStringForRange(VTRange(3, 12));

    EXPECT_EQ(copy.string(), QStringLiteral("ect 'abc' fr"));
    EXPECT_EQ(colorAt(copy, 0), theme->keywordColor()); // part of "select"
    EXPECT_EQ(colorAt(copy, 4), theme->stringColor());
    EXPECT_EQ(colorAt(copy, 11), theme->keywordColor());
    // Index 3 is a blank, which gets no token colour but has to carry the font all the same.
    EXPECT_EQ(copy.attributesAtIndex(3).font().pointSize(), 15);
    EXPECT_EQ(copy.attributesAtIndex(3).font().family(), view.document()->defaultFont().family());
    // Nothing was drawn, and the copy did not count as drawing.
    EXPECT_EQ(highlighter.syntaxHighlightEntries().renderedCount(), 0);
    EXPECT_FALSE(displayColorAt(*view.document(), 0).isValid());

    // The comment token starts at 20, before this range, so its colour has to be cut to the part
    // that is copied.
    const VTMutableAttributedString inside = highlighter.highlightedAttributedStringForRange(VTRange(24, 3));
    EXPECT_EQ(inside.string(), QStringLiteral("one"));
    EXPECT_EQ(colorAt(inside, 0), theme->commentColor());
    EXPECT_EQ(colorAt(inside, 2), theme->commentColor());
}

TEST_F(ColouringPassesTest, AColouredStringUsesTheThemeItIsGiven)
{
    // Has no document. Its own theme and the row theme differ in the string colour, so the colour
    // at index 8 tells which of them was used.
    SQLHighlighter offScreen;
    offScreen.setTheme(m_theme);
    EXPECT_EQ(offScreen.highlightString(QString(), *m_theme), VTMutableAttributedString());

    CoderTheme::Pointer rowTheme = testTheme();
    rowTheme->setStringColor(QColor(0x12, 0x34, 0x56));
    rowTheme->setFont(QFont(QStringLiteral("Monospace"), 30));
    const VTMutableAttributedString coloured = offScreen.highlightString(QStringLiteral("select 'a' -- x"), *rowTheme);
    EXPECT_EQ(colorAt(coloured, 8), QColor(0x12, 0x34, 0x56));
    EXPECT_EQ(colorAt(coloured, 12), rowTheme->commentColor());
    // Colours only: no font.
    EXPECT_FALSE(coloured.attributesAtIndex(8).hasProperty(QTextFormat::FontPointSize));
}

TEST_F(ColouringPassesTest, TheDebugViewShowsTheRangeTokenisedLast)
{
    bind(QStringLiteral("select 'abc' from t;\nselect 2;"));
    const QColor faint = QColor::fromRgbF(0, 0, 0, 0.1f);
    // Layout formats count from the start of their block, so the document position is converted
    // first. Formats without a background, such as a token's text colour, are passed over; an
    // invalid colour means that no background covers the position.
    const auto backgroundAt = [&](int position) {
        const QTextBlock block = m_document->findBlock(position);
        for (const QTextLayout::FormatRange& range : block.layout()->formats()) {
            const int offset = position - block.position();
            if (offset >= range.start && offset < range.start + range.length
                && range.format.hasProperty(QTextFormat::BackgroundBrush))
                return range.format.background().color();
        }
        return QColor();
    };

    m_highlighter->setDebugEnabled(true);
    EXPECT_EQ(m_highlighter->debugDeltaRange(), VTRange(0, m_highlighter->textLength()));
    drawAll();
    EXPECT_EQ(backgroundAt(0), faint);
    EXPECT_EQ(backgroundAt(25), faint);

    // The edit falls into the code token that runs from 12, just after the string, over the line
    // end up to the number. The range cut again therefore starts past 0, which leaves position 0
    // to show that the old background goes away.
    QTextCursor cursor(m_document.get());
    cursor.setPosition(25);
    cursor.insertText(QStringLiteral("3"));
    const VTRange processed = m_highlighter->debugDeltaRange();
    ASSERT_GT(processed.location, 0); // the code token around the edit
    ASSERT_LT(processed.end(), m_highlighter->textLength());
    // The drawn range lies outside the processed one: the background follows what was tokenised,
    // not what is drawn.
    m_highlighter->highlightRange(VTRange(0, 5));
    EXPECT_EQ(backgroundAt(processed.location), faint);
    EXPECT_FALSE(backgroundAt(0).isValid());

    m_highlighter->setDebugEnabled(false);
    m_highlighter->highlightRange(VTRange(0, 5));
    EXPECT_EQ(backgroundAt(processed.location), faint); // left as it was painted
}

TEST_F(ColouringPassesTest, OnScreenColoursNeverTouchTheDocument)
{
    QPlainTextEdit view;
    view.setPlainText(QStringLiteral("select 'abc'\nfrom t -- done"));
    // Gives the modified flag a known start, so that a change seen before the test itself types
    // comes from the highlighter.
    view.document()->setModified(false);
    const int undoSteps = view.document()->availableUndoSteps();
    SQLHighlighter highlighter(&view);
    highlighter.setSqlPreParsingOptions(sqliteOptions());
    highlighter.setTheme(m_theme);
    highlighter.invalidateAllSyntax();
    int changes = 0;
    QObject::connect(view.document(), &QTextDocument::contentsChange, [&] { ++changes; });

    highlighter.highlightRange(VTRange(0, highlighter.textLength()));

    EXPECT_EQ(displayColorAt(*view.document(), 8), m_theme->stringColor());
    EXPECT_EQ(displayColorAt(*view.document(), 20), m_theme->commentColor());
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(view.toPlainText(), QStringLiteral("select 'abc'\nfrom t -- done"));
    EXPECT_FALSE(view.document()->isModified());
    EXPECT_EQ(view.document()->availableUndoSteps(), undoSteps);
    QTextCursor cursor(view.document());
    // charFormat() gives the format of the character before the cursor, here the one at 8, which
    // is shown in the string colour.
    cursor.setPosition(9);
    EXPECT_FALSE(cursor.charFormat().hasProperty(QTextFormat::ForegroundBrush));

    // And an undo after typing gives back the text only.
    cursor.insertText(QStringLiteral("z"));
    // Drawn again before the undo: had colouring made an undo step of its own, undo() would take
    // back that step and leave the "z".
    highlighter.highlightRange(VTRange(0, highlighter.textLength()));
    view.document()->undo();
    EXPECT_EQ(view.toPlainText(), QStringLiteral("select 'abc'\nfrom t -- done"));
    EXPECT_FALSE(view.document()->isModified());
}
