/*
 * Builds and runs the sidebar tree of a database: a search field above an outline of sections,
 * tables or views, and their columns, with context menus for both kinds of row. Data comes in
 * through setTables, which fills the section items; reloadData then hands items and filter to the
 * model, reopens the remembered rows and selects the same item again if it is still shown.
 * Selection changes go out to m_delegate unless m_selectionQuiet holds them back, and menu
 * commands go to m_actions or, for import and export, to m_delegate. The view is built on first
 * use, so most entry points call ensureViewLoaded before touching a widget. Because setTables
 * replaces the table items, a selection survives it only through storeSelection before and
 * restoreSelection after.
 */
#include "SQLiteDatabaseTreeViewController.h"

#include "ApplicationPreferences.h"
#include "DatabaseTreeActions.h"
#include "DatabaseTreeViewDelegate.h"
#include "NSStringDiacriticInsensitive.h"
#include "VTImageAndTextCell.h"
#include "OutlineHeaderCell.h"
#include "SQLiteDatabaseTreeModel.h"
#include "SQLiteDocument.h"
#include "SQLiteTable.h"
#include "SQLiteTableColumn.h"
#include "SourceListItem.h"
#include "TableDetailsWithRowsCellView.h"
#include "VTAssert.h"
#include "VTDispatch.h"
#include "VTOutlineView.h"
#include "VTResourceLoader.h"
#include "VTTableRowView.h"
#include "VTViewColoredBackground.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QThread>
#include <QVBoxLayout>

#include <spdlog/spdlog.h>

#include <algorithm>

namespace {

// Remembered rows are matched ignoring case and diacritics.
QString folded(const QString& identifier)
{
    // expandRememberedRows compares the result with lower-case prefixes, so it relies on the
    // folding to give lower case: "Table-Users" has to come out starting with "table-".
    return DiacriticInsensitive::foldedString(identifier);
}

// Both icons are loaded at the first call and then shared by the column items, so a table with
// hundreds of columns loads no image of its own. The returned reference stays valid because the
// icons are not deleted.
const QIcon& columnImage(bool primaryKey)
{
    // Kept for the life of the process: icons must not outlive the application object
    // through a static destructor.
    static const QIcon* const key = new QIcon(VTResourceLoader::icon(QStringLiteral("PrimaryKey")));
    static const QIcon* const column = new QIcon(VTResourceLoader::icon(QStringLiteral("tableColumn")));
    return primaryKey ? *key : *column;
}

bool onMainThread()
{
    // Without an application object there is no main thread to compare with, and the caller's
    // thread counts as the main one; restoreSelection then runs directly instead of waiting for an
    // event loop.
    return !QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread();
}

} // namespace

// No widget is made here: the outline, the model and the menus wait for loadView, so members that
// belong to the view have to be tested or loaded before use.
SQLiteDatabaseTreeViewController::SQLiteDatabaseTreeViewController(QObject* parent)
    : SQLiteDocumentViewController(parent)
    , m_actions(new DatabaseTreeActions(this))
{
}

SQLiteDatabaseTreeViewController::~SQLiteDatabaseTreeViewController()
{
    // The outline may outlive its controller (the window owns it): it must not call back.
    if (m_tableSourceList) {
        m_tableSourceList->setMenuDelegate(nullptr);
        // The factory set in loadView captures this controller, so it has to be replaced by an
        // empty one while the controller still exists.
        m_tableSourceList->setRowViewFactory({});
        m_tableSourceList->removeEventFilter(this);
        m_tableSourceList->disconnect(this);
        // The selection model is an object of its own with its own connection to this controller;
        // disconnecting the outline does not cut that one.
        if (m_tableSourceList->selectionModel())
            m_tableSourceList->selectionModel()->disconnect(this);
    }
    if (m_tableSearchField)
        m_tableSearchField->disconnect(this);
}

// The view -------------------------------------------------------------------------------

