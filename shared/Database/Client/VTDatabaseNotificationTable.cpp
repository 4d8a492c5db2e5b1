/*
 * Builds the payload of a table notification around its own copy of the connection details, where
 * null details stay null, and posts a removal with it.
 */
#include "VTDatabaseNotificationTable.h"

#include "DatabaseConnectionDetails.h"
#include "VTNotificationCenter.h"

VTDatabaseNotificationTable::VTDatabaseNotificationTable(const std::shared_ptr<DatabaseConnectionDetails>& dbDetails,
                                                         const QString& tableSchema, const QString& tableName)
    : m_dbDetails(dbDetails ? dbDetails->copy() : nullptr)
    , m_tableSchema(tableSchema)
    , m_tableName(tableName)
{
}

void VTDatabaseNotificationTable::postRemovalNotificationForTable(const QString& tableName, const QString& schema,
                                                                  const std::shared_ptr<DatabaseConnectionDetails>& details)
{
    // The payload is a local passed by address, so an observer must copy whatever it needs after
    // the post returns.
    const VTDatabaseNotificationTable payload(details, schema, tableName);
    VTNotificationCenter::defaultCenter().post(TableRemovedNotificationName, &payload);
}
