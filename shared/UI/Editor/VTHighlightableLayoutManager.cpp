/*
 * Both attribute calls go through changeBlocks(), which cuts a document range into pieces per
 * block, edits the format list of each block's layout and records the touched span in m_dirtyStart
 * and m_dirtyEnd. markDirty() hands that span to the document: at once outside an editing bracket,
 * otherwise when the outermost endEditing() brings the depth to zero, or at the latest in the
 * destructor.
 */
#include "VTHighlightableLayoutManager.h"

#include "VTAssert.h"
#include "VTMutableAttributedString.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextLayout>

QTextDocument* VTHighlightableLayoutManager::document() const
{
    return m_internalLayoutManager->document();
}

qsizetype VTHighlightableLayoutManager::length() const
{
    // characterCount() includes the final paragraph separator, so an empty document counts 1 and
    // has length 0.
    return document()->characterCount() - 1;
}

template<typename Change>
void VTHighlightableLayoutManager::changeBlocks(VTRange range, Change change)
{
    const qsizetype textLength = length();
    // The length is compared with what remains after the location, so that a huge length cannot
    // overflow a sum.
    VT_ASSERT(range.location >= 0 && range.length >= 0 && range.location <= textLength
                  && range.length <= textLength - range.location,
              QStringLiteral("Range {%1, %2} out of bounds; text length %3")
                  .arg(range.location)
                  .arg(range.length)
                  .arg(textLength));
    if (range.length == 0)
        return;
    QTextDocument* doc = document();
    for (QTextBlock block = doc->findBlock(int(range.location)); block.isValid() && block.position() < range.end();
         block = block.next()) {
        const qsizetype blockStart = block.position();
        // The block's text without its break; a range over the break colours nothing there.
        const qsizetype start = std::max(range.location, blockStart) - blockStart;
        // block.length() counts the break, hence the minus one. For a block at 10 with length 6
        // and the range {12, 10}, start is 2 and stop is 5, so three characters change.
        const qsizetype stop = std::min(range.end(), blockStart + block.length() - 1) - blockStart;
        if (stop <= start)
            continue;
        QTextLayout* layout = block.layout();
        const QList<QTextLayout::FormatRange> before = layout->formats();
        QList<QTextLayout::FormatRange> formats = before;
        change(formats, start, stop - start);
        // Done before the comparison, so that the list is compared in the same form in which it is
        // stored.
        VTMutableAttributedString::joinRuns(formats);
        if (formats == before)
            continue;
        layout->setFormats(formats);
        if (m_dirtyStart < 0 || blockStart < m_dirtyStart)
            m_dirtyStart = blockStart;
        // The span is one interval from the first to the last touched block, so untouched lines
        // between them are laid out again too.
        m_dirtyEnd = std::max(m_dirtyEnd, blockStart + block.length());
    }
    if (m_editingDepth == 0)
        markDirty();
}

void VTHighlightableLayoutManager::endEditing()
{
    // An endEditing() without a matching beginEditing() is ignored, which keeps the depth from
    // going below zero.
    if (m_editingDepth > 0 && --m_editingDepth == 0)
        markDirty();
}

void VTHighlightableLayoutManager::markDirty()
{
    // Lays the touched lines out again so that the colours show; this changes neither
    // the text nor the undo stack.
    if (m_dirtyStart < 0)
        return;
    document()->markContentsDirty(int(m_dirtyStart), int(m_dirtyEnd - m_dirtyStart));
    // Reset so that the destructor does not ask for the same layout again.
    m_dirtyStart = m_dirtyEnd = -1;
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
    // Read from the text's fragments: a cursor would lay the lines out to place itself.
    QString text;
    text.reserve(range.length);
    QTextDocument* doc = document();
    for (QTextBlock block = doc->findBlock(int(range.location)); block.isValid() && block.position() < range.end();
         block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const qsizetype start = std::max<qsizetype>(range.location, fragment.position());
            const qsizetype stop = std::min<qsizetype>(range.end(), fragment.position() + fragment.length());
            // Fragment positions count from the start of the document, so both ends are made
            // relative to the fragment.
            if (stop > start)
                text += QStringView(fragment.text()).sliced(start - fragment.position(), stop - start);
        }
        // The block's break, when the range covers it.
        const qsizetype breakPosition = block.position() + block.length() - 1;
        // The last block has no successor, so its end mark is not read as a line break.
        if (breakPosition >= range.location && breakPosition < range.end() && block.next().isValid())
            text += QLatin1Char('\n');
    }
    return text;
}
