/*
 * Computes rectangle corners and the nearer of two addresses.
 */
#include "VTRowAndCol.h"

#include "VTFormat.h"

#include <algorithm>

VTRowAndCol VTRowAndCol::theTopLeftMostForRectangleMadeBy(const VTRowAndCol& a, const VTRowAndCol& b)
{
    // Each coordinate is taken separately: (2,7) and (5,1) give (2,1), which is neither input.
    return {std::min(a.m_row, b.m_row), std::min(a.m_col, b.m_col)};
}

VTRowAndCol VTRowAndCol::theBottomRightMostForRectangleMadeBy(const VTRowAndCol& a, const VTRowAndCol& b)
{
    return {std::max(a.m_row, b.m_row), std::max(a.m_col, b.m_col)};
}

// The result refers to an argument, so it must not outlive them.
const VTRowAndCol& VTRowAndCol::theTopLeftMostOf(const VTRowAndCol& a, const VTRowAndCol& b)
{
    return compareByDistance(b, a) < 0 ? b : a;
}

QString VTRowAndCol::description() const
{
    return vtFormat("Row: %ld, Col: %ld", m_row, m_col);
}
