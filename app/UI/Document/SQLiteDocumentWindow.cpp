/*
 * Builds the whole widget tree of the document window in one pass, then gives the document lookups
 * and alerts to work with. Actions are created here without handlers. Each gets an object name
 * that serves as its key: selectedItemIdentifier() returns the name of the checked tab item, and
 * menuItem() searches the menus by name. The alert methods put up a sheet and pass the answer on
 * through callbacks instead of returning it. Two flags carry state between calls: one makes the
 * first paint count once, the other records that the status bar's message is the saving notice.
 */
#include "SQLiteDocumentWindow.h"

#include "NSAlertBlocks.h"
#include "VTError.h"
#include "VTFormat.h"
#include "VTResourceLoader.h"

#include <QAction>
#include <QActionGroup>
#include <QDir>
#include <QHBoxLayout>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>

#include <utility>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <spdlog/spdlog.h>

// The order of the build calls matters: buildMenus() puts m_compareDatabaseMenuItem into the File
// menu, and that action is made in buildPanes(). With the two swapped, the menu would be handed a
// null action.
SQLiteDocumentWindow::SQLiteDocumentWindow(QWidget* parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("SQLiteDocument"));
    buildToolbar();
    buildPanes();
    buildMenus();
    resize(1100, 720);
}

// Nothing is deleted by hand. The widgets, actions and the action group all have the window, or a
// child of it, as their Qt parent and go with it, so the raw pointer members own nothing.
SQLiteDocumentWindow::~SQLiteDocumentWindow() = default;

// Calls the base class first, so that firstPainted() goes out after the window's own painting of
// this event is done.
void SQLiteDocumentWindow::paintEvent(QPaintEvent* event)
{
    QMainWindow::paintEvent(event);
    if (!m_painted) {
        // Set before the signal goes out, so a slot that causes another paint, or asks
        // hasPainted(), already finds it true and the signal is not sent twice.
        m_painted = true;
        spdlog::info("Document window painted");
        emit firstPainted();
    }
}

