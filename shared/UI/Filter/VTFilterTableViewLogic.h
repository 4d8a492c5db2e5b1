#pragma once

#include "VTFilterMatchAnyColumn.h"
#include "VTFilterTriple.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

// Decides, row by row, whether a row the grid already holds passes the filter bar's
// rows; no SQL is involved. Every row of the bar must hold: a row naming a column is a
// condition on that column's cells (several on one column must all hold), a row naming
// no column ("Any Column") must hold in at least one cell of the row, tested with the
// operator as that cell's column type allows it.
//
// Column type codes: 1 and 5 text; 2, 3 and 4 dates; 7 and 8 64-bit integers; 9 reals;
// 0 and 6 columns whose conditions never hold; above 9 columns that take no condition.
// Text operators ignore case and accents. A cell that is NULL, or of a kind its column's
// operator cannot compare (a word in an integer column), never meets a condition.
//
// Set the column names and types, then the rows. Main thread (the bar's).
class VTFilterTableViewLogic
{
public:
    // A condition on one cell value (an invalid QVariant for NULL); empty where no
    // condition can be built.
    using Predicate = std::function<bool(const QVariant&)>;

    static inline const QString AnyColumnTitle = QStringLiteral("Any Column");

    // The operator titles the bar offers, in menu order.
    [[nodiscard]] static const QStringList& textOperators();
    [[nodiscard]] static const QStringList& comparisonOperators();

    [[nodiscard]] const QStringList& columnNames() const { return m_columnNames; }
    void setColumnNames(const QStringList& names) { m_columnNames = names; }
    [[nodiscard]] const QList<int>& columnTypes() const { return m_columnTypes; }
    void setColumnTypes(const QList<int>& types) { m_columnTypes = types; }
    // Rebuilds the conditions at once; names and types must be set before.
    [[nodiscard]] const QList<VTFilterTriple>& predicateValues() const { return m_predicateValues; }
    void setPredicateValues(const QList<VTFilterTriple>& values);
    // Kept for the bar; the logic combines every row with AND.
    [[nodiscard]] bool matchAnyFilters() const { return m_matchAnyFilters; }
    void setMatchAnyFilters(bool any) { m_matchAnyFilters = any; }

    // The condition for one cell of a column of type `columnType`; empty when the
    // operator does not apply to that type. An operator title outside the tables is a
    // programming error (assertion "Invalid expression %@.").
    [[nodiscard]] static Predicate predicateForFilterClause(const QString& clause, int columnType,
                                                            const QString& filterValue);

    // `row` holds the cell values in column order.
    [[nodiscard]] bool doesRowMatchFilter(const QVariantList& row);

    // How many columns carry a condition and how many rows look in any column.
    [[nodiscard]] qsizetype columnConditionCount() const;
    [[nodiscard]] const QList<VTFilterMatchAnyColumn>& matchAnyColumnFilters() const { return m_matchAnyColumnFilters; }

private:
    void updatePredicate();

    QStringList m_columnNames;
    QList<int> m_columnTypes;
    QList<VTFilterTriple> m_predicateValues;
    bool m_matchAnyFilters = false;
    // One per column; empty where the column has no condition.
    QList<Predicate> m_columnFilters;
    QList<VTFilterMatchAnyColumn> m_matchAnyColumnFilters;
    // For each any-column condition, its condition by column type.
    QList<QHash<int, Predicate>> m_anyColumnPredicates;
};