QWidget* SQLiteDatabaseTreeViewController::loadView()
{
    // The search field, the outline and both menus become children of this widget and are deleted
    // with it. The model and the two cells belong to the controller instead.
    auto* background = new VTViewColoredBackground;
    background->setObjectName(QStringLiteral("coloredBackgroundView"));
    background->setBackgroundColor(QColor::fromRgb(82, 82, 82));
    m_coloredBackgroundView = background;
    auto* layout = new QVBoxLayout(background);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_tableSearchField = new QLineEdit(background);
    m_tableSearchField->setObjectName(QStringLiteral("tableSearchFieldCell"));
    m_tableSearchField->setPlaceholderText(QStringLiteral("Search"));
    m_tableSearchField->setClearButtonEnabled(true);
    layout->addWidget(m_tableSearchField);

    // An existing model is kept, so loading the view again does not replace the object that
    // model() has already handed out.
    if (!m_model)
        m_model = new SQLiteDatabaseTreeModel(this);
    // Asked for tables that have no count yet. While there is no document the answer is yes, so
    // such a table reads as loading rather than as one whose count is missing.
    m_model->setRowCountInProgress([this](const SQLiteTable& table) {
        SQLiteDocument* owner = document();
        return !owner || owner->isCountingRows(&table);
    });

    auto* outline = new VTOutlineView(background);
    // Set before reloadData runs further down: reloadData calls ensureViewLoaded, which would ask
    // for the view again from inside loadView if this were still null.
    m_tableSourceList = outline;
    outline->setObjectName(QStringLiteral("tableSourceList"));
    outline->setHeaderHidden(true);
    outline->setFrameShape(QFrame::NoFrame);
    outline->setModel(m_model);
    outline->setItemDelegate(new TableDetailsWithRowsCellView(outline));
    outline->setRootIsDecorated(false);
    outline->setExpandsOnDoubleClick(false);
    outline->setSelectionMode(QAbstractItemView::ExtendedSelection);
    outline->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outline->header()->setStretchLastSection(true);
    // A drag source only, and a copy is all a drag can do.
    outline->setDragEnabled(true);
    outline->setDragDropMode(QAbstractItemView::DragOnly);
    outline->setDefaultDropAction(Qt::CopyAction);
    outline->setIsDark(true);
    outline->setMenuDelegate(this);
    outline->setRowViewFactory([this](const QModelIndex& index) { return rowViewForItem(index); });
    layout->addWidget(outline, 1);

    buildMenus(background);
    outline->installEventFilter(this);
    // A view that goes is sent events of its own going (focus, leave) while it is no
    // longer an outline view: the filter stops listening as soon as the view says it goes.
    connect(outline, &QObject::destroyed, this, [this](QObject* view) { view->removeEventFilter(this); });
    // Made once and kept for the controller's life. The section items in particular must stay the
    // same objects, since setTables refills them and the model recognises unchanged content by its
    // items.
    if (!m_imageAndTextCell) {
        m_imageAndTextCell = new VTImageAndTextCell(VTImageAndTextCell::ImageLayout::FixedArea, this);
        m_outlineHeaderCell = new OutlineHeaderCell(this);
        m_tablesListItem = SourceListItem::itemWithTitle(QStringLiteral("Tables"), QStringLiteral("Tables"));
        m_viewsListItem = SourceListItem::itemWithTitle(QStringLiteral("Views"), QStringLiteral("Views"));
        m_systemTableListItem =
            SourceListItem::itemWithTitle(QStringLiteral("System Tables"), QStringLiteral("System Tables"));
    }
    // The first fill comes before the connections below, so rows opened and selected by it do not
    // run the slots of this controller.
    rebuildSourceListItems();
    reloadData();

    connect(outline, &QTreeView::expanded, this, &SQLiteDatabaseTreeViewController::outlineViewItemWillExpand);
    connect(outline, &QTreeView::collapsed, this, &SQLiteDatabaseTreeViewController::outlineViewItemWillCollapse);
    // The selection model has to be fetched after setModel, because QTreeView gets a new one with
    // each model; a connection to the earlier one would hear nothing.
    connect(outline->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &SQLiteDatabaseTreeViewController::outlineViewSelectionDidChange);
    connect(m_tableSearchField, &QLineEdit::textChanged, this, &SQLiteDatabaseTreeViewController::onFilterChanged);
    return background;
}

// The outline pointer tells whether loadView has got far enough. It is set midway through
// loadView, so the calls that loadView itself makes pass straight through here.
void SQLiteDatabaseTreeViewController::ensureViewLoaded()
{
    if (!m_tableSourceList)
        view();
}

// Like the accessors below, builds the view on first use, so callers outside may ask in any order
// without loading it themselves.
VTOutlineView* SQLiteDatabaseTreeViewController::outlineView()
{
    ensureViewLoaded();
    return m_tableSourceList;
}

SQLiteDatabaseTreeModel* SQLiteDatabaseTreeViewController::model()
{
    ensureViewLoaded();
    return m_model;
}

QLineEdit* SQLiteDatabaseTreeViewController::tableSearchField()
{
    ensureViewLoaded();
    return m_tableSearchField;
}

VTViewColoredBackground* SQLiteDatabaseTreeViewController::coloredBackgroundView()
{
    ensureViewLoaded();
    return m_coloredBackgroundView;
}

QMenu* SQLiteDatabaseTreeViewController::tableMenu()
{
    ensureViewLoaded();
    return m_tableMenu;
}

QMenu* SQLiteDatabaseTreeViewController::columnMenu()
{
    ensureViewLoaded();
    return m_columnMenu;
}

QWidget* SQLiteDatabaseTreeViewController::windowForSheet()
{
    return outlineView()->window();
}

