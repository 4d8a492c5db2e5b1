/*
 * Runs a tabbed work area from a tab bar, a stack of content widgets and a dictionary of
 * controllers, tied together by a string key kept in the bar's tab data. addTab registers a
 * controller, inserts its tab and selects it. Selection changes arrive in tabSelectionChanged,
 * which swaps the stack page and informs the documents, the delegate and the controller. Model
 * changes come back through refreshTab, which redraws one tab. Closing runs askToClose,
 * actuallyCloseTab and didCloseTab in that order, and the dictionary entry must outlast the bar's
 * tab because removing that tab can change the selection.
 */
#include "MainTabViewController.h"

#include "DatabaseConnectionDetails.h"
#include "MainTabBar.h"
#include "MainTabCountBadge.h"
#include "MainTabViewDelegate.h"
#include "QueryTabViewController.h"
#include "QueryTabViewControllerDelegate.h"
#include "SQLDocument.h"
#include "SQLTable.h"
#include "TabDocumentHost.h"
#include "TabModel.h"
#include "TabViewController.h"
#include "TableDesignerDocument.h"
#include "TableDesignerViewController.h"
#include "VTAssert.h"
#include "VTFormat.h"
#include "VTLineSpinner.h"
#include "VTLogHelper.h"
#include "VTResourceLoader.h"

#include <QAction>
#include <QActionGroup>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMenu>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Keys of the whole process, never reused: a closed tab's key cannot be confused with a
// newer tab's.
qint64 queryTabIndex = 0;

// The factory is a function-local static, so it is built on first use and shared by all
// controllers in the process. While it is empty, addTabForSQLDocument creates a plain
// QueryTabViewController.
MainTabViewController::QueryTabFactory& queryTabFactory()
{
    static MainTabViewController::QueryTabFactory factory;
    return factory;
}

const char* const TabKeyProperty = "tabKey";

// The check passes when there is no application object, so code running without one does not trip
// it.
#define TAB_AREA_ASSERT_MAIN_THREAD(text)                                                          \
    VT_ASSERT(!QCoreApplication::instance()                                                        \
                  || QThread::currentThread() == QCoreApplication::instance()->thread(),           \
              text)

} // namespace

// Affects query tabs opened from now on; existing tabs keep their controllers. Setting an empty
// function brings back the default controller.
void MainTabViewController::setQueryTabFactory(QueryTabFactory factory)
{
    queryTabFactory() = std::move(factory);
}