void SQLiteDocumentWindow::buildToolbar()
{
    m_toolbar = addToolBar(QStringLiteral("Toolbar"));
    m_toolbar->setObjectName(QStringLiteral("toolbar"));
    m_toolbar->setMovable(false);
    m_toolbar->setFloatable(false);
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_toolbar->setIconSize(QSize(28, 28));
    // The toggle action is what a main window's context menu offers for hiding a toolbar.
    // Disabled, it leaves the user no way to hide the tab items there.
    m_toolbar->toggleViewAction()->setEnabled(false);

    m_tabItems = new QActionGroup(this);
    // Checking one tab item unchecks the one before it. None is checked at this point, so
    // selectedItemIdentifier() is empty until setSelectedItem() is called or the user clicks an
    // item.
    m_tabItems->setExclusive(true);
    // Makes one checkable item and adds it both to the exclusive group and to the toolbar. The
    // calls below run in TabIndex order, which fixes the order on screen.
    const auto makeTabItem = [this](const QString& title, const QString& identifier, const QString& icon) {
        auto* item = new QAction(VTResourceLoader::icon(icon), title, this);
        item->setObjectName(identifier);
        item->setCheckable(true);
        m_tabItems->addAction(item);
        m_toolbar->addAction(item);
        return item;
    };
    m_schemaToolbarItem = makeTabItem(QStringLiteral("Schema"), QStringLiteral("schemaToolbarItem"),
                                      QStringLiteral("ToolbarSchema"));
    m_dataToolbarItem = makeTabItem(QStringLiteral("Data"), QStringLiteral("dataToolbarItem"),
                                    QStringLiteral("ToolbarData"));
    m_queryToolbarItem = makeTabItem(QStringLiteral("Query"), QStringLiteral("queryToolbarItem"),
                                     QStringLiteral("ToolbarQuery"));
    m_structureToolbarItem = makeTabItem(QStringLiteral("Structure"), QStringLiteral("structureToolbarItem"),
                                         QStringLiteral("ToolbarStructure"));

    // An empty widget that takes up the spare width, which pushes the Execute item to the far end
    // of the toolbar.
    auto* spacer = new QWidget(m_toolbar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_toolbar->addWidget(spacer);

    // Not checkable and not in m_tabItems: it is a command, and clicking it leaves the selected
    // tab as it is.
    m_executeToolbarItem = new QAction(VTResourceLoader::icon(QStringLiteral("ToolbarExecute")),
                                       QStringLiteral("Execute"), this);
    m_executeToolbarItem->setObjectName(QStringLiteral("executeToolbarItem"));
    m_toolbar->addAction(m_executeToolbarItem);
}

// Lays out the left pane and the tab pages, and also creates the table and compare actions, which
// the segment button, the action menu and the File menu share.
void SQLiteDocumentWindow::buildPanes()
{
    m_splitView = new QSplitter(Qt::Horizontal, this);
    m_splitView->setObjectName(QStringLiteral("splitView"));
    // Dragging the handle can shrink a pane to its minimum size but cannot fold it away.
    m_splitView->setChildrenCollapsible(false);

    m_leftSplitView = new QWidget(m_splitView);
    m_leftSplitView->setObjectName(QStringLiteral("leftSplitView"));
    auto* leftLayout = new QVBoxLayout(m_leftSplitView);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(0);

    auto* bottomBar = new QWidget(m_leftSplitView);
    auto* barLayout = new QHBoxLayout(bottomBar);
    barLayout->setContentsMargins(4, 2, 4, 2);
    barLayout->setSpacing(2);

    m_generalSegmentedControl = new QWidget(bottomBar);
    m_generalSegmentedControl->setObjectName(QStringLiteral("generalSegmentedControl"));
    auto* segmentLayout = new QHBoxLayout(m_generalSegmentedControl);
    segmentLayout->setContentsMargins(0, 0, 0, 0);
    segmentLayout->setSpacing(0);
    auto* newTableSegment = new QToolButton(m_generalSegmentedControl);
    newTableSegment->setText(QStringLiteral("+"));
    newTableSegment->setToolTip(QStringLiteral("New Table"));
    newTableSegment->setAutoRaise(true);
    segmentLayout->addWidget(newTableSegment);
    // The position in this list is the number generalSegment() takes, so the New Table button is
    // segment 0.
    m_segments << newTableSegment;

    // These actions belong to the window, not to a menu, so several controls can use the same one,
    // and enabling or disabling it shows in each menu that holds it.
    m_newTableMenuItem = new QAction(QStringLiteral("New Table…"), this);
    m_newTableMenuItem->setObjectName(QStringLiteral("onNewTable"));
    m_renameTableMenuItem = new QAction(QStringLiteral("Rename Table…"), this);
    m_renameTableMenuItem->setObjectName(QStringLiteral("onRenameTable"));
    m_deleteTableMenuItem = new QAction(QStringLiteral("Delete Table"), this);
    m_deleteTableMenuItem->setObjectName(QStringLiteral("onDeleteTable"));
    // The button forwards its click to the action, so a single connection to the action's
    // triggered() serves both the button and the menu entry.
    connect(newTableSegment, &QToolButton::clicked, m_newTableMenuItem, &QAction::trigger);
    m_compareDatabaseMenuItem = new QAction(QStringLiteral("Compare Database…"), this);
    m_compareDatabaseMenuItem->setObjectName(QStringLiteral("onCompareDatabase"));

    m_menuPopupButton = new QToolButton(bottomBar);
    m_menuPopupButton->setObjectName(QStringLiteral("menuPopupButton"));
    m_menuPopupButton->setText(QStringLiteral("⚙"));
    m_menuPopupButton->setToolTip(QStringLiteral("Actions"));
    m_menuPopupButton->setAutoRaise(true);
    // One press opens the menu at once; the button has no command of its own.
    m_menuPopupButton->setPopupMode(QToolButton::InstantPopup);
    auto* actionMenu = new QMenu(m_menuPopupButton);
    actionMenu->addAction(m_newTableMenuItem);
    actionMenu->addAction(m_renameTableMenuItem);
    actionMenu->addAction(m_deleteTableMenuItem);
    actionMenu->addSeparator();
    actionMenu->addAction(m_compareDatabaseMenuItem);
    m_menuPopupButton->setMenu(actionMenu);

    barLayout->addWidget(m_generalSegmentedControl);
    barLayout->addStretch(1);
    barLayout->addWidget(m_menuPopupButton);
    // For now the bar is the only thing in the left layout. setTreeView() later inserts the tree
    // above it.
    leftLayout->addWidget(bottomBar);

    m_tabView = new QStackedWidget(m_splitView);
    m_tabView->setObjectName(QStringLiteral("tabView"));
    // The pages are added in enum order, so a page's index in the stack equals its TabIndex
    // (QueryTab is 2 and gets the third page). tabPage() relies on this. Each page gets a layout
    // here because a tab's view is placed through its container's layout.
    for (int tab = SchemaTab; tab <= StructureTab; ++tab) {
        auto* page = new QWidget(m_tabView);
        auto* pageLayout = new QVBoxLayout(page);
        pageLayout->setContentsMargins(0, 0, 0, 0);
        pageLayout->setSpacing(0);
        m_tabView->addWidget(page);
    }

    // These two calls settle the order: the left pane is index 0 and the tab view index 1, as the
    // stretch factors and sizes below assume.
    m_splitView->addWidget(m_leftSplitView);
    m_splitView->addWidget(m_tabView);
    // When the window is resized, the tab view takes the change in width and the left pane keeps
    // its own.
    m_splitView->setStretchFactor(0, 0);
    m_splitView->setStretchFactor(1, 1);
    // 250 and 850 add up to the 1100 the constructor gives the window as its width.
    m_splitView->setSizes({250, 850});
    setCentralWidget(m_splitView);
}

// Fills the menu bar. The third argument of addMenuItem() becomes the item's object name, the key
// by which menuItem() finds it, so changing one of these strings breaks lookups that use the old
// one.
void SQLiteDocumentWindow::buildMenus()
{
    // The standard items of a document program first; the database's own after them.
    QMenu* file = menuBar()->addMenu(QStringLiteral("File"));
    addMenuItem(file, QStringLiteral("New"), QStringLiteral("newDocument"), QKeySequence::New);
    addMenuItem(file, QStringLiteral("Open…"), QStringLiteral("openDocument"), QKeySequence::Open);
    QMenu* openRecent = file->addMenu(QStringLiteral("Open Recent"));
    openRecent->setObjectName(QStringLiteral("openRecentMenu"));
    file->addSeparator();
    addMenuItem(file, QStringLiteral("Save"), QStringLiteral("saveDocument"), QKeySequence::Save);
    addMenuItem(file, QStringLiteral("Save As…"), QStringLiteral("saveDocumentAs"),
                QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    addMenuItem(file, QStringLiteral("Revert to Saved"), QStringLiteral("revertDocumentToSaved"));
    addMenuItem(file, QStringLiteral("Browse Versions…"), QStringLiteral("onBrowseVersions"));
    file->addSeparator();
    addMenuItem(file, QStringLiteral("Load Extension…"), QStringLiteral("onLoadExtension"));
    addMenuItem(file, QStringLiteral("Reload Database"), QStringLiteral("onReloadDatabase"));
    // The same action as in the pane's action menu, not a copy, so its enabled state agrees in
    // both places.
    file->addAction(m_compareDatabaseMenuItem);
    QMenu* importMenu = file->addMenu(QStringLiteral("Import"));
    importMenu->setObjectName(QStringLiteral("importMenu"));
    addMenuItem(importMenu, QStringLiteral("CSV…"), QStringLiteral("onImportCSV"));
    addMenuItem(importMenu, QStringLiteral("JSON…"), QStringLiteral("onImportJSON"));
    addMenuItem(importMenu, QStringLiteral("XML…"), QStringLiteral("onImportXML"));
    file->addSeparator();
    QMenu* exportMenu = file->addMenu(QStringLiteral("Export"));
    exportMenu->setObjectName(QStringLiteral("exportMenu"));
    addMenuItem(exportMenu, QStringLiteral("CSV…"), QStringLiteral("onExportCSV"));
    addMenuItem(exportMenu, QStringLiteral("XML…"), QStringLiteral("onExportXML"));
    addMenuItem(exportMenu, QStringLiteral("JSON…"), QStringLiteral("onExportJson"));
    addMenuItem(exportMenu, QStringLiteral("MySQL…"), QStringLiteral("onExportMySQL"));
    addMenuItem(exportMenu, QStringLiteral("Objective-C…"), QStringLiteral("onExportObjectiveC"));
    addMenuItem(exportMenu, QStringLiteral("SQLite 2…"), QStringLiteral("onExportSQLite2"));
    file->addSeparator();
    addMenuItem(file, QStringLiteral("Close"), QStringLiteral("performClose"), QKeySequence(Qt::CTRL | Qt::Key_W));
    file->addSeparator();
    addMenuItem(file, QStringLiteral("About Tabulo for SQLite"), QStringLiteral("onAbout"));
    addMenuItem(file, QStringLiteral("Preferences…"), QStringLiteral("onPreferences"),
                QKeySequence(Qt::CTRL | Qt::Key_Comma));
    addMenuItem(file, QStringLiteral("Show Logs"), QStringLiteral("onLogs"));
    addMenuItem(file, QStringLiteral("Send Feedback"), QStringLiteral("onEnableFeedback"))->setCheckable(true);
    addMenuItem(file, QStringLiteral("Quit"), QStringLiteral("terminate"), QKeySequence(Qt::CTRL | Qt::Key_Q));

    QMenu* view = menuBar()->addMenu(QStringLiteral("View"));
    const QList<QPair<QString, QString>> tabs{{QStringLiteral("Schema"), QStringLiteral("onSchema")},
                                              {QStringLiteral("Data"), QStringLiteral("onData")},
                                              {QStringLiteral("Query"), QStringLiteral("onQuery")},
                                              {QStringLiteral("Structure"), QStringLiteral("onStructure")}};
    // The digit keys have consecutive codes, so index 0 gives Ctrl+1 for Schema and index 3 gives
    // Ctrl+4 for Structure. The list follows the order of TabIndex.
    for (qsizetype index = 0; index < tabs.size(); ++index) {
        QAction* item = addMenuItem(view, tabs.at(index).first, tabs.at(index).second,
                                    QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + index)));
        // Unlike the toolbar's tab items, these are in no exclusive group, so checking one does
        // not uncheck the others. Whoever sets the marks has to set all four.
        item->setCheckable(true);
    }
    view->addSeparator();
    addMenuItem(view, QStringLiteral("Hide Results"), QStringLiteral("onHideShowResults"));

    QMenu* query = menuBar()->addMenu(QStringLiteral("Query"));
    addMenuItem(query, QStringLiteral("Execute Query"), QStringLiteral("onExecute"));
    addMenuItem(query, QStringLiteral("Comment / Uncomment SQL"), QStringLiteral("onCommentUncomment"),
                QKeySequence(Qt::CTRL | Qt::Key_Slash));
    addMenuItem(query, QStringLiteral("Format Query"), QStringLiteral("onFormatQuery"));
    addMenuItem(query, QStringLiteral("Uppercase Selected Text"), QStringLiteral("onUppercaseText"));
    addMenuItem(query, QStringLiteral("Lowercase Selected Text"), QStringLiteral("onLowercaseText"));
    addMenuItem(query, QStringLiteral("Go to Line…"), QStringLiteral("onGoToLine"), QKeySequence(Qt::CTRL | Qt::Key_L));
    addMenuItem(query, QStringLiteral("History"), QStringLiteral("onHistory"));

    // Submenus are listed on their own because menuItems() reads just the direct entries of each
    // menu. Open Recent is left out, so its entries are not found by menuItem(). The order here is
    // also the search order.
    m_menus = {file, exportMenu, view, query, importMenu};
}