// Each item's object name is the name of its slot, which tells apart items with equal titles such
// as the two called "CSV". The titles matter too: validateMenuItem recognises "Alter", "Rename"
// and "Delete" by their text, and this is how one check serves both menus.
void SQLiteDatabaseTreeViewController::buildMenus(QWidget* parent)
{
    m_tableMenu = new QMenu(parent);
    m_tableMenu->setObjectName(QStringLiteral("tableMenu"));
    addMenuItem(m_tableMenu, QStringLiteral("New table"), QStringLiteral("onNewTable"),
                &SQLiteDatabaseTreeViewController::onNewTable);
    addMenuItem(m_tableMenu, QStringLiteral("Alter"), QStringLiteral("onAlterMenu"),
                &SQLiteDatabaseTreeViewController::onAlterMenu);
    addMenuItem(m_tableMenu, QStringLiteral("Rename"), QStringLiteral("onRenameTable"),
                &SQLiteDatabaseTreeViewController::onRenameTable);
    addMenuItem(m_tableMenu, QStringLiteral("Delete"), QStringLiteral("onDeleteTable"),
                &SQLiteDatabaseTreeViewController::onDeleteTable);
    QMenu* virtualTable = m_tableMenu->addMenu(QStringLiteral("New virtual table"));
    addMenuItem(virtualTable, QStringLiteral("From CSV"), QStringLiteral("onNewVirtualCSVTable"),
                &SQLiteDatabaseTreeViewController::onNewVirtualCSVTable);
    m_tableMenu->addSeparator();
    QMenu* import = m_tableMenu->addMenu(QStringLiteral("Import"));
    addMenuItem(import, QStringLiteral("CSV"), QStringLiteral("onImportCSV"),
                &SQLiteDatabaseTreeViewController::onImportCSV);
    addMenuItem(import, QStringLiteral("XML"), QStringLiteral("onImportXML"),
                &SQLiteDatabaseTreeViewController::onImportXML);
    addMenuItem(import, QStringLiteral("JSON"), QStringLiteral("onImportJSON"),
                &SQLiteDatabaseTreeViewController::onImportJSON);
    QMenu* exportMenu = m_tableMenu->addMenu(QStringLiteral("Export"));
    addMenuItem(exportMenu, QStringLiteral("CSV"), QStringLiteral("onExportCSV"),
                &SQLiteDatabaseTreeViewController::onExportCSV);
    addMenuItem(exportMenu, QStringLiteral("XML"), QStringLiteral("onExportXML"),
                &SQLiteDatabaseTreeViewController::onExportXML);
    addMenuItem(exportMenu, QStringLiteral("JSON"), QStringLiteral("onExportJSON"),
                &SQLiteDatabaseTreeViewController::onExportJSON);
    m_tableMenu->addSeparator();
    addMenuItem(m_tableMenu, QStringLiteral("Vacuum"), QStringLiteral("onVacuum"),
                &SQLiteDatabaseTreeViewController::onVacuum);
    addMenuItem(m_tableMenu, QStringLiteral("Refresh"), QStringLiteral("onRefreshSchema"),
                &SQLiteDatabaseTreeViewController::onRefreshSchema);

    m_columnMenu = new QMenu(parent);
    m_columnMenu->setObjectName(QStringLiteral("columnMenu"));
    addMenuItem(m_columnMenu, QStringLiteral("Alter"), QStringLiteral("onAlterMenu"),
                &SQLiteDatabaseTreeViewController::onAlterMenu);
    addMenuItem(m_columnMenu, QStringLiteral("Rename"), QStringLiteral("onRenameTable"),
                &SQLiteDatabaseTreeViewController::onRenameTable);
    addMenuItem(m_columnMenu, QStringLiteral("Delete"), QStringLiteral("onDeleteTable"),
                &SQLiteDatabaseTreeViewController::onDeleteTable);
}

QAction* SQLiteDatabaseTreeViewController::addMenuItem(QMenu* menu, const QString& title, const QString& name,
                                                       void (SQLiteDatabaseTreeViewController::*action)())
{
    QAction* item = menu->addAction(title);
    item->setObjectName(name);
    // The slot is a member without parameters, so the checked flag that triggered carries is
    // dropped by the connection.
    connect(item, &QAction::triggered, this, action);
    // Validated each time its menu opens: the selection decides.
    connect(menu, &QMenu::aboutToShow, item, [this, item] { item->setEnabled(validateMenuItem(item)); });
    return item;
}

