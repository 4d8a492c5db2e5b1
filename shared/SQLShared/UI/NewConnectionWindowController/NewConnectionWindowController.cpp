/*
 * Runs the sheet on which the user picks a stored connection, checks which hosts answer, and
 * connects, edits, adds or removes. refreshConnections() builds one row model per stored record,
 * gives the same rows to a table and a grid, and has the hosts checked on workers that report back
 * to the main thread. doConnect() tries a connection on a worker and ends the sheet with 1 and the
 * connection details on success. m_refreshing and m_connecting, changed on the main thread, keep a
 * second refresh or connect from starting and decide when the progress indicator goes. Results
 * that arrive late are held off by a guarded window pointer and, for connects, by comparing the
 * attempt.
 */
#include "NewConnectionWindowController.h"

#include "ConnectionCollectionViewItem.h"
#include "ConnectionConnectionView.h"
#include "ConnectionModel.h"
#include "DatabaseConnectionDetails.h"
#include "MachTimer.h"
#include "NSAlertBlocks.h"
#include "NewConnectionListModel.h"
#include "SQLRecentConnection.h"
#include "SQLRecentConnectionClass.h"
#include "VTAssert.h"
#include "VTConnectionPasswordRequiredAccessoryViewController.h"
#include "VTDatabaseClient.h"
#include "VTDispatch.h"
#include "VTDispatchQueue.h"
#include "VTFormat.h"
#include "VTLogHelper.h"
#include "VTPortTester.h"
#include "VTResourceLoader.h"
#include "VTTableViewWithKeyEvents.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cxxabi.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <typeinfo>

namespace {

// A function-local static is made on first use, so registering works even from the initializer of
// another static object.
std::mutex& registrationsMutex()
{
    static std::mutex mutex;
    return mutex;
}

QList<NewConnectionWindowRegistrationObject>& storedRegistrations()
{
    static QList<NewConnectionWindowRegistrationObject> registrations;
    return registrations;
}

void log(const QString& message)
{
    VTLogHelper::sharedInstance().logMessage(message);
}

// Gives the readable name of the client's dynamic type for the log. If demangling fails, the
// mangled name is used.
QString className(const VTDatabaseClient& client)
{
    const char* mangled = typeid(client).name();
    int status = 0;
    char* plain = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    const QString name = QString::fromLatin1(status == 0 && plain ? plain : mangled);
    // __cxa_demangle allocates its result with malloc, so it is released with free, after the
    // QString has copied it; free(nullptr) does nothing.
    std::free(plain);
    return name;
}

// What a host check found for one row, handed back to the main thread.
struct HostCheck
{
    std::shared_ptr<ConnectionModel> model;
    std::shared_ptr<SQLRecentConnection> record; // a copy of its own for the worker
    VTError error;
    QString address;
};

// Runs on a pool thread and touches only the record copy in `check`, not the row model. It leaves
// either an error or an address behind, which the main thread then moves into the row.
void checkHost(HostCheck& check)
{
    const auto details = check.record->createDatabaseConnectionDetails();
    QString host = check.record->serverHost();
    quint64 port = check.record->serverPort();
    // host and port start as the record's values and getHost() may replace both; the port test
    // below uses what it left there.
    if (!details || !details->getHost(&host, &port, host)) {
        check.error = VTError(QString(), 0, vtFormat("Failed to resolve host '%@'", check.record->serverHost()));
        return;
    }
    VTError error;
    const QString address = VTPortTester(host, qint64(port)).testConnection(&error);
    // A null address is the sign of failure; only then is the error taken over.
    if (address.isNull())
        check.error = error;
    else
        check.address = address;
}

} // namespace

// A connect on the pool and what ends it. The worker registers its client; cancelling
// cancels the client's connect, now or as soon as it is registered.
struct NewConnectionWindowController::ConnectAttempt
{
    std::mutex mutex;
    std::shared_ptr<VTDatabaseClient> client;
    bool cancelled = false;

    void setClient(const std::shared_ptr<VTDatabaseClient>& connecting)
    {
        // The client is stored and the flag read under one lock, and cancel() sets the flag and
        // reads the client under the same lock. If cancel() came first, the flag is seen here; if
        // it comes later, it finds the client. Either way cancelConnect() is called.
        std::lock_guard lock(mutex);
        client = connecting;
        if (cancelled)
            client->cancelConnect();
    }
    void cancel()
    {
        std::shared_ptr<VTDatabaseClient> connecting;
        {
            std::lock_guard lock(mutex);
            cancelled = true;
            // The client is copied out so that cancelConnect() runs without the lock, and the
            // shared pointer keeps it alive during the call.
            connecting = client;
        }
        if (connecting)
            connecting->cancelConnect();
    }
    bool isCancelled()
    {
        std::lock_guard lock(mutex);
        return cancelled;
    }
};

// Replaces the earlier registrations as a whole; it does not add to them.
void NewConnectionWindowController::registerConnections(const QList<NewConnectionWindowRegistrationObject>& registrations)
{
    std::lock_guard lock(registrationsMutex());
    storedRegistrations() = registrations;
}

// Returns a copy taken under the lock, so callers can walk it without holding the mutex. An index
// into it fits a later copy only while nothing has been registered in between.
QList<NewConnectionWindowRegistrationObject> NewConnectionWindowController::registrations()
{
    std::lock_guard lock(registrationsMutex());
    return storedRegistrations();
}

// The queue is made before loadWindow() is called, because windowDidLoad() starts a refresh that
// posts to it. Loading from this constructor rather than the base one matters too: virtual calls
// reach this class's overrides only after the base has been constructed.
NewConnectionWindowController::NewConnectionWindowController(QWidget* parent)
    : ConnectionWindowController(parent)
    , m_loadConnectionDetailsQueue(std::make_unique<VTDispatchQueue>(LoadConnectionDetailsQueueLabel))
{
    log(QStringLiteral("NewConnectionWindowController init."));
    setWindowTitle(QStringLiteral("Connect to a Server"));
    loadWindow();
}