// Makes an item owned by `menu`. With the default, empty `shortcut`, the item has no key. The item
// is returned so that the caller can set more on it, such as making it checkable.
QAction* SQLiteDocumentWindow::addMenuItem(QMenu* menu, const QString& title, const QString& action,
                                           const QKeySequence& shortcut)
{
    QAction* item = menu->addAction(title);
    item->setObjectName(action);
    item->setShortcut(shortcut);
    // Shortcuts work while the menu bar is closed, as long as the window is active.
    item->setShortcutContext(Qt::WindowShortcut);
    return item;
}

QList<QAction*> SQLiteDocumentWindow::tabToolbarItems() const
{
    return {m_schemaToolbarItem, m_dataToolbarItem, m_queryToolbarItem, m_structureToolbarItem};
}

// The null check covers the time before the first selection, when the group has no checked action.
QString SQLiteDocumentWindow::selectedItemIdentifier() const
{
    QAction* checked = m_tabItems->checkedAction();
    return checked ? checked->objectName() : QString();
}

// `item` must not be null and should be one of tabToolbarItems(); the group then unchecks the
// previous one. Setting the check from code emits toggled() but not triggered(), so a slot on
// triggered() does not run.
void SQLiteDocumentWindow::setSelectedItem(QAction* item)
{
    item->setChecked(true);
}

