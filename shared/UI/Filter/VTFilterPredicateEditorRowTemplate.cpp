/*
 * Puts a separator ahead of a template's column menu when its first item is the grid's first
 * column.
 */
#include "VTFilterPredicateEditorRowTemplate.h"

QList<FilterRowTemplate::MenuItem> VTFilterPredicateEditorRowTemplate::columnMenuItems() const
{
    QList<MenuItem> items = FilterRowTemplate::columnMenuItems();
    if (!items.isEmpty() && !m_firstActualColumnName.isNull() && items.constFirst().keyPath == m_firstActualColumnName)
        items.prepend({QString(), true});
    return items;
}
