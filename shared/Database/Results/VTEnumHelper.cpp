/*
 * Looks up an enumeration entry by exact, case-sensitive comparison of its value.
 */
#include "VTEnumHelper.h"

qsizetype VTEnumHelper::indexOfValue(const QString& value) const
{
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (m_entries.at(i).value() == value)
            return i;
    }
    return -1;
}
