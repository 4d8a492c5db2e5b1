/*
 * Keeps token locations right through edits by storing one pending move: entries from m_stepIndex
 * on are read with m_stepDelta added, while those before it hold their final location. insert(),
 * remove() and shift() first bring that boundary to the index they work at, so only the entries
 * between the old and the new boundary are rewritten.
 */
#include "VTSyntaxTokenList.h"

#include <vector>

void VTSyntaxTokenList::clear()
{
    m_entries.clear();
    m_stepIndex = 0;
    m_stepDelta = 0;
}

QList<VTTokenizerToken> VTSyntaxTokenList::tokens() const
{
    QList<VTTokenizerToken> result;
    result.reserve(size());
    for (qsizetype i = 0; i < size(); ++i)
        result.append(token(i));
    return result;
}

qsizetype VTSyntaxTokenList::renderedCount() const
{
    qsizetype count = 0;
    for (qsizetype i = 0; i < size(); ++i)
        count += m_entries.at(i).rendered ? 1 : 0;
    return count;
}

void VTSyntaxTokenList::clearRendered()
{
    for (qsizetype i = 0; i < size(); ++i)
        m_entries[i].rendered = false;
}

void VTSyntaxTokenList::setRange(qsizetype index, VTRange range)
{
    Entry& entry = m_entries[index];
    // Stored so that location() gives the wanted value back: with a pending move of 5, location 20
    // is kept as 15.
    entry.location = index >= m_stepIndex ? range.location - m_stepDelta : range.location;
    entry.length = range.length;
}

void VTSyntaxTokenList::assign(const QList<VTTokenizerToken>& tokens)
{
    std::vector<Entry> entries;
    entries.reserve(tokens.size());
    for (const VTTokenizerToken& token : tokens)
        entries.push_back(entryFor(token));
    m_entries.assign(entries.data(), qsizetype(entries.size()));
    m_stepIndex = size();
    m_stepDelta = 0;
}

void VTSyntaxTokenList::insert(qsizetype index, const QList<VTTokenizerToken>& tokens)
{
    if (tokens.isEmpty())
        return;
    moveStep(index);
    std::vector<Entry> entries;
    entries.reserve(tokens.size());
    for (const VTTokenizerToken& token : tokens)
        entries.push_back(entryFor(token));
    m_entries.insert(index, entries.data(), qsizetype(entries.size()));
    // The new entries hold final locations; the pending move stays with those after them.
    m_stepIndex = index + tokens.size();
    if (m_stepIndex == size())
        m_stepDelta = 0;
}

void VTSyntaxTokenList::remove(qsizetype index, qsizetype count)
{
    if (count <= 0)
        return;
    moveStep(index);
    // The boundary already stands at index, so the entries that slide down to it keep their
    // pending move.
    m_entries.erase(index, count);
    if (m_stepIndex == size())
        m_stepDelta = 0;
}

void VTSyntaxTokenList::shift(qsizetype index, qsizetype delta)
{
    if (delta == 0 || index >= size())
        return;
    moveStep(index);
    m_stepDelta += delta;
}

// Moves the boundary without changing any location as read: going forward adds the pending move to
// the entries passed, going back takes it off. With a move of 3 and the boundary going from 4 to
// 2, entries 2 and 3 are stored 3 lower.
void VTSyntaxTokenList::moveStep(qsizetype index)
{
    index = std::min(index, size());
    if (index > m_stepIndex) {
        for (qsizetype i = m_stepIndex; i < index; ++i)
            m_entries[i].location += m_stepDelta;
    } else {
        for (qsizetype i = index; i < m_stepIndex; ++i)
            m_entries[i].location -= m_stepDelta;
    }
    m_stepIndex = index;
    if (m_stepIndex == size())
        m_stepDelta = 0;
}

// Binary search, which needs ends that do not decrease along the list. For ends 3, 8 and 12,
// position 8 gives index 1 and position 13 gives 3, the size.
qsizetype VTSyntaxTokenList::firstEndingAtOrAfter(qsizetype position) const
{
    qsizetype low = 0;
    qsizetype high = size();
    while (low < high) {
        const qsizetype middle = low + (high - low) / 2;
        if (end(middle) < position)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}
