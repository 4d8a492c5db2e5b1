#include "SQLiteDatabaseConnectionDetailsProtocol.h"

SQLiteDatabaseConnectionDetailsProtocol::~SQLiteDatabaseConnectionDetailsProtocol() = default;

QList<QStringList> SQLiteDatabaseConnectionDetailsProtocol::sqliteColumnsInTables(const QStringList& tableNames)
{
    QList<QStringList> columns;
    columns.reserve(tableNames.size());
    for (const QString& name : tableNames)
        columns << sqliteColumnsInTable(name);
    return columns;
}
