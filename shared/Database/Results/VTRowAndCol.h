#pragma once

#include <QHashFunctions>
#include <QString>
#include <QtGlobal>

// The address of one grid cell: the 0-based row and the 0-based position of a column
// in the grid's current column list. A plain value; equal when row and column are.
class VTRowAndCol
{
public:
    constexpr VTRowAndCol() = default;
    constexpr VTRowAndCol(qint64 row, qint64 col) : m_row(row), m_col(col) {}

    [[nodiscard]] static VTRowAndCol rowAndCol() { return {}; }
    [[nodiscard]] static VTRowAndCol rowAndColWithRow(qint64 row, qint64 col) { return {row, col}; }

    // Corners of the rectangle the two addresses span.
    [[nodiscard]] static VTRowAndCol theTopLeftMostForRectangleMadeBy(const VTRowAndCol& a, const VTRowAndCol& b);
    [[nodiscard]] static VTRowAndCol theBottomRightMostForRectangleMadeBy(const VTRowAndCol& a, const VTRowAndCol& b);
    // The one of the two that comes first in distance order; `a` on a tie.
    [[nodiscard]] static const VTRowAndCol& theTopLeftMostOf(const VTRowAndCol& a, const VTRowAndCol& b);

    // The two orders every grid sorts its selection by, answering -1, 0 or 1.
    // Distance from the grid's top-left corner, nearer first, equal distances by row.
    // The squared distance is compared exactly, so that the order is a strict weak
    // order at any size (a root in floating point would tie distinct distances).
    [[nodiscard]] static int compareByDistance(const VTRowAndCol& a, const VTRowAndCol& b)
    {
        // Unsigned, so that the far corner of a huge grid wraps no sum into the negatives.
        const quint64 da = quint64(a.m_row * a.m_row) + quint64(a.m_col * a.m_col);
        const quint64 db = quint64(b.m_row * b.m_row) + quint64(b.m_col * b.m_col);
        if (da != db)
            return da < db ? -1 : 1;
        if (a.m_row != b.m_row)
            return a.m_row < b.m_row ? -1 : 1;
        return 0;
    }
    // By row, then by column.
    [[nodiscard]] static int compareRowMajor(const VTRowAndCol& a, const VTRowAndCol& b)
    {
        if (a.m_row != b.m_row)
            return a.m_row < b.m_row ? -1 : 1;
        if (a.m_col != b.m_col)
            return a.m_col < b.m_col ? -1 : 1;
        return 0;
    }

    [[nodiscard]] constexpr qint64 row() const { return m_row; }
    void setRow(qint64 row) { m_row = row; }
    [[nodiscard]] constexpr qint64 col() const { return m_col; }
    void setCol(qint64 col) { m_col = col; }

    // "Row: %ld, Col: %ld".
    [[nodiscard]] QString description() const;

    friend constexpr bool operator==(const VTRowAndCol& a, const VTRowAndCol& b)
    {
        return a.m_row == b.m_row && a.m_col == b.m_col;
    }

private:
    qint64 m_row = 0;
    qint64 m_col = 0;
};

// row × 10000 + col: columns of 10000 and more can share a hash with another address.
[[nodiscard]] inline size_t qHash(const VTRowAndCol& address, size_t seed = 0) noexcept
{
    return qHash(quint64(address.row()) * 10000u + quint64(address.col()), seed);
}
