#include "SQLiteChange.h"

#include "SQLiteTable.h"
#include "SQLiteTableStatements.h"
#include "SQLiteTableTrigger.h"
#include "VTFormat.h"

QStringList SQLiteChange::queriesForChange() const
{
    if (const auto trigger = std::dynamic_pointer_cast<SQLiteTableTrigger>(m_target))
        return {trigger->generateDrop(), m_updatedSQL};
    const auto table = std::dynamic_pointer_cast<SQLiteTable>(m_target);
    if (!table)
        return {};
    if (table->isView())
        return {table->generateDrop(), m_updatedSQL};

    const QString unique = SQLiteTableStatements::uniqueName();
    const QString oldName = table->name();
    table->setName(unique);
    QStringList triggers;
    QStringList statements = SQLiteTableStatements::createTableQueryForTable(*table, false, &triggers, nullptr);
    statements << SQLiteTableStatements::queryForCopyDataFromTableNamed(oldName, *table, nullptr);
    statements << vtFormat("DROP TABLE %@", SQLiteTable::escapeTableNamed(oldName));
    statements << vtFormat("ALTER TABLE %@ RENAME TO %@", SQLiteTable::escapeTableNamed(unique),
                           SQLiteTable::escapeTableNamed(oldName));
    // The indexes come once the table has its name back: a partial or expression index
    // is made again from its stored text, which names the table by that name.
    table->setName(oldName);
    QStringList indexes;
    (void)SQLiteTableStatements::createTableQueryForTable(*table, false, &triggers, &indexes);
    table->setName(unique);
    return statements + indexes + triggers;
}