// Answers the menu for the row under the mouse, or null for no menu: for a request from the
// keyboard, for empty space, and for section rows, whose items carry no data. The row is selected
// as a side effect.
QMenu* SQLiteDatabaseTreeViewController::menuForEvent(QContextMenuEvent* event)
{
    if (!event || event->reason() != QContextMenuEvent::Mouse)
        return nullptr;
    VTOutlineView* outline = outlineView();
    const QModelIndex index = outline->indexAt(event->pos());
    const std::shared_ptr<SourceListItem> item = m_model->itemForIndex(index);
    if (!item || !item->data())
        return nullptr;
    const bool isTable = std::dynamic_pointer_cast<SQLiteTable>(item->data()) != nullptr;
    const bool isColumn = std::dynamic_pointer_cast<SQLiteTableColumn>(item->data()) != nullptr;
    if (!isTable && !isColumn)
        return nullptr;
    // The selection must move before the menu opens, since validateMenuItem looks at the selected
    // item when the menu is about to show. ClearAndSelect drops a selection of several rows, so
    // the menu stands for the clicked row alone.
    outline->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // NoUpdate moves the current index without touching the selection just made; keyboard
    // navigation then goes on from the clicked row.
    outline->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    return isTable ? tableMenu() : columnMenu();
}

// Decides by the item's title. Commands other than the three named below work without a selection
// and stay enabled; those three need a selected table, view or column, so a selected section
// disables them.
bool SQLiteDatabaseTreeViewController::validateMenuItem(const QAction* item) const
{
    if (!item)
        return true;
    const QString title = item->text();
    if (title != QLatin1String("Delete") && title != QLatin1String("Rename") && title != QLatin1String("Alter"))
        return true;
    const std::shared_ptr<SourceListItem> selected = currentlySelectedItem();
    if (!selected)
        return false;
    if (std::dynamic_pointer_cast<SQLiteTable>(selected->data())
        || std::dynamic_pointer_cast<SQLiteTableColumn>(selected->data()))
        return true;
    spdlog::info("Disabling: {}", title.toStdString());
    return false;
}

// Segment 0 starts a new table and segment 1 opens the table menu at the mouse; other numbers do
// nothing. This menu comes up without a click on a row, so its items are validated against
// whatever is selected already.
void SQLiteDatabaseTreeViewController::onDocumentSegmentedController(int segment)
{
    if (segment == 0) {
        onNewTable();
    } else if (segment == 1) {
        QMenu* menu = tableMenu();
        // The second argument puts the first action under the pointer. value(0) gives null for an
        // empty menu, where indexing would fail.
        menu->popup(QCursor::pos(), menu->actions().value(0));
    }
}

bool SQLiteDatabaseTreeViewController::eventFilter(QObject* watched, QEvent* event)
{
    // The event's kind first: the view is looked at only for a key, never while it goes.
    if (event->type() == QEvent::KeyPress && watched == m_tableSourceList) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Backspace counts as well as Delete, because the main delete key of Mac keyboards sends
        // Backspace. Returning true keeps the outline from handling the key too.
        if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
            onDeleteTable();
            return true;
        }
    }
    return SQLiteDocumentViewController::eventFilter(watched, event);
}

DatabaseTreeSheets& SQLiteDatabaseTreeViewController::sheets()
{
    return m_actions->sheets();
}

void SQLiteDatabaseTreeViewController::onDeleteTable()
{
    m_actions->onDeleteTable();
}

void SQLiteDatabaseTreeViewController::onRenameTable()
{
    m_actions->onRenameTable();
}

void SQLiteDatabaseTreeViewController::onNewTable()
{
    m_actions->onNewTable();
}

void SQLiteDatabaseTreeViewController::onAlterMenu()
{
    m_actions->onAlterMenu();
}

void SQLiteDatabaseTreeViewController::onVacuum()
{
    m_actions->onVacuum();
}

void SQLiteDatabaseTreeViewController::onRefreshSchema()
{
    m_actions->onRefreshSchema();
}

void SQLiteDatabaseTreeViewController::onNewVirtualCSVTable()
{
    m_actions->onNewVirtualCSVTable();
}

void SQLiteDatabaseTreeViewController::onImportCSV()
{
    // Import and export are the delegate's work; without a delegate the command does nothing. The
    // same holds for the five methods that follow.
    if (m_delegate)
        m_delegate->databaseTreeViewImportCSV(this);
}

void SQLiteDatabaseTreeViewController::onImportXML()
{
    if (m_delegate)
        m_delegate->databaseTreeViewImportXML(this);
}

void SQLiteDatabaseTreeViewController::onImportJSON()
{
    if (m_delegate)
        m_delegate->databaseTreeViewImportJSON(this);
}

void SQLiteDatabaseTreeViewController::onExportCSV()
{
    if (m_delegate)
        m_delegate->databaseTreeViewExportCSV(this);
}

void SQLiteDatabaseTreeViewController::onExportXML()
{
    if (m_delegate)
        m_delegate->databaseTreeViewExportXML(this);
}

void SQLiteDatabaseTreeViewController::onExportJSON()
{
    if (m_delegate)
        m_delegate->databaseTreeViewExportJSON(this);
}

// The index plays no part: every row gets the same kind of view, styled from the outline's
// settings at the moment the row view is made. The caller owns the result.
std::unique_ptr<VTTableRowView> SQLiteDatabaseTreeViewController::rowViewForItem(const QModelIndex&)
{
    auto rowView = std::make_unique<VTTableRowView>();
    rowView->setIsDark(m_tableSourceList && m_tableSourceList->isDark());
    if (m_tableSourceList)
        rowView->setSelectionHighlightStyle(m_tableSourceList->selectionHighlightStyle());
    return rowView;
}

