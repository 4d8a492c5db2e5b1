/*
 * Keeps underlines as cursor selections beside the document and paints them over lines that are
 * already laid out. Adding clears the new range first, so a stretch of text takes the style given
 * to it last. Drawing turns the stored cursors into plain ranges once, walks the blocks downward
 * from the one the caller names, cuts each range to the block and then to its wrapped lines, and
 * strokes one rectangle per piece. Positions count characters from the start of the document until
 * they are handed to a text line, which wants them relative to its block.
 */
#include "VTTextViewLayoutManager.h"

#include <QPainter>
#include <QTextBlock>
#include <QTextLayout>

#include <cmath>

VTTextViewLayoutManager::VTTextViewLayoutManager(QTextDocument* document)
    : QPlainTextDocumentLayout(document)
{
}

void VTTextViewLayoutManager::addTemporaryUnderline(VTRange range, int style)
{
    // Clearing comes before the early return, which is how style 0 removes. With style 15 on 0 to
    // 10, adding style 1 on 3 to 5 leaves style 15 on 0 to 3 and 5 to 10.
    removeTemporaryUnderline(range);
    if (style == 0 || range.length <= 0)
        return;
    QTextCursor cursor(document());
    // characterCount includes the final paragraph separator, so the last cursor position is one
    // less; an empty document gives 0.
    const int end = document()->characterCount() - 1;
    cursor.setPosition(std::clamp(int(range.location), 0, end));
    cursor.setPosition(std::clamp(int(range.end()), 0, end), QTextCursor::KeepAnchor);
    // A range wholly past the end of the text clamps to a single position and is not stored.
    if (!cursor.hasSelection())
        return;
    m_underlines.append(Entry{cursor, style});
}

void VTTextViewLayoutManager::removeTemporaryUnderline(VTRange range)
{
    QList<Entry> kept;
    for (const Entry& entry : std::as_const(m_underlines)) {
        const qsizetype start = entry.cursor.selectionStart();
        const qsizetype end = entry.cursor.selectionEnd();
        if (end <= start)
            continue; // its text was deleted
        // Ranges are half-open, so an entry that only touches the removed range stays whole: 0 to
        // 5 survives the removal of 5 to 8.
        if (end <= range.location || start >= range.end()) {
            kept.append(entry);
            continue;
        }
        // Keeps what sticks out on one side of the removed range. Removing 4 to 6 from an entry on
        // 2 to 10 leaves 2 to 4 and 6 to 10; a side that is fully covered gives to <= from and
        // adds nothing.
        const auto piece = [&](qsizetype from, qsizetype to) {
            if (to <= from)
                return;
            QTextCursor cursor(document());
            cursor.setPosition(int(from));
            cursor.setPosition(int(to), QTextCursor::KeepAnchor);
            kept.append(Entry{cursor, entry.style});
        };
        piece(start, range.location);
        piece(range.end(), end);
    }
    m_underlines = kept;
}

QList<VTTextViewLayoutManager::TemporaryUnderline> VTTextViewLayoutManager::temporaryUnderlines() const
{
    QList<TemporaryUnderline> result;
    for (const Entry& entry : m_underlines) {
        const qsizetype start = entry.cursor.selectionStart();
        const qsizetype end = entry.cursor.selectionEnd();
        // Entries whose text was deleted stay in the list until the next removal rebuilds it, so
        // they are filtered out here too.
        if (end > start)
            result.append(TemporaryUnderline{VTRange(start, end - start), entry.style});
    }
    return result;
}

void VTTextViewLayoutManager::drawUnderlines(QPainter& painter, QTextBlock block, QPointF offset, qreal bottom,
                                             const QColor& textColor) const
{
    const QList<TemporaryUnderline> underlines = temporaryUnderlines();
    if (underlines.isEmpty())
        return;
    for (; block.isValid() && offset.y() <= bottom; block = block.next()) {
        const QRectF blockRect = blockBoundingRect(block);
        if (block.isVisible())
            drawBlockUnderlines(painter, block, offset, underlines, textColor);
        // The offset moves on for hidden blocks as well, since it must be the top of the next
        // block when the loop tests it against the bottom.
        offset.ry() += blockRect.height();
    }
}