// Inserted at index 0 with stretch 1, the tree takes all the spare height and the bottom bar stays
// beneath it at its own height. The cast holds because buildPanes() gave this pane a QVBoxLayout.
// A view put in earlier is not removed.
void SQLiteDocumentWindow::setTreeView(QWidget* treeView)
{
    auto* layout = static_cast<QVBoxLayout*>(m_leftSplitView->layout());
    layout->insertWidget(0, treeView, 1);
}

QWidget* SQLiteDocumentWindow::tabPage(TabIndex tab) const
{
    return m_tabView->widget(tab);
}

// Any number outside the list, negative ones included, gives null, so callers must check the
// result.
QAbstractButton* SQLiteDocumentWindow::generalSegment(int segment) const
{
    return segment >= 0 && segment < m_segments.size() ? m_segments.at(segment) : nullptr;
}

// Collects the entries menu by menu, without separators. The entry that opens a submenu is among
// them, but the names set on submenus belong to the QMenu and not to that entry, so
// menuItem("importMenu") finds nothing.
QList<QAction*> SQLiteDocumentWindow::menuItems() const
{
    QList<QAction*> items;
    for (QMenu* menu : m_menus)
        for (QAction* item : menu->actions())
            if (!item->isSeparator())
                items << item;
    return items;
}