// The content ------------------------------------------------------------------------------

void SQLiteDatabaseTreeViewController::rebuildSourceListItems()
{
    // The list begins again from the Tables section, so the order is fixed as Tables, Views,
    // System Tables. A document whose isMDB is true keeps just the first; otherwise there are two
    // sections, or three with the system table preference on. The items are reused, so a section
    // left out here keeps its children.
    m_sourceListItems = {m_tablesListItem};
    const SQLiteDocument* owner = document();
    if (owner && owner->isMDB())
        return;
    m_sourceListItems << m_viewsListItem;
    if (ApplicationPreferences::sharedInstance().enableSystemTables())
        m_sourceListItems << m_systemTableListItem;
}

void SQLiteDatabaseTreeViewController::fillSection(SourceListItem& section,
                                                   const QList<std::shared_ptr<SQLiteTable>>& tables)
{
    // The item of a table is made when something first asks for it: a schema of thousands
    // of tables shows rows that need none (the model answers them from the tables), and
    // works with the items of a few. Titled and identified by the table's name.
    QList<std::shared_ptr<SQLNameForQueryObject>> data;
    data.reserve(tables.size());
    // Copies the pointers into a list of the base type that the section takes as data; the tables
    // themselves are shared, not copied.
    for (const std::shared_ptr<SQLiteTable>& table : tables)
        data << table;
    section.setChildrenOneByOne(data, [](const std::shared_ptr<SQLNameForQueryObject>& represented) {
        // The static cast holds because data was filled from a list of SQLiteTable just above;
        // nothing else may be put into it.
        const auto table = std::static_pointer_cast<SQLiteTable>(represented);
        auto item = SourceListItem::itemWithTitle(table->name(), table->name(), table->image());
        item->setData(table);
        // A table not counted yet has no row count, and its badge value is 0, the same as for an
        // empty table. The text under the table's name does not come from here but from the model,
        // which tells the two apart.
        item->setBadgeValue(table->rowCount().value_or(0));
        // The column items, and the column models themselves, wait until the tree shows the
        // table's columns: most tables of a large schema are never opened. The item holds
        // the table, so the maker need not.
        item->setChildrenMaker(table->columnCount(), [table = table.get()] {
            const QList<std::shared_ptr<SQLiteTableColumn>> columns = table->columns();
            QList<std::shared_ptr<SourceListItem>> items;
            items.reserve(columns.size());
            for (const std::shared_ptr<SQLiteTableColumn>& column : columns) {
                auto columnItem =
                    SourceListItem::itemWithTitle(column->name(), column->name(), columnImage(column->isPrimaryKey()));
                columnItem->setData(column);
                items << columnItem;
            }
            return items;
        });
        return item;
    });
}

// Replaces the whole content. All three sections are filled, also those rebuildSourceListItems
// left out, and reloadData follows only then, so the model takes the new tables in one go.
void SQLiteDatabaseTreeViewController::setTables(const QList<std::shared_ptr<SQLiteTable>>& tables,
                                                 const QList<std::shared_ptr<SQLiteTable>>& views,
                                                 const QList<std::shared_ptr<SQLiteTable>>& systemTables)
{
    ensureViewLoaded();
    // Reads the document kind and the system table preference afresh; a change in either takes
    // effect here and not in a plain reloadData.
    rebuildSourceListItems();
    m_tables = tables;
    m_views = views;
    fillSection(*m_tablesListItem, tables);
    fillSection(*m_viewsListItem, views);
    fillSection(*m_systemTableListItem, systemTables);
    reloadData();
    for (const auto& section : {m_tablesListItem, m_viewsListItem, m_systemTableListItem}) {
        // A section that is not in the current list has no index and is passed over. Opening a row
        // also enters its identifier in m_outlineViewExpandedEntries through the expanded signal,
        // so later reloads open it again.
        const QModelIndex index = m_model->indexForItem(section.get());
        if (index.isValid())
            m_tableSourceList->expand(index);
    }
}

