#pragma once

#include "VTRowAndCol.h"

#include <functional>
#include <optional>

// The walk of a grid's find command over rows × columns cells, row-major, starting next
// to the selected cell and wrapping around once. It only visits addresses; whether a
// cell matches is the caller's question, so the walk reads no values itself and never
// asks past the last row or column.
//
// A selected cell beyond the grid (the rows shrank after it was selected) is moved onto
// the nearest cell inside before the walk starts.
class VTGridSearch
{
public:
    using Matches = std::function<bool(qint64 row, qint64 col)>;

    struct Found
    {
        std::optional<VTRowAndCol> cell;
        // The walk passed the end (or the start) and went on from the other side.
        bool wrapped = false;
    };

    // From the cell after `selected` (or from the first cell) to the last, then from the
    // first row again through the selected cell's row.
    [[nodiscard]] static Found forward(qint64 rows, qint64 columns, std::optional<VTRowAndCol> selected,
                                       const Matches& matches);
    // From the cell before `selected` (or from the last cell) back to the first, then from
    // the last cell back to the selected cell itself.
    [[nodiscard]] static Found backward(qint64 rows, qint64 columns, std::optional<VTRowAndCol> selected,
                                        const Matches& matches);

    // `cell` moved inside rows × columns; the grid must have a cell.
    [[nodiscard]] static VTRowAndCol clamped(const VTRowAndCol& cell, qint64 rows, qint64 columns);
};