void VTTextViewLayoutManager::drawBlockUnderlines(QPainter& painter, const QTextBlock& block, QPointF offset,
                                              const QList<TemporaryUnderline>& underlines,
                                              const QColor& textColor) const
{
    const qsizetype blockStart = block.position();
    // The block's length counts its paragraph separator, which gets no underline. A block "abc" at
    // position 10 has length 4 and ends here at 13, and an empty block has nothing to draw.
    const qsizetype blockEnd = blockStart + block.length() - 1;
    const QTextLayout* layout = block.layout();
    for (const TemporaryUnderline& underline : underlines) {
        const qsizetype start = std::max(underline.range.location, blockStart);
        const qsizetype end = std::min(underline.range.end(), blockEnd);
        if (end <= start)
            continue;
        for (int k = 0; k < layout->lineCount(); ++k) {
            const QTextLine line = layout->lineAt(k);
            const qsizetype lineStart = blockStart + line.textStart();
            const qsizetype lineEnd = lineStart + line.textLength();
            const qsizetype from = std::max(start, lineStart);
            const qsizetype to = std::min(end, lineEnd);
            if (to <= from)
                continue;
            const qreal x1 = line.cursorToX(int(from - blockStart));
            const qreal x2 = line.cursorToX(int(to - blockStart));
            // In right-to-left text the later character can have the smaller x, hence the minimum
            // and the absolute width.
            const QRectF glyphs(offset.x() + layout->position().x() + std::min(x1, x2),
                                offset.y() + layout->position().y() + line.y(), std::abs(x2 - x1),
                                line.height());
            drawUnderlineForGlyphRect(painter, underline.style, glyphs, line.descent(), textColor);
        }
    }
}

void VTTextViewLayoutManager::drawUnderlineForGlyphRect(QPainter& painter, int underlineType, const QRectF& glyphRect,
                                                        qreal baselineOffset, const QColor& textColor) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (isErrorUnderlineStyle(underlineType)) {
        painter.setPen(QPen(Qt::red, 1.0));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(errorUnderlinePath(glyphRect, baselineOffset));
    } else {
        // Like a text's own single underline: one point below the baseline.
        const qreal y = glyphRect.bottom() - baselineOffset + 1.5;
        // With a bottom of 20 and a descent of 4, the baseline is at 16 and y at 17.5, so the pen
        // covers 17 to 18.
        painter.setPen(QPen(textColor, 1.0));
        painter.drawLine(QPointF(glyphRect.left(), y), QPointF(glyphRect.right(), y));
    }
    painter.restore();
}

QPainterPath VTTextViewLayoutManager::errorUnderlinePath(const QRectF& glyphRect, qreal baselineOffset)
{
    const qreal middle = glyphRect.bottom() - baselineOffset / 2;
    // The phase depends on x itself and not on the left edge, so neighbouring pieces on a line
    // join without a jump. The wave swings 1.5 to each side of the middle: it is highest on screen
    // at x = 1.5 and lowest at 4.5.
    const auto height = [middle](qreal x) {
        const qreal v = (x - 1.5) / 6;
        const qreal f = v - std::floor(v);
        return middle + ((f < 0.5 ? f : 1 - f) - 0.25) * 2 * 3;
    };
    const qreal left = glyphRect.left();
    const qreal right = glyphRect.right();
    QPainterPath path;
    path.moveTo(left, height(left));
    // The corners of the wave lie at 1.5 plus multiples of 3.
    qreal x = 1.5 + 3 * std::ceil((left - 1.5) / 3);
    // A left edge that is itself a corner was already covered by moveTo. From 10 the first corner
    // is 10.5; from 10.5 it is 13.5.
    if (x <= left)
        x += 3;
    for (; x < right; x += 3)
        path.lineTo(x, height(x));
    path.lineTo(right, height(right));
    return path;
}
