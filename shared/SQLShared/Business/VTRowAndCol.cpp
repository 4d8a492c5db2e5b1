/*
 * Compares grid cells and finds the corners of the rectangle two cells span. Cells are ordered
 * either by distance from the origin or row by row.
 */
#include "VTRowAndCol.h"

#include "VTFormat.h"

#include <algorithm>

// The corner need not be one of the two cells: (1, 5) and (4, 2) give (1, 2).
VTRowAndCol VTRowAndCol::theTopLeftMostForRectangleMadeBy(const VTRowAndCol& a, const VTRowAndCol& b)
{
    return {std::min(a.m_row, b.m_row), std::min(a.m_col, b.m_col)};
}

VTRowAndCol VTRowAndCol::theBottomRightMostForRectangleMadeBy(const VTRowAndCol& a, const VTRowAndCol& b)
{
    return {std::max(a.m_row, b.m_row), std::max(a.m_col, b.m_col)};
}

const VTRowAndCol& VTRowAndCol::theTopLeftMostOf(const VTRowAndCol& a, const VTRowAndCol& b)
{
    // On a tie the first argument is returned.
    return compareByDistance(b, a) < 0 ? b : a;
}

int VTRowAndCol::compareByDistance(const VTRowAndCol& a, const VTRowAndCol& b)
{
    // Unsigned, so that the far corner of a huge grid wraps no sum into the negatives.
    const quint64 da = quint64(a.m_row * a.m_row) + quint64(a.m_col * a.m_col);
    const quint64 db = quint64(b.m_row * b.m_row) + quint64(b.m_col * b.m_col);
    if (da != db)
        return da < db ? -1 : 1;
    // Breaks ties between equal distances: (1, 7) and (5, 5) both give 50, and row 1 comes first.
    // With the row equal too, non-negative columns must match.
    if (a.m_row != b.m_row)
        return a.m_row < b.m_row ? -1 : 1;
    return 0;
}

int VTRowAndCol::compareRowMajor(const VTRowAndCol& a, const VTRowAndCol& b)
{
    if (a.m_row != b.m_row)
        return a.m_row < b.m_row ? -1 : 1;
    if (a.m_col != b.m_col)
        return a.m_col < b.m_col ? -1 : 1;
    return 0;
}

QString VTRowAndCol::description() const
{
    return vtFormat("Row: %ld, Col: %ld", m_row, m_col);
}
