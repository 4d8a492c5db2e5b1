/*
 * Keeps a string beside a sorted list of format runs and edits both together. Attribute changes
 * check their range, then either append a run behind the last one or go through one routine that
 * cuts the touched runs at the range's borders and rebuilds them. Text without properties has no
 * run, so lookups must handle gaps. Outside an editing batch a change to the runs ends by joining
 * equal neighbours; inside one that waits for the outermost endEditing(). Positions are stored as
 * int, as QTextLayout's ranges need.
 */
#include "VTMutableAttributedString.h"

#include "VTAssert.h"

#include <QBrush>
#include <QColor>

#include <algorithm>

namespace {

using FormatRange = QTextLayout::FormatRange;

QVariant normalizedValue(int attribute, const QVariant& value)
{
    // QTextCharFormat reads brush properties only when they hold a QBrush.
    if ((attribute == QTextFormat::ForegroundBrush || attribute == QTextFormat::BackgroundBrush)
        && value.metaType().id() == QMetaType::QColor)
        return QBrush(value.value<QColor>());
    return value;
}

// Rewrites the part of `runs` over [start, end) with `change`, which edits each covered
// piece's format (an empty one over gaps when `fillGaps`); pieces left without any
// property are dropped. Only the runs that reach into [start, end) are rebuilt, so that
// colouring a long text from its start to its end stays linear.
template<typename Change>
void rewrite(QList<FormatRange>& runs, qsizetype start, qsizetype end, bool fillGaps, Change change)
{
    if (end <= start)
        return;
    // Runs are sorted and do not overlap: [first, last) are those that reach into the range.
    const auto firstIt = std::partition_point(runs.cbegin(), runs.cend(), [&](const FormatRange& run) {
        // Widened before adding so that start plus length is computed in qsizetype rather than
        // int. A run ending exactly at the range's start is left out: for a range from 5, a run
        // over 2 to 5 is untouched, one over 2 to 6 is rebuilt.
        return qsizetype(run.start) + run.length <= start;
    });
    const auto lastIt = std::partition_point(firstIt, runs.cend(), [&](const FormatRange& run) {
        return qsizetype(run.start) < end;
    });
    const qsizetype first = firstIt - runs.cbegin();
    const qsizetype last = lastIt - runs.cbegin();
    QList<FormatRange> out;
    // Two more than the runs touched, for the ends that stick out on either side: changing 3 to 5
    // in one run over 0 to 10 yields 0 to 3, 3 to 5 and 5 to 10.
    out.reserve(last - first + 2);
    qsizetype covered = start; // every position before this in [start, end) is done
    auto emitPiece = [&](qsizetype from, qsizetype to, QTextCharFormat format) {
        // The format arrives by value, so the change leaves the run's own format intact for the
        // parts outside the range.
        change(format);
        if (format.propertyCount() > 0)
            out.append(FormatRange{int(from), int(to - from), format});
    };
    auto fillUpTo = [&](qsizetype to) {
        if (fillGaps && covered < to)
            emitPiece(covered, to, QTextCharFormat());
        covered = std::max(covered, to);
    };
    for (qsizetype i = first; i < last; ++i) {
        const FormatRange& run = runs.at(i);
        const qsizetype runStart = run.start;
        const qsizetype runEnd = runStart + run.length;
        if (runStart < start)
            out.append(FormatRange{run.start, int(start - runStart), run.format});
        const qsizetype pieceStart = std::max(runStart, start);
        const qsizetype pieceEnd = std::min(runEnd, end);
        fillUpTo(pieceStart);
        emitPiece(pieceStart, pieceEnd, run.format);
        covered = pieceEnd;
        if (runEnd > end)
            out.append(FormatRange{int(end), int(runEnd - end), run.format});
    }
    fillUpTo(end);
    // No run ends after the range's start, so the new pieces go at the end.
    if (first == runs.size()) {
        runs.append(out);
        return;
    }
    runs.remove(first, last - first);
    for (qsizetype i = 0; i < out.size(); ++i)
        runs.insert(first + i, out.at(i));
}

} // namespace

void VTMutableAttributedString::endEditing()
{
    // An extra call without a matching beginEditing() changes nothing, as the depth does not go
    // below zero.
    if (m_editingDepth > 0 && --m_editingDepth == 0)
        joinRuns(m_runs);
}

void VTMutableAttributedString::checkRange(VTRange range) const
{
    // The length is compared with the room left rather than added to the location, so a huge
    // length cannot overflow; the location is tested first, which keeps that difference from going
    // negative.
    VT_ASSERT(range.location >= 0 && range.length >= 0 && range.location <= length()
                  && range.length <= length() - range.location,
              QStringLiteral("Range {%1, %2} out of bounds; string length %3")
                  .arg(range.location)
                  .arg(range.length)
                  .arg(length()));
}

