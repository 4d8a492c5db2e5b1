/*
 * Formats a statement's range for display: location 5, length 12 gives “{5, 12}”.
 */
#include "VTQueryDetails.h"

QString VTQueryDetails::description() const
{
    return QStringLiteral("{%1, %2}").arg(m_queryRange.location).arg(m_queryRange.length);
}