void SQLiteDatabaseTreeViewController::reloadData()
{
    ensureViewLoaded();
    // Only this very item may be selected again by the reload; a new schema brings new
    // items, which restoreSelection finds by their identifiers.
    const std::shared_ptr<SourceListItem> selected = currentlySelectedItem();
    // The two setters merely store their values. The rows change in the model's reloadData, so
    // both have to come before it.
    m_model->setSourceListItems(m_sourceListItems);
    m_model->setFilterPredicate(m_currentFilterPredicate);
    m_model->reloadData();
    // Thousands of rows lay out in constant time per row only when they share a height.
    m_tableSourceList->setUniformRowHeights(m_model->hasUniformRowHeights());
    if (m_model->rowCount() > 0) {
        // A folded copy is made first because opening rows runs outlineViewItemWillExpand, which
        // inserts into m_outlineViewExpandedEntries during the walk. The entries themselves keep
        // their original spelling.
        QSet<QString> remembered;
        for (const QString& identifier : std::as_const(m_outlineViewExpandedEntries))
            remembered.insert(folded(identifier));
        expandRememberedRows(QModelIndex(), remembered);
    }
    if (selected && !currentlySelectedItem()) {
        // Reached when the model was reset and the selection went with it. An item filtered away
        // has no index, and one under a closed row is not selected, as the user could not see it.
        // The selection is made quietly, since for the delegate nothing has changed.
        const QModelIndex index = m_model->indexForItem(selected.get());
        if (index.isValid() && isShown(index))
            selectQuietly(index);
    }
}

// Does not load the view: before there is a model no row shows a count, and a later load reads the
// counts as they are then.
void SQLiteDatabaseTreeViewController::rowCountChanged(const SQLiteTable* table)
{
    if (m_model)
        m_model->rowCountChanged(table);
}

// Opens the remembered rows under parent and goes on into the open ones. With "tables" and
// "table-users" remembered, the walk opens the section, then tests its tables and opens Users; it
// does not enter the columns of Users, as no column is remembered. `remembered` must hold folded
// identifiers.
void SQLiteDatabaseTreeViewController::expandRememberedRows(const QModelIndex& parent, const QSet<QString>& remembered)
{
    // Every row is visited after every reload: the rows of a kind that nothing
    // remembered holds (tables, columns) are passed over without working out their
    // identifiers.
    const auto rememberedKind = [&remembered](QLatin1String prefix) {
        return std::any_of(remembered.cbegin(), remembered.cend(),
                           [prefix](const QString& identifier) { return identifier.startsWith(prefix); });
    };
    const bool tablesRemembered = rememberedKind(QLatin1String("table-"));
    const bool columnsRemembered = rememberedKind(QLatin1String("tablecolumn-"));
    // When only top-level rows are remembered (the sections, as usual), the thousands of
    // rows below them are not visited at all.
    const bool onlyTopLevelRemembered =
        std::all_of(remembered.cbegin(), remembered.cend(), [this](const QString& identifier) {
            return std::any_of(m_sourceListItems.cbegin(), m_sourceListItems.cend(),
                               [&identifier](const std::shared_ptr<SourceListItem>& item) {
                                   return folded(identifierForSourceListItem(item.get())) == identifier;
                               });
        });
    // The top level itself is walked in any case. With nothing remembered the test above is true
    // as well, all_of being true for an empty set, so the walk then ends after the top-level rows.
    if (parent.isValid() && onlyTopLevelRemembered)
        return;
    const int rows = m_model->rowCount(parent);
    for (int row = 0; row < rows; ++row) {
        const QModelIndex index = m_model->index(row, 0, parent);
        // Told by the row's identifier rather than its item, which a table row may not have
        // made yet.
        const QString identifier = index.data(SQLiteDatabaseTreeModel::IdentifierRole).toString();
        // These prefixes are capitalised because the identifier is as the model gives it; the
        // lower-case ones above are compared with folded text.
        const bool isTable = identifier.startsWith(QLatin1String("Table-"));
        const bool isColumn = identifier.startsWith(QLatin1String("TableColumn-"));
        // The cheap tests on kind come first, so folding and the set lookup are spent on rows that
        // can match. Sections are neither tables nor columns and are looked up each time.
        if (((!isTable && !isColumn) || (isTable && tablesRemembered) || (isColumn && columnsRemembered))
            && remembered.contains(folded(identifier)))
            m_tableSourceList->expand(index);
        // Rows that an expansion shows are visited in the same pass; below a table only
        // its columns can be remembered.
        if ((!isTable || columnsRemembered) && m_model->rowCount(index) > 0 && m_tableSourceList->isExpanded(index))
            expandRememberedRows(index, remembered);
    }
}

void SQLiteDatabaseTreeViewController::outlineViewItemWillExpand(const QModelIndex& index)
{
    // Runs on the expanded signal, after the row has opened, also for rows opened by code.
    // Inserting an identifier that is already there changes nothing.
    m_outlineViewExpandedEntries.insert(identifierForSourceListItem(m_model->itemForIndex(index).get()));
}

void SQLiteDatabaseTreeViewController::outlineViewItemWillCollapse(const QModelIndex& index)
{
    const std::shared_ptr<SourceListItem> item = m_model->itemForIndex(index);
    // Forgetting comes before the reopening below: for a section, expand emits expanded and the
    // identifier is entered again. The other way round an open section would be forgotten and stay
    // closed after the next reset.
    m_outlineViewExpandedEntries.remove(identifierForSourceListItem(item.get()));
    // Sections have no disclosure triangle: they stay open whatever key reached them.
    if (item && !item->data())
        m_tableSourceList->expand(index);
}

