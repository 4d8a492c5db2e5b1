/*
 * Fills two linked lists from the delegate and turns each selection change in them into a call
 * that re-targets the tab. Servers must be filled before databases, because the database list is
 * read from the entry of the selected server row. The selected names and description are both the
 * input of the next fill and the record of the last choice. The entry lists run parallel to the
 * model rows, so one row number serves both. During a refill m_disableUpdate keeps selection
 * signals from being taken for a choice.
 */
#include "VTServerDatabasePickerViewController.h"

#include "DatabaseConnectionDetails.h"
#include "VTFocusedTableCellView.h"
#include "VTServerDatabasePickerTableView.h"
#include "VTServerDatabasePickerViewControllerDelegate.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QStandardItemModel>
#include <QStyle>

namespace {

constexpr int ServerRowHeight = 40;
constexpr int DatabaseRowHeight = 20;

} // namespace

VTServerDatabasePickerViewController::VTServerDatabasePickerViewController(QWidget* parent)
    : QWidget(parent)
    , m_serverTableView(new VTServerDatabasePickerTableView(this))
    , m_databasesTableView(new VTServerDatabasePickerTableView(this))
    , m_serverModel(new QStandardItemModel(this))
    , m_databaseModel(new QStandardItemModel(this))
{
    m_serverTableView->setObjectName(QStringLiteral("serverTableView"));
    m_databasesTableView->setObjectName(QStringLiteral("databasesTableView"));
    m_serverTableView->setModel(m_serverModel);
    m_databasesTableView->setModel(m_databaseModel);
    m_serverTableView->verticalHeader()->setDefaultSectionSize(ServerRowHeight);
    m_databasesTableView->verticalHeader()->setDefaultSectionSize(DatabaseRowHeight);
    m_serverTableView->setNextTableView(m_databasesTableView);
    m_databasesTableView->setPreviousTableView(m_serverTableView);
    m_serverTableView->setExtendedDelegate(this);
    m_databasesTableView->setExtendedDelegate(this);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(6);
    layout->addWidget(m_serverTableView, 1);
    layout->addWidget(m_databasesTableView, 1);
    resize(480, 260);

    // setModel gives a view a new selection model, so these connections must come after it. Later
    // refills clear and reuse the same models, which keeps the connections valid.
    for (auto* view : {m_serverTableView, m_databasesTableView}) {
        connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                [this, view] { tableViewSelectionDidChange(view); });
    }
}

VTServerDatabasePickerViewController::~VTServerDatabasePickerViewController()
{
    // The lists are child widgets and are destroyed only by the QWidget base destructor, when this
    // class's own part is already gone. Clearing the pointers keeps them from calling into it.
    m_serverTableView->setExtendedDelegate(nullptr);
    m_databasesTableView->setExtendedDelegate(nullptr);
}

void VTServerDatabasePickerViewController::loadView()
{
    // The picker keeps the light standard look whatever the window around it uses.
    setPalette(QApplication::style()->standardPalette());
    setAutoFillBackground(true);
    updateServers();
    updateDatabases();
    m_databasesTableView->setFocus(Qt::OtherFocusReason);
}

void VTServerDatabasePickerViewController::updateServers()
{
    QList<VTServerPickerEntry> entries;
    int selected = -1;
    if (m_delegate) {
        for (const auto& details : m_delegate->allRootConnections()) {
            // Null connections get no row, so a row number counts entries, not positions in the
            // delegate's list.
            if (!details)
                continue;
            entries.append(VTServerPickerEntry::entryForConnection(*details, m_delegate->databasesForDBC(*details)));
            const VTServerPickerEntry& entry = entries.last();
            const bool matches = m_selectedServerDescription.isEmpty() ? entry.serverName == m_selectedServerName
                                                                       : entry.dbcDescription == m_selectedServerDescription;
            // With a description the first match stays; by host alone the last match wins. For
            // hosts a, b, a and no description, the name a ends on row 2, while a description
            // found on rows 0 and 2 keeps row 0.
            if (matches && (selected < 0 || m_selectedServerDescription.isEmpty()))
                selected = static_cast<int>(entries.size()) - 1;
        }
    }
    m_allServers = entries;

    // Selecting a row below emits selectionChanged. Without the flag that would erase the selected
    // database name and re-target the tab during a mere refill.
    m_disableUpdate = true;
    m_serverModel->clear();
    for (int row = 0; row < m_allServers.size(); ++row) {
        const VTServerPickerEntry& entry = m_allServers.at(row);
        // The row's cell view draws the text; the item only names the row.
        auto* item = new QStandardItem;
        item->setData(entry.serverDisplay, Qt::AccessibleTextRole);
        item->setData(entry.dbcDescription, Qt::UserRole);
        item->setEditable(false);
        m_serverModel->appendRow(item);
        auto* cell = new VTFocusedTableCellView;
        cell->imageView()->setPixmap(entry.serverImage.pixmap(32, 32));
        cell->textField()->setText(entry.serverDisplay);
        cell->detailsTextField()->setText(entry.serverDetails);
        // The cell only shows the row; clicks and keys belong to the list.
        cell->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The row has to be in the model first, or the index would be invalid. The view takes
        // ownership of the cell and drops it when the model is cleared.
        m_serverTableView->setIndexWidget(m_serverModel->index(row, 0), cell);
    }
    selectRow(m_serverTableView, selected);
    m_disableUpdate = false;
}

