/*
 * Formats a column's name and displayed type, leaving out its nullability.
 */
#include "VTImportTableColumnModel.h"

#include "VTFormat.h"

QString VTImportTableColumnModel::description() const
{
    return vtFormat(QStringLiteral("ImportTableColumnModel - %@, %@"), m_name, m_dataTypeDisplay);
}
