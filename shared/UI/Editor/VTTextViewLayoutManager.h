#pragma once

#include "VTRange.h"

#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QPlainTextDocumentLayout>
#include <QTextCursor>

class QPainter;
class QTextLine;

// The layout of an SQL editor's text, with two display-only additions the editor view
// paints: the colour of its selection while the editor does not have the focus, and
// underlines kept over character ranges outside the text (they are not part of the
// document, not an edit and not in the undo stack). An underline moves with the text
// when the text around it is edited. Query views mark statement errors with the style
// ErrorUnderlineStyle, drawn as a red zig-zag line; any style whose low four bits are
// all set is drawn that way, other styles as a single straight line.
class VTTextViewLayoutManager : public QPlainTextDocumentLayout
{
    Q_OBJECT
public:
    static constexpr int ErrorUnderlineStyle = 15;

    struct TemporaryUnderline
    {
        VTRange range;
        int style;
    };

    explicit VTTextViewLayoutManager(QTextDocument* document);

    [[nodiscard]] const QColor& noFocusSelectionColor() const { return m_noFocusSelectionColor; }
    void setNoFocusSelectionColor(const QColor& color) { m_noFocusSelectionColor = color; }

    // Underlines `range` in `style` (replacing any underline there); style 0 removes.
    void addTemporaryUnderline(VTRange range, int style);
    // Removes the underlines over `range`; parts of them outside it stay.
    void removeTemporaryUnderline(VTRange range);
    [[nodiscard]] QList<TemporaryUnderline> temporaryUnderlines() const;

    // Draws the underlines that meet the lines laid out between `top` and `bottom` of
    // the painter's coordinates; `offset` places the document's first block.
    void drawUnderlines(QPainter& painter, QTextBlock firstBlock, QPointF offset, qreal bottom,
                        const QColor& textColor) const;
    // The underline of `glyphRect` (the bounding rectangle of the underlined characters
    // on one line, `baselineOffset` below their baseline its bottom).
    void drawUnderlineForGlyphRect(QPainter& painter, int underlineType, const QRectF& glyphRect,
                                   qreal baselineOffset, const QColor& textColor) const;
    // A triangle wave 3 points high with a period of 6 points across `glyphRect`, its
    // middle half the baseline offset above the rectangle's bottom.
    [[nodiscard]] static QPainterPath errorUnderlinePath(const QRectF& glyphRect, qreal baselineOffset);
    [[nodiscard]] static bool isErrorUnderlineStyle(int style) { return (style & 0xf) == 0xf; }

private:
    void drawBlockUnderlines(QPainter& painter, const QTextBlock& block, QPointF offset,
                             const QList<TemporaryUnderline>& underlines, const QColor& textColor) const;

    struct Entry
    {
        QTextCursor cursor; // a selection that follows the edits of the document
        int style;
    };

    QColor m_noFocusSelectionColor;
    QList<Entry> m_underlines;
};
