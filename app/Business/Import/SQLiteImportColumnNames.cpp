/*
 * Gives each name of a record a column position; claim() stamps the column with the current
 * record's number, so that no record uses a column twice.
 */
#include "SQLiteImportColumnNames.h"

#include "SQLiteLexer.h"

qsizetype SQLiteImportColumnNames::add(const QString& name)
{
    const auto spelled = m_spellings.constFind(name);
    if (spelled != m_spellings.cend() && claim(*spelled))
        return *spelled;
    const QString folded = SQLiteLexer::foldedName(name);
    QList<qsizetype>& sameName = m_folded[folded];
    // With "a" twice in every record, the first record makes columns 0 and 1; in the next, the
    // second "a" fails to claim 0 and takes 1 here.
    for (const qsizetype position : std::as_const(sameName)) {
        if (claim(position))
            return position;
    }
    const qsizetype position = m_names.size();
    m_names.append(name);
    m_usedIn.append(m_record);
    sameName.append(position);
    // A repeated spelling keeps pointing at its first column, the one positionOf() returns.
    if (spelled == m_spellings.cend())
        m_spellings.insert(name, position);
    return position;
}

bool SQLiteImportColumnNames::claim(qsizetype position)
{
    if (m_usedIn.at(position) == m_record)
        return false;
    m_usedIn[position] = m_record;
    return true;
}

qsizetype SQLiteImportColumnNames::positionOf(const QString& name) const
{
    const auto spelled = m_spellings.constFind(name);
    if (spelled != m_spellings.cend())
        return *spelled;
    const QList<qsizetype> sameName = m_folded.value(SQLiteLexer::foldedName(name));
    return sameName.isEmpty() ? -1 : sameName.constFirst();
}
