#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class DatabaseConnectionDetails;
class QueryTabViewController;
class QObject;

// What a workspace query tab asks of the window that shows it: the connections for its
// server and database picker, main-menu updates and new tabs.
class QueryTabViewControllerDelegate
{
public:
    using DetailsPointer = std::shared_ptr<DatabaseConnectionDetails>;

    virtual ~QueryTabViewControllerDelegate() = default;

    [[nodiscard]] virtual QList<DetailsPointer> allRootConnections() const = 0;
    [[nodiscard]] virtual QHash<QString, DetailsPointer> allAvailableHosts() const = 0;
    [[nodiscard]] virtual QHash<QString, DetailsPointer> allAvailableHostsByDBCDescription() const = 0;
    [[nodiscard]] virtual QStringList databasesForConnectionDetails(const DetailsPointer& details) const = 0;
    // With the editor's window.
    virtual void requestMainMenuUpdate(QObject* window) = 0;
    virtual void openQueryInNewTab(const QString& query, const DetailsPointer& details) = 0;
    // The title the main menu's execute item should show: "Run query" or "Cancel query".
    virtual void queryTabViewControllerModifyExecuteMenuString(QueryTabViewController* controller,
                                                              const QString& title) = 0;
};
