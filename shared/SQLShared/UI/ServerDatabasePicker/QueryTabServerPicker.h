#pragma once

#include "VTPopover.h"
#include "VTServerDatabasePickerViewControllerDelegate.h"

#include <QHash>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QAbstractButton;


// The query tab's side of the server and database picker: the button's title, opening
// the picker over the button, and answering the picker from the workspace's connections.
// The tab owns one and forwards its picker operations here; it supplies the workspace
// (its server delegate) and its own connection through the hooks below.
class QueryTabServerPicker : public QObject, public VTServerDatabasePickerViewControllerDelegate
{
    Q_OBJECT
public:
    using DetailsPointer = std::shared_ptr<DatabaseConnectionDetails>;

    struct Hooks
    {
        // The workspace's root connections in tree order (none without a workspace).
        std::function<QList<DetailsPointer>()> allRootConnections;
        // The workspace's roots keyed by their description, the first root winning.
        std::function<QHash<QString, DetailsPointer>()> allAvailableHostsByDBCDescription;
        // The roots keyed by alias (else host), the first root winning.
        std::function<QHash<QString, DetailsPointer>()> allAvailableHosts;
        std::function<QStringList(const DatabaseConnectionDetails&)> databasesForConnectionDetails;
        // The tab's connection, and applying a new one (none for no connection).
        std::function<DetailsPointer()> databaseConnectionDetails;
        std::function<void(const DetailsPointer&)> setDatabaseConnectionDetails;
    };

    explicit QueryTabServerPicker(Hooks hooks, QObject* parent = nullptr);
    ~QueryTabServerPicker() override;

    // "alias - db", "host - No database selected", or "Not connected" without details.
    [[nodiscard]] static QString serverDatabaseDisplay(const DatabaseConnectionDetails* details);
    // Puts the title on `button` and sizes the button to fit it.
    void updateServerDatabaseDisplay(QAbstractButton* button) const;

    // Closes an open picker and opens a new one under `button`.
    void showServerDatabaseSelector(QAbstractButton* button);
    [[nodiscard]] VTPopover* serverDatabasePopover() const { return m_popover; }
    [[nodiscard]] VTServerDatabasePickerViewController* serverDatabasePickerViewController() const;

    [[nodiscard]] QString currentSelectedServer() const;
    [[nodiscard]] QString currentSelectedDatabase() const;
    // The sorted keys of the workspace's hosts by alias (else host).
    [[nodiscard]] QStringList allServers() const;

    [[nodiscard]] QList<DetailsPointer> allRootConnections() override;
    [[nodiscard]] QStringList databasesForDBC(const DatabaseConnectionDetails& details) override;
    void changeServerByDescription(const QString& description, const QString& database) override;
    void closeServerDatabasePicker(VTServerDatabasePickerViewController* picker) override;

private:
    // The description of the root the tab's connection was made from, empty when none is.
    [[nodiscard]] QString rootDescriptionOfCurrentConnection();
    void dropPopover();

    Hooks m_hooks;
    QPointer<VTPopover> m_popover;
};
