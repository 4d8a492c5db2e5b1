/*
 * Shows colours in a text document by editing the format lists of its blocks' layouts. Adding and
 * removing an attribute share one path, changeBlocks: it checks the range, cuts it into one piece
 * per block, lets a callback edit that block's formats, and then asks the document to lay out the
 * touched span again. Positions are document positions, where a block break counts as one
 * character.
 */
#include "VTHighlightableLayoutManager.h"

#include "VTAssert.h"
#include "VTMutableAttributedString.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

QTextDocument* VTHighlightableLayoutManager::document() const
{
    return m_internalLayoutManager->document();
}

qsizetype VTHighlightableLayoutManager::length() const
{
    // characterCount includes the final paragraph mark, so an empty document counts 1 and gives 0
    // here.
    return document()->characterCount() - 1;
}

template<typename Change>
void VTHighlightableLayoutManager::changeBlocks(VTRange range, Change change)
{
    const qsizetype textLength = length();
    // The end is checked by subtraction, since location + length could overflow for a huge length.
    VT_ASSERT(range.location >= 0 && range.length >= 0 && range.location <= textLength
                  && range.length <= textLength - range.location,
              QStringLiteral("Range {%1, %2} out of bounds; text length %3")
                  .arg(range.location)
                  .arg(range.length)
                  .arg(textLength));
    if (range.length == 0)
        return;
    QTextDocument* doc = document();
    qsizetype dirtyStart = -1;
    qsizetype dirtyEnd = -1;
    for (QTextBlock block = doc->findBlock(int(range.location)); block.isValid() && block.position() < range.end();
         block = block.next()) {
        const qsizetype blockStart = block.position();
        // The block's text without its break; a range over the break colours nothing there.
        const qsizetype start = std::max(range.location, blockStart) - blockStart;
        // For example, a block at 10 holding "abcd" has length 5 with its break; the range {12,
        // 10} gives start 2 and stop 4.
        const qsizetype stop = std::min(range.end(), blockStart + block.length() - 1) - blockStart;
        // Blocks where the range covers no text, such as empty ones, are left out of the dirty
        // span.
        if (stop <= start)
            continue;
        QTextLayout* layout = block.layout();
        QList<QTextLayout::FormatRange> formats = layout->formats();
        change(formats, start, stop - start);
        VTMutableAttributedString::joinRuns(formats);
        layout->setFormats(formats);
        if (dirtyStart < 0)
            dirtyStart = blockStart;
        dirtyEnd = blockStart + block.length();
    }
    // Lays the touched blocks out again so that the colours show; this changes neither
    // the text nor the undo stack.
    if (dirtyStart >= 0)
        doc->markContentsDirty(int(dirtyStart), int(dirtyEnd - dirtyStart));
}

void VTHighlightableLayoutManager::addAttribute(int attribute, const QVariant& value, VTRange range)
{
    changeBlocks(range, [&](QList<QTextLayout::FormatRange>& formats, qsizetype start, qsizetype length) {
        VTMutableAttributedString::addAttribute(formats, attribute, value, start, length);
    });
}

void VTHighlightableLayoutManager::removeAttribute(int attribute, VTRange range)
{
    changeBlocks(range, [&](QList<QTextLayout::FormatRange>& formats, qsizetype start, qsizetype length) {
        VTMutableAttributedString::removeAttribute(formats, attribute, start, length);
    });
}

QString VTHighlightableLayoutManager::substringWithRange(VTRange range) const
{
    QTextCursor cursor(document());
    cursor.setPosition(int(range.location));
    cursor.setPosition(int(range.end()), QTextCursor::KeepAnchor);
    QString text = cursor.selectedText();
    // Qt's selectedText gives U+2029 for a block break. The swap is one for one, so offsets in the
    // result still match offsets in the range.
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text;
}
