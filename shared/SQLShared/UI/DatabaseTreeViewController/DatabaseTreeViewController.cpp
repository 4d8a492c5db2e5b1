/*
 * Runs the database tree: it builds the search strip and outline, keeps one root entry per
 * connection, and passes menu and query commands on to the delegate. The model reads either the
 * real roots or the search copies, so a change of content means changing those lists and calling
 * reloadOutline(), which resets the model, reopens rows from the entries' expanded flags and
 * rebuilds the cell widgets. Entries report their loading from any thread, and the work is moved
 * to the main thread before it touches the view. Commands act on the selected row, which is why
 * the menu code selects a row before it shows that row's menu.
 */
#include "DatabaseTreeViewController.h"

#include "DatabaseConnectionDetails.h"
#include "DatabaseConnectionPool.h"
#include "DatabaseTreeContextHelper.h"
#include "DatabaseTreeEntryServerRoot.h"
#include "DatabaseTreeModel.h"
#include "DatabaseTreeViewControllerDelegate.h"
#include "NSMenuMakeSmall.h"
#include "NewConnectionWindowController.h"
#include "ServerDetailsSSHTableCellView.h"
#include "ColumnDetailsTableCellView.h"
#include "StaticQueryLoader.h"
#include "VTAlwaysVisibleUserNotification.h"
#include "VTAssert.h"
#include "VTDebounce.h"
#include "VTDispatch.h"
#include "VTFileBrowser.h"
#include "VTFilePanel.h"
#include "VTLineSpinner.h"
#include "VTLogHelper.h"
#include "VTOutlineView.h"
#include "VTQueryLoader.h"
#include "VTSSHTunnelModel.h"
#include "VTTableRowView.h"
#include "VTViewColoredBackground.h"

#include <QApplication>
#include <QClipboard>
#include <QCollator>
#include <QContextMenuEvent>
#include <QDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSaveFile>
#include <QSet>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <mutex>

