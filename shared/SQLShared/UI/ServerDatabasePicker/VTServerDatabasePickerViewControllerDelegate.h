#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class DatabaseConnectionDetails;
class VTServerDatabasePickerViewController;

// What the picker asks of the query tab it targets. Every choice is applied at once, so
// closing the picker never has anything left to commit.
class VTServerDatabasePickerViewControllerDelegate
{
public:
    virtual ~VTServerDatabasePickerViewControllerDelegate() = default;

    // The workspace's connections, in tree order.
    [[nodiscard]] virtual QList<std::shared_ptr<DatabaseConnectionDetails>> allRootConnections() = 0;
    [[nodiscard]] virtual QStringList databasesForDBC(const DatabaseConnectionDetails& details) = 0;
    // Re-targets the tab; a null `database` chooses the server only, an unknown (or empty)
    // description leaves the tab without a connection.
    virtual void changeServerByDescription(const QString& description, const QString& database) = 0;
    virtual void closeServerDatabasePicker(VTServerDatabasePickerViewController* picker) = 0;
};