NewConnectionWindowController::~NewConnectionWindowController()
{
    // The observer's callback captures this, so it is removed before anything else is taken down.
    if (m_editObserver)
        VTNotificationCenter::defaultCenter().removeObserver(m_editObserver);
    // Nothing here waits on the network: a connect still running is cancelled and finishes
    // on its own (its questions are cancelled with the sheet's), and host checks still
    // running finish on a thread of their own before their queue goes.
    if (m_connectAttempt)
        m_connectAttempt->cancel();
    // The thread takes over the queue and destroys it there, so a wait for its remaining work does
    // not hold up the main thread.
    if (m_loadConnectionDetailsQueue && m_loadConnectionDetailsQueue->hasWork()) {
        std::thread([queue = std::move(m_loadConnectionDetailsQueue)]() mutable { queue.reset(); }).detach();
    }
    // After the move above the pointer is null and this does nothing; otherwise it destroys an
    // idle queue.
    m_loadConnectionDetailsQueue.reset();
}

std::shared_ptr<DatabaseConnectionDetails> NewConnectionWindowController::databaseConnectionDetails() const
{
    return m_internalDatabaseConnectionDetails;
}

// This sheet lists all records rather than editing one, so the record is ignored.
void NewConnectionWindowController::setRecentConnection(const std::shared_ptr<SQLRecentConnection>&) {}

