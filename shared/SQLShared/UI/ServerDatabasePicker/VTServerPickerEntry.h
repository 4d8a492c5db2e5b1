#pragma once

#include <QIcon>
#include <QString>
#include <QStringList>

class DatabaseConnectionDetails;

// One server row of the server and database picker: what the row shows and the key
// (`dbcDescription`) by which the query tab finds the connection again.
struct VTServerPickerEntry
{
    QIcon serverImage;
    QString dbcDescription;
    QString serverDisplay;
    QString serverName;
    QString serverDetails;
    QStringList databases;

    // The row of `details` listing `databases`: the kind's 32-point icon, the alias when
    // there is one (else the host) and "N database(s)".
    [[nodiscard]] static VTServerPickerEntry entryForConnection(const DatabaseConnectionDetails& details,
                                                               const QStringList& databases);
};