// Returns the first match and builds the list anew on each call. The New, Rename and Delete Table
// actions are only in the pane's action menu, so they are not found here; they have accessors of
// their own.
QAction* SQLiteDocumentWindow::menuItem(const QString& action) const
{
    for (QAction* item : menuItems())
        if (item->objectName() == action)
            return item;
    return nullptr;
}

QString SQLiteDocumentWindow::outsideChangeMessage(const QString& documentName)
{
    return vtFormat("The file “%@” was changed by another program since this document last read it.", documentName);
}

void SQLiteDocumentWindow::askAboutOutsideChange(const QString& documentName, bool closing,
                                                 std::function<void(OutsideChangeAnswer)> answered,
                                                 const QString& reason)
{
    using Answer = OutsideChangeAnswer;
    const QString choice =
        closing ? QStringLiteral("Your changes are not saved. Save them to another file, replace the file with them, "
                                 "or close without them?")
                : QStringLiteral("The document no longer saves itself. Reload the file and lose your changes, save "
                                 "your changes to another file, or replace the file with them?");
    // The reason comes first, then a blank line, then the question; without a reason the question
    // stands alone.
    const QString informative = reason.isEmpty() ? choice : reason + QStringLiteral("\n\n") + choice;
    // Title and answer are kept in pairs because the same index means different things in the two
    // cases: index 1 is Replace while closing but Save As… otherwise.
    const QList<std::pair<QString, Answer>> choices =
        closing ? QList<std::pair<QString, Answer>>{{QStringLiteral("Save As…"), Answer::SaveAs},
                                                    {QStringLiteral("Replace"), Answer::Replace},
                                                    {QStringLiteral("Don’t Save"), Answer::DontSave}}
                : QList<std::pair<QString, Answer>>{{QStringLiteral("Reload"), Answer::Reload},
                                                    {QStringLiteral("Save As…"), Answer::SaveAs},
                                                    {QStringLiteral("Replace"), Answer::Replace}};
    QStringList buttons;
    // The button titles are taken from the pairs in the same order, so the index of a button is
    // also the index of its answer.
    for (const auto& choice : choices)
        buttons << choice.first;
    Blocks::showSheetModalForWindow(
        this, outsideChangeMessage(documentName), informative, QMessageBox::Warning, QStringLiteral("Cancel"), buttons,
        [choices, answered](qint64 index) {
            // An index that matches no pair counts as Cancel, so an unexpected value cannot pick
            // an answer that discards changes or replaces the file. The pairs and the callback are
            // captured by value, as the locals are gone by the time the sheet is answered.
            answered(index >= 0 && index < choices.size() ? choices.at(index).second : Answer::Cancel);
        },
        [answered] { answered(Answer::Cancel); });
}

