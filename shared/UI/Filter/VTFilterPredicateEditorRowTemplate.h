#pragma once

#include "FilterRowTemplate.h"

// A row template of the filter bar: the template of the grid's first column starts its
// column menu with a separator, so the merged menu shows a line between "Any Column"
// and the real columns (and none when the first column has no template).
class VTFilterPredicateEditorRowTemplate : public FilterRowTemplate
{
public:
    using FilterRowTemplate::FilterRowTemplate;

    // The name of the grid's first column.
    [[nodiscard]] const QString& firstActualColumnName() const { return m_firstActualColumnName; }
    void setFirstActualColumnName(const QString& name) { m_firstActualColumnName = name; }

    [[nodiscard]] QList<MenuItem> columnMenuItems() const override;

private:
    QString m_firstActualColumnName;
};
