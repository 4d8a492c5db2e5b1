/*
 * Appends the table's name and alias to the base line; an empty alias is shown as NO ALIAS.
 */
#include "VTSelectTokenTable.h"

#include "VTFormat.h"

QString VTSelectTokenTable::description() const
{
    if (!m_tableAlias.isEmpty())
        return vtFormat(QStringLiteral("%@ [%@] AS {%@}"), VTSelectToken::description(), m_tableName, m_tableAlias);
    return vtFormat(QStringLiteral("%@ [%@] NO ALIAS"), VTSelectToken::description(), m_tableName);
}
