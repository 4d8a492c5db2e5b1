#include "SQLiteImportColumnNames.h"

qsizetype SQLiteImportColumnNames::add(const QString& name)
{
    const auto found = m_positions.constFind(name);
    if (found != m_positions.cend())
        return *found;
    const qsizetype position = m_names.size();
    m_names.append(name);
    m_positions.insert(name, position);
    return position;
}

qsizetype SQLiteImportColumnNames::positionOf(const QString& name) const
{
    return m_positions.value(name, -1);
}
