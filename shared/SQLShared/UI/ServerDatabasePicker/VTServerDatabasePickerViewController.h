#pragma once

#include "VTServerDatabasePickerTableViewDegate.h"
#include "VTServerPickerEntry.h"

#include <QList>
#include <QStringList>
#include <QWidget>

class QStandardItemModel;
class QTableView;
class VTServerDatabasePickerTableView;
class VTServerDatabasePickerViewControllerDelegate;

// The content of the query tab's picker popover: the workspace's servers on the left, the
// databases of the selected server on the right. Choosing a row re-targets the tab at once
// through the delegate; a click on a database, Space or Return asks the delegate to close.
// Made anew at every opening; main thread only.
class VTServerDatabasePickerViewController : public QWidget, public VTServerDatabasePickerTableViewDegate
{
    Q_OBJECT
public:
    explicit VTServerDatabasePickerViewController(QWidget* parent = nullptr);
    ~VTServerDatabasePickerViewController() override;

    // Not owned; the query tab outlives its picker.
    [[nodiscard]] VTServerDatabasePickerViewControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(VTServerDatabasePickerViewControllerDelegate* delegate) { m_delegate = delegate; }

    // The host and database shown as selected when the lists fill; a null database is none.
    [[nodiscard]] const QString& selectedServerName() const { return m_selectedServerName; }
    void setSelectedServerName(const QString& name) { m_selectedServerName = name; }
    [[nodiscard]] const QString& selectedDatabaseName() const { return m_selectedDatabaseName; }
    // The description of the server row to select; when set it wins over the host, so
    // that of two connections on one host the tab's own is the one selected.
    [[nodiscard]] const QString& selectedServerDescription() const { return m_selectedServerDescription; }
    void setSelectedServerDescription(const QString& description) { m_selectedServerDescription = description; }
    void setSelectedDatabaseName(const QString& name) { m_selectedDatabaseName = name; }

    [[nodiscard]] VTServerDatabasePickerTableView* serverTableView() const { return m_serverTableView; }
    [[nodiscard]] VTServerDatabasePickerTableView* databasesTableView() const { return m_databasesTableView; }
    [[nodiscard]] const QList<VTServerPickerEntry>& allServers() const { return m_allServers; }
    [[nodiscard]] const QStringList& allDatabasesForServer() const { return m_allDatabasesForServer; }

    // Fills both lists from the delegate and gives the database list the keyboard focus;
    // the opener calls it once the selected names are set, before showing the picker.
    void loadView();
    void updateServers();
    void updateDatabases();
    void requestClose();

    [[nodiscard]] int numberOfRowsInTableView(const QTableView* tableView) const;

    void serverDatabasePickerTableViewRequestsClose(VTServerDatabasePickerTableView* tableView) override;
    void tableViewDidClickedRow(VTServerDatabasePickerTableView* tableView, int row) override;

private:
    void tableViewSelectionDidChange(VTServerDatabasePickerTableView* tableView);
    [[nodiscard]] const VTServerPickerEntry* selectedServerEntry() const;
    [[nodiscard]] static int selectedRow(const VTServerDatabasePickerTableView* tableView);
    void selectRow(VTServerDatabasePickerTableView* tableView, int row);

    VTServerDatabasePickerViewControllerDelegate* m_delegate = nullptr;
    VTServerDatabasePickerTableView* m_serverTableView;
    VTServerDatabasePickerTableView* m_databasesTableView;
    QStandardItemModel* m_serverModel;
    QStandardItemModel* m_databaseModel;
    QList<VTServerPickerEntry> m_allServers;
    QStringList m_allDatabasesForServer;
    bool m_disableUpdate = false;
    QString m_selectedServerName;
    QString m_selectedDatabaseName;
    QString m_selectedServerDescription;
};
