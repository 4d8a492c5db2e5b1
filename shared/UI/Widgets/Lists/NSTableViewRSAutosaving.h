#pragma once

#include <QVariantMap>

class QTableView;

// The column order and widths of a table view as a property-list dictionary, and back.
// A column's identifier is the decimal text of its data (logical) index; its entry
// holds "AutosavedColumnWidth" and "AutosavedColumnIndex" (its position, 0 leftmost).
namespace RSAutosaving {

inline const QString AutosavedColumnWidth = QStringLiteral("AutosavedColumnWidth");
inline const QString AutosavedColumnIndex = QStringLiteral("AutosavedColumnIndex");

[[nodiscard]] QVariantMap dictionaryForAutosavingLayout(const QTableView* view);
// Applies the entries in the order of their saved positions: each column moves to its
// saved position and takes its saved width (bounded by the header's minimum and maximum
// section sizes). A column the view does not have is skipped; a saved position at or
// beyond the number of columns leaves the column where it is, its width still applied.
void adjustLayoutForAutosavedDictionary(QTableView* view, const QVariantMap& layout);
// Orders two entries by their saved positions: -1, 0 or 1.
[[nodiscard]] int compareByAutosavedIndex(const QVariantMap& a, const QVariantMap& b);

} // namespace RSAutosaving
