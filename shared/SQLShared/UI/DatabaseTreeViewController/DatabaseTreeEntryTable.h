#pragma once

#include "VTDatabaseTreeEntry.h"

// An entry that stands for one table; the tree's CSV import offers it as the target.
class DatabaseTreeEntryTable : public VTDatabaseTreeEntry
{
public:
    [[nodiscard]] const QString& tableName() const { return m_tableName; }
    void setTableName(const QString& name) { m_tableName = name; }

private:
    QString m_tableName;
};