// The alert has a single OK button and null callbacks: it only informs, and the caller learns
// nothing from its end.
void SQLiteDocumentWindow::showSaveFailure(const QString& documentName, const VTError& error)
{
    Blocks::showSheetModalForWindow(
        this, vtFormat("The document “%@” could not be saved.", documentName),
        error.localizedDescription()
            + QStringLiteral("\n\nYour changes are kept. The document saves itself again once you save it with File > "
                             "Save."),
        QMessageBox::Warning, QString(), {QStringLiteral("OK")}, nullptr, nullptr);
}

QString SQLiteDocumentWindow::otherNamesMessage(const QString& documentName)
{
    return vtFormat("The file “%@” has more than one name.", documentName);
}

// The warning about hard links is always shown; the paragraph about saving is added only with
// `writeAheadLog`.
void SQLiteDocumentWindow::showOtherNames(const QString& documentName, bool writeAheadLog)
{
    QString informative = QStringLiteral(
        "It is also reached under another name (a hard link). SQLite keeps a file's journal or log beside the name a "
        "program opens it by, so programs that open it under different names do not see each other's unfinished "
        "work, which can lose changes or damage the file.");
    if (writeAheadLog)
        informative += QStringLiteral("\n\nWhile the file uses a write-ahead log, this document does not save into "
                                      "it: save it under a new name with File > Save As….");
    Blocks::showSheetModalForWindow(this, otherNamesMessage(documentName), informative, QMessageBox::Warning, QString(),
                                    {QStringLiteral("OK")}, nullptr, nullptr);
}

QString SQLiteDocumentWindow::changesKeptAsideMessage(const QString& documentName)
{
    return vtFormat("The changes of “%@” could not be saved: another program kept its file in use.", documentName);
}

// The alert is returned while it is still open, so the caller must not take the return as the
// user's answer; `done` marks that. An empty `done` is allowed and is not connected, since calling
// an empty std::function throws.
QMessageBox* SQLiteDocumentWindow::showChangesKeptAside(const QString& documentName, const QString& keptPath,
                                                       std::function<void()> done)
{
    // On the window, before it goes: closing the last window ends the program, and an alert
    // standing alone would go with it unread.
    QMessageBox* alert = Blocks::showSheetModalForWindow(
        this, changesKeptAsideMessage(documentName),
        QStringLiteral("They are kept in a file of their own. Open it to look at them, or copy what you need from "
                       "it:\n\n")
            + QDir::toNativeSeparators(keptPath),
        QMessageBox::Warning, QString(), {QStringLiteral("OK")}, nullptr, nullptr);
    // However the alert ends.
    if (done)
        connect(alert, &QMessageBox::finished, alert, [done] { done(); });
    // The path is there to be copied.
    alert->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return alert;
}

// The message is given no timeout, so it stays until it is cleared or another message replaces it.
// A repeated call just shows the text again.
void SQLiteDocumentWindow::showSavingDelayed(const QString& documentName)
{
    m_savingDelayed = true;
    statusBar()->showMessage(
        vtFormat("“%@” is in use by another program: your changes are saved as soon as it lets go.", documentName));
}

void SQLiteDocumentWindow::clearSavingDelayed()
{
    // Reads and resets the flag in one step. If no saving notice was put up, or it was already
    // cleared, the method stops here and leaves a message from elsewhere in the status bar alone.
    if (!std::exchange(m_savingDelayed, false))
        return;
    statusBar()->clearMessage();
}

// The text is read back from the status bar, not stored. The flag decides whether it counts as a
// saving notice, so an unrelated message gives an empty string while no notice is up.
QString SQLiteDocumentWindow::savingNotice() const
{
    return m_savingDelayed ? statusBar()->currentMessage() : QString();
}
