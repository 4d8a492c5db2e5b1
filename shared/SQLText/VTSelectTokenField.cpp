/*
 * Appends the column's name and alias to the base line; an empty alias is shown as NO ALIAS.
 */
#include "VTSelectTokenField.h"

#include "VTFormat.h"

QString VTSelectTokenField::description() const
{
    if (!m_columnAlias.isEmpty())
        return vtFormat(QStringLiteral("%@ [%@] AS {%@}"), VTSelectToken::description(), m_columnName, m_columnAlias);
    return vtFormat(QStringLiteral("%@ [%@] NO ALIAS"), VTSelectToken::description(), m_columnName);
}
