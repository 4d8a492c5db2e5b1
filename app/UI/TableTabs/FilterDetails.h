#pragma once

#include "FilterRowsPredicate.h"

#include <QString>
#include <QVariantMap>

#include <optional>

// What the Data tab remembers of one table's filter while the window is open: the
// clause every read of the table uses, the values of its parameters, the conditions the
// editor showed and whether the bar is shown.
class FilterDetails
{
public:
    // "WHERE " and the conditions, with named parameters (:cl0, :cl1, ...); null when no
    // filter is applied.
    [[nodiscard]] const QString& appliedFilter() const { return m_appliedFilter; }
    void setAppliedFilter(const QString& clause) { m_appliedFilter = clause; }
    // The parameters' values by name without the colon (cl0, cl1, ...), as typed.
    [[nodiscard]] const QVariantMap& appliedFilterParameter() const { return m_appliedFilterParameter; }
    void setAppliedFilterParameter(const QVariantMap& parameters) { m_appliedFilterParameter = parameters; }
    // The editor's rows, put away while another table is shown.
    [[nodiscard]] const std::optional<FilterRowsPredicate>& predicate() const { return m_predicate; }
    void setPredicate(const std::optional<FilterRowsPredicate>& predicate) { m_predicate = predicate; }
    [[nodiscard]] bool filterVisible() const { return m_filterVisible; }
    void setFilterVisible(bool visible) { m_filterVisible = visible; }

private:
    QString m_appliedFilter;
    QVariantMap m_appliedFilterParameter;
    std::optional<FilterRowsPredicate> m_predicate;
    bool m_filterVisible = false;
};
