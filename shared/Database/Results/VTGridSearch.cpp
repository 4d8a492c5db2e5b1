/*
 * Walks the addresses of a grid in row-major order for a search, asking the caller's predicate at
 * each cell. Both directions run in two passes: from the selected cell's neighbour to the edge of
 * the grid, then from the opposite edge back to the selection. The first match ends the walk, and
 * `wrapped` tells which pass found it.
 */
#include "VTGridSearch.h"

#include <algorithm>

// std::clamp needs an upper bound not below zero, so both walks turn away an empty grid before
// they call this. Row 12 of a 10-row grid becomes row 9.
VTRowAndCol VTGridSearch::clamped(const VTRowAndCol& cell, qint64 rows, qint64 columns)
{
    return {std::clamp<qint64>(cell.row(), 0, rows - 1), std::clamp<qint64>(cell.col(), 0, columns - 1)};
}

VTGridSearch::Found VTGridSearch::forward(qint64 rows, qint64 columns, std::optional<VTRowAndCol> selected,
                                          const Matches& matches)
{
    if (rows <= 0 || columns <= 0)
        return {};
    const qint64 lastRow = rows - 1;
    const qint64 lastCol = columns - 1;
    bool wrapped = false;
    qint64 startRow = 0;
    qint64 startCol = 0;
    qint64 wrapBound = 0;
    if (selected) {
        const VTRowAndCol from = clamped(*selected, rows, columns);
        wrapBound = from.row();
        // After the very last cell nothing is left for the first pass. With three columns, a
        // selection at (2, 2) of a longer grid starts at (3, 0) instead, and one at (2, 0) starts
        // at (2, 1).
        if (from.row() == lastRow && from.col() == lastCol) {
            wrapped = true;
        } else if (from.col() == lastCol) {
            startRow = from.row() + 1;
        } else {
            startRow = from.row();
            startCol = from.col() + 1;
        }
    }
    if (!wrapped) {
        for (qint64 row = startRow; row <= lastRow; ++row) {
            for (qint64 col = row == startRow ? startCol : 0; col <= lastCol; ++col) {
                if (matches(row, col))
                    return {VTRowAndCol(row, col), false};
            }
        }
    }
    // From the top again, through the selected cell's whole row: a match in the selected
    // cell itself is found again.
    for (qint64 row = 0; row <= std::min(wrapBound, lastRow); ++row) {
        for (qint64 col = 0; col <= lastCol; ++col) {
            if (matches(row, col))
                return {VTRowAndCol(row, col), true};
        }
    }
    // Without a selection the second pass has asked only row 0 again, as the first had covered the
    // grid.
    return {std::nullopt, true};
}

VTGridSearch::Found VTGridSearch::backward(qint64 rows, qint64 columns, std::optional<VTRowAndCol> selected,
                                           const Matches& matches)
{
    if (rows <= 0 || columns <= 0)
        return {};
    const qint64 lastRow = rows - 1;
    const qint64 lastCol = columns - 1;
    bool wrapped = false;
    qint64 startRow = lastRow;
    qint64 startCol = lastCol;
    qint64 wrapRow = lastRow;
    qint64 wrapCol = lastCol;
    if (selected) {
        const VTRowAndCol from = clamped(*selected, rows, columns);
        wrapRow = from.row();
        wrapCol = from.col();
        // Nothing comes before the first cell, so the walk goes straight to the last one. A
        // selection at (3, 0) starts at the end of row 2.
        if (from.row() == 0 && from.col() == 0) {
            wrapped = true;
        } else if (from.col() == 0) {
            startRow = from.row() - 1;
            startCol = lastCol;
        } else {
            startRow = from.row();
            startCol = from.col() - 1;
        }
    }
    if (!wrapped) {
        for (qint64 row = startRow; row >= 0; --row) {
            for (qint64 col = row == startRow ? startCol : lastCol; col >= 0; --col) {
                if (matches(row, col))
                    return {VTRowAndCol(row, col), false};
            }
        }
    }
    // From the bottom again, down to the selected cell itself.
    for (qint64 row = lastRow; row >= wrapRow; --row) {
        const qint64 firstCol = row == wrapRow ? wrapCol : 0;
        for (qint64 col = lastCol; col >= firstCol; --col) {
            if (matches(row, col))
                return {VTRowAndCol(row, col), true};
        }
    }
    return {std::nullopt, true};
}
