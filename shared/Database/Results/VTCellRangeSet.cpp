/*
 * Keeps a set of grid cells as rectangles with inclusive edges that do not overlap, plus a running
 * cell count. addRange and removeRange maintain both: adding first cuts the new area out of the
 * old rectangles, and removing splits each touched rectangle into at most four pieces. forEachRow
 * turns the rectangles into rows with joined column spans, which cells() expands into single
 * cells, while rowRuns gives row intervals only.
 */
#include "VTCellRangeSet.h"

#include "VTFormat.h"

#include <algorithm>

// Accepts the corners in any order: (5, 2) and (3, 7) give top 3, left 2, bottom 5, right 7.
VTCellRangeSet::Range VTCellRangeSet::Range::spanning(const VTRowAndCol& a, const VTRowAndCol& b)
{
    return {std::min(a.row(), b.row()), std::min(a.col(), b.col()), std::max(a.row(), b.row()),
            std::max(a.col(), b.col())};
}

std::optional<VTRowAndCol> VTCellRangeSet::firstObject() const
{
    // Distance grows with the row and with the column: a rectangle's nearest cell is its
    // top-left corner.
    std::optional<VTRowAndCol> first;
    for (const Range& range : m_ranges) {
        const VTRowAndCol corner(range.top, range.left);
        if (!first || VTRowAndCol::compareByDistance(corner, *first) < 0)
            first = corner;
    }
    return first;
}

// Mirrors firstObject(): a rectangle's farthest cell is its bottom-right corner. An empty set
// gives nothing.
std::optional<VTRowAndCol> VTCellRangeSet::lastObject() const
{
    std::optional<VTRowAndCol> last;
    for (const Range& range : m_ranges) {
        const VTRowAndCol corner(range.bottom, range.right);
        if (!last || VTRowAndCol::compareByDistance(corner, *last) > 0)
            last = corner;
    }
    return last;
}

bool VTCellRangeSet::contains(qint64 row, qint64 col) const
{
    return std::any_of(m_ranges.cbegin(), m_ranges.cend(),
                       [row, col](const Range& range) { return range.contains(row, col); });
}

VTCellRangeSet::Range VTCellRangeSet::bounds() const
{
    if (m_ranges.isEmpty())
        return {};
    Range all = m_ranges.first();
    for (const Range& range : m_ranges) {
        all.top = std::min(all.top, range.top);
        all.left = std::min(all.left, range.left);
        all.bottom = std::max(all.bottom, range.bottom);
        all.right = std::max(all.right, range.right);
    }
    return all;
}

void VTCellRangeSet::addRange(const Range& range)
{
    if (range.isEmpty())
        return;
    // Whatever the new rectangle covers leaves the old ones first, so that no cell is
    // held twice.
    removeRange(range);
    m_ranges.append(range);
    // removeRange has already taken off the overlap, so the full area is right. With rows and
    // columns 0 to 2 held (9 cells), adding rows and columns 2 to 3 gives 9 - 1 + 4 = 12.
    m_count += range.area();
}

void VTCellRangeSet::removeRange(const Range& range)
{
    if (range.isEmpty())
        return;
    QList<Range> kept;
    kept.reserve(m_ranges.size());
    for (const Range& old : std::as_const(m_ranges)) {
        if (!old.intersects(range)) {
            kept.append(old);
            continue;
        }
        m_count -= old.area();
        // What is left of `old`: the rows above and below the cut in full width, and
        // beside the cut the columns left and right of it.
        const Range pieces[] = {
            {old.top, old.left, range.top - 1, old.right},
            {range.bottom + 1, old.left, old.bottom, old.right},
            {std::max(old.top, range.top), old.left, std::min(old.bottom, range.bottom), range.left - 1},
            {std::max(old.top, range.top), range.right + 1, std::min(old.bottom, range.bottom), old.right},
        };
        // In the case of 3 by 3 cells losing their bottom-right corner, the pieces are rows 0 to 1
        // in full width (6 cells) and columns 0 to 1 of row 2 (2 cells); the other two have
        // inverted edges and count as empty.
        for (const Range& piece : pieces) {
            if (!piece.isEmpty()) {
                kept.append(piece);
                m_count += piece.area();
            }
        }
    }
    m_ranges = std::move(kept);
}