// Selection --------------------------------------------------------------------------------

std::shared_ptr<SourceListItem> SQLiteDatabaseTreeViewController::currentlySelectedItem() const
{
    // Does not load the view, unlike most accessors here: without an outline nothing can be
    // selected, and null says so.
    return m_tableSourceList ? m_model->itemForIndex(m_tableSourceList->selectedItem()) : nullptr;
}

int SQLiteDatabaseTreeViewController::selectedRow() const
{
    return m_tableSourceList ? m_tableSourceList->selectedRow() : -1;
}

void SQLiteDatabaseTreeViewController::deselectAll()
{
    outlineView()->clearSelection();
}

// Takes the first match from the top among the outline's rows, so a column is found only if no row
// above it has the same title. The old selection is cleared first and stays cleared when nothing
// matches. Neither step is quiet, so the delegate hears of them.
void SQLiteDatabaseTreeViewController::selectByTitle(const QString& title, int)
{
    VTOutlineView* outline = outlineView();
    outline->clearSelection();
    const int rows = outline->numberOfRows();
    for (int row = 0; row < rows; ++row) {
        // The shown title: asking for items would make those of every row.
        if (outline->itemAtRow(row).data(Qt::DisplayRole).toString() == title) {
            outline->selectRowIndexes({row}, false);
            return;
        }
    }
}

void SQLiteDatabaseTreeViewController::handleOutlineViewSelectionChanged()
{
    // With nothing selected the delegate gets a null item, which is how it learns that the
    // selection is gone.
    if (m_delegate)
        m_delegate->databaseTreeViewSelectedItemChanged(this, currentlySelectedItem());
}

void SQLiteDatabaseTreeViewController::outlineViewSelectionDidChange()
{
    if (!m_selectionQuiet)
        handleOutlineViewSelectionChanged();
}

// Adds to the selection instead of replacing it; reloadData calls it when nothing is selected. The
// flag works because selectionChanged is delivered directly, before select returns. It is a plain
// bool, so quiet sections must not be nested: the inner one would end the outer.
void SQLiteDatabaseTreeViewController::selectQuietly(const QModelIndex& index)
{
    m_selectionQuiet = true;
    m_tableSourceList->selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    m_tableSourceList->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    m_selectionQuiet = false;
}

void SQLiteDatabaseTreeViewController::clearSelectionQuietly()
{
    m_selectionQuiet = true;
    m_tableSourceList->clearSelection();
    m_selectionQuiet = false;
}

// True when every row above the index is open; whether the row itself is open does not matter. A
// column needs both its table and the section open, a section needs nothing, and an invalid index
// is not shown.
bool SQLiteDatabaseTreeViewController::isShown(const QModelIndex& index)
{
    for (QModelIndex parent = index.parent(); parent.isValid(); parent = parent.parent())
        if (!m_tableSourceList->isExpanded(parent))
            return false;
    return index.isValid();
}

QStringList SQLiteDatabaseTreeViewController::identifierPath(const QModelIndex& index) const
{
    // Built from the row upwards, so prepending puts the section first, as in "Tables",
    // "Table-users", "TableColumn-id". The whole path is needed because columns of different
    // tables may share an identifier.
    QStringList path;
    for (QModelIndex at = index; at.isValid(); at = at.parent())
        path.prepend(at.data(SQLiteDatabaseTreeModel::IdentifierRole).toString());
    return path;
}

// Follows the path one level at a time and gives up at the first step with no matching row, also
// when the filter hides it. Identifiers must match exactly here, case included, unlike those of
// remembered expansions. An empty path gives an invalid index.
QModelIndex SQLiteDatabaseTreeViewController::indexForIdentifierPath(const QStringList& path) const
{
    QModelIndex parent;
    for (const QString& identifier : path) {
        QModelIndex found;
        const int rows = m_model->rowCount(parent);
        for (int row = 0; row < rows && !found.isValid(); ++row) {
            const QModelIndex child = m_model->index(row, 0, parent);
            if (child.data(SQLiteDatabaseTreeModel::IdentifierRole).toString() == identifier)
                found = child;
        }
        if (!found.isValid())
            return {};
        parent = found;
    }
    return parent;
}

void SQLiteDatabaseTreeViewController::storeScrollPosition()
{
    m_currentScrollPosition = outlineView()->scrollOrigin();
}

void SQLiteDatabaseTreeViewController::restoreScrollPosition()
{
    outlineView()->scrollToOrigin(m_currentScrollPosition);
}

// Keeps identifiers instead of the item, because setTables makes new items for the same tables.
// The row number serves restoreSelection just as a sign that something was selected; the place is
// found by the path.
void SQLiteDatabaseTreeViewController::storeSelection()
{
    VTOutlineView* outline = outlineView();
    m_previouslySelectedRow = outline->selectedRow();
    m_previouslySelectedPath = m_previouslySelectedRow < 0 ? QStringList() : identifierPath(outline->selectedItem());
}

