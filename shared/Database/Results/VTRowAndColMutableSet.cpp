/*
 * Keeps a sorted list of addresses, duplicates included, in step with a hash that counts each
 * address. Single additions use a binary search, bulk additions a merge, and replacement a full
 * sort. The first two rely on the list already being in the current comparator's order, so
 * changing the comparator while elements are present would break them. Each change to the list
 * must also update the counts, because membership is answered from the hash alone.
 */
#include "VTRowAndColMutableSet.h"

#include "VTFormat.h"

#include <algorithm>

namespace {

// With this default order, addObject() puts each address at the front, while addObjectsFromArray()
// puts its addresses at the end in the order given.
int rankAllEqual(const VTRowAndCol&, const VTRowAndCol&)
{
    return 0;
}

} // namespace

VTRowAndColMutableSet::VTRowAndColMutableSet()
    : m_comparator(rankAllEqual)
{
}

std::optional<VTRowAndCol> VTRowAndColMutableSet::firstObject() const
{
    if (m_objects.isEmpty())
        return std::nullopt;
    return m_objects.first();
}

std::optional<VTRowAndCol> VTRowAndColMutableSet::lastObject() const
{
    if (m_objects.isEmpty())
        return std::nullopt;
    return m_objects.last();
}

void VTRowAndColMutableSet::sortAll()
{
    // The two orders of the grids rank only equal addresses as equal, so any sort gives
    // the one result, and an inlined comparison sorts a million cells much faster.
    if (m_comparator == VTRowAndCol::compareByDistance) {
        std::sort(m_objects.begin(), m_objects.end(),
                  [](const VTRowAndCol& a, const VTRowAndCol& b) { return VTRowAndCol::compareByDistance(a, b) < 0; });
        return;
    }
    if (m_comparator == VTRowAndCol::compareRowMajor) {
        std::sort(m_objects.begin(), m_objects.end(),
                  [](const VTRowAndCol& a, const VTRowAndCol& b) { return VTRowAndCol::compareRowMajor(a, b) < 0; });
        return;
    }
    const Comparator compare = m_comparator;
    // Another comparator may tie different addresses, so stability matters here: tied ones keep
    // the order they were given in.
    std::stable_sort(m_objects.begin(), m_objects.end(),
                     [compare](const VTRowAndCol& a, const VTRowAndCol& b) { return compare(a, b) < 0; });
}

void VTRowAndColMutableSet::index(const QList<VTRowAndCol>& addresses)
{
    // An upper bound, as duplicates share one entry.
    m_counts.reserve(m_counts.size() + addresses.size());
    for (const VTRowAndCol& address : addresses)
        ++m_counts[address];
}

void VTRowAndColMutableSet::addObject(const VTRowAndCol& address)
{
    const Comparator compare = m_comparator;
    auto before = [compare](const VTRowAndCol& element, const VTRowAndCol& value) { return compare(element, value) < 0; };
    // Before the first element not ranked before it: among equals the newest comes first.
    const auto at = std::lower_bound(m_objects.cbegin(), m_objects.cend(), address, before);
    m_objects.insert(at - m_objects.cbegin(), address);
    ++m_counts[address];
}

void VTRowAndColMutableSet::addObjectsFromArray(const QList<VTRowAndCol>& addresses)
{
    if (addresses.isEmpty())
        return;
    const Comparator compare = m_comparator;
    auto less = [compare](const VTRowAndCol& a, const VTRowAndCol& b) { return compare(a, b) < 0; };
    QList<VTRowAndCol> added = addresses;
    std::stable_sort(added.begin(), added.end(), less);
    // Both runs are sorted: one merge keeps the whole list sorted (and stable).
    QList<VTRowAndCol> merged;
    merged.resize(m_objects.size() + added.size());
    // On ties the merge takes from the first range, so existing elements stay ahead of added ones,
    // unlike in addObject().
    std::merge(m_objects.cbegin(), m_objects.cend(), added.cbegin(), added.cend(), merged.begin(), less);
    m_objects = std::move(merged);
    index(addresses);
}

void VTRowAndColMutableSet::setObjects(const QList<VTRowAndCol>& addresses)
{
    // index() adds to the counts it finds, so the old ones must go first.
    m_counts.clear();
    m_objects = addresses;
    sortAll();
    index(addresses);
}

void VTRowAndColMutableSet::removeObject(const VTRowAndCol& address)
{
    // An absent address ends here without a walk of the list. Otherwise its whole count goes,
    // matching the removal of every duplicate below: A, A, B becomes B.
    if (!m_counts.remove(address))
        return;
    m_objects.removeIf([&address](const VTRowAndCol& element) { return element == address; });
}

void VTRowAndColMutableSet::removeAllObjects()
{
    m_objects = {};
    m_counts = {};
}

QString VTRowAndColMutableSet::description() const
{
    return vtFormat("Contains %ld entries.", qint64(m_objects.size()));
}