// Creates the widgets and wires their buttons. It fills in no data: rows, selection handlers and
// button states follow in windowDidLoad(), which relies on every widget made here.
void NewConnectionWindowController::buildWindow()
{
    resize(720, 460);
    auto* column = new QVBoxLayout(this);

    m_toolbar = new QToolBar(this);
    m_toolbar->setObjectName(QStringLiteral("toolbar"));
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Both forms of the "New Connection" button are built; configureToolbar() later takes one out,
    // depending on how many kinds are registered.
    m_newServerButton = new QToolButton(this);
    m_newServerButton->setObjectName(QStringLiteral("newServerButton"));
    m_newServerButton->setText(QStringLiteral("New Connection"));
    QObject::connect(m_newServerButton, &QToolButton::clicked, this, [this] { onNewConnection(); });
    m_newServerToolbarItem = m_toolbar->addWidget(m_newServerButton);
    m_newServerPopupButton = new QToolButton(this);
    m_newServerPopupButton->setObjectName(QStringLiteral("newServerPopupButton"));
    m_newServerPopupButton->setText(QStringLiteral("New Connection"));
    m_newServerPopupButton->setPopupMode(QToolButton::InstantPopup);
    auto* kinds = new QMenu(m_newServerPopupButton);
    // This disabled first entry acts as the menu's heading. configureToolbar() counts on it being
    // at index 0 and replaces only the entries after it.
    kinds->addAction(QStringLiteral("New Connection"))->setEnabled(false);
    m_newServerPopupButton->setMenu(kinds);
    m_newServerPopupToolbarItem = m_toolbar->addWidget(m_newServerPopupButton);
    m_toolbar->addSeparator();
    m_connectToolbarButton = new QPushButton(QStringLiteral("Connect"), this);
    m_connectToolbarButton->setObjectName(QStringLiteral("connectToolbarButton"));
    QObject::connect(m_connectToolbarButton, &QPushButton::clicked, this, [this] { onConnect(); });
    m_toolbar->addWidget(m_connectToolbarButton);
    auto* spacer = new QWidget(this);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_toolbar->addWidget(spacer);
    m_listStyleTable = new QToolButton(this);
    m_listStyleGrid = new QToolButton(this);
    // A button group is exclusive by default, so checking one segment unchecks the other.
    auto* style = new QButtonGroup(this);
    for (QToolButton* segment : {m_listStyleTable, m_listStyleGrid}) {
        segment->setCheckable(true);
        segment->setAutoRaise(true);
        style->addButton(segment);
        m_toolbar->addWidget(segment);
    }
    m_listStyleTable->setToolTip(QStringLiteral("List"));
    m_listStyleGrid->setToolTip(QStringLiteral("Grid"));
    m_listStyleTable->setChecked(true);
    // clicked is used and not toggled: the handler calls setChecked(), which emits toggled but not
    // clicked, so it does not call itself again.
    QObject::connect(m_listStyleTable, &QToolButton::clicked, this, [this] { onListStyleSegmentedControl(0); });
    QObject::connect(m_listStyleGrid, &QToolButton::clicked, this, [this] { onListStyleSegmentedControl(1); });
    column->addWidget(m_toolbar);

    // The page order matters: index 0 is the table and index 1 the grid.
    // onListStyleSegmentedControl() and selectedConnectionModel() both use these numbers.
    m_listTabView = new QStackedWidget(this);
    m_listModel = new NewConnectionListModel(this);
    m_allConnectionsTableView = new VTTableViewWithKeyEvents(m_listTabView);
    m_allConnectionsTableView->setObjectName(QStringLiteral("allConnectionsTableView"));
    m_allConnectionsTableView->setModel(m_listModel);
    m_allConnectionsTableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_allConnectionsTableView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_allConnectionsTableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_allConnectionsTableView->setShowGrid(false);
    m_allConnectionsTableView->setWordWrap(false);
    m_allConnectionsTableView->verticalHeader()->hide();
    // Cells may hold two lines of text, so a row is two font heights plus 8 pixels: a font height
    // of 16 gives 40.
    m_allConnectionsTableView->verticalHeader()->setDefaultSectionSize(2 * fontMetrics().height() + 8);
    m_allConnectionsTableView->horizontalHeader()->setStretchLastSection(true);
    m_allConnectionsTableView->setColumnWidth(NewConnectionListModel::ServerTypeImage, 40);
    // The column is hidden rather than left out of the model, so the column numbers still match
    // the model's enum.
    m_allConnectionsTableView->setColumnHidden(NewConnectionListModel::Name, true);
    m_allConnectionsTableView->setColumnWidth(NewConnectionListModel::Host, 220);
    m_allConnectionsTableView->setColumnWidth(NewConnectionListModel::Details, 200);
    m_allConnectionsTableView->setKeyEventDelegate(this);
    m_listTabView->addWidget(m_allConnectionsTableView);
    m_allConnectionsCollectionView = new ConnectionConnectionView(m_listTabView);
    m_allConnectionsCollectionView->setObjectName(QStringLiteral("allConnectionsCollectionView"));
    m_allConnectionsCollectionView->setKeyEventDelegate(this);
    m_listTabView->addWidget(m_allConnectionsCollectionView);
    column->addWidget(m_listTabView, 1);

    auto* bottom = new QHBoxLayout;
    m_refreshButton = new QToolButton(this);
    m_refreshButton->setObjectName(QStringLiteral("refreshButton"));
    m_refreshButton->setText(QStringLiteral("Refresh"));
    m_refreshButton->setAutoRaise(true);
    QObject::connect(m_refreshButton, &QToolButton::clicked, this, [this] { onRefresh(); });
    m_progressIndicator = new QProgressBar(this);
    m_progressIndicator->setObjectName(QStringLiteral("progressIndicator"));
    // Minimum and maximum both 0 turn the bar into a busy indicator without a percentage.
    m_progressIndicator->setRange(0, 0);
    m_progressIndicator->setTextVisible(false);
    m_progressIndicator->setFixedWidth(60);
    m_progressIndicator->hide();
    m_serversTextField = new QLabel(this);
    m_serversTextField->setObjectName(QStringLiteral("serversTextField"));
    m_removeConnectionButton = new QPushButton(QStringLiteral("Remove"), this);
    m_removeConnectionButton->setObjectName(QStringLiteral("removeConnectionButton"));
    m_editButton = new QPushButton(QStringLiteral("Edit"), this);
    m_editButton->setObjectName(QStringLiteral("editButton"));
    m_cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    m_connectButton = new QPushButton(QStringLiteral("Connect"), this);
    m_connectButton->setObjectName(QStringLiteral("connectButton"));
    // Return belongs to the list and the grid, which connect through their delegate.
    for (QPushButton* button : {m_removeConnectionButton, m_editButton, m_cancelButton, m_connectButton}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    QObject::connect(m_removeConnectionButton, &QPushButton::clicked, this, [this] { onRemoveSelectedConnection(); });
    QObject::connect(m_editButton, &QPushButton::clicked, this, [this] { onEditConnection(); });
    QObject::connect(m_cancelButton, &QPushButton::clicked, this, [this] { onCancel(); });
    QObject::connect(m_connectButton, &QPushButton::clicked, this, [this] { onConnect(); });
    bottom->addWidget(m_refreshButton);
    bottom->addWidget(m_progressIndicator);
    bottom->addWidget(m_serversTextField, 1);
    bottom->addWidget(m_removeConnectionButton);
    bottom->addWidget(m_editButton);
    bottom->addWidget(m_cancelButton);
    bottom->addWidget(m_connectButton);
    column->addLayout(bottom);

    // Starting a running timer again restarts its 100 ms. Results at 0, 60 and 120 ms therefore
    // give a single reload at 220 ms.
    m_reloadTimer = new QTimer(this);
    m_reloadTimer->setSingleShot(true);
    m_reloadTimer->setInterval(100);
    QObject::connect(m_reloadTimer, &QTimer::timeout, this, [this] { doRefreshConnectionsReloadOnMain(); });
}

void NewConnectionWindowController::windowDidLoad()
{
    log(QStringLiteral("NewConnectionWindowController windowDidLoad1"));
    ConnectionWindowController::windowDidLoad();
    log(QStringLiteral("NewConnectionWindowController windowDidLoad2"));
    // The rows are filled before the selection handlers are connected, so this first fill does not
    // run the table's handler; updateButtonStates() below sets the buttons once instead.
    refreshConnections();
    onListStyleSegmentedControl(0);
    QObject::connect(m_allConnectionsTableView, &QAbstractItemView::doubleClicked, this,
                     [this] { allConnectionsTableViewDoubleClick(); });
    // setModel() created this selection model in buildWindow(). Giving the table another model
    // would create a new one, and this connection would no longer report anything.
    QObject::connect(m_allConnectionsTableView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                     [this] { tableViewSelectionDidChange(); });
    updateButtonStates();
    m_allConnectionsCollectionView->setEnabled(true);
    updateServersDisplay();
    m_editObserver = VTNotificationCenter::defaultCenter().addObserver(
        ConnectionCollectionViewItem::EditButtonClickedNotificationName,
        [this](const VTNotification& notification) { iconViewClickedEdit(notification); }, nullptr, this);
    if (registrations().size() == 1 && m_connectionsArray.isEmpty()) {
        // The only kind's dialog opens by itself when there is nothing to choose from.
        VTDispatch::after(500, [this] { onNewConnection(); }, this);
    }
    configureToolbar();
}

// Leaves one of the two "New Connection" items. With one kind, or none, the plain button stays;
// with several, the popup stays and its menu gets one entry per kind.
void NewConnectionWindowController::configureToolbar()
{
    // The item taken out below is disabled as well, and that is how a second call sees that the
    // work is done.
    if (!m_newServerToolbarItem->isEnabled() || !m_newServerPopupToolbarItem->isEnabled()) {
        log(QStringLiteral("Not updating toolbar. Already configured."));
        return;
    }
    const QList<QAction*> items = m_toolbar->actions();
    VTLogHelper::sharedInstance().logMessage(QStringLiteral("configureToolbar (%ld, %ld)"),
                                             qint64(std::count_if(items.begin(), items.end(),
                                                                  [](QAction* item) { return item->isVisible(); })),
                                             qint64(items.size()));
    const QList<NewConnectionWindowRegistrationObject> kinds = registrations();
    QAction* drop = m_newServerPopupToolbarItem;
    if (kinds.size() > 1) {
        drop = m_newServerToolbarItem;
        QMenu* menu = m_newServerPopupButton->menu();
        const QList<QAction*> old = menu->actions();
        // Starts at 1 to keep the heading entry at index 0.
        for (qsizetype i = 1; i < old.size(); ++i)
            menu->removeAction(old.at(i));
        for (int i = 0; i < int(kinds.size()); ++i) {
            QAction* item = menu->addAction(kinds.at(i).displayString());
            // The entry carries its kind's index, which onNewConnectionFromMenu() uses to look the
            // kind up: three kinds give 0, 1 and 2.
            item->setData(i);
            QObject::connect(item, &QAction::triggered, this, [this, item] { onNewConnectionFromMenu(item); });
        }
    }
    drop->setEnabled(false);
    const qsizetype position = items.indexOf(drop);
    if (position >= 0) {
        VTLogHelper::sharedInstance().logMessage(QStringLiteral("configureToolbar - Want to remove item at index: %d."),
                                                 int(position));
        m_toolbar->removeAction(drop);
    }
}

void NewConnectionWindowController::onListStyleSegmentedControl(int segment)
{
    // For segment 1, unchecking the table button has no effect, as the checked button of an
    // exclusive group cannot be unchecked directly; checking the grid button on the next line then
    // unchecks it. For segment 0 the first call does both.
    m_listStyleTable->setChecked(segment == 0);
    m_listStyleGrid->setChecked(segment == 1);
    m_listStyleTable->setIcon(VTResourceLoader::icon(segment == 0 ? QStringLiteral("ConnectionWindowListTableSelected")
                                                                  : QStringLiteral("ConnectionWindowListTable")));
    m_listStyleGrid->setIcon(VTResourceLoader::icon(segment == 1 ? QStringLiteral("ConnectionWindowListGridSelected")
                                                                 : QStringLiteral("ConnectionWindowListGrid")));
    m_listTabView->setCurrentIndex(segment);
}

// Reads the stored records again, shows them at once with unknown status, and starts the host
// checks. m_refreshing stays set until the last check has reported to the main thread, and a call
// during that time returns without doing anything.
void NewConnectionWindowController::refreshConnections()
{
    if (m_refreshing)
        return;
    m_refreshing = true;
    m_refreshButton->hide();
    m_progressIndicator->show();
    log(QStringLiteral("refreshConnections"));

    QList<std::shared_ptr<SQLRecentConnection>> records;
    for (const NewConnectionWindowRegistrationObject& kind : registrations())
        if (kind.recentConnectionClass())
            records << kind.recentConnectionClass()->RecentConnections();
    // A record without an alias sorts by its host text. An alias "beta" and an unnamed record with
    // host "Alpha" come out as Alpha, beta.
    const auto sortName = [](const std::shared_ptr<SQLRecentConnection>& record) {
        return record->alias().isEmpty() ? record->hostDisplay() : record->alias();
    };
    // The stable sort keeps names that differ only in case, which compare as equal here, in the
    // order they were read, so rows do not swap places between refreshes.
    std::stable_sort(records.begin(), records.end(), [&](const auto& a, const auto& b) {
        return QString::compare(sortName(a), sortName(b), Qt::CaseInsensitive) < 0;
    });
    // The row models are made anew, so each row starts without an address or an error from the
    // previous check.
    m_connectionsArray.clear();
    for (const auto& record : records)
        m_connectionsArray << std::make_shared<ConnectionModel>(record);
    // The list and the tiles at once (a row chosen before the first results has its tile),
    // each keeping the index it had selected, as a reload of the rows does.
    const int listRow = m_allConnectionsTableView->selectedRow();
    const int gridRow = m_allConnectionsCollectionView->selectedRow();
    // While this is set, the selection handlers still update the buttons but do not copy one
    // view's selection to the other. Without it, the selection lost when one view is refilled
    // would be cleared in the other as well.
    m_reloadingTiles = true;
    m_listModel->setConnections(m_connectionsArray);
    m_allConnectionsCollectionView->setContent(m_connectionsArray);
    // The new list may be shorter than the old one, so a remembered index is used only if it still
    // exists.
    if (listRow >= 0 && listRow < m_connectionsArray.size())
        m_allConnectionsTableView->selectRow(listRow);
    if (gridRow >= 0 && gridRow < m_connectionsArray.size())
        m_allConnectionsCollectionView->setSelectionIndexes({gridRow});
    m_reloadingTiles = false;

    // The workers read copies of the records and never the rows themselves.
    auto checks = std::make_shared<QList<HostCheck>>();
    for (const auto& model : m_connectionsArray)
        checks->append(HostCheck{model, model->recentConnection()->copy(), {}, {}});
    QPointer<NewConnectionWindowController> window(this);
    m_loadConnectionDetailsQueue->async([window, checks] {
        log(QStringLiteral("doRefreshConnectionDetails entered"));
        // The hosts are checked at once on the pool; this queue waits for all of them.
        struct Countdown
        {
            std::mutex mutex;
            std::condition_variable done;
            qsizetype left;
        };
        auto countdown = std::make_shared<Countdown>();
        // With no rows the count starts at 0, no check is posted, and the wait below returns at
        // once.
        countdown->left = checks->size();
        for (HostCheck& check : *checks) {
            // The reference into `checks` stays valid because the queue's block owns the list and
            // does not return before every check has counted down.
            VTDispatch::global([window, countdown, &check] {
                checkHost(check);
                // Moved whole to the main thread: the texts of the result are shared with
                // nothing that this thread still holds.
                VTDispatch::main([window, result = std::move(check)] {
                    if (!window)
                        return;
                    // The row model is changed on the main thread only. The address is set just
                    // for a check without error, so a failed host does not appear as online.
                    result.model->setConnectionError(result.error);
                    if (!result.error.isSet())
                        result.model->setIpAddress(result.address);
                    window->scheduleReload();
                });
                // The result was posted before the count drops, so the closing block below is
                // posted after all the results.
                std::lock_guard lock(countdown->mutex);
                if (--countdown->left == 0)
                    countdown->done.notify_all();
            });
        }
        {
            std::unique_lock lock(countdown->mutex);
            countdown->done.wait(lock, [&] { return countdown->left == 0; });
        }
        // Clears m_refreshing even if every host failed. It must be cleared before finishedWork(),
        // which otherwise leaves the progress indicator running.
        VTDispatch::main([window] {
            if (!window)
                return;
            window->scheduleReload();
            window->m_refreshing = false;
            window->finishedWork();
        });
        log(QStringLiteral("doRefreshConnectionDetails finished"));
    });
}

void NewConnectionWindowController::scheduleReload()
{
    // A burst of results gives one reload, after the last.
    m_reloadTimer->start();
}

// A refresh and a connect share one indicator, so it goes only when neither is running. If a
// connect is cancelled during a refresh, m_refreshing is still true and the indicator stays.
void NewConnectionWindowController::finishedWork()
{
    if (!m_connecting && !m_refreshing) {
        m_progressIndicator->hide();
        m_refreshButton->show();
    }
}

// Brings finished checks to the screen without replacing the rows. The list only gets a data
// change and keeps its selection; the grid is refilled, so its selected index is saved first and
// put back afterwards.
void NewConnectionWindowController::doRefreshConnectionsReloadOnMain()
{
    log(QStringLiteral("doRefreshConnectionsReloadOnMain started"));
    const int selected = m_allConnectionsCollectionView->selectedRow();
    // The tiles are made anew; meanwhile the list keeps its selection.
    m_reloadingTiles = true;
    m_allConnectionsCollectionView->setSelectionIndexes({});
    m_listModel->reloadData();
    m_allConnectionsCollectionView->setContent(m_connectionsArray);
    if (m_allConnectionsCollectionView->selectedRow() != selected) {
        log(QStringLiteral("doRefreshConnectionsReloadOnMain reset icon selection."));
        m_allConnectionsCollectionView->setSelectionIndexes(selected >= 0 ? QList<int>{selected} : QList<int>{});
    }
    m_reloadingTiles = false;
    log(QStringLiteral("doRefreshConnectionsReloadOnMain finished"));
}

// Shows the connect message or the row count, for example "0 servers.", "1 server." or "2
// servers.". It reads m_connecting, so callers have to change that flag first.
void NewConnectionWindowController::updateServersDisplay()
{
    if (m_connecting) {
        m_serversTextField->setText(QStringLiteral("Connecting to server. Please wait."));
        return;
    }
    const qint64 rows = m_connectionsArray.size();
    m_serversTextField->setText(vtFormat("%ld server%@.", rows, rows == 1 ? "" : "s"));
}

std::shared_ptr<ConnectionModel> NewConnectionWindowController::selectedConnectionModel() const
{
    // The selection comes from the page being shown. The range check covers an index that no
    // longer fits the current rows.
    const int row = m_listTabView->currentIndex() == 0 ? m_allConnectionsTableView->selectedRow()
                                                       : m_allConnectionsCollectionView->selectedRow();
    if (row < 0 || row >= m_connectionsArray.size())
        return nullptr;
    return m_connectionsArray.at(row);
}

// The table's enabled state stands for "no connect is running", since setListsEnabled(false) is
// called when one starts. Call setListsEnabled() before this method, or the buttons follow the old
// state.
void NewConnectionWindowController::updateButtonStates()
{
    const bool enabled = selectedConnectionModel() != nullptr && m_allConnectionsTableView->isEnabled();
    for (QPushButton* button : {m_connectButton, m_connectToolbarButton, m_removeConnectionButton, m_editButton})
        button->setEnabled(enabled);
}

void NewConnectionWindowController::VTCollectionViewSelectionDidChange(VTCollectionViewWithKeyEvents*)
{
    updateButtonStates();
    if (m_reloadingTiles)
        return;
    const int gridRow = m_allConnectionsCollectionView->selectedRow();
    // Comparing the rows ends the echo between the views. If the grid goes to 3 while the list is
    // at 1, the list is set to 3; its handler then finds both at 3 and stops.
    if (gridRow == m_allConnectionsTableView->selectedRow())
        return;
    if (gridRow < 0)
        m_allConnectionsTableView->clearSelection();
    else
        m_allConnectionsTableView->selectRow(gridRow);
}

void NewConnectionWindowController::tableViewSelectionDidChange()
{
    updateButtonStates();
    if (m_reloadingTiles)
        return;
    const int listRow = m_allConnectionsTableView->selectedRow();
    if (listRow == m_allConnectionsCollectionView->selectedRow())
        return;
    // The counterpart of the grid's handler: a cleared list clears the grid too, which callers
    // that clear only the list rely on.
    m_allConnectionsCollectionView->setSelectionIndexes(listRow < 0 ? QList<int>{} : QList<int>{listRow});
}

void NewConnectionWindowController::setListsEnabled(bool enabled)
{
    m_allConnectionsTableView->setEnabled(enabled);
    m_allConnectionsCollectionView->setEnabled(enabled);
}

void NewConnectionWindowController::onConnect()
{
    if (const auto model = selectedConnectionModel())
        connectToRecentConnection(model->recentConnection());
}

void NewConnectionWindowController::allConnectionsTableViewDoubleClick()
{
    onConnect();
}

void NewConnectionWindowController::collectionItemViewDoubleClick(QWidget*)
{
    onConnect();
}

void NewConnectionWindowController::tableViewReturnKey(VTTableViewWithKeyEvents*)
{
    log(QStringLiteral("tableViewReturnKey"));
    onConnect();
}

void NewConnectionWindowController::collectionViewReturnKey(VTCollectionViewWithKeyEvents*)
{
    log(QStringLiteral("collectionViewReturnKey"));
    onConnect();
}

void NewConnectionWindowController::tableViewDeleteKey(VTTableViewWithKeyEvents*)
{
    onRemoveSelectedConnection();
}

void NewConnectionWindowController::collectionViewDeleteKey(VTCollectionViewWithKeyEvents*)
{
    onRemoveSelectedConnection();
}

// Asks for a password only when the record has none and is not marked to remember one. A
// remembered but empty password is used as it is, without a question.
void NewConnectionWindowController::connectToRecentConnection(const std::shared_ptr<SQLRecentConnection>& recentConnection)
{
    if (!recentConnection)
        return;
    if (!recentConnection->password().isEmpty() || recentConnection->rememberPassword()) {
        doConnect(recentConnection);
        return;
    }
    auto* accessory = new VTConnectionPasswordRequiredAccessoryViewController;
    QPointer<NewConnectionWindowController> window(this);
    Blocks::showSheetModalForWindow(
        this, accessory, QStringLiteral("Password required."),
        vtFormat("You must enter a password for '%@'.", recentConnection->hostDisplay()), QMessageBox::Warning,
        QStringLiteral("Cancel"), {QStringLiteral("Accept")},
        [window, accessory, recentConnection](qint64) {
            if (!window)
                return;
            // The typed password goes into a copy, so the record in the row stays as it was. The
            // stored record is updated only when the user chose to remember the password.
            const auto typed = recentConnection->copy();
            typed->setPassword(accessory->password());
            if (accessory->rememberPassword()) {
                typed->setRememberPassword(true);
                typed->recentConnectionClass().UpdateRecentConnection(*typed);
            }
            window->doConnect(typed);
        },
        {});
}

// Starts one connect on a pool thread and returns at once. The worker makes the client, connects,
// connects once more if the user accepts an unknown host key, and posts the outcome to the main
// thread, which alone touches the sheet.
void NewConnectionWindowController::doConnect(const std::shared_ptr<SQLRecentConnection>& recentConnection)
{
    // A double click or the Return key can get here while a connect is running; that request is
    // dropped.
    if (m_connecting || !recentConnection)
        return;
    log(QStringLiteral("doConnect"));
    const auto details = recentConnection->createDatabaseConnectionDetails();
    // A kind's sheet may refuse some connections before anything starts.
    if (!details || !checkSSHToLocalhost(details))
        return;
    // Nothing of the sheet has changed up to here, so a refused connection needs no undoing. The
    // flag comes first because updateServersDisplay() reads it, and the lists are disabled before
    // the buttons are worked out from them.
    m_connecting = true;
    m_refreshButton->hide();
    m_progressIndicator->show();
    updateServersDisplay();
    setListsEnabled(false);
    updateButtonStates();
    m_internalDatabaseConnectionDetails = details;

    // What the worker hands to the main thread, complete in itself: the client is not part of it
    // and ends with the worker.
    struct Outcome
    {
        VTError error;
        std::shared_ptr<DatabaseConnectionDetails> details;
        QString clientClass;
        QString typedHost;
    };
    QPointer<NewConnectionWindowController> window(this);
    auto attempt = std::make_shared<ConnectAttempt>();
    m_connectAttempt = attempt;
    // The worker holds the sheet's questions and its own attempt, never the sheet: the
    // sheet may go while it runs.
    VTDispatch::global([window, details, attempt, questions = questions()] {
        Outcome outcome;
        // A tunnel's client moves the details to its local end; the caller gets what the
        // user typed, host and port both.
        outcome.typedHost = details->host();
        const quint64 typedPort = details->port();
        const auto client = details->createNewClient();
        // Registered before the connect starts, so a cancel can reach it; if the cancel came
        // earlier, setClient() passes it on right away.
        attempt->setClient(client);
        const auto connectOnce = [&] {
            const auto timer = MachTimer::startTimer();
            client->connect(&outcome.error, questions.get());
            VTLogHelper::sharedInstance().logEvent(QStringLiteral("NewConnectionWindow"),
                                                   {{QStringLiteral("ConnectTime"), timer->elapsedSeconds()}});
            // Host and port are put back on a copy, so the client's own details keep the values a
            // second connect may work with. For a typed host db1 with port 1433, the caller gets
            // db1 and 1433 even if the client was pointed at a local tunnel port.
            outcome.details = client->databaseConnectionDetails() ? client->databaseConnectionDetails()->copy()
                                                                   : details->copy();
            outcome.details->setHost(outcome.typedHost);
            outcome.details->setPort(typedPort);
        };
        connectOnce();
        // The cancel is checked first, so a connect the user has given up does not raise a
        // question about the host key.
        if (outcome.error.isSet() && !attempt->isCancelled()
            && ConnectionWindowController::checkSSHFingerprintError(*questions, outcome.error, outcome.details)) {
            // The first failure is cleared before the second try; otherwise a successful connect
            // that leaves the error alone would still count as failed.
            outcome.error = VTError();
            connectOnce();
        }
        // Only the message gets the hint appended; domain, code and user info are passed on, so
        // code that tests them sees the same error.
        if (outcome.error.localizedDescription().contains(QStringLiteral("Datastream processing out of sync"))) {
            outcome.error = VTError(outcome.error.domain(), outcome.error.code(),
                                    vtFormat("%@. (Is this a Microsoft SQL Server?)",
                                             outcome.error.localizedDescription()),
                                    outcome.error.userInfo());
        }
        outcome.clientClass = className(*client);
        // The client serves only to prove that the connection works: it is disconnected after a
        // success too, and the sheet hands on the details, not an open connection.
        client->disconnect();
        // The sheet is looked at on the main thread only, the thread that destroys it: here it
        // may be going this very moment (no QPointer of it is read on this thread).
        VTDispatch::main(
            [window, attempt, outcome = std::move(outcome)] {
                if (!window)
                    return;
                // Only the current attempt may reset the controls. If A is cancelled and B
                // started, A's report finds B here, leaves the busy state alone, and ends at the
                // cancel check below.
                if (window->m_connectAttempt == attempt) {
                    window->m_connectAttempt.reset();
                    window->m_connecting = false;
                    window->updateServersDisplay();
                    window->finishedWork();
                    window->setListsEnabled(true);
                    window->updateButtonStates();
                }
                // A cancelled connect ends without a word: the user asked for its end.
                if (attempt->isCancelled()) {
                    log(QStringLiteral("Cancelled connect ended."));
                    return;
                }
                if (outcome.error.isSet()) {
                    VTLogHelper::sharedInstance().logError(outcome.error, {{QStringLiteral("host"), outcome.typedHost}});
                    // Clears the details set at the start, so databaseConnectionDetails() does not
                    // return ones that failed to connect.
                    window->m_internalDatabaseConnectionDetails = nullptr;
                    window->showError(outcome.error);
                    return;
                }
                log(QStringLiteral("Connect1"));
                VTLogHelper::sharedInstance().logEvent(QStringLiteral("Connect"),
                                                       {{QStringLiteral("Class"), outcome.clientClass}});
                // The details are stored before the sheet ends, so whoever handles return code 1
                // can already read them.
                window->m_internalDatabaseConnectionDetails = outcome.details;
                window->endSheetWithReturnCode(1);
            });
    });
}

// Gives the sheet back without waiting for the worker. It does nothing when no attempt is current,
// which is also the case after a connect has reported its outcome.
void NewConnectionWindowController::cancelConnect()
{
    if (!m_connectAttempt)
        return;
    log(QStringLiteral("Cancelling the running connect."));
    m_connectAttempt->cancel();
    // The sheet is free at once: the worker's report is dropped when it comes.
    m_connectAttempt.reset();
    // The flag is cleared before the calls that read it, and the lists are enabled before the
    // buttons are worked out from them.
    m_connecting = false;
    updateServersDisplay();
    finishedWork();
    setListsEnabled(true);
    updateButtonStates();
}

// After a successful connect the attempt has already been reset, so the cancel has no effect; it
// matters only for a sheet that ends in the middle of a connect.
void NewConnectionWindowController::sheetDidEnd(qint64 returnCode)
{
    // Ended with 0 (Cancel, the window closed) while a connect runs: the connect ends too.
    cancelConnect();
    ConnectionWindowController::sheetDidEnd(returnCode);
}

void NewConnectionWindowController::showError(const VTError& error)
{
    Blocks::showSheetModalForWindow(this, error.localizedDescription(), QString(), QMessageBox::Warning, QString(),
                                    {QStringLiteral("OK")}, {}, {});
}

// The plain button opens the first registered kind; without a kind or without a factory for its
// dialog, the click does nothing.
void NewConnectionWindowController::onNewConnection()
{
    log(QStringLiteral("onNewConnection"));
    const QList<NewConnectionWindowRegistrationObject> kinds = registrations();
    if (kinds.isEmpty() || !kinds.first().connectionWindowControllerClass())
        return;
    connect(kinds.first().connectionWindowControllerClass()());
}

void NewConnectionWindowController::onNewConnectionFromMenu(QAction* item)
{
    log(QStringLiteral("onNewConnectionFromMenu"));
    const QList<NewConnectionWindowRegistrationObject> kinds = registrations();
    // A null action gives -1, which the range check rejects. The list is read again here, so the
    // index is checked against its present size.
    const int kind = item ? item->data().toInt() : -1;
    if (kind < 0 || kind >= kinds.size() || !kinds.at(kind).connectionWindowControllerClass())
        return;
    connect(kinds.at(kind).connectionWindowControllerClass()());
}

// This member hides QObject::connect inside the class, which is why signal connections here are
// written with the QObject:: prefix. It shows a dialog for a new connection and, if that dialog
// ends with 1, takes its details and ends this sheet with 1 too.
void NewConnectionWindowController::connect(ConnectionWindowController* dialog)
{
    VTLogHelper::sharedInstance().logMessage(QStringLiteral("connect: %@"),
                                             dialog ? QString::fromLatin1(dialog->metaObject()->className()) : QString());
    VT_ASSERT(dialog != nullptr, "targetConnectionWindowController cannot be nil");
    // deleteLater() waits for the event loop, so a previous dialog whose callback is still on the
    // stack is not destroyed underneath it.
    if (m_connectionWindow && m_connectionWindow != dialog)
        m_connectionWindow->deleteLater();
    m_connectionWindow = dialog;
    QPointer<ConnectionWindowController> shown(dialog);
    dialog->beginSheetModalForWindow(this, [this, shown](qint64 returnCode) {
        // Clearing the list also clears the grid through tableViewSelectionDidChange(). Without
        // it, refreshConnections() would select the same index again, which may now be another
        // record.
        m_allConnectionsTableView->clearSelection();
        refreshConnections();
        updateServersDisplay();
        // The rows are refreshed for any return code; only 1 goes on to hand over details, and
        // only while the dialog still exists.
        if (returnCode != 1 || !shown)
            return;
        m_internalDatabaseConnectionDetails = shown->databaseConnectionDetails();
        VTLogHelper::sharedInstance().logMessage(
            QStringLiteral("ConnectionWindowController setting details - %@"),
            m_internalDatabaseConnectionDetails ? m_internalDatabaseConnectionDetails->description() : QString());
        VTLogHelper::sharedInstance().logEvent(QStringLiteral("Connect2"), {});
        endSheetWithReturnCode(1);
    });
}

// Finds a row by its id, because the sorting may move a record: renaming the first of three rows
// from "alpha" to "zeta" can take it from row 0 to row 2. Without a match the selection stays as
// it is.
void NewConnectionWindowController::selectConnectionId(const QString& connectionId)
{
    for (int row = 0; row < m_connectionsArray.size(); ++row) {
        if (m_connectionsArray.at(row)->recentConnection()->connectionId() != connectionId)
            continue;
        m_allConnectionsTableView->selectRow(row);
        m_allConnectionsCollectionView->setSelectionIndexes({row});
        return;
    }
}

void NewConnectionWindowController::onEditConnection()
{
    log(QStringLiteral("onEditConnection"));
    if (m_connecting) {
        log(QStringLiteral("onEditConnection - Busy connecting. Cannot edit."));
        return;
    }
    const auto model = selectedConnectionModel();
    if (!model)
        return;
    const auto record = model->recentConnection();
    m_internalDatabaseConnectionDetails = record->createDatabaseConnectionDetails();
    // release() gives up the unique pointer, so from here the dialog is held through
    // m_connectionWindow and goes by deleteLater() when another one replaces it.
    ConnectionWindowController* dialog = m_internalDatabaseConnectionDetails->createConnectionWindowController().release();
    if (m_connectionWindow && m_connectionWindow != dialog)
        m_connectionWindow->deleteLater();
    m_connectionWindow = dialog;
    dialog->setRecentConnection(record);
    const QString connectionId = record->connectionId();
    dialog->beginSheetModalForWindow(this, [this, connectionId](qint64 returnCode) {
        m_allConnectionsTableView->clearSelection();
        m_allConnectionsCollectionView->setSelectionIndexes({});
        // The order matters: the refresh puts the rows in their new order, the id finds the edited
        // one, and onConnect() then connects whatever row is selected.
        refreshConnections();
        selectConnectionId(connectionId);
        if (returnCode == 1)
            onConnect();
    });
}

void NewConnectionWindowController::iconViewClickedEdit(const VTNotification& notification)
{
    // The observer was registered without naming a sender, so clicks in the grid of another window
    // are turned away here.
    if (notification.object != m_allConnectionsCollectionView)
        return;
    const QVariantList path = notification.userInfo.value(ConnectionCollectionViewItem::IndexPathKey).toList();
    // A notification without an index path gives an empty list and so -1, which is ignored.
    const int row = path.isEmpty() ? -1 : path.first().toInt();
    if (row < 0 || row >= m_connectionsArray.size())
        return;
    // onEditConnection() works on the selected row, so the clicked tile is selected first.
    m_allConnectionsCollectionView->setSelectionIndexes({row});
    onEditConnection();
}

void NewConnectionWindowController::onRemoveSelectedConnection()
{
    log(QStringLiteral("onRemoveSelectedConnection"));
    const auto model = selectedConnectionModel();
    if (!model)
        return;
    // The callback keeps the record itself and not a row index, because a refresh could renumber
    // the rows while the question is open.
    const auto record = model->recentConnection();
    QPointer<NewConnectionWindowController> window(this);
    Blocks::showSheetModalForWindow(
        this, vtFormat("Remove '%@'?", record->hostDisplay()),
        QStringLiteral("Removing this connection cannot be undone. Are you sure that you would like to remove the "
                       "selected connection?"),
        QMessageBox::Warning, QStringLiteral("Cancel"), {QStringLiteral("Remove")},
        [window, record](qint64) {
            if (!window)
                return;
            record->recentConnectionClass().RemoveConnection(*record);
            // Cleared before the refresh, which keeps the selected index: after row 2 is removed,
            // index 2 would be the next record, and a second Delete would be aimed at that one.
            window->m_allConnectionsTableView->clearSelection();
            window->refreshWhenIdle();
        },
        {});
}

// Needed after a removal because refreshConnections() returns at once while another refresh is
// running, and the removed record would then stay in the list.
void NewConnectionWindowController::refreshWhenIdle()
{
    // A refresh or a connect that runs now finishes through the main thread: wait for it by
    // looking again every tenth of a second, never by blocking.
    if (m_refreshing || m_connecting) {
        VTDispatch::after(100, [this] { refreshWhenIdle(); }, this);
        return;
    }
    refreshConnections();
    updateServersDisplay();
    updateButtonStates();
}

void NewConnectionWindowController::onRefresh()
{
    log(QStringLiteral("onRefresh"));
    refreshConnections();
}

void NewConnectionWindowController::onCancel()
{
    log(QStringLiteral("onCancel"));
    // Cleared before the sheet ends, so nobody who handles return code 0 finds details left from
    // an earlier step. A connect still running is ended by sheetDidEnd().
    m_internalDatabaseConnectionDetails = nullptr;
    endSheetWithReturnCode(0);
}
