#pragma once

#include <QString>

// One "Any Column" condition of the filter logic: it holds when some cell of the row
// meets it. `hasMatched` is scratch state of one row's test.
class VTFilterMatchAnyColumn
{
public:
    VTFilterMatchAnyColumn() = default;
    VTFilterMatchAnyColumn(QString filterClause, QString filterValue)
        : m_filterClause(std::move(filterClause)), m_filterValue(std::move(filterValue))
    {
    }

    // The operator title ("contains", "is greater than", ...).
    [[nodiscard]] const QString& filterClause() const { return m_filterClause; }
    void setFilterClause(const QString& clause) { m_filterClause = clause; }
    // The text the user typed.
    [[nodiscard]] const QString& filterValue() const { return m_filterValue; }
    void setFilterValue(const QString& value) { m_filterValue = value; }
    [[nodiscard]] bool hasMatched() const { return m_hasMatched; }
    void setHasMatched(bool matched) { m_hasMatched = matched; }

private:
    QString m_filterClause;
    QString m_filterValue;
    bool m_hasMatched = false;
};
