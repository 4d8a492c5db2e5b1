#pragma once

#include "VTAssert.h"

#include <QtGlobal>

#include <algorithm>
#include <vector>

// A sequence with a gap at the place of the last change: inserting or erasing there
// moves nothing, and moving the gap costs only the distance it travels. Editors change
// their text near the caret again and again, so keystrokes cost the same in a short
// text and in a long one. T must be cheap to copy.
template<typename T>
class VTGapVector
{
public:
    [[nodiscard]] qsizetype size() const { return qsizetype(m_data.size()) - gapLength(); }
    [[nodiscard]] bool isEmpty() const { return size() == 0; }

    [[nodiscard]] const T& at(qsizetype index) const { return m_data[physical(index)]; }
    [[nodiscard]] T& operator[](qsizetype index) { return m_data[physical(index)]; }
    [[nodiscard]] const T& operator[](qsizetype index) const { return m_data[physical(index)]; }

    void clear()
    {
        m_data.clear();
        m_gapStart = m_gapEnd = 0;
    }

    // Replaces everything with `count` values; the gap goes to the end.
    void assign(const T* values, qsizetype count)
    {
        m_data.assign(values, values + count);
        m_gapStart = m_gapEnd = count;
    }

    void insert(qsizetype index, const T* values, qsizetype count)
    {
        VT_ASSERT(index >= 0 && index <= size(), "Insert position out of the sequence");
        if (count <= 0)
            return;
        moveGap(index);
        reserveGap(count);
        std::copy(values, values + count, m_data.begin() + m_gapStart);
        m_gapStart += count;
    }

    void insert(qsizetype index, const T& value) { insert(index, &value, 1); }

    void erase(qsizetype index, qsizetype count)
    {
        VT_ASSERT(index >= 0 && count >= 0 && index + count <= size(), "Erased range out of the sequence");
        if (count == 0)
            return;
        moveGap(index);
        m_gapEnd += count;
    }

    // Copies `count` values from `index` on into `out`.
    void copyTo(qsizetype index, qsizetype count, T* out) const
    {
        VT_ASSERT(index >= 0 && count >= 0 && index + count <= size(), "Copied range out of the sequence");
        const qsizetype beforeGap = std::clamp<qsizetype>(m_gapStart - index, 0, count);
        std::copy(m_data.begin() + index, m_data.begin() + index + beforeGap, out);
        const qsizetype from = physical(index + beforeGap);
        std::copy(m_data.begin() + from, m_data.begin() + from + (count - beforeGap), out + beforeGap);
    }

    // Where the gap stands: the index of the element after it.
    [[nodiscard]] qsizetype gapPosition() const { return m_gapStart; }

private:
    [[nodiscard]] qsizetype gapLength() const { return m_gapEnd - m_gapStart; }
    [[nodiscard]] qsizetype physical(qsizetype index) const
    {
        return index < m_gapStart ? index : index + gapLength();
    }

    void moveGap(qsizetype index)
    {
        if (index < m_gapStart) {
            const qsizetype moved = m_gapStart - index;
            std::copy_backward(m_data.begin() + index, m_data.begin() + m_gapStart, m_data.begin() + m_gapEnd);
            m_gapStart -= moved;
            m_gapEnd -= moved;
        } else if (index > m_gapStart) {
            const qsizetype moved = index - m_gapStart;
            std::copy(m_data.begin() + m_gapEnd, m_data.begin() + m_gapEnd + moved, m_data.begin() + m_gapStart);
            m_gapStart += moved;
            m_gapEnd += moved;
        }
    }

    void reserveGap(qsizetype count)
    {
        if (gapLength() >= count)
            return;
        // Grows by half the size at least, so that a run of insertions is linear.
        const qsizetype grow = std::max<qsizetype>({count - gapLength(), qsizetype(m_data.size()) / 2, 64});
        const qsizetype tail = qsizetype(m_data.size()) - m_gapEnd;
        m_data.insert(m_data.end(), std::size_t(grow), T{});
        std::copy_backward(m_data.end() - grow - tail, m_data.end() - grow, m_data.end());
        m_gapEnd += grow;
    }

    std::vector<T> m_data;
    qsizetype m_gapStart = 0;
    qsizetype m_gapEnd = 0;
};