void VTCellRangeSet::setRange(const Range& range)
{
    removeAllObjects();
    addRange(range);
}

void VTCellRangeSet::removeAllObjects()
{
    m_ranges = {};
    m_count = 0;
}

void VTCellRangeSet::forEachRow(const std::function<bool(qint64, const QList<ColumnSpan>&)>& visit) const
{
    if (m_ranges.isEmpty())
        return;
    // Between two consecutive edges (a top, or the row after a bottom) every row has
    // the same columns.
    QList<qint64> edges;
    edges.reserve(m_ranges.size() * 2);
    for (const Range& range : m_ranges)
        edges << range.top << range.bottom + 1;
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    QList<ColumnSpan> columns;
    // Rows 0 to 3 with columns 0 to 1 plus rows 2 to 5 with columns 2 to 3 give edges 0, 2, 4, 6,
    // hence bands 0 to 1, 2 to 3 and 4 to 5; the middle band's columns join into 0 to 3.
    for (qsizetype i = 0; i + 1 < edges.size(); ++i) {
        const qint64 first = edges.at(i);
        const qint64 last = edges.at(i + 1) - 1;
        columns.clear();
        for (const Range& range : m_ranges) {
            // Testing the band's first row is enough, since no rectangle starts or ends inside a
            // band.
            if (range.top <= first && range.bottom >= first)
                columns.append({range.left, range.right});
        }
        if (columns.isEmpty())
            continue;
        // The left edge alone orders them, because spans sharing a row cannot overlap.
        std::sort(columns.begin(), columns.end(), [](const ColumnSpan& a, const ColumnSpan& b) { return a.left < b.left; });
        // Side by side spans are one.
        QList<ColumnSpan> joined;
        for (const ColumnSpan& span : std::as_const(columns)) {
            if (!joined.isEmpty() && joined.last().right + 1 == span.left)
                joined.last().right = span.right;
            else
                joined.append(span);
        }
        for (qint64 row = first; row <= last; ++row) {
            // Returning false ends the whole walk, not just this band.
            if (!visit(row, joined))
                return;
        }
    }
}

QList<std::pair<qint64, qint64>> VTCellRangeSet::rowRuns() const
{
    QList<std::pair<qint64, qint64>> spans;
    for (const Range& range : m_ranges)
        spans.append({range.top, range.bottom});
    return joinedRuns(std::move(spans));
}

QList<std::pair<qint64, qint64>> VTCellRangeSet::joinedRuns(QList<std::pair<qint64, qint64>> spans)
{
    std::sort(spans.begin(), spans.end());
    QList<std::pair<qint64, qint64>> runs;
    for (const auto& span : std::as_const(spans)) {
        // The + 1 joins touching runs: 0-2 and 3-5 become 0-5. The maximum keeps the longer end
        // when a run lies inside the previous one, as 1-1 does in 0-2.
        if (!runs.isEmpty() && span.first <= runs.last().second + 1)
            runs.last().second = std::max(runs.last().second, span.second);
        else
            runs.append(span);
    }
    return runs;
}

QList<VTRowAndCol> VTCellRangeSet::cells() const
{
    QList<VTRowAndCol> cells;
    // Exact, as no cell is held twice; the list costs one entry per cell, unlike the rectangles.
    cells.reserve(m_count);
    forEachRow([&cells](qint64 row, const QList<ColumnSpan>& columns) {
        for (const ColumnSpan& span : columns) {
            for (qint64 col = span.left; col <= span.right; ++col)
                cells.append({row, col});
        }
        return true;
    });
    return cells;
}

QString VTCellRangeSet::description() const
{
    return vtFormat("Contains %ld entries.", m_count);
}