void VTMutableAttributedString::addAttribute(int attribute, const QVariant& value, VTRange range)
{
    checkRange(range);
    if (range.length == 0)
        return;
    // Colouring goes through a text from its start to its end: a range after every run
    // is a run of its own, and one run after another mostly has the same format, which
    // they then share.
    if (m_runs.isEmpty() || qsizetype(m_runs.last().start) + m_runs.last().length <= range.location) {
        // Compared and remembered as passed in, before a QColor becomes a brush, so repeated calls
        // with the same colour reuse the format. Copies of one QTextCharFormat share their data,
        // which makes a long series of appended runs cheap to store.
        if (m_appendedAttribute != attribute || m_appendedValue != value) {
            QTextCharFormat format;
            format.setProperty(attribute, normalizedValue(attribute, value));
            m_appendedFormat = format;
            m_appendedAttribute = attribute;
            m_appendedValue = value;
        }
        m_runs.append(FormatRange{int(range.location), int(range.length), m_appendedFormat});
    } else {
        addAttribute(m_runs, attribute, value, range.location, range.length);
    }
    if (m_editingDepth == 0)
        joinRuns(m_runs);
}

void VTMutableAttributedString::removeAttribute(int attribute, VTRange range)
{
    checkRange(range);
    removeAttribute(m_runs, attribute, range.location, range.length);
    if (m_editingDepth == 0)
        joinRuns(m_runs);
}

void VTMutableAttributedString::append(const QString& text, const QTextCharFormat& format)
{
    const qsizetype start = length();
    m_string += text;
    if (!text.isEmpty() && !format.properties().isEmpty()) {
        m_runs.append(FormatRange{int(start), int(text.size()), format});
        if (m_editingDepth == 0)
            joinRuns(m_runs);
    }
}

void VTMutableAttributedString::append(const VTMutableAttributedString& other)
{
    const qsizetype start = length();
    m_string += other.m_string;
    for (const FormatRange& run : other.m_runs)
        m_runs.append(FormatRange{int(start + run.start), run.length, run.format});
    if (m_editingDepth == 0)
        joinRuns(m_runs);
}

VTMutableAttributedString VTMutableAttributedString::attributedSubstring(VTRange range) const
{
    checkRange(range);
    VTMutableAttributedString part(m_string.mid(range.location, range.length));
    for (const FormatRange& run : m_runs) {
        const qsizetype start = std::max<qsizetype>(run.start, range.location);
        // Clips the run to the range and shifts it to count from the part's start: a run over 4 to
        // 9 within a range over 6 to 12 becomes 0 to 3.
        const qsizetype end = std::min<qsizetype>(qsizetype(run.start) + run.length, range.end());
        if (start < end)
            part.m_runs.append(FormatRange{int(start - range.location), int(end - start), run.format});
    }
    return part;
}

QTextCharFormat VTMutableAttributedString::attributesAtIndex(qsizetype index, VTRange* effectiveRange) const
{
    VT_ASSERT(index >= 0 && index < length(), QStringLiteral("Index %1 out of bounds").arg(index));
    // The first run that ends after `index`.
    const auto it = std::upper_bound(m_runs.cbegin(), m_runs.cend(), index, [](qsizetype i, const FormatRange& run) {
        return i < qsizetype(run.start) + run.length;
    });
    if (it != m_runs.cend() && it->start <= index) {
        if (effectiveRange)
            *effectiveRange = VTRange(it->start, it->length);
        return it->format;
    }
    if (effectiveRange) {
        // In a gap the range stretches from the previous run's end to the next run's start: with
        // runs over 2 to 5 and 9 to 10, index 6 gives location 5, length 4.
        const qsizetype gapStart = it == m_runs.cbegin() ? 0 : qsizetype(std::prev(it)->start) + std::prev(it)->length;
        const qsizetype gapEnd = it == m_runs.cend() ? length() : qsizetype(it->start);
        *effectiveRange = VTRange(gapStart, gapEnd - gapStart);
    }
    return QTextCharFormat();
}

void VTMutableAttributedString::addAttribute(QList<FormatRange>& runs, int attribute, const QVariant& value,
                                             qsizetype start, qsizetype length)
{
    const QVariant stored = normalizedValue(attribute, value);
    rewrite(runs, start, start + length, true, [&](QTextCharFormat& format) {
        format.setProperty(attribute, stored);
    });
}

void VTMutableAttributedString::removeAttribute(QList<FormatRange>& runs, int attribute, qsizetype start,
                                                qsizetype length)
{
    rewrite(runs, start, start + length, false, [&](QTextCharFormat& format) {
        format.clearProperty(attribute);
    });
}

void VTMutableAttributedString::joinRuns(QList<FormatRange>& runs)
{
    if (runs.size() < 2)
        return;
    qsizetype kept = 0;
    for (qsizetype i = 1; i < runs.size(); ++i) {
        FormatRange& last = runs[kept];
        const FormatRange& run = runs[i];
        // Runs over 0 to 3, 3 to 5 and 7 to 8 with one format become 0 to 5 and 7 to 8: the first
        // two touch, the third does not. Writing stays at or behind reading, so no unread run is
        // overwritten.
        if (last.start + last.length == run.start && last.format == run.format)
            last.length += run.length;
        else
            runs[++kept] = run;
    }
    runs.resize(kept + 1);
}