// Works from the entry stored by the last updateServers and does not ask the delegate again.
// Without a selected server the list is left empty.
void VTServerDatabasePickerViewController::updateDatabases()
{
    const VTServerPickerEntry* entry = selectedServerEntry();
    m_allDatabasesForServer = entry ? entry->databases : QStringList();

    m_disableUpdate = true;
    m_databaseModel->clear();
    for (const QString& name : std::as_const(m_allDatabasesForServer)) {
        auto* item = new QStandardItem(name);
        item->setEditable(false);
        m_databaseModel->appendRow(item);
    }
    // An empty name selects nothing, and indexOf gives -1 for a name this server does not have, so
    // both end without a selection.
    const int row = m_selectedDatabaseName.isEmpty() ? -1 : static_cast<int>(m_allDatabasesForServer.indexOf(m_selectedDatabaseName));
    selectRow(m_databasesTableView, row);
    // selectRow scrolls only when there is a row to show, so the top is asked for here.
    if (row < 0)
        m_databasesTableView->scrollToTop();
    m_disableUpdate = false;
}

void VTServerDatabasePickerViewController::requestClose()
{
    if (m_delegate)
        m_delegate->closeServerDatabasePicker(this);
}

// Counts the stored lists rather than the models; a view that is neither of the two has 0 rows.
int VTServerDatabasePickerViewController::numberOfRowsInTableView(const QTableView* tableView) const
{
    if (tableView == m_serverTableView)
        return static_cast<int>(m_allServers.size());
    if (tableView == m_databasesTableView)
        return static_cast<int>(m_allDatabasesForServer.size());
    return 0;
}

void VTServerDatabasePickerViewController::serverDatabasePickerTableViewRequestsClose(VTServerDatabasePickerTableView*)
{
    requestClose();
}

void VTServerDatabasePickerViewController::tableViewDidClickedRow(VTServerDatabasePickerTableView* tableView, int)
{
    // A click on a server leaves the picker open so that a database can be chosen next. A click on
    // the database already selected changes no selection, so it closes the picker without
    // re-targeting the tab.
    if (tableView == m_databasesTableView)
        requestClose();
}

void VTServerDatabasePickerViewController::tableViewSelectionDidChange(VTServerDatabasePickerTableView* tableView)
{
    if (m_disableUpdate)
        return;
    if (tableView == m_serverTableView) {
        const VTServerPickerEntry* entry = selectedServerEntry();
        m_selectedServerName = entry ? entry->serverName : QString();
        m_selectedServerDescription = entry ? entry->dbcDescription : QString();
        // The old name must go before updateDatabases runs. Otherwise a database of the same name
        // on the new server would be selected there, with the flag set, and the delegate would not
        // hear of it.
        m_selectedDatabaseName = QString();
        if (m_delegate)
            m_delegate->changeServerByDescription(entry ? entry->dbcDescription : QString(), QString());
        updateDatabases();
    } else if (tableView == m_databasesTableView) {
        const VTServerPickerEntry* entry = selectedServerEntry();
        const int row = selectedRow(m_databasesTableView);
        // When the selection was cleared the row is -1 and a null name goes to the delegate, which
        // chooses the server only.
        const QString database = row >= 0 && row < m_allDatabasesForServer.size() ? m_allDatabasesForServer.at(row) : QString();
        m_selectedServerName = entry ? entry->serverName : QString();
        m_selectedServerDescription = entry ? entry->dbcDescription : QString();
        m_selectedDatabaseName = database;
        if (m_delegate)
            m_delegate->changeServerByDescription(entry ? entry->dbcDescription : QString(), database);
    }
}

// The pointer leads into m_allServers and is valid only until updateServers replaces that list. It
// is null when no row is selected.
const VTServerPickerEntry* VTServerDatabasePickerViewController::selectedServerEntry() const
{
    const int row = selectedRow(m_serverTableView);
    return row >= 0 && row < m_allServers.size() ? &m_allServers.at(row) : nullptr;
}

int VTServerDatabasePickerViewController::selectedRow(const VTServerDatabasePickerTableView* tableView)
{
    // The lists allow a single selected row, so the first one is the whole answer.
    const QModelIndexList rows = tableView->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void VTServerDatabasePickerViewController::selectRow(VTServerDatabasePickerTableView* tableView, int row)
{
    if (row < 0) {
        tableView->clearSelection();
        return;
    }
    const QModelIndex index = tableView->model()->index(row, 0);
    // The current index moves along with the selection, so that Up and Down continue from this
    // row.
    tableView->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    tableView->scrollTo(index);
}