MainTabViewController::MainTabViewController(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("MainTabViewController"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* barRow = new QHBoxLayout;
    barRow->setContentsMargins(0, 0, 0, 0);
    barRow->setSpacing(0);
    m_tabBar = new MainTabBar(this);
    m_tabBar->setObjectName(QStringLiteral("tabBar"));
    barRow->addWidget(m_tabBar, 1);
    m_overflowButton = new QToolButton(this);
    m_overflowButton->setObjectName(QStringLiteral("overflowButton"));
    m_overflowButton->setArrowType(Qt::DownArrow);
    m_overflowButton->setAutoRaise(true);
    m_overflowButton->setPopupMode(QToolButton::InstantPopup);
    m_overflowButton->setToolTip(tr("All tabs"));
    // The bar beside it takes whatever width it is offered; the button keeps its own.
    m_overflowButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    m_overflowButton->setMinimumWidth(22);
    m_overflowMenu = new QMenu(m_overflowButton);
    m_overflowButton->setMenu(m_overflowMenu);
    m_overflowButton->hide();
    barRow->addWidget(m_overflowButton);
    layout->addLayout(barRow);

    m_tabView = new QStackedWidget(this);
    m_tabView->setObjectName(QStringLiteral("tabView"));
    layout->addWidget(m_tabView, 1);

    configureTabBarInitially();

    connect(m_tabBar, &QTabBar::currentChanged, this, &MainTabViewController::tabSelectionChanged);
    connect(m_tabBar, &QTabBar::tabMoved, this, &MainTabViewController::tabMoved);
    // The index is turned into a key at once, because the document may answer the close question
    // later, when the tab could stand at another index.
    connect(m_tabBar, &QTabBar::tabCloseRequested, this, [this](int index) {
        const QString key = keyForTabAtIndex(index);
        if (!m_tabDictionary.value(key)) {
            VTLogHelper::sharedInstance().logMessage(QStringLiteral("No targetTab [tabView:handleCloseTabView:]: %@ (%@)"),
                                                     dictionaryDescription(), key);
            return;
        }
        askToClose(key);
    });
    // popup returns immediately, so the menu has to outlive this handler; menuForTabAtIndex keeps
    // it in m_contextMenu. A click beside the tabs gives index -1 and opens nothing.
    connect(m_tabBar, &QWidget::customContextMenuRequested, this, [this](const QPoint& position) {
        const int index = m_tabBar->tabAt(position);
        if (index < 0)
            return;
        if (QMenu* menu = menuForTabAtIndex(index))
            menu->popup(m_tabBar->mapToGlobal(position));
    });
    // Queued: showing the button from inside the bar's own resize leaves the row laid out
    // as if it were still hidden.
    connect(m_tabBar, &MainTabBar::layoutChanged, this, &MainTabViewController::updateOverflowButton,
            Qt::QueuedConnection);
    // The menu is rebuilt just before it opens, so it needs no updating when tabs are added,
    // renamed, moved or closed.
    connect(m_overflowMenu, &QMenu::aboutToShow, this, &MainTabViewController::fillOverflowMenu);
    connect(m_tabBar, &MainTabBar::layoutChanged, this, &MainTabViewController::updateAccessibleDescription);
    connect(m_tabBar, &MainTabBar::dragAccepted, this, [this](int index, const QString& firstString) {
        VTLogHelper::sharedInstance().logMessage(QStringLiteral("acceptedDraggingInfo: %@ onTabViewItem: %@"), firstString,
                                                 labelForTabAtIndex(index));
    });
    connect(m_tabBar, &MainTabBar::tabDropped, this, [this](int index) {
        VTLogHelper::sharedInstance().logMessage(QStringLiteral("didDropTabViewItem: %@ inTabBarView: %@"),
                                                 labelForTabAtIndex(index), m_tabBar->objectName());
    });
    connect(m_tabBar, &MainTabBar::barHidden, this, [this] {
        VTLogHelper::sharedInstance().logMessage(QStringLiteral("tabBarViewDidHide: %@"), m_tabBar->objectName());
    });
    connect(m_tabBar, &MainTabBar::barShown, this, [this] {
        VTLogHelper::sharedInstance().logMessage(QStringLiteral("tabBarViewDidUnhide: %@"), m_tabBar->objectName());
    });
    updateAccessibleDescription();
}

MainTabViewController::~MainTabViewController()
{
    // The bar may still report a selection while its children go.
    m_tabBar->disconnect(this);
    // The body runs before QWidget deletes the child widgets, so the delegate is already cleared
    // when they go.
    m_delegate = nullptr;
}

void MainTabViewController::configureTabBarInitially()
{
    // Every tab has its close button, the last one included; the bar stays with one tab,
    // offers no add button, and scrolls with an overflow menu when the tabs do not fit.
    m_tabBar->setShape(QTabBar::RoundedNorth);
    m_tabBar->setTabsClosable(true);
    m_canCloseOnlyTab = true;
    m_tabBar->setAutoHide(false);
    m_tabBar->setUsesScrollButtons(true);
    m_tabBar->setMovable(true);
    m_tabBar->setContextMenuPolicy(Qt::CustomContextMenu);
}

// The counter is raised before it is used, so two calls cannot yield the same key, even from
// different instances of this class.
QString MainTabViewController::nextTabKey()
{
    return vtFormat(QStringLiteral("%ld"), ++queryTabIndex);
}

TabViewController* MainTabViewController::addTabForSQLDocument(SQLDocument* document)
{
    auto model = std::make_shared<TabModel>();
    const QString fileName = QFileInfo(document->filePath()).fileName();
    // A path such as /tmp/report.sql gives the title report.sql. A document without a path, or
    // whose path ends in a slash and so has no file name, shows its display name.
    model->setTitle(document->filePath().isEmpty() || fileName.isEmpty() ? document->displayName() : fileName);

    TabViewController* controller = queryTabFactory() ? queryTabFactory()(document) : new QueryTabViewController;
    // The workspace showing the document answers the tab's picker and menu requests.
    if (auto* queryTab = qobject_cast<QueryTabViewController*>(controller))
        queryTab->setServerDelegate(dynamic_cast<QueryTabViewControllerDelegate*>(document->parentDocument()));
    controller->setDelegate(this);
    controller->setTabModel(model);
    // When loadQuery yields no value, the tab still opens, with an empty query.
    controller->setCurrentQuery(document->loadQuery().value_or(QString()));
    controller->setDocument(document);
    addTab(controller, document);
    return controller;
}

// Returns null and adds no tab when there are no connection details, so callers must check the
// result.
TableDesignerViewController* MainTabViewController::addTabForTableDesignerDocument(
    TableDesignerDocument* document, const std::shared_ptr<DatabaseConnectionDetails>& details)
{
    if (!details) {
        VTLogHelper::sharedInstance().logMessage(QStringLiteral("No connection for the designer of %@."),
                                                 document->displayName());
        return nullptr;
    }
    auto model = std::make_shared<TabModel>();
    model->setTitle(document->displayName());
    // release gives up the unique ownership here; the stack becomes the controller's parent when
    // addTab inserts it. Nothing between these two points may return early, or the controller
    // would leak.
    TableDesignerViewController* controller = details->createTableDesignerViewController().release();
    auto table = std::make_shared<SQLTable>();
    table->setSchema(document->schema());
    table->setTableName(document->displayName());
    controller->setTable(table);
    controller->setDatabaseConnectionDetails(details);
    controller->setDelegate(this);
    controller->setTabModel(model);
    controller->setDocument(document);
    addTab(controller, document);
    // Runs after addTab, so by now the controller is in the stack, is the selected tab and has had
    // its hasReceivedFocus call.
    controller->initialize();
    return controller;
}

// Expects a controller that already has its tab model, since the title is read from it and its
// signal is connected. The document may be null, in which case no edited state is tracked. Returns
// the index of the new tab, which can change later when tabs are moved or closed.
int MainTabViewController::addTab(TabViewController* controller, TabDocument* document)
{
    const QString key = nextTabKey();
    const std::shared_ptr<TabModel>& model = controller->tabModel();
    controller->setProperty(TabKeyProperty, key);
    // The entry has to exist before the tab is selected below, because tabSelectionChanged looks
    // the controller up by key and asserts that it is there.
    m_tabDictionary.insert(key, controller);
    m_tabView->addWidget(controller);

    // The bar selects its first tab while it is inserted: the key must be there first.
    int index = 0;
    {
        const QSignalBlocker quiet(m_tabBar);
        index = m_tabBar->addTab(model->title());
        m_tabBar->setTabData(index, key);
    }
    // The key is captured instead of the index, so the refresh still finds the right tab after a
    // move. With the controller as context, the connection ends when the controller is destroyed;
    // didCloseTab cuts it earlier.
    connect(model.get(), &TabModel::changed, controller, [this, key] { refreshTab(key); });
    if (document) {
        // The signal reports later changes, so the present state is copied first. The lambda holds
        // a shared pointer to the model and keeps it alive for as long as the connection exists.
        model->setIsEdited(document->isDocumentEdited());
        connect(document, &VTDocument::editedChanged, controller, [model](bool edited) { model->setIsEdited(edited); });
    }
    refreshTab(key);
    // The bar was quiet while the tab went in.
    updateOverflowButton();
    updateAccessibleDescription();

    // QTabBar makes the first tab current by itself, but its signal was blocked, and setting the
    // same index again would emit nothing; the handler is therefore called directly. With tabs
    // already open, setCurrentIndex emits currentChanged and the handler runs from there.
    if (m_tabBar->currentIndex() == index)
        tabSelectionChanged(index);
    else
        m_tabBar->setCurrentIndex(index);
    return index;
}

// Tabs that already have a connection keep it. The null check covers controllers destroyed
// elsewhere, whose QPointer has become null while the entry remains.
void MainTabViewController::dealWithAnyTabsThatDoNotHaveConnectionsYet(
    const std::shared_ptr<DatabaseConnectionDetails>& details)
{
    for (const QPointer<TabViewController>& controller : std::as_const(m_tabDictionary)) {
        if (controller && !controller->databaseConnectionDetails())
            controller->setDatabaseConnectionDetails(details);
    }
}

qsizetype MainTabViewController::numberOfTabs() const
{
    return m_tabBar->count();
}

int MainTabViewController::selectedIndex() const
{
    return m_tabBar->currentIndex();
}

// An index outside the bar gives an invalid QVariant and so an empty string, which callers can
// pass to the dictionary lookup and get null.
QString MainTabViewController::keyForTabAtIndex(int index) const
{
    return m_tabBar->tabData(index).toString();
}

TabViewController* MainTabViewController::controllerForTabAtIndex(int index) const
{
    return m_tabDictionary.value(keyForTabAtIndex(index));
}

// A plain copy for callers: changing it does not affect the tabs. Values can be null where a
// controller has been destroyed but its entry is still present.
QHash<QString, TabViewController*> MainTabViewController::tabDictionary() const
{
    QHash<QString, TabViewController*> dictionary;
    for (auto it = m_tabDictionary.cbegin(); it != m_tabDictionary.cend(); ++it)
        dictionary.insert(it.key(), it.value().data());
    return dictionary;
}

// Searches the bar from the left, since the dictionary does not know positions and a tab can be
// dragged. Returns -1 once the tab is gone, which actuallyCloseTab relies on to recognise a
// repeated close.
int MainTabViewController::indexOfKey(const QString& key) const
{
    for (int index = 0; index < m_tabBar->count(); ++index) {
        if (keyForTabAtIndex(index) == key)
            return index;
    }
    return -1;
}

QString MainTabViewController::selectedKey() const
{
    const int index = m_tabBar->currentIndex();
    return index < 0 ? QString() : keyForTabAtIndex(index);
}

TabViewController* MainTabViewController::selectedController() const
{
    return m_tabDictionary.value(selectedKey());
}

// The pointer is borrowed from the controller's shared pointer, so callers should use it at once
// and not store it past the tab's closing. Null when no tab is selected.
TabModel* MainTabViewController::selectedTabModel() const
{
    TabViewController* controller = selectedController();
    return controller ? controller->tabModel().get() : nullptr;
}

// Lists the tabs in bar order for the log, for example {3 = QueryTabViewController; 4 = ?}, where
// the question mark stands for a key without a living controller.
QString MainTabViewController::dictionaryDescription() const
{
    QStringList entries;
    for (int index = 0; index < m_tabBar->count(); ++index) {
        const QString key = keyForTabAtIndex(index);
        TabViewController* controller = m_tabDictionary.value(key);
        entries << vtFormat(QStringLiteral("%@ = %@"), key,
                            controller ? QString::fromLatin1(controller->metaObject()->className()) : QStringLiteral("?"));
    }
    return QStringLiteral("{") + entries.join(QStringLiteral("; ")) + QStringLiteral("}");
}

TabDocument* MainTabViewController::currentlySelectedDocument() const
{
    TabViewController* controller = selectedController();
    return controller ? controller->document() : nullptr;
}

std::shared_ptr<DatabaseConnectionDetails> MainTabViewController::databaseConnectionDetailsForSelectedTab() const
{
    TabViewController* controller = selectedController();
    if (!controller) {
        VTLogHelper::sharedInstance().logMessage(QStringLiteral("No targetTab [databaseConnectionDetailsForSelectedTab]: %@ (%@)"),
                                                 dictionaryDescription(), selectedKey());
        return nullptr;
    }
    return controller->databaseConnectionDetails();
}

// Counts tabs, not distinct documents: a document shown in two tabs counts twice if edited. Tabs
// without a document are skipped.
qsizetype MainTabViewController::numberOfUnsavedDocuments() const
{
    qsizetype unsaved = 0;
    for (const QPointer<TabViewController>& controller : m_tabDictionary) {
        if (controller && controller->document() && controller->document()->isDocumentEdited())
            ++unsaved;
    }
    return unsaved;
}

bool MainTabViewController::hasUnsavedDocuments() const
{
    return numberOfUnsavedDocuments() != 0;
}

// Runs the action on the selected tab if its document is an SQLDocument. With no selection, no
// document or another kind of document, such as a table designer's, it just logs, and the command
// name serves for that message.
void MainTabViewController::routeToQueryTab(const char* command, const std::function<void(TabViewController*)>& forward)
{
    // The query tabs are the tabs of query documents.
    TabViewController* controller = selectedController();
    if (controller && qobject_cast<SQLDocument*>(controller->document())) {
        forward(controller);
        return;
    }
    VTLogHelper::sharedInstance().logMessage(QStringLiteral("No targetTab [%@]: %@ (%@)"), QString::fromLatin1(command),
                                             dictionaryDescription(), selectedKey());
}

void MainTabViewController::executeCurrentQuery()
{
    routeToQueryTab("executeCurrentQuery", [](TabViewController* tab) { tab->onExecute(); });
}

void MainTabViewController::onCommentUncomment()
{
    routeToQueryTab("onCommentUncomment", [](TabViewController* tab) { tab->onCommentUncomment(); });
}

void MainTabViewController::onFormatQuery()
{
    routeToQueryTab("onFormatQuery", [](TabViewController* tab) { tab->onFormatQuery(); });
}

void MainTabViewController::onUppercaseText()
{
    routeToQueryTab("onUppercaseText", [](TabViewController* tab) { tab->onUppercaseText(); });
}

void MainTabViewController::onLowercaseText()
{
    routeToQueryTab("onLowercaseText", [](TabViewController* tab) { tab->onLowercaseText(); });
}

void MainTabViewController::nextTab()
{
    const int count = m_tabBar->count();
    const int current = m_tabBar->currentIndex();
    if (current < 0 || count == 0)
        return;
    // The modulo wraps past the end: with three tabs and index 2 current, (2 + 1) % 3 selects
    // index 0.
    m_tabBar->setCurrentIndex((current + 1) % count);
}

void MainTabViewController::previousTab()
{
    const int count = m_tabBar->count();
    const int current = m_tabBar->currentIndex();
    if (current < 0 || count == 0)
        return;
    // Adding the count first keeps the left side from going negative: with three tabs and index 0
    // current, (0 + 3 - 1) % 3 selects index 2, while a plain -1 % 3 would stay -1 in C++.
    m_tabBar->setCurrentIndex((current + count - 1) % count);
}

void MainTabViewController::selectTabAtIndex(qsizetype index)
{
    auto& log = VTLogHelper::sharedInstance();
    log.logMessage(QStringLiteral("Want to select tab at index: %ld"), qint64(index));
    // The range is checked on the wide type before the cast to int, so a huge index cannot be cut
    // down to one that happens to be valid.
    if (index >= 0 && index < m_tabBar->count())
        m_tabBar->setCurrentIndex(int(index));
    else
        log.logMessage(QStringLiteral("Index %ld is outside of possible tabs (%ld)."), qint64(index), qint64(m_tabBar->count()));
}

// Reacts to the bar's current tab, with -1 meaning that none is left. It compares keys and not
// indexes, so a report for the same tab at a shifted position, as after closing a tab to its left,
// causes no focus calls.
void MainTabViewController::tabSelectionChanged(int index)
{
    const QString key = index < 0 ? QString() : keyForTabAtIndex(index);
    if (key == m_selectedKey)
        return;
    // On a close this still finds the old controller, because didCloseTab drops the entry after
    // the bar has removed the tab. The document thus hears that it lost the focus before it is
    // closed.
    if (TabViewController* previous = m_tabDictionary.value(m_selectedKey))
        if (previous->document())
            previous->document()->hasLostFocus();
    // Stored before the outside calls below, so a nested report for the same tab returns early.
    // With no tab left, the empty key is what remains.
    m_selectedKey = key;
    if (index < 0)
        return;

    TabViewController* controller = m_tabDictionary.value(key);
    VT_ASSERT(controller, vtFormat(QStringLiteral("targetTab cannot be nil (%@). Contains: %@"), key,
                                   QStringList(m_tabDictionary.keys()).join(QStringLiteral(", "))));
    // The page is switched before the delegate and the controller are told, so both find the new
    // content already current in the stack.
    m_tabView->setCurrentWidget(controller);
    if (m_delegate)
        m_delegate->tabWasSelected(index, controller->document());
    controller->hasReceivedFocus();
}

void MainTabViewController::tabMoved(int, int to)
{
    // The content is found through the key each tab carries, so the stack needs no
    // reordering.
    VTLogHelper::sharedInstance().logMessage(QStringLiteral("tab view did move tab view item %@ to index:%ld"),
                                             labelForTabAtIndex(to), qint64(to));
}

QString MainTabViewController::labelForTabAtIndex(int index) const
{
    TabViewController* controller = controllerForTabAtIndex(index);
    // The fallback is the tooltip because refreshTab puts the bare title there, whereas the tab
    // text may carry the edited mark.
    return controller && controller->tabModel() ? controller->tabModel()->title() : m_tabBar->tabToolTip(index);
}

QString MainTabViewController::accessibilityWordForObjectCount(qsizetype count)
{
    return count == 1 ? QStringLiteral("item") : QStringLiteral("items");
}

void MainTabViewController::updateAccessibleDescription()
{
    const qsizetype count = m_tabBar->count();
    m_tabBar->setAccessibleDescription(vtFormat(QStringLiteral("%ld %@"), qint64(count), accessibilityWordForObjectCount(count)));
}

void MainTabViewController::closeTab()
{
    const QString key = selectedKey();
    if (!m_tabDictionary.value(key)) {
        VTLogHelper::sharedInstance().logMessage(QStringLiteral("No targetTab [closeTab]: %@ (%@)"), dictionaryDescription(), key);
        return;
    }
    askToClose(key);
}

void MainTabViewController::closeMenuTab(QAction* item)
{
    // The action's data holds the key of the tab the menu was opened on, which need not be the
    // selected one. An action without data is ignored.
    if (!item || !item->data().isValid())
        return;
    const QString key = item->data().toString();
    if (!m_tabDictionary.value(key)) {
        VTLogHelper::sharedInstance().logMessage(QStringLiteral("No targetTab [closeTab]: %@ (%@)"), dictionaryDescription(),
                                                 selectedKey());
        return;
    }
    askToClose(key);
}

void MainTabViewController::closeOtherTabs(QAction* item)
{
    // Without an action the kept key is empty, and no tab made by addTab has an empty key, so all
    // tabs would be asked.
    askToCloseTabsExcept(item ? item->data().toString() : QString());
}

void MainTabViewController::closeAllTabs(QAction*)
{
    askToCloseTabsExcept(QString());
}

// Asks the tabs other than the kept one to close; an empty key keeps none. The keys are collected
// first because a document may agree at once, and removing its tab would shift the indexes during
// the loop.
void MainTabViewController::askToCloseTabsExcept(const QString& kept)
{
    QStringList keys;
    for (int index = 0; index < m_tabBar->count(); ++index) {
        if (keyForTabAtIndex(index) != kept)
            keys << keyForTabAtIndex(index);
    }
    // Each document answers on its own: an edited one asks while the others close.
    for (const QString& key : keys) {
        TabViewController* controller = m_tabDictionary.value(key);
        // Looked up again on each turn, since answering for one tab may already have closed
        // another.
        if (controller && controller->document() && indexOfKey(key) >= 0)
            askToClose(key);
    }
}

void MainTabViewController::closeAllTabs()
{
    for (const QPointer<TabViewController>& controller : std::as_const(m_tabDictionary)) {
        VTLogHelper::sharedInstance().logMessage(
            QStringLiteral("TabViewItem: %@"),
            controller ? QString::fromLatin1(controller->metaObject()->className()) : QStringLiteral("(gone)"));
    }
}

// Closes without asking, so unsaved edits get no question here; callers must have settled that
// beforehand. The keys are copied first for the same reason as in askToCloseTabsExcept.
void MainTabViewController::discardAllTabs()
{
    QStringList keys;
    for (int index = 0; index < m_tabBar->count(); ++index)
        keys << keyForTabAtIndex(index);
    for (const QString& key : keys)
        actuallyCloseTab(key);
}

bool MainTabViewController::validateMenuItem(QAction* item) const
{
    // With m_canCloseOnlyTab set, as configureTabBarInitially leaves it, even a single tab may be
    // closed; otherwise at least two must be open. Other actions are accepted.
    if (item && item->objectName() == QLatin1String("closeTab"))
        return m_canCloseOnlyTab || m_tabBar->count() >= 2;
    return true;
}

// Closes a tab once its document agrees; a tab without a document, which has nobody to ask, closes
// immediately.
void MainTabViewController::askToClose(const QString& key)
{
    TabViewController* controller = m_tabDictionary.value(key);
    TabDocument* document = controller ? controller->document() : nullptr;
    if (!document) {
        actuallyCloseTab(key);
        return;
    }
    // The answer may come after this object is gone, for instance while a save question is open,
    // so the callback holds a guarded pointer. It also keeps the key, not the index or controller,
    // and actuallyCloseTab looks the tab up afresh.
    QPointer<MainTabViewController> self(this);
    document->canClose([self, key](bool mayClose) {
        if (self && mayClose)
            self->actuallyCloseTab(key);
    });
}

void MainTabViewController::actuallyCloseTab(const QString& key)
{
    const int index = indexOfKey(key);
    // A tab asked twice (its close button, then Close All) closes once.
    if (index < 0)
        return;
    TabViewController* controller = m_tabDictionary.value(key);
    VT_ASSERT(controller, vtFormat(QStringLiteral("targetTab cannot be nil (%@). Contains: %@"), key,
                                   QStringList(m_tabDictionary.keys()).join(QStringLiteral(", "))));
    // Read before the removal, after which the index denotes another tab or none.
    const QString label = controller->tabModel() ? controller->tabModel()->title() : QString();
    // Taking the widget out of the stack does not delete it; didCloseTab does that later.
    m_tabView->removeWidget(controller);
    // Removing the current tab makes the bar pick another and emit currentChanged, so
    // tabSelectionChanged can run inside this call, before didCloseTab.
    m_tabBar->removeTab(index);
    didCloseTab(key, label);
}

// Finishes a close after the tab has left the bar. The dictionary must still hold the key here,
// and the counts logged and reported are those of the remaining tabs.
void MainTabViewController::didCloseTab(const QString& key, const QString& label)
{
    TAB_AREA_ASSERT_MAIN_THREAD("tabView:didCloseTabViewItem: must be called in the main thread.");
    auto& log = VTLogHelper::sharedInstance();
    log.logMessage(QStringLiteral("didCloseTabViewItem: %@"), label);
    log.logMessage(QStringLiteral("Tabs left: %ld"), qint64(m_tabBar->count()));
    TabViewController* controller = m_tabDictionary.value(key);
    VT_ASSERT(controller, vtFormat(QStringLiteral("targetTab cannot be nil (%@). Contains: %@"), key,
                                   QStringList(m_tabDictionary.keys()).join(QStringLiteral(", "))));
    // A guarded pointer, because close may destroy the document; the delegate then receives null
    // instead of a dangling pointer.
    QPointer<TabDocument> document = controller->document();
    if (document)
        document->close();
    m_tabDictionary.remove(key);
    log.logMessage(QStringLiteral("Tab dictionary now has %ld entries."), qint64(m_tabDictionary.size()));
    // If the bar already moved the selection on, m_selectedKey names the new tab and must stay. It
    // is cleared when it still names the closed one.
    if (m_selectedKey == key)
        m_selectedKey.clear();
    // The controller lives on until the event loop deletes it, so its ties are cut now: no
    // delegate, no signals into this object, and no model signals that would refresh a tab that no
    // longer exists.
    controller->setDelegate(nullptr);
    controller->disconnect(this);
    if (controller->tabModel())
        controller->tabModel()->disconnect(controller);
    // Deferred because the close may have been started from the controller's own code, which must
    // be able to return first.
    controller->deleteLater();
    // Told once a close: the workspace saves its state and moves the focus on each report.
    if (m_delegate)
        m_delegate->tabDidClose(m_tabBar->count() > 0, document);
}

// Builds the context menu of one tab, or returns null for an index outside the bar. This object
// owns the menu, and the next call replaces and deletes it, so callers must not keep the pointer.
QMenu* MainTabViewController::menuForTabAtIndex(int index)
{
    const QString key = keyForTabAtIndex(index);
    if (index < 0 || index >= m_tabBar->count())
        return nullptr;
    auto menu = std::make_unique<QMenu>(this);
    QAction* newQuery = menu->addAction(tr("New query tab"));
    newQuery->setObjectName(QStringLiteral("requestNewQueryDocument"));
    connect(newQuery, &QAction::triggered, this, &MainTabViewController::requestNewQueryDocument);
    menu->addSeparator();
    QAction* close = menu->addAction(tr("Close tab"));
    close->setObjectName(QStringLiteral("closeMenuTab"));
    // The tab is remembered by key, so the action still hits the right one if tabs move or the
    // selection changes while the menu is open.
    close->setData(key);
    connect(close, &QAction::triggered, this, [this, close] { closeMenuTab(close); });
    QAction* others = menu->addAction(tr("Close other tabs"));
    others->setObjectName(QStringLiteral("closeOtherTabs"));
    others->setData(key);
    // With one tab there is nothing else to close.
    if (m_tabBar->count() == 1)
        others->setEnabled(false);
    else
        connect(others, &QAction::triggered, this, [this, others] { closeOtherTabs(others); });
    QAction* all = menu->addAction(tr("Close all tabs"));
    all->setObjectName(QStringLiteral("closeAllTabs"));
    connect(all, &QAction::triggered, this, [this, all] { closeAllTabs(all); });
    m_contextMenu = std::move(menu);
    return m_contextMenu.get();
}

void MainTabViewController::requestNewQueryDocument()
{
    if (m_delegate)
        m_delegate->mainTabViewControllerWantsNewQueryDocument(this);
}

// A new run starts with a clean icon: a warning left from the previous one is removed before the
// tab is marked busy.
void MainTabViewController::tabStartedProcess(TabModel* tab)
{
    tabClearWarning(tab);
    tab->setIsProcessing(true);
}

void MainTabViewController::tabFinishedProcess(TabModel* tab)
{
    tab->setIsProcessing(false);
}

// The warning takes the same icon slot that setIconNamed fills, so it replaces such an icon, and
// tabClearWarning leaves the slot empty instead of restoring it.
void MainTabViewController::tabSetWarning(TabModel* tab, const QString&)
{
    tab->setIcon(VTResourceLoader::icon(QStringLiteral("Warning")));
}

void MainTabViewController::tabClearWarning(TabModel* tab)
{
    tab->setIcon(QIcon());
}

// Changes the selected tab and does nothing without one. The name None clears the icon instead of
// loading a resource, but is still stored as the icon name.
void MainTabViewController::setIconNamed(const QString& title)
{
    TabModel* model = selectedTabModel();
    if (!model)
        return;
    if (title == QLatin1String("None")) {
        model->setIcon(QIcon());
        model->setIconName(QStringLiteral("None"));
    } else {
        model->setIcon(VTResourceLoader::icon(title));
        model->setIconName(title);
    }
}

void MainTabViewController::setObjectCountColor(const QColor& colour)
{
    if (TabModel* model = selectedTabModel())
        model->setObjectCountColor(colour);
}

void MainTabViewController::isProcessingAction(bool on)
{
    if (TabModel* model = selectedTabModel())
        model->setIsProcessing(on);
}

void MainTabViewController::isEditedAction(bool on)
{
    if (TabModel* model = selectedTabModel())
        model->setIsEdited(on);
}

void MainTabViewController::hasCloseButtonAction(bool on)
{
    if (TabModel* model = selectedTabModel())
        model->setHasCloseButton(on);
}

void MainTabViewController::hasLargeImageAction(bool on)
{
    // refreshTab shows the large image when the model has no ordinary icon, so with one set this
    // has no visible effect.
    if (TabModel* model = selectedTabModel())
        model->setLargeImage(on ? VTResourceLoader::icon(QStringLiteral("largeImage")) : QIcon());
}

void MainTabViewController::setTabLabel(const QString& text)
{
    if (TabModel* model = selectedTabModel())
        model->setTitle(text);
}

// Brings one tab in line with its model and can be called repeatedly, since existing badges and
// spinners are reused. It returns quietly if the tab, its controller or its model is gone, which a
// late change signal may meet.
void MainTabViewController::refreshTab(const QString& key)
{
    const int index = indexOfKey(key);
    TabViewController* controller = m_tabDictionary.value(key);
    if (index < 0 || !controller || !controller->tabModel())
        return;
    const TabModel& model = *controller->tabModel();
    QString text = model.title();
    // The edited mark stands before the title, where a closing tab's question points.
    if (model.isEdited())
        text.prepend(QStringLiteral("\u2022 "));
    m_tabBar->setTabText(index, text);
    // The tooltip keeps the title without the edited mark, as the overflow menu and
    // labelForTabAtIndex read it from here.
    m_tabBar->setTabToolTip(index, model.title());
    m_tabBar->setTabIcon(index, !model.icon().isNull() ? model.icon() : model.largeImage());

    // The style decides on which side close buttons sit, so the side is asked for at each refresh;
    // the badge or spinner takes the other one and cannot displace the button.
    const auto closeSide = static_cast<QTabBar::ButtonPosition>(
        m_tabBar->style()->styleHint(QStyle::SH_TabBar_CloseButtonPosition, nullptr, m_tabBar));
    const QTabBar::ButtonPosition busySide = closeSide == QTabBar::LeftSide ? QTabBar::RightSide : QTabBar::LeftSide;
    if (QWidget* closeButton = m_tabBar->tabButton(index, closeSide))
        closeButton->setVisible(model.hasCloseButton());
    // The busy indicator, else the count badge in its colour, sits opposite the close button.
    if (auto* badge = qobject_cast<MainTabCountBadge*>(m_tabBar->tabButton(index, busySide))) {
        // A busy tab, or a count of zero or less, has no badge. setTabButton merely hides the
        // widget it replaces, so the badge has to be deleted separately.
        if (model.isProcessing() || model.objectCount() <= 0) {
            m_tabBar->setTabButton(index, busySide, nullptr);
            badge->deleteLater();
        } else {
            badge->setCount(model.objectCount());
            badge->setColor(model.objectCountColor());
        }
    } else if (!model.isProcessing() && model.objectCount() > 0 && !m_tabBar->tabButton(index, busySide)) {
        badge = new MainTabCountBadge(m_tabBar);
        badge->setCount(model.objectCount());
        badge->setColor(model.objectCountColor());
        m_tabBar->setTabButton(index, busySide, badge);
    }
    // The slot is read again because the branch above may have just emptied or filled it. For a
    // busy tab with a count of 12, the badge has gone by now and the spinner can take its place.
    auto* spinner = qobject_cast<VTLineSpinner*>(m_tabBar->tabButton(index, busySide));
    if (model.isProcessing() && !spinner) {
        spinner = new VTLineSpinner(m_tabBar);
        spinner->setObjectName(QStringLiteral("tabProcessingIndicator"));
        spinner->setFixedSize(16, 16);
        spinner->setLineLength(4);
        spinner->setInnerMargin(2);
        spinner->setColor(palette().color(QPalette::WindowText));
        m_tabBar->setTabButton(index, busySide, spinner);
        spinner->startAnimation();
    } else if (!model.isProcessing() && spinner) {
        m_tabBar->setTabButton(index, busySide, nullptr);
        spinner->deleteLater();
        // The count comes back once the tab is no longer busy.
        if (model.objectCount() > 0)
            refreshTab(key);
    }
}

void MainTabViewController::updateOverflowButton()
{
    // Called directly by addTab, whose signal blocker silences the bar during insertion, and
    // otherwise through the queued layoutChanged connection.
    m_overflowButton->setVisible(m_tabBar->count() > 0 && m_tabBar->isOverflowing());
}

void MainTabViewController::fillOverflowMenu()
{
    m_overflowMenu->clear();
    auto* group = new QActionGroup(m_overflowMenu);
    for (int index = 0; index < m_tabBar->count(); ++index) {
        // The entry text is the tooltip, so the menu shows bare titles.
        QAction* item = m_overflowMenu->addAction(m_tabBar->tabToolTip(index));
        item->setCheckable(true);
        item->setChecked(index == m_tabBar->currentIndex());
        // The group is exclusive by default, so one entry at a time carries the check mark,
        // starting with the current tab's.
        item->setActionGroup(group);
        const QString key = keyForTabAtIndex(index);
        // The key is resolved when the entry is chosen, as the tab may have moved or closed since
        // the menu was filled; a vanished tab is ignored.
        connect(item, &QAction::triggered, this, [this, key] {
            const int target = indexOfKey(key);
            if (target >= 0)
                m_tabBar->setCurrentIndex(target);
        });
    }
}
