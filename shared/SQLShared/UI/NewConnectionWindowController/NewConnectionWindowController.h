#pragma once

#include "ConnectionWindowController.h"
#include "NewConnectionWindowRegistrationObject.h"
#include "VTCollectionViewWithKeyEventsDelegate.h"
#include "VTNotificationCenter.h"
#include "VTTableViewWithKeyEventsDelegate.h"

#include <QList>
#include <QPointer>

#include <memory>

class ConnectionConnectionView;
class ConnectionModel;
class NewConnectionListModel;
class QAction;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTimer;
class QToolBar;
class QToolButton;
class SQLRecentConnection;
class VTDispatchQueue;
class VTTableViewWithKeyEvents;

// The sheet through which a workspace window obtains the details of a database server. It
// lists the saved connections of every registered kind, as a list and as a grid of tiles,
// checks in the background whether each host answers on its port, test-connects to the
// chosen connection on a worker (asking the SSH questions of its base meanwhile), and
// creates, edits and removes connections through each kind's own dialog. It ends with 1
// and the details of the connection that succeeded, or with 0.
//
// Checks and connects compute on workers and hand their results to the main thread,
// which alone writes the row models; the rows' cells therefore never see half a result.
class NewConnectionWindowController : public ConnectionWindowController,
                                      public VTTableViewWithKeyEventsDelegate,
                                      public VTCollectionViewWithKeyEventsDelegate
{
    Q_OBJECT
public:
    static inline const QString LoadConnectionDetailsQueueLabel =
        QStringLiteral("com.veltrano.osx.tabulo.loadConnectionDetailsQueue");

    // The kinds every window lists, in order; the first is the kind of the plain "new
    // connection" button. Replaces earlier registrations.
    static void registerConnections(const QList<NewConnectionWindowRegistrationObject>& registrations);
    [[nodiscard]] static QList<NewConnectionWindowRegistrationObject> registrations();

    explicit NewConnectionWindowController(QWidget* parent = nullptr);
    ~NewConnectionWindowController() override;

    // After the sheet ended with 1: the details of the connection; null otherwise.
    [[nodiscard]] std::shared_ptr<DatabaseConnectionDetails> databaseConnectionDetails() const override;
    // The window lists saved connections itself.
    void setRecentConnection(const std::shared_ptr<SQLRecentConnection>& recentConnection) override;

    // Actions.
    void onConnect();
    void onCancel();
    void onRefresh();
    void onNewConnection();
    void onNewConnectionFromMenu(QAction* item);
    void onEditConnection();
    void onRemoveSelectedConnection();
    void onListStyleSegmentedControl(int segment);
    void allConnectionsTableViewDoubleClick();
    Q_INVOKABLE void collectionItemViewDoubleClick(QWidget* sender);

    void tableViewReturnKey(VTTableViewWithKeyEvents* tableView) override;
    void tableViewDeleteKey(VTTableViewWithKeyEvents* tableView) override;
    void collectionViewReturnKey(VTCollectionViewWithKeyEvents* collectionView) override;
    void collectionViewDeleteKey(VTCollectionViewWithKeyEvents* collectionView) override;
    void VTCollectionViewSelectionDidChange(VTCollectionViewWithKeyEvents* collectionView) override;
    void tableViewSelectionDidChange();

    // Gathers the saved connections anew and checks their hosts in the background.
    void refreshConnections();
    void connectToRecentConnection(const std::shared_ptr<SQLRecentConnection>& recentConnection);
    void doConnect(const std::shared_ptr<SQLRecentConnection>& recentConnection);
    // Shows `dialog` (a kind's dialog) as a sheet on this one; code 1 ends this sheet with
    // the dialog's details.
    void connect(ConnectionWindowController* dialog);
    [[nodiscard]] bool isConnecting() const { return m_connecting; }
    [[nodiscard]] bool isRefreshingServers() const { return m_refreshing; }

    [[nodiscard]] std::shared_ptr<ConnectionModel> selectedConnectionModel() const;
    [[nodiscard]] const QList<std::shared_ptr<ConnectionModel>>& connectionsArray() const { return m_connectionsArray; }

    // The window's parts, for the application's layout and for tests.
    [[nodiscard]] VTTableViewWithKeyEvents* allConnectionsTableView() const { return m_allConnectionsTableView; }
    [[nodiscard]] ConnectionConnectionView* allConnectionsCollectionView() const { return m_allConnectionsCollectionView; }
    [[nodiscard]] NewConnectionListModel* listModel() const { return m_listModel; }
    [[nodiscard]] QLabel* serversTextField() const { return m_serversTextField; }
    [[nodiscard]] QToolBar* toolbar() const { return m_toolbar; }
    [[nodiscard]] QAction* newServerToolbarItem() const { return m_newServerToolbarItem; }
    [[nodiscard]] QAction* newServerPopupToolbarItem() const { return m_newServerPopupToolbarItem; }
    [[nodiscard]] QToolButton* newServerPopupButton() const { return m_newServerPopupButton; }
    [[nodiscard]] QPushButton* connectButton() const { return m_connectButton; }
    [[nodiscard]] QPushButton* editButton() const { return m_editButton; }
    [[nodiscard]] QPushButton* removeConnectionButton() const { return m_removeConnectionButton; }
    [[nodiscard]] QToolButton* refreshButton() const { return m_refreshButton; }
    [[nodiscard]] QProgressBar* progressIndicator() const { return m_progressIndicator; }
    [[nodiscard]] QStackedWidget* listTabView() const { return m_listTabView; }
    [[nodiscard]] ConnectionWindowController* connectionWindow() const { return m_connectionWindow; }

protected:
    void buildWindow() override;
    void windowDidLoad() override;
    void sheetDidEnd(qint64 returnCode) override;

private:
    void configureToolbar();
    void updateServersDisplay();
    void updateButtonStates();
    void doRefreshConnectionsReloadOnMain();
    void scheduleReload();
    void refreshWhenIdle();
    void finishedWork();
    void setListsEnabled(bool enabled);
    void selectConnectionId(const QString& connectionId);
    void iconViewClickedEdit(const VTNotification& notification);
    void showError(const VTError& error);
    // Ends the running connect, if any, at once; its result is then dropped.
    void cancelConnect();

    std::unique_ptr<VTDispatchQueue> m_loadConnectionDetailsQueue;
    bool m_refreshing = false;
    bool m_connecting = false;
    // While the rows and tiles are made anew, their selections do not pass between list and grid.
    bool m_reloadingTiles = false;
    std::shared_ptr<DatabaseConnectionDetails> m_internalDatabaseConnectionDetails;
    // The connect running on the pool, which the sheet ends (cancelling its client's
    // connect) when it is cancelled or goes; it never waits for it. The connect asks its
    // SSH questions of the sheet's questions object, not of the sheet.
    struct ConnectAttempt;
    std::shared_ptr<ConnectAttempt> m_connectAttempt;
    QTimer* m_reloadTimer = nullptr;
    VTNotificationCenter::Token m_editObserver = 0;

    QList<std::shared_ptr<ConnectionModel>> m_connectionsArray;
    NewConnectionListModel* m_listModel = nullptr;
    VTTableViewWithKeyEvents* m_allConnectionsTableView = nullptr;
    ConnectionConnectionView* m_allConnectionsCollectionView = nullptr;
    QToolBar* m_toolbar = nullptr;
    QToolButton* m_newServerButton = nullptr;
    QAction* m_newServerToolbarItem = nullptr;
    QToolButton* m_newServerPopupButton = nullptr;
    QAction* m_newServerPopupToolbarItem = nullptr;
    QPushButton* m_connectToolbarButton = nullptr;
    QToolButton* m_listStyleTable = nullptr;
    QToolButton* m_listStyleGrid = nullptr;
    QStackedWidget* m_listTabView = nullptr;
    QLabel* m_serversTextField = nullptr;
    QProgressBar* m_progressIndicator = nullptr;
    QToolButton* m_refreshButton = nullptr;
    QPushButton* m_connectButton = nullptr;
    QPushButton* m_removeConnectionButton = nullptr;
    QPushButton* m_editButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QPointer<ConnectionWindowController> m_connectionWindow;
};
