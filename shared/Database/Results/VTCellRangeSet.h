#pragma once

#include "VTRowAndCol.h"

#include <QList>

#include <functional>
#include <optional>

// The selected cells of a grid as rectangles that never overlap, so that a selection
// of every cell, of many rows or of a dragged rectangle costs the same small room and
// time whatever the grid's size. Cells are counted once: adding a cell that is already
// selected changes nothing.
//
// `firstObject` and `lastObject` answer in distance order (VTRowAndCol::compareByDistance):
// the first is the selected cell nearest the grid's top-left corner (the anchor of the
// grid's Shift selections), the last the one farthest from it. Readers walk the cells
// row by row with `forEachRow`. A plain value: a copy is a snapshot.
class VTCellRangeSet
{
public:
    // Rows top..bottom and columns left..right, both ends included.
    struct Range
    {
        qint64 top = 0;
        qint64 left = 0;
        qint64 bottom = -1;
        qint64 right = -1;

        [[nodiscard]] static Range spanning(const VTRowAndCol& a, const VTRowAndCol& b);
        [[nodiscard]] bool isEmpty() const { return bottom < top || right < left; }
        [[nodiscard]] qint64 area() const { return isEmpty() ? 0 : (bottom - top + 1) * (right - left + 1); }
        [[nodiscard]] bool contains(qint64 row, qint64 col) const
        {
            return row >= top && row <= bottom && col >= left && col <= right;
        }
        [[nodiscard]] bool intersects(const Range& other) const
        {
            return !(other.top > bottom || other.bottom < top || other.left > right || other.right < left);
        }
        friend bool operator==(const Range&, const Range&) = default;
    };

    // Columns left..right of one row, both ends included.
    struct ColumnSpan
    {
        qint64 left = 0;
        qint64 right = -1;
    };

    [[nodiscard]] qint64 count() const { return m_count; }
    [[nodiscard]] bool isEmpty() const { return m_count == 0; }
    [[nodiscard]] std::optional<VTRowAndCol> firstObject() const;
    [[nodiscard]] std::optional<VTRowAndCol> lastObject() const;
    [[nodiscard]] bool containsObject(const VTRowAndCol& cell) const { return contains(cell.row(), cell.col()); }
    [[nodiscard]] bool contains(qint64 row, qint64 col) const;
    [[nodiscard]] const QList<Range>& ranges() const { return m_ranges; }
    // The smallest rectangle holding every selected cell; empty when nothing is.
    [[nodiscard]] Range bounds() const;

    void addObject(const VTRowAndCol& cell) { addRange({cell.row(), cell.col(), cell.row(), cell.col()}); }
    void addRange(const Range& range);
    void removeObject(const VTRowAndCol& cell) { removeRange({cell.row(), cell.col(), cell.row(), cell.col()}); }
    void removeRange(const Range& range);
    void setObject(const VTRowAndCol& cell) { setRange({cell.row(), cell.col(), cell.row(), cell.col()}); }
    void setRange(const Range& range);
    void removeAllObjects();

    // Every row holding selected cells, in ascending order, with its selected columns
    // (ascending, not touching one another). Stops when `visit` answers false.
    void forEachRow(const std::function<bool(qint64 row, const QList<ColumnSpan>& columns)>& visit) const;
    // Runs of consecutive rows that hold a selected cell, ascending: (first, last).
    [[nodiscard]] QList<std::pair<qint64, qint64>> rowRuns() const;
    // Spans of rows (first, last) in any order, overlapping or not, as ascending runs
    // that neither overlap nor touch.
    [[nodiscard]] static QList<std::pair<qint64, qint64>> joinedRuns(QList<std::pair<qint64, qint64>> spans);
    // The selected cells in row-major order: for small selections and tests.
    [[nodiscard]] QList<VTRowAndCol> cells() const;

    // "Contains %ld entries."
    [[nodiscard]] QString description() const;

private:
    QList<Range> m_ranges;
    qint64 m_count = 0;
};
