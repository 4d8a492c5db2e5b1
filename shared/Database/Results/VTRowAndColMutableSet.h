#pragma once

#include "VTRowAndCol.h"

#include <QHash>
#include <QList>

#include <optional>

// The selected cells of a grid: a list of addresses kept sorted by the owner's order.
// In spite of its name it keeps duplicates. Beside the list a hash counts each address,
// so that a painted cell learns whether it is selected without a walk of the list.
//
// `allObjects` hands out the list itself, implicitly shared: a reader keeps an unchanged
// snapshot while the set goes on changing. Main thread, like the table that owns it.
class VTRowAndColMutableSet
{
public:
    using Comparator = int (*)(const VTRowAndCol&, const VTRowAndCol&);

    VTRowAndColMutableSet();

    // Setting it does not re-sort what is there: owners set it while the set is empty.
    [[nodiscard]] Comparator comparator() const { return m_comparator; }
    void setComparator(Comparator comparator) { m_comparator = comparator; }

    [[nodiscard]] qsizetype count() const { return m_objects.size(); }
    [[nodiscard]] std::optional<VTRowAndCol> firstObject() const;
    [[nodiscard]] std::optional<VTRowAndCol> lastObject() const;
    [[nodiscard]] const QList<VTRowAndCol>& allObjects() const { return m_objects; }

    // No duplicate check in any of the three. Callers with many addresses hand them
    // over in one call, which sorts once.
    void addObject(const VTRowAndCol& address);
    void addObjectsFromArray(const QList<VTRowAndCol>& addresses);
    void setObjects(const QList<VTRowAndCol>& addresses);
    // Removes every element equal to `address`.
    void removeObject(const VTRowAndCol& address);
    void removeAllObjects();

    [[nodiscard]] bool containsObject(const VTRowAndCol& address) const { return m_counts.contains(address); }

    // "Contains %ld entries."
    [[nodiscard]] QString description() const;

private:
    void sortAll();
    void index(const QList<VTRowAndCol>& addresses);

    Comparator m_comparator;
    QList<VTRowAndCol> m_objects;
    QHash<VTRowAndCol, qint32> m_counts;
};
