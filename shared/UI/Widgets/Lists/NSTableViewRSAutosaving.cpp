/*
 * Saves a table's column order and widths as a nested dictionary keyed by logical index, and
 * applies such a dictionary to a header again. Saving reads the header section by section;
 * restoring sorts the entries by saved position, then moves and resizes one column at a time.
 */
#include "NSTableViewRSAutosaving.h"

#include <QHeaderView>
#include <QTableView>

#include <algorithm>

namespace RSAutosaving {

QVariantMap dictionaryForAutosavingLayout(const QTableView* view)
{
    QVariantMap layout;
    const QHeaderView* header = view->horizontalHeader();
    for (int logical = 0; logical < header->count(); ++logical) {
        layout.insert(QString::number(logical),
                      QVariantMap{{AutosavedColumnWidth, double(float(header->sectionSize(logical)))},
                                  {AutosavedColumnIndex, header->visualIndex(logical)}});
    }
    return layout;
}

int compareByAutosavedIndex(const QVariantMap& a, const QVariantMap& b)
{
    const qint64 x = a.value(AutosavedColumnIndex).toLongLong();
    const qint64 y = b.value(AutosavedColumnIndex).toLongLong();
    return x < y ? -1 : y < x ? 1 : 0;
}

void adjustLayoutForAutosavedDictionary(QTableView* view, const QVariantMap& layout)
{
    if (layout.isEmpty())
        return;
    QStringList keys = layout.keys();
    // The map hands out its keys in text order, where "10" comes before "2", so they must be
    // sorted by position. Entries with equal positions keep the text order.
    std::stable_sort(keys.begin(), keys.end(), [&layout](const QString& a, const QString& b) {
        return compareByAutosavedIndex(layout.value(a).toMap(), layout.value(b).toMap()) < 0;
    });
    QHeaderView* header = view->horizontalHeader();
    // Filling positions from the left keeps finished ones in place, as a later move shifts only
    // sections further right. With columns 0, 1, 2 saved at 2, 0, 1, column 1 moves first, giving
    // 1 0 2, then column 2, giving 1 2 0; column 0 is then already in place.
    for (const QString& key : std::as_const(keys)) {
        bool ok = false;
        const int logical = key.toInt(&ok);
        if (!ok || logical < 0 || logical >= header->count())
            continue;
        const QVariantMap entry = layout.value(key).toMap();
        const int saved = entry.value(AutosavedColumnIndex).toInt();
        if (saved >= 0 && saved < header->count())
            header->moveSection(header->visualIndex(logical), saved);
        const double width = entry.value(AutosavedColumnWidth).toDouble();
        // An entry without a width reads as 0 and so gets the minimum section size.
        const int bounded = std::clamp(int(width), header->minimumSectionSize(), header->maximumSectionSize());
        header->resizeSection(logical, bounded);
    }
}

} // namespace RSAutosaving
