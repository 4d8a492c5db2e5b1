/*
 * Half-open text ranges: location is inside the range and end() is one past its last unit, so (2,
 * 3) covers units 2, 3 and 4.
 */
#pragma once

#include <QtGlobal>
#include <limits>

// Sentinel for "no position", the largest signed 64-bit value.
inline constexpr qsizetype VTNotFound = std::numeric_limits<qsizetype>::max();

// A range of UTF-16 code units in a text.
struct VTRange
{
    qsizetype location = 0;
    qsizetype length = 0;

    constexpr VTRange() = default;
    constexpr VTRange(qsizetype loc, qsizetype len) : location(loc), length(len) {}

    [[nodiscard]] constexpr qsizetype end() const { return location + length; }
    [[nodiscard]] constexpr bool isNotFound() const { return location == VTNotFound; }
    [[nodiscard]] constexpr bool contains(qsizetype index) const
    {
        // Subtracting first avoids computing end(), which could overflow; an empty range contains
        // no index.
        return index >= location && index - location < length;
    }
    [[nodiscard]] constexpr VTRange intersection(VTRange other) const
    {
        const qsizetype start = std::max(location, other.location);
        const qsizetype stop = std::min(end(), other.end());
        // Ranges that only touch count as disjoint, and the result is then (0, 0) whatever their
        // positions.
        return stop <= start ? VTRange(0, 0) : VTRange(start, stop - start);
    }
    [[nodiscard]] constexpr VTRange unionWith(VTRange other) const
    {
        // The gap between disjoint ranges is included: (1, 2) with (6, 1) gives (1, 6). An empty
        // range still counts by its location.
        const qsizetype start = std::min(location, other.location);
        const qsizetype stop = std::max(end(), other.end());
        return VTRange(start, stop - start);
    }
    [[nodiscard]] static constexpr VTRange notFound() { return VTRange(VTNotFound, 0); }

    friend constexpr bool operator==(VTRange, VTRange) = default;
};
