#include "SQLiteImportColumnNames.h"

qsizetype SQLiteImportColumnNames::add(const QString& name)
{
    const auto spelled = m_spellings.constFind(name);
    if (spelled != m_spellings.cend())
        return *spelled;
    const QString folded = name.toCaseFolded();
    qsizetype position = m_folded.value(folded, -1);
    if (position < 0) {
        position = m_names.size();
        m_names.append(name);
        m_folded.insert(folded, position);
    }
    m_spellings.insert(name, position);
    return position;
}

qsizetype SQLiteImportColumnNames::positionOf(const QString& name) const
{
    const auto spelled = m_spellings.constFind(name);
    if (spelled != m_spellings.cend())
        return *spelled;
    return m_folded.value(name.toCaseFolded(), -1);
}