namespace {

const QString EventName = QStringLiteral("DatabaseTreeViewController");
const QString HeaderCell = QStringLiteral("HeaderCell");
const QString DataCell = QStringLiteral("DataCell");
const char* const CellIdentifierProperty = "cellIdentifier";

// Cell factories by identifier, shared by all trees of the process; the mutex guards the table, so
// it must be held for each access.
struct CellPrototypes
{
    std::mutex mutex;
    QHash<QString, DatabaseTreeViewController::CellFactory> factories;
};

// The table is made on the first call, so a factory can be registered during static initialisation
// whatever the order of the units.
CellPrototypes& cellPrototypes()
{
    static CellPrototypes prototypes;
    return prototypes;
}

VTLogHelper& log()
{
    return VTLogHelper::sharedInstance();
}

void setTextColour(QLabel* label, const QColor& colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

// Gives an entry without a name a visible text, so its row is not blank.
QString orNil(const QString& text)
{
    return text.isEmpty() ? QStringLiteral("<nil>") : text;
}

// Shows the panel as a sheet on its window; `done` gets the chosen file, or an empty text
// for Cancel. The panel deletes itself once closed.
void openAsSheet(VTFilePanel* panel, std::function<void(const QString&)> done)
{
    panel->setWindowModality(Qt::WindowModal);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    // The file list is read in the finished handler, while the panel still exists; deletion on
    // close comes later through the event loop. An accepted panel without a file counts as Cancel.
    QObject::connect(panel, &QFileDialog::finished, panel, [panel, done = std::move(done)](int result) {
        const QStringList files = panel->selectedFiles();
        done(result == QDialog::Accepted && !files.isEmpty() ? files.first() : QString());
    });
    panel->open();
}

} // namespace

DatabaseTreeViewController::DatabaseTreeViewController(QObject* parent)
    : QObject(parent)
{
    // The panels and the file browser are reached through these function members, which the export
    // code calls without knowing what is behind them. They are all set before the view is built.
    m_saveFileChooser = [](QWidget* window, std::function<void(const QString&)> done) {
        auto* panel = new VTFilePanel(window, QStringLiteral("Save query"));
        panel->setAcceptMode(QFileDialog::AcceptSave);
        panel->setNameFilter(QStringLiteral("SQL (*.sql)"));
        panel->setDefaultSuffix(QStringLiteral("sql"));
        openAsSheet(panel, std::move(done));
    };
    m_fileRevealer = [](const QString& path) { VTFileBrowser::revealFile(path); };
    m_openFileChooser = [](QWidget* window, const QString& title, const QString& suffix, QWidget* accessory,
                           std::function<void(const QString&)> done) {
        auto* panel = new VTFilePanel(window, title);
        panel->setAcceptMode(QFileDialog::AcceptOpen);
        panel->setFileMode(QFileDialog::ExistingFile);
        // The suffix serves as both label and pattern: "csv" gives "CSV (*.csv)".
        panel->setNameFilter(QStringLiteral("%1 (*.%2)").arg(suffix.toUpper(), suffix));
        if (accessory)
            panel->setAccessoryView(accessory);
        openAsSheet(panel, std::move(done));
    };
    buildView();
}

// The outline's delegates are cleared before the view is deleted, so nothing sent during its
// destruction reaches a half-destroyed controller. The roots are shared and may outlive this
// object, so they must lose their pointer to it too. If the view has already been destroyed
// elsewhere, the pointer is null and the delete does nothing.
DatabaseTreeViewController::~DatabaseTreeViewController()
{
    if (m_databaseOutlineView) {
        m_databaseOutlineView->setMenuDelegate(nullptr);
        m_databaseOutlineView->setVtOutlineViewDelegate(nullptr);
    }
    for (const auto& root : m_databaseTreeEntries)
        root->setDelegate(nullptr);
    delete m_view.data();
}

// A second registration under the same identifier replaces the first. Cells already on screen keep
// their widget until prepareCellView() next has to make one for the row.
void DatabaseTreeViewController::registerCellPrototype(const QString& identifier, CellFactory factory)
{
    CellPrototypes& prototypes = cellPrototypes();
    std::lock_guard lock(prototypes.mutex);
    prototypes.factories.insert(identifier, std::move(factory));
}

// View -----------------------------------------------------------------------------------

void DatabaseTreeViewController::buildView()
{
    // The view starts without a parent; until it is put into a window, m_view->window() is the
    // view itself.
    m_view = new QWidget;
    m_view->setObjectName(QStringLiteral("DatabaseTreeViewController"));
    auto* layout = new QVBoxLayout(m_view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Two strips of equal height share one place in the layout. configureSearchView() shows one of
    // them and moves the search field and style button onto it, which is why neither gets a parent
    // here.
    m_coloredBackgroundView = new VTViewColoredBackground(m_view);
    m_coloredBackgroundView->setFixedHeight(26);
    m_vibrantBackgroundView = new QWidget(m_view);
    m_vibrantBackgroundView->setFixedHeight(26);
    m_searchField = new QLineEdit;
    m_searchField->setObjectName(QStringLiteral("searchField"));
    m_searchField->setPlaceholderText(QStringLiteral("Search"));
    m_searchField->setClearButtonEnabled(true);
    m_treeStyleButton = new QToolButton;
    m_treeStyleButton->setObjectName(QStringLiteral("treeStyleButton"));
    m_treeStyleButton->setIcon(VTDatabaseTreeEntry::databaseTreeImageNamed(QStringLiteral("DatabaseTree-Style")));
    m_treeStyleButton->setToolTip(QStringLiteral("Dark style"));
    m_treeStyleButton->setAutoRaise(true);
    m_treeStyleButton->setCheckable(true);
    layout->addWidget(m_coloredBackgroundView);
    layout->addWidget(m_vibrantBackgroundView);

    m_databaseOutlineView = new VTOutlineView(m_view);
    m_databaseOutlineView->setObjectName(QStringLiteral("databaseOutlineView"));
    m_databaseOutlineView->setHeaderHidden(true);
    m_databaseOutlineView->setUniformRowHeights(false);
    m_databaseOutlineView->setDragEnabled(true);
    m_databaseOutlineView->setDragDropMode(QAbstractItemView::DragOnly);
    m_databaseOutlineView->setDefaultDropAction(Qt::CopyAction);
    // A double click goes to the entry through onDoubleClickOutlineView(), which may toggle the
    // row. If the view expanded it as well, the two would cancel out.
    m_databaseOutlineView->setExpandsOnDoubleClick(false);
    m_databaseOutlineView->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(m_databaseOutlineView, 1);

    // The model calls back for its roots at every reload, so starting or ending a search needs
    // only a change of m_searchEntries and a reload, not another model.
    m_model = new DatabaseTreeModel([this] { return currentTreeEntries(); }, this);
    m_databaseOutlineView->setModel(m_model);
    m_databaseOutlineView->setMenuDelegate(this);
    m_databaseOutlineView->setVtOutlineViewDelegate(this);
    // Row views take their style from the outline when they are made, so a change of style has to
    // go through a reload to reach them.
    m_databaseOutlineView->setRowViewFactory([this](const QModelIndex&) {
        auto rowView = std::make_unique<VTTableRowView>();
        rowView->setIsDark(m_databaseOutlineView->isDark());
        rowView->setSelectionHighlightStyle(m_databaseOutlineView->selectionHighlightStyle());
        return rowView;
    });
    // The dark style is set before the signals are connected, so checking the button here does not
    // run onToggleTreeStyle() on a view that is still being built.
    m_databaseOutlineView->setIsDark(true);
    m_treeStyleButton->setChecked(true);

    connect(m_databaseOutlineView, &QTreeView::expanded, this, &DatabaseTreeViewController::outlineViewItemDidExpand);
    connect(m_databaseOutlineView, &QTreeView::collapsed, this, &DatabaseTreeViewController::outlineViewItemDidCollapse);
    // The selection model exists only once setModel() has run, and a later setModel() would bring
    // a new one without this connection.
    connect(m_databaseOutlineView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &DatabaseTreeViewController::outlineViewSelectionDidChange);
    connect(m_databaseOutlineView, &QAbstractItemView::doubleClicked, this,
            &DatabaseTreeViewController::onDoubleClickOutlineView);
    connect(m_databaseOutlineView, &VTOutlineView::rowsReloaded, this,
            &DatabaseTreeViewController::refreshCellViewsForRows);
    // textEdited, unlike textChanged, is not emitted by setText(), so filling the field from code
    // starts no search.
    connect(m_searchField, &QLineEdit::textEdited, this, &DatabaseTreeViewController::controlTextDidChange);
    connect(m_searchField, &QLineEdit::returnPressed, this, &DatabaseTreeViewController::onSearch);
    connect(m_treeStyleButton, &QToolButton::toggled, this, [this](bool checked) { onToggleTreeStyle(checked ? 1 : 0); });
    configureSearchView();
}

// Shows the strip that fits the current style and moves the search controls onto it. It must run
// after setIsDark(), because both the choice of strip and its colour are read from the outline.
void DatabaseTreeViewController::configureSearchView()
{
    const bool dark = m_databaseOutlineView->isDark();
    m_coloredBackgroundView->setVisible(dark);
    m_vibrantBackgroundView->setVisible(!dark);
    QWidget* strip = dark ? static_cast<QWidget*>(m_coloredBackgroundView) : m_vibrantBackgroundView;
    // On the first call the field has no parent, so the controls are always placed once. Later
    // calls with an unchanged style leave the layout alone.
    if (m_searchField->parentWidget() != strip) {
        // The style button goes with the search field, so that it stays on whichever
        // strip is shown.
        delete strip->layout();
        // A widget takes only one layout, so the strip's old one was deleted first. Adding the
        // controls to the new layout also makes the strip their parent.
        auto* stripLayout = new QHBoxLayout(strip);
        stripLayout->setContentsMargins(2, 0, 2, 0);
        stripLayout->setSpacing(2);
        stripLayout->addWidget(m_searchField, 1);
        stripLayout->addWidget(m_treeStyleButton);
    }
    m_coloredBackgroundView->setBackgroundColor(m_databaseOutlineView->outlineViewColor());
    m_view->update();
}

// A state of 1 means dark and any other value light. The reload is needed because text colours are
// written into each cell by prepareCellView(); changing the outline's style alone would leave the
// old colours in the labels.
void DatabaseTreeViewController::onToggleTreeStyle(int state)
{
    // Called directly too: the button follows.
    const QSignalBlocker quiet(m_treeStyleButton);
    m_treeStyleButton->setChecked(state == 1);
    m_databaseOutlineView->setIsDark(state == 1);
    reloadData();
    configureSearchView();
}

bool DatabaseTreeViewController::becomeFirstResponder()
{
    m_databaseOutlineView->setFocus(Qt::OtherFocusReason);
    return true;
}

// Clearing the selection runs outlineViewSelectionDidChange(), so the delegate is told that no
// connection is selected.
void DatabaseTreeViewController::deselectAll()
{
    m_databaseOutlineView->clearSelection();
}

void DatabaseTreeViewController::reloadData()
{
    reloadOutline();
}

// An engaged but empty m_searchEntries means a search without matches and shows an empty tree;
// only a reset one means that no search is on.
const VTDatabaseTreeEntry::Entries& DatabaseTreeViewController::currentTreeEntries() const
{
    return m_searchEntries ? *m_searchEntries : m_databaseTreeEntries;
}

NewConnectionWindowController* DatabaseTreeViewController::connectionWindowViewController() const
{
    return m_connectionWindowViewController.data();
}

// Looks for a visible modal dialog among the descendants of the tree's window. Both menu paths ask
// this first, so no command can start while a sheet is waiting for an answer.
bool DatabaseTreeViewController::hasSheetOpen() const
{
    const QWidget* window = m_view->window();
    for (const QDialog* dialog : window->findChildren<QDialog*>())
        if (dialog->isVisible() && dialog->windowModality() != Qt::NonModal)
            return true;
    return false;
}

// Rows and cells ---------------------------------------------------------------------------

void DatabaseTreeViewController::reloadOutline()
{
    // The order matters. The reset drops expansion, selection and cell widgets, so the scroll
    // position is read first; rows are reopened before cells are made, so that the reopened ones
    // get cells too; and scrolling back comes last, when the content has its full height again.
    // The selection is not restored here: a caller that wants to keep it saves the row and calls
    // selectRow().
    const QPoint origin = m_databaseOutlineView->scrollOrigin();
    m_model->reload();
    reexpandRows();
    refreshCellViews();
    m_databaseOutlineView->scrollToOrigin(origin);
}

void DatabaseTreeViewController::reexpandRows()
{
    // A reset forgets what was expanded; the entries remember it. Expanding adds rows, so
    // the count is read again after every step.
    for (int row = 0; row < m_databaseOutlineView->numberOfRows(); ++row) {
        // With two roots, the first expanded and holding three closed children, the loop starts
        // with 2 rows and goes on over 5, so an expanded child is reached right after its parent.
        const QModelIndex index = m_databaseOutlineView->itemAtRow(row);
        const VTDatabaseTreeEntry* entry = DatabaseTreeModel::entry(index);
        if (entry && entry->expanded() && !m_databaseOutlineView->isExpanded(index))
            m_databaseOutlineView->expand(index);
    }
}

void DatabaseTreeViewController::refreshCellViews()
{
    QList<int> rows;
    const int count = m_databaseOutlineView->numberOfRows();
    for (int row = 0; row < count; ++row)
        rows << row;
    refreshCellViewsForRows(rows);
}

// Rows the view has no item for are skipped, so a caller may pass on a row that has just
// disappeared.
void DatabaseTreeViewController::refreshCellViewsForRows(const QList<int>& rows)
{
    for (int row : rows) {
        const QModelIndex index = m_databaseOutlineView->itemAtRow(row);
        if (index.isValid())
            prepareCellView(index, row);
    }
}

// Gives one row its widget and fills it from the entry. The existing widget is kept when it is
// still of the right kind; otherwise a new one is made by the registered factory or from the
// built-in kinds. Texts, colours, image, spinner and menu button are then set on every call, so
// calling it again is how a row is brought up to date.
void DatabaseTreeViewController::prepareCellView(const QModelIndex& index, int row)
{
    const auto entry = m_model->sharedEntry(index);
    if (!entry)
        return;
    const QString identifier = entry->tableCellIdentifier();
    auto* cell = qobject_cast<VTTableCellView*>(m_databaseOutlineView->indexWidget(index));
    // A header cell has two forms, with and without the SSH line, under the same identifier, so
    // the identifier alone cannot tell whether the widget still fits.
    const bool wantsSSH = identifier == HeaderCell && entry->databaseConnectionDetails()
                          && entry->databaseConnectionDetails()->sshTunnelModel();
    const bool reusable = cell && cell->property(CellIdentifierProperty).toString() == identifier
                          && (identifier != HeaderCell || wantsSSH == bool(qobject_cast<ServerDetailsSSHTableCellView*>(cell)));
    if (!reusable) {
        // The factory is copied under the lock and called after it is released, so a factory that
        // itself registers a cell does not deadlock on the mutex.
        CellFactory factory;
        {
            CellPrototypes& prototypes = cellPrototypes();
            std::lock_guard lock(prototypes.mutex);
            factory = prototypes.factories.value(identifier);
        }
        if (factory)
            cell = factory();
        else if (identifier == HeaderCell)
            cell = wantsSSH ? new ServerDetailsSSHTableCellView : new ServerDetailsTableCellView;
        else
            cell = new VTTableCellView;
        cell->setProperty(CellIdentifierProperty, identifier);
        cell->setAutoFillBackground(false);
        // Each new cell gets one hidden spinner as a direct child; showSpinner() and
        // isSpinnerShown() find it by that relation.
        auto* spinner = new VTLineSpinner(cell);
        spinner->setObjectName(QStringLiteral("spinner"));
        spinner->hide();
        // The view takes ownership of the widget and disposes of the one it had for this index.
        m_databaseOutlineView->setIndexWidget(index, cell);
    }

    // The colour follows the entry's own flag, not the view's selection, so the flag must be
    // changed before the row is refreshed.
    const bool selected = entry->isSelected();
    const QColor mainColour = m_databaseOutlineView->mainTextColor();
    const QColor detailColour = m_databaseOutlineView->detailTextColor(selected);
    if (identifier == HeaderCell) {
        if (auto* server = qobject_cast<ServerDetailsTableCellView*>(cell)) {
            server->serverHostTextField()->setText(orNil(entry->displayName()).toUpper());
            server->serverVersionTextField()->setText(entry->details());
            setTextColour(server->serverHostTextField(), mainColour);
            setTextColour(server->serverVersionTextField(), detailColour);
        }
        if (auto* ssh = qobject_cast<ServerDetailsSSHTableCellView*>(cell)) {
            const auto& tunnel = entry->databaseConnectionDetails()->sshTunnelModel();
            // A stored port of 0 stands for the standard SSH port: host "gate" with port 0 reads
            // "via SSH gate:22", with port 2200 "via SSH gate:2200".
            const int port = tunnel->sshPort() == 0 ? 22 : int(tunnel->sshPort());
            ssh->serverSSHTextField()->setText(QStringLiteral("via SSH %1:%2").arg(tunnel->sshHost()).arg(port));
            setTextColour(ssh->serverSSHTextField(), detailColour);
        }
    } else {
        setTextColour(cell->textField(), mainColour);
        if (auto* column = qobject_cast<ColumnDetailsTableCellView*>(cell)) {
            setTextColour(column->columnNameTextField(), mainColour);
            setTextColour(column->columnDetailsTextField(), detailColour);
        }
    }
    // prepareCell() is called for header rows as well, since it stands first in the condition. Its
    // false result asks for the default texts, which header rows already got above.
    if (!entry->prepareCell(cell) && identifier != HeaderCell) {
        if (auto* column = qobject_cast<ColumnDetailsTableCellView*>(cell)) {
            column->columnNameTextField()->setText(orNil(entry->displayName()));
            column->columnDetailsTextField()->setText(entry->details());
        } else {
            cell->textField()->setText(orNil(entry->displayName()));
        }
    }

    // A loading entry that is collapsed shows its image, not the spinner.
    showSpinner(cell, entry->isLoadingAsync() && entry->expanded());
    cell->imageView()->setPixmap(entry->image().isNull() ? QPixmap() : entry->image().pixmap(16, 16));

    // The button is made once per cell and found again on later calls; a second one would add
    // another click handler and open the menu twice.
    auto* button = cell->findChild<QToolButton*>(QString(), Qt::FindDirectChildrenOnly);
    if (!button) {
        button = new QToolButton(cell);
        // The layout is activated first because a new cell has not been laid out yet and the image
        // would have no useful position. With an image at x 10 the button starts at x 6 and, being
        // 27 wide, ends at x 32.
        cell->layout()->activate();
        const QRect image = cell->imageView()->geometry();
        button->setGeometry(image.x() - 4, image.y(), 27, image.height());
        button->setIcon(VTDatabaseTreeEntry::databaseTreeImageNamed(QStringLiteral("VTOutlineViewContextDropdown")));
        button->setAutoRaise(true);
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        connect(button, &QToolButton::clicked, this, [this, button] { displayContextMenuForOutlineView(button); });
    }
    // The object name carries the row number to displayContextMenuForOutlineView(). It is written
    // on every refresh, because expanding or collapsing rows above changes the number.
    button->setObjectName(QString::number(row));
    button->setVisible(row == m_databaseOutlineView->mouseOverRow());
}

// Swaps a cell between its image and its spinner; exactly one of them is meant to show. A cell
// without a spinner just has its image hidden or shown.
void DatabaseTreeViewController::showSpinner(VTTableCellView* cell, bool show) const
{
    auto* spinner = cell->findChild<VTLineSpinner*>(QString(), Qt::FindDirectChildrenOnly);
    if (show) {
        cell->imageView()->hide();
        if (spinner) {
            spinner->setColor(m_databaseOutlineView->isDark() ? Qt::white : Qt::black);
            spinner->setLineWidth(1);
            spinner->setLineLength(6);
            spinner->setInnerMargin(4);
            spinner->setNumberOfLines(6);
            cell->layout()->activate();
            // The spinner is centred on the place of the image: a 16 by 16 image at (10, 4) has
            // its centre at (17, 11), which puts the 20 by 20 area at (8, 2).
            QRect area(0, 0, 20, 20);
            area.moveCenter(cell->imageView()->geometry().center());
            spinner->setGeometry(area);
            spinner->startAnimation();
            spinner->show();
            spinner->raise();
        }
    } else {
        cell->imageView()->show();
        if (spinner) {
            spinner->stopAnimation();
            spinner->hide();
        }
    }
}

// Tests isHidden() rather than isVisible(), so the answer does not depend on whether the window
// itself is on screen. A null cell gives false.
bool DatabaseTreeViewController::isSpinnerShown(const VTTableCellView* cell)
{
    const auto* spinner = cell ? cell->findChild<VTLineSpinner*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    return spinner && !spinner->isHidden() && spinner->isAnimating();
}

// Null when the entry is not in the model or lies under a collapsed parent, and so has no row now.
VTTableCellView* DatabaseTreeViewController::cellViewForEntry(const VTDatabaseTreeEntry* entry) const
{
    const QModelIndex index = m_model->indexOf(entry);
    if (!index.isValid() || m_databaseOutlineView->rowForItem(index) < 0)
        return nullptr;
    return qobject_cast<VTTableCellView*>(m_databaseOutlineView->indexWidget(index));
}

// Expansion and loading ------------------------------------------------------------------

void DatabaseTreeViewController::outlineViewItemDidExpand(const QModelIndex& index)
{
    // Both a click on the expander and expand() from code end here, so this is where the entry is
    // told to load and its flag is set. The refresh gives the newly shown rows their cells, as
    // expanding alone creates none.
    const auto entry = m_model->sharedEntry(index);
    if (!entry)
        return;
    entry->loadEntriesAsync(false);
    entry->setExpanded(true);
    refreshCellViews();
}

void DatabaseTreeViewController::outlineViewItemDidCollapse(const QModelIndex& index)
{
    const auto entry = m_model->sharedEntry(index);
    if (!entry)
        return;
    // The flag is cleared so that the next reload does not reopen the row and prepareCellView()
    // shows no spinner for it, even if its load is still running.
    hideSpinnersBelow(entry.get());
    entry->setExpanded(false);
    refreshCellViews();
}

// Goes down the tree and stops at the first entry without a cell on screen, which also ends the
// recursion at the leaves.
void DatabaseTreeViewController::hideSpinnersBelow(const VTDatabaseTreeEntry* entry)
{
    VTTableCellView* cell = cellViewForEntry(entry);
    if (!cell)
        return;
    showSpinner(cell, false);
    const QModelIndex index = m_model->indexOf(entry);
    for (int row = 0; row < m_model->rowCount(index); ++row)
        hideSpinnersBelow(DatabaseTreeModel::entry(m_model->index(row, 0, index)));
}

void DatabaseTreeViewController::collapseWithDescendants(const QModelIndex& index)
{
    // Children go before their parent, so the whole branch is closed from the bottom up.
    for (int row = 0; row < m_model->rowCount(index); ++row)
        collapseWithDescendants(m_model->index(row, 0, index));
    if (m_databaseOutlineView->isExpanded(index))
        m_databaseOutlineView->collapse(index);
    // The collapsed signal clears the flag only for rows the view had open. An entry hidden under
    // a closed parent may still be flagged, and reexpandRows() would open it again.
    if (VTDatabaseTreeEntry* entry = DatabaseTreeModel::entry(index))
        entry->setExpanded(false);
}

void DatabaseTreeViewController::expandEntry(const VTDatabaseTreeEntry* entry)
{
    const QModelIndex index = m_model->indexOf(entry);
    if (index.isValid())
        m_databaseOutlineView->expand(index);
}

// Only the view is changed here; its expanded and collapsed signals then update the entry's flag.
// An entry that is not shown is ignored.
void DatabaseTreeViewController::toggleTreeNodeExpanded(VTDatabaseTreeEntry* entry)
{
    const QModelIndex index = m_model->indexOf(entry);
    if (!index.isValid())
        return;
    if (m_databaseOutlineView->isExpanded(index))
        m_databaseOutlineView->collapse(index);
    else
        m_databaseOutlineView->expand(index);
}

void DatabaseTreeViewController::databaseTreeEntryDidBeginLoading(VTDatabaseTreeEntry* entry)
{
    // The caller may be on a loading thread and the entry may be dropped before the main thread
    // gets to the block, so only a weak pointer travels with it and the block does nothing when
    // the entry has gone.
    std::weak_ptr<VTDatabaseTreeEntry> weakEntry = entry->weak_from_this();
    VTDispatch::main(
        [this, weakEntry] {
            const auto loading = weakEntry.lock();
            if (!loading)
                return;
            log().logMessage(QStringLiteral("Started reloading (%@,%@)"),
                             QString::fromLatin1(typeid(*loading).name()), loading->displayName());
            // The reset drops the selection, so the row number is taken before the reload and
            // selected again after it.
            const int selected = m_databaseOutlineView->selectedRow();
            reloadOutline();
            if (selected >= 0)
                selectRow(selected);
            log().logMessage(QStringLiteral("Finished reloading"));
        },
        this);
}

// The reload is what makes the loaded children visible, since the model keeps its old lists until
// then. As in the report of the start, the work runs on the main thread with a weak pointer to the
// entry.
void DatabaseTreeViewController::databaseTreeEntryDidFinishLoading(VTDatabaseTreeEntry* entry)
{
    log().logMessage(QStringLiteral("Entry loaded: %@"), entry->displayName());
    std::weak_ptr<VTDatabaseTreeEntry> weakEntry = entry->weak_from_this();
    VTDispatch::main(
        [this, weakEntry] {
            const auto loaded = weakEntry.lock();
            if (!loaded)
                return;
            const int selected = m_databaseOutlineView->selectedRow();
            reloadOutline();
            if (selected >= 0) {
                if (loaded->expanded())
                    expandEntry(loaded.get());
                selectRow(selected);
            }
            // The first server root to finish loading uses up the flag, whatever it holds. With a
            // single child that child is opened at once; with two or more, none is opened here.
            if (m_firstLoad && dynamic_cast<DatabaseTreeEntryServerRoot*>(loaded.get())) {
                m_firstLoad = false;
                if (loaded->childEntries().size() == 1)
                    expandEntry(loaded->childEntries().first().get());
            }
        },
        this);
}

std::unique_ptr<DatabaseTreeContextHelper>
DatabaseTreeViewController::databaseTreeContextHelperForEntry(VTDatabaseTreeEntry* entry)
{
    if (!entry || !entry->databaseConnectionDetails()) {
        log().logMessage(QStringLiteral("databaseTreeContextHelperForEntry database connection is null."));
        return nullptr;
    }
    return entry->databaseConnectionDetails()->createDatabaseTreeContextHelper(this);
}

void DatabaseTreeViewController::onDoubleClickOutlineView()
{
    const auto entry = currentlySelectedDatabaseTreeEntry();
    if (!entry)
        return;
    // The entry toggles itself when it can have children.
    entry->onDoubleClicked();
}

// Closes the whole branch and loads it anew, then brings back the entry's own expansion but not
// that of its descendants. Null is ignored, and an entry without a row is loaded all the same.
void DatabaseTreeViewController::refreshDatabaseTreeItem(const std::shared_ptr<VTDatabaseTreeEntry>& entry)
{
    if (!entry)
        return;
    const bool wasExpanded = entry->expanded();
    const QModelIndex index = m_model->indexOf(entry.get());
    if (index.isValid())
        collapseWithDescendants(index);
    // Collapsing has just cleared the flag. It is put back before the load starts, because the
    // reloads that the loading reports trigger reopen the row from it.
    entry->setExpanded(wasExpanded);
    const bool loading = entry->loadEntriesAsync(true);
    // While a load is running, its reports reload the outline and reopen the row; only without one
    // must the row be opened here.
    if (wasExpanded && !loading)
        expandEntry(entry.get());
}

// Connections ------------------------------------------------------------------------------

void DatabaseTreeViewController::initializeWithConnectionDetails(const std::shared_ptr<DatabaseConnectionDetails>& details)
{
    // Adds a root for the connection. The root is fully set up, with this tree as its delegate,
    // before it joins the list. It holds a copy of the details, so later edits by the caller do
    // not reach the tree.
    VT_ASSERT(details != nullptr, "ConnectionDetails cannot be nil.");
    const std::shared_ptr<DatabaseTreeEntryServerRoot> root = details->createRootDatabaseTreeNode();
    root->setDisplayName(details->host());
    root->setCanHaveChildren(true);
    root->setImage(VTDatabaseTreeEntry::databaseTreeImageNamed(QStringLiteral("DatabaseTree-Database")));
    root->setDelegate(this);
    root->setDatabaseConnectionDetails(details->copy());
    VTDatabaseTreeEntry::Entries roots = m_databaseTreeEntries;
    roots << root;
    m_databaseTreeEntries = roots;
    // Expanding the new root is what starts its load. The root may be disconnected before the
    // block runs, hence the weak pointer. While a search is shown the root is not in the model,
    // and expandEntry() does nothing.
    std::weak_ptr<VTDatabaseTreeEntry> weakRoot = root;
    VTDispatch::main(
        [this, weakRoot] {
            reloadOutline();
            if (const auto added = weakRoot.lock())
                expandEntry(added.get());
        },
        this);
}

void DatabaseTreeViewController::openConnectionDialog()
{
    // Returns at once; the connection is added later, from the sheet's completion.
    VT_ASSERT(VTDispatch::isMainThread(), "openConnectionDialog must be called on the main thread.");
    const QString applicationName = QGuiApplication::applicationDisplayName();
    auto* sheet = new NewConnectionWindowController(m_view->window());
    m_connectionWindowViewController = sheet;
    QPointer<NewConnectionWindowController> guard(sheet);
    sheet->beginSheetModalForWindow(m_view->window(), [this, guard, applicationName](qint64 code) {
        // Only code 1 goes on to connect. The sheet is checked because the details are read from
        // it, and it may be gone by then.
        if (code != 1 || !guard)
            return;
        const auto details = guard->databaseConnectionDetails();
        if (!details)
            return;
        // The three values are filled in by a single arg() call, so a user name that happens to
        // contain "%3" is left as it is. For user "sa" on host "db1" the title ends in ": sa@db1".
        m_view->window()->setWindowTitle(
            QStringLiteral("%1: %2@%3").arg(applicationName, details->username(), details->host()));
        initializeWithConnectionDetails(details);
    });
}

// Gives one element per real root, also while a search is shown; these are the roots' own details,
// not copies, and an element is null when its root has none.
QList<std::shared_ptr<DatabaseConnectionDetails>> DatabaseTreeViewController::allConnections() const
{
    QList<std::shared_ptr<DatabaseConnectionDetails>> connections;
    for (const auto& root : m_databaseTreeEntries)
        connections << root->databaseConnectionDetails();
    return connections;
}

// Collects the database names of each root that fits the given connection. Null details give an
// empty list, and names from several fitting roots are joined without removing duplicates.
QStringList DatabaseTreeViewController::databasesForConnection(const std::shared_ptr<DatabaseConnectionDetails>& details) const
{
    QStringList names;
    if (!details)
        return names;
    for (const auto& root : m_databaseTreeEntries) {
        const auto& rootDetails = root->databaseConnectionDetails();
        auto* server = dynamic_cast<DatabaseTreeEntryServerRoot*>(root.get());
        if (!rootDetails || !server)
            continue;
        // The comparison uses the root's details with an empty database name. The name is cleared
        // on a copy, because the root's own details must stay as they are.
        const auto withoutDatabase = rootDetails->copy();
        withoutDatabase->setDatabase(QString());
        if (details->isEqualToDatabaseConnectionDetails(*withoutDatabase))
            names << server->allDatabaseNames();
    }
    // Sorted by the rules of the locale without regard to case, so "beta", "Alpha" becomes
    // "Alpha", "beta". The stable sort keeps names that compare equal in the order they were
    // found.
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(names.begin(), names.end(),
                     [&collator](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
    return names;
}

std::shared_ptr<VTDatabaseTreeEntry> DatabaseTreeViewController::currentlySelectedDatabaseTreeEntry() const
{
    return m_model->sharedEntry(m_databaseOutlineView->selectedItem());
}

// Returns a copy, so the caller may change it without touching the entry; null without a selection
// or a connection.
std::shared_ptr<DatabaseConnectionDetails> DatabaseTreeViewController::connectionDetailsForSelectedEntry() const
{
    const auto entry = currentlySelectedDatabaseTreeEntry();
    return entry && entry->databaseConnectionDetails() ? entry->databaseConnectionDetails()->copy() : nullptr;
}

// Row 0 is the first root shown, which during a search is the first root with matches.
std::shared_ptr<DatabaseConnectionDetails> DatabaseTreeViewController::connectionDetailsForRootEntry() const
{
    const auto entry = m_model->sharedEntry(m_databaseOutlineView->itemAtRow(0));
    return entry && entry->databaseConnectionDetails() ? entry->databaseConnectionDetails()->copy() : nullptr;
}

// Prefers the details of the first root's first child and falls back to the root's own while it
// has no children. An empty tree gives null, since the cast of a null entry fails too.
std::shared_ptr<DatabaseConnectionDetails> DatabaseTreeViewController::connectionDetailsFirstDatabase() const
{
    const auto entry = m_model->sharedEntry(m_databaseOutlineView->itemAtRow(0));
    if (!dynamic_cast<DatabaseTreeEntryServerRoot*>(entry.get()))
        return nullptr;
    const auto& children = entry->childEntries();
    const auto& details = children.isEmpty() ? entry->databaseConnectionDetails()
                                             : children.first()->databaseConnectionDetails();
    return details ? details->copy() : nullptr;
}

// Climbs the model's indexes to the top. During a search that is the search copy, not the real
// root. An entry without an index is returned unchanged.
std::shared_ptr<VTDatabaseTreeEntry> DatabaseTreeViewController::rootOf(const std::shared_ptr<VTDatabaseTreeEntry>& entry) const
{
    QModelIndex index = m_model->indexOf(entry.get());
    while (index.parent().isValid())
        index = index.parent();
    return index.isValid() ? m_model->sharedEntry(index) : entry;
}

void DatabaseTreeViewController::disconnectFromServer()
{
    VT_ASSERT(VTDispatch::isMainThread(), "disconnectFromServer must be called on the main thread.");
    const auto selected = currentlySelectedDatabaseTreeEntry();
    if (!selected)
        return;
    // A table or database row disconnects the whole connection it belongs to.
    const auto shown = rootOf(selected);
    const auto& details = shown->databaseConnectionDetails();
    log().logMessage(QStringLiteral("DatabaseTreeViewController - Disconnect from server (%@)."),
                     details ? details->description() : QStringLiteral("(null)"));
    // While a search is shown the row is a copy of its root: the root of the same
    // connection goes with it.
    auto sameConnection = [&details](const std::shared_ptr<VTDatabaseTreeEntry>& root) {
        return details && root->databaseConnectionDetails()
               && root->databaseConnectionDetails()->description() == details->description();
    };
    // Outside a search the shown root is the one in the list. During a search the copy is not in
    // it, so the first root with the same connection description is taken; null when there is
    // none.
    std::shared_ptr<VTDatabaseTreeEntry> removed;
    if (m_databaseTreeEntries.contains(shown))
        removed = shown;
    else if (const auto it = std::find_if(m_databaseTreeEntries.cbegin(), m_databaseTreeEntries.cend(), sameConnection);
             it != m_databaseTreeEntries.cend())
        removed = *it;
    VTDatabaseTreeEntry::Entries roots = m_databaseTreeEntries;
    roots.removeAll(removed);
    if (m_searchEntries)
        m_searchEntries->removeAll(shown);
    // Idle clients of the connection (of its databases too) would only wait to time out,
    // unless another root shows the same connection.
    QSet<QString> descriptions;
    // Walks the entry and all children it holds, because a database entry can have a connection
    // description of its own. The set keeps each description once, although the shown copy and the
    // real root are both walked.
    std::function<void(const VTDatabaseTreeEntry&)> collect = [&](const VTDatabaseTreeEntry& entry) {
        if (entry.databaseConnectionDetails())
            descriptions.insert(entry.databaseConnectionDetails()->description());
        for (const auto& child : entry.childEntries())
            collect(*child);
    };
    collect(*shown);
    if (removed)
        collect(*removed);
    m_databaseTreeEntries = roots;
    // The test runs on the list without the removed root. If a second root for the same connection
    // is left, the pool keeps its clients for it.
    if (details && std::none_of(roots.cbegin(), roots.cend(), sameConnection))
        for (const QString& description : std::as_const(descriptions))
            DatabaseConnectionPool::removeConnections(description);
    // The local shared pointers keep both roots alive up to here, although the lists have let them
    // go. Outside a search they are the same object, which is cleaned up just once.
    shown->cleanup();
    if (removed && removed != shown)
        removed->cleanup();
    reloadOutline();
}

// Selection --------------------------------------------------------------------------------

void DatabaseTreeViewController::selectRow(int row)
{
    m_databaseOutlineView->selectRowIndexes({row}, false);
}

// Runs while the view still reports the old selection, so the entry found here is the one being
// left. Its flag is cleared before the refresh, which then draws it in the unselected colour.
bool DatabaseTreeViewController::outlineViewSelectionWillChange(VTOutlineView*)
{
    const QModelIndex selected = m_databaseOutlineView->selectedItem();
    if (VTDatabaseTreeEntry* entry = DatabaseTreeModel::entry(selected)) {
        entry->setIsSelected(false);
        refreshCellViewsForRows({m_databaseOutlineView->rowForItem(selected)});
    }
    return true;
}

void DatabaseTreeViewController::outlineViewSelectionDidChange()
{
    const QModelIndex selected = m_databaseOutlineView->selectedItem();
    const auto entry = m_model->sharedEntry(selected);
    // Clicking elsewhere clears the selection without the will-change message.
    for (const auto& root : currentTreeEntries())
        if (root.get() != entry.get() && root->isSelected())
            root->setIsSelected(false);
    if (!entry) {
        // Forgetting the description lets the same connection be reported again.
        m_databaseConnectionDetailsDescription.clear();
        if (m_delegate)
            m_delegate->selectedConnectionChanged(nullptr);
        return;
    }
    const auto& details = entry->databaseConnectionDetails();
    const QString description = details ? details->description() : QString();
    // The delegate hears only of a change of connection: moving between two tables with the same
    // description reports nothing. An entry without details has an empty description, which equals
    // the cleared state and so is not reported after an empty selection.
    if (description != m_databaseConnectionDetailsDescription) {
        m_databaseConnectionDetailsDescription = description;
        if (m_delegate)
            m_delegate->selectedConnectionChanged(details);
    }
    // The flag comes before the refresh, as prepareCellView() takes the detail colour from it.
    entry->setIsSelected(true);
    refreshCellViewsForRows({m_databaseOutlineView->rowForItem(selected)});
}

// The entry decides what the key does; without a selection there is only a beep. The same holds
// for outlineViewCmdRight().
bool DatabaseTreeViewController::outlineViewCmdDown(VTOutlineView*)
{
    if (const auto entry = currentlySelectedDatabaseTreeEntry())
        entry->cmdDown();
    else
        QApplication::beep();
    return true;
}

bool DatabaseTreeViewController::outlineViewCmdRight(VTOutlineView*)
{
    if (const auto entry = currentlySelectedDatabaseTreeEntry())
        entry->cmdRight();
    else
        QApplication::beep();
    return true;
}

void DatabaseTreeViewController::outlineViewWantsSearchPanel(VTOutlineView*)
{
    m_searchField->setFocus(Qt::ShortcutFocusReason);
}

// Search -----------------------------------------------------------------------------------

void DatabaseTreeViewController::controlTextDidChange()
{
    // Typing reaches updateSearchResults() through VTDebounce, whereas Return calls it directly
    // from onSearch().
    VTDebounce::perform(this, QStringLiteral("updateSearchResults"), 300, [this] { updateSearchResults(); });
}

void DatabaseTreeViewController::onSearch()
{
    log().logEvent(EventName, {{QStringLiteral("Action"), QStringLiteral("onSearch")}});
    updateSearchResults();
    reloadOutline();
}

// Replaces the shown roots by copies that hold only what matches the field's text, or goes back to
// the real roots when it is empty. Those kept their expanded flags, so the tree reopens as it was
// before the search.
void DatabaseTreeViewController::updateSearchResults()
{
    VT_ASSERT(VTDispatch::isMainThread(), "UpdateSearchResults must be called on the main thread.");
    const QString text = m_searchField->text();
    log().logMessage(QStringLiteral("Database tree - searching for [%@]"), text);
    if (text.isEmpty()) {
        m_searchEntries.reset();
        reloadOutline();
    } else {
        VTDatabaseTreeEntry::Entries kept;
        // Each search starts from the real roots, not from the last results, so shortening the
        // text brings entries back.
        for (const auto& root : m_databaseTreeEntries) {
            auto* server = dynamic_cast<DatabaseTreeEntryServerRoot*>(root.get());
            if (!server)
                continue;
            const auto copy = server->copyWithSearchResults(text);
            if (copy && copy->hasChildEntries())
                kept << copy;
        }
        m_searchEntries = kept;
        // Cleared explicitly, because a model reset empties the selection without a signal and the
        // delegate would keep the old connection.
        deselectAll();
        reloadOutline();
        // Opens the copies two levels deep, so entries on the third level, such as tables below a
        // database below the root, are visible without a click.
        for (const auto& root : kept) {
            expandEntry(root.get());
            for (const auto& child : root->childEntries())
                expandEntry(child.get());
        }
    }
    log().logMessage(QStringLiteral("Database tree - finished search."));
}

// Menus ------------------------------------------------------------------------------------

QMenu* DatabaseTreeViewController::menuForEvent(QContextMenuEvent* event)
{
    // Returns the menu for a right click, or null for none. The controller keeps ownership, and
    // the pointer is good until the next menu replaces it.
    if (hasSheetOpen()) {
        log().logMessage(QStringLiteral("menuForEvent exiting. There is currently a sheet open."));
        return nullptr;
    }
    // Requests from the keyboard carry no row position to rely on, so only those made with the
    // mouse are answered.
    if (!event || event->reason() != QContextMenuEvent::Mouse)
        return nullptr;
    becomeFirstResponder();
    const int row = m_databaseOutlineView->rowAtPoint(event->pos());
    const QModelIndex index = m_databaseOutlineView->itemAtRow(row);
    if (const auto entry = m_model->sharedEntry(index)) {
        // The row is selected before its menu is built, since the query commands use the selected
        // entry and would otherwise act on an earlier one.
        selectRow(row);
        m_contextMenu = entry->menu();
    } else {
        // A click outside the rows still offers a way to connect, which an empty tree depends on.
        m_contextMenu = std::make_unique<QMenu>(QStringLiteral("Root"));
        QAction* connectItem = m_contextMenu->addAction(QStringLiteral("Connect"));
        connect(connectItem, &QAction::triggered, this, [this] { openConnectionDialog(); });
    }
    if (!m_contextMenu)
        return nullptr;
    MakeSmall::makeSmall(m_contextMenu.get());
    log().logEvent(EventName, {{QStringLiteral("Action"), QStringLiteral("DisplayContext")},
                               {QStringLiteral("From"), QStringLiteral("menuForEvent")}});
    return m_contextMenu.get();
}

void DatabaseTreeViewController::displayContextMenuForOutlineView(QAbstractButton* sender)
{
    if (hasSheetOpen()) {
        log().logMessage(QStringLiteral("displayContextMenuForOutlineView exiting. There is currently a sheet open."));
        return;
    }
    if (!sender)
        return;
    // The row comes from the button's object name, where prepareCellView() wrote it.
    const int row = sender->objectName().toInt();
    selectRow(row);
    const QModelIndex index = m_databaseOutlineView->itemAtRow(row);
    const auto entry = m_model->sharedEntry(index);
    if (!entry)
        return;
    m_contextMenu = entry->menu();
    if (!m_contextMenu)
        return;
    // visualRect() is in viewport coordinates, so the viewport does the mapping to the screen. A
    // row starting at x 20 with its bottom at 43 puts the menu at (35, 48), just below it.
    const QRect frame = m_databaseOutlineView->visualRect(index);
    const QPoint location(frame.x() + 15, frame.bottom() + 5);
    MakeSmall::makeSmall(m_contextMenu.get());
    // popup() returns while the menu is still open, so the menu must be held by a member and not
    // by this function.
    m_contextMenu->popup(m_databaseOutlineView->viewport()->mapToGlobal(location));
    log().logEvent(EventName, {{QStringLiteral("Action"), QStringLiteral("DisplayContext")},
                               {QStringLiteral("From"), QStringLiteral("IconDropdown")}});
}

// Query commands ---------------------------------------------------------------------------

void DatabaseTreeViewController::openQueryTab(const std::shared_ptr<VTQueryLoader>& loader, bool execute)
{
    // Whatever entry built the item, the tab gets the selected row's connection.
    const auto entry = currentlySelectedDatabaseTreeEntry();
    // Every query tab command passes through here. Without a selected entry or a delegate it does
    // nothing.
    if (entry && m_delegate)
        m_delegate->addNewQueryTabWithLoader(this, loader, entry->databaseConnectionDetails(), execute);
}

void DatabaseTreeViewController::addQueryTab(const QString& query, const QString& senderName)
{
    // Checked before logging, so a command that will open no tab leaves no log line; the sender's
    // name is used only for the log.
    if (!currentlySelectedDatabaseTreeEntry())
        return;
    log().logMessage(QStringLiteral("Sender: %@"), senderName);
    openQueryTab(std::make_shared<StaticQueryLoader>(query), false);
}

void DatabaseTreeViewController::executeQueryTab(const QString& query)
{
    openQueryTab(std::make_shared<StaticQueryLoader>(query), true);
}

void DatabaseTreeViewController::addQueryTabWithQueryLoader(const std::shared_ptr<VTQueryLoader>& loader)
{
    openQueryTab(loader, false);
}

void DatabaseTreeViewController::addAndExecuteQueryTabWithQueryLoader(const std::shared_ptr<VTQueryLoader>& loader)
{
    openQueryTab(loader, true);
}

// Common part of the exports: loads the text for the selected entry's connection and hands it to
// onLoaded on the main thread. Without a selection or loader, or when loading fails, onLoaded is
// never called.
void DatabaseTreeViewController::loadQuery(const std::shared_ptr<VTQueryLoader>& loader,
                                           std::function<void(const QString&)> onLoaded)
{
    const auto entry = currentlySelectedDatabaseTreeEntry();
    if (!entry || !loader)
        return;
    QPointer<DatabaseTreeViewController> guard(this);
    loader->loadQueryWithCompletionBlock(
        [guard, onLoaded = std::move(onLoaded)](bool success, const QString& query) {
            if (!success)
                return;
            // The controller is tested inside the main-thread block, right before the call. This
            // is why an onLoaded function may capture the bare controller pointer.
            VTDispatch::main([guard, onLoaded, query] {
                if (guard)
                    onLoaded(query);
            });
        },
        entry->databaseConnectionDetails());
}

void DatabaseTreeViewController::exportQueryToFileWithQueryLoader(const std::shared_ptr<VTQueryLoader>& loader)
{
    loadQuery(loader, [this](const QString& query) {
        // The save sheet stays open after this function returns, and the controller may go
        // meanwhile, so its answer needs a guard of its own.
        QPointer<DatabaseTreeViewController> guard(this);
        m_saveFileChooser(m_view->window(), [guard, query](const QString& path) {
            if (!guard || path.isEmpty())
                return;
            // QSaveFile writes to a temporary file and replaces the target only in commit(), so a
            // failed write leaves an existing file as it was. The file is revealed only after a
            // successful commit.
            QSaveFile file(path);
            if (!file.open(QIODevice::WriteOnly))
                return;
            file.write(query.toUtf8());
            if (file.commit())
                guard->m_fileRevealer(path);
        });
    });
}

void DatabaseTreeViewController::exportQueryToClipboardWithQueryLoader(const std::shared_ptr<VTQueryLoader>& loader)
{
    // The clipboard is set on the main thread, where loadQuery() makes this call. The notification
    // follows only a successful load, so a failed one leaves the old clipboard content without a
    // message.
    loadQuery(loader, [](const QString& query) {
        QGuiApplication::clipboard()->setText(query);
        VTAlwaysVisibleUserNotification notification;
        notification.setTitle(QStringLiteral("Copied to clipboard"));
        notification.setInformativeText(QStringLiteral("Query has been copied to your clipboard"));
        notification.deliver();
    });
}
