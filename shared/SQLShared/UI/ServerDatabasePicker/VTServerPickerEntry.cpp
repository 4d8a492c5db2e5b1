/*
 * Turns a connection and its databases into the plain values of a picker row. The host is kept
 * even when the alias is displayed, because the picker matches its selected server name against
 * it.
 */
#include "VTServerPickerEntry.h"

#include "DatabaseConnectionDetails.h"
#include "SQLRecentConnectionClass.h"
#include "VTFormat.h"

VTServerPickerEntry VTServerPickerEntry::entryForConnection(const DatabaseConnectionDetails& details,
                                                            const QStringList& databases)
{
    VTServerPickerEntry entry;
    entry.serverImage = details.recentConnectionClass().icon32();
    entry.dbcDescription = details.description();
    entry.serverDisplay = details.alias().isEmpty() ? details.host() : details.alias();
    entry.serverName = details.host();
    const auto count = static_cast<long>(databases.size());
    // One database gives "1 database", none gives "0 databases".
    entry.serverDetails = vtFormat(QStringLiteral("%ld database%@"), count,
                                   count == 1 ? QString() : QStringLiteral("s"));
    entry.databases = databases;
    return entry;
}