void SQLiteDatabaseTreeViewController::restoreSelection()
{
    if (!onMainThread()) {
        // Off the main thread the whole call is posted there and this one returns at once, so the
        // caller cannot count on the selection being back yet.
        VTDispatch::main([this] { restoreSelection(); }, this);
        return;
    }
    // Nothing was selected when the selection was stored, so the present one is left alone.
    if (m_previouslySelectedRow == -1)
        return;
    VTOutlineView* outline = outlineView();
    const QModelIndex index = indexForIdentifierPath(m_previouslySelectedPath);
    const std::shared_ptr<SourceListItem> item = m_model->itemForIndex(index);
    // The delegate has to hear of the loss in either case below: clearing an existing selection
    // tells it through the signal, but with nothing selected no signal would come, so it is called
    // directly.
    if (!item || !SQLiteDatabaseTreeModel::shouldSelectItem(item.get()) || !isShown(index)) {
        // The item is gone (or hidden): nothing stays selected, and the document must
        // not go on showing it.
        if (outline->selectionModel()->hasSelection())
            outline->clearSelection();
        else
            handleOutlineViewSelectionChanged();
        return;
    }
    // Not quiet, on purpose different from reloadData: after a new schema the item is a new
    // object, and the delegate has to receive it in place of the old one.
    outline->selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    outline->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
}

// Filter -----------------------------------------------------------------------------------

void SQLiteDatabaseTreeViewController::onFilterChanged()
{
    ensureViewLoaded();
    // Taken before the reload, as the selection may be lost in it. Just tables and views are
    // noted; a selected column or section counts as nothing noted, so the selection is cleared
    // below even if reloadData brought it back.
    std::shared_ptr<SourceListItem> noted = currentlySelectedItem();
    if (noted && !std::dynamic_pointer_cast<SQLiteTable>(noted->data()))
        noted.reset();

    // Stored before reloadData, which passes this member to the model. It stays in force for later
    // reloads too, so a new schema comes up filtered by the same text.
    m_currentFilterPredicate = m_tableSearchField->text();
    reloadData();

    // reloadData selects the same item again when it is still shown.
    if (noted && currentlySelectedItem() == noted)
        return;
    // Cleared quietly so that the delegate is told once, at the end, and after the document has
    // updated its own state.
    clearSelectionQuietly();
    if (SQLiteDocument* owner = document())
        owner->updateUI();
    handleOutlineViewSelectionChanged();
}

// Display ----------------------------------------------------------------------------------

QString SQLiteDatabaseTreeViewController::identifierForSourceListItem(const SourceListItem* item)
{
    return SQLiteDatabaseTreeModel::identifierForSourceListItem(item);
}

// The unnamed flag is ignored, so a selected table gets the same text and colours as any other.
// The same goes for columns below.
VTMutableAttributedString SQLiteDatabaseTreeViewController::displayForTable(const SQLiteTable& table, bool)
{
    return SQLiteDatabaseTreeModel::displayForTable(table);
}

VTMutableAttributedString SQLiteDatabaseTreeViewController::displayForTableColumn(const SQLiteTableColumn& column, bool)
{
    return SQLiteDatabaseTreeModel::displayForTableColumn(column);
}

QStyledItemDelegate* SQLiteDatabaseTreeViewController::dataCellForTableColumn(const SourceListItem* item)
{
    ensureViewLoaded();
    if (item && item->data()) {
        // One cell serves all the rows with data, so its image is that of the last item asked for.
        // A caller has to use the cell before asking for the next item's, or set the image again
        // with willDisplayCell.
        m_imageAndTextCell->setImage(item->icon());
        return m_imageAndTextCell;
    }
    return m_outlineHeaderCell;
}

// Tables, views and columns give an attributed string, anything else its plain title, so a caller
// has to look at the type of the value. A null item gives an invalid QVariant.
QVariant SQLiteDatabaseTreeViewController::objectValueForTableColumn(const SourceListItem* item, bool selected) const
{
    if (!item)
        return {};
    if (const auto table = std::dynamic_pointer_cast<SQLiteTable>(item->data()))
        return QVariant::fromValue(displayForTable(*table, selected));
    if (const auto column = std::dynamic_pointer_cast<SQLiteTableColumn>(item->data()))
        return QVariant::fromValue(displayForTableColumn(*column, selected));
    return item->title();
}

// Puts the item's own icon back into the shared cell just before drawing. Header cells and items
// without data are left as they are.
void SQLiteDatabaseTreeViewController::willDisplayCell(QStyledItemDelegate* cell, const SourceListItem* item) const
{
    if (auto* imageCell = qobject_cast<VTImageAndTextCell*>(cell); imageCell && item && item->data())
        imageCell->setImage(item->icon());
}
