#pragma once

#include "DatabaseTreeViewControllerDelegate.h"
#include "MainTabViewDelegate.h"
#include "QueryTabViewControllerDelegate.h"
#include "TabDocumentHost.h"
#include "VTDocument.h"

#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QVariantMap>

#include <functional>
#include <memory>

class DatabaseConnectionDetails;
class DatabaseTreeViewController;
class MainTabViewController;
class NewConnectionWindowController;
class QAction;
class QLabel;
class QMenuBar;
class QMimeData;
class QSplitter;
class QToolBar;
class QToolButton;
class QUrl;
class QVariantAnimation;
class SQLDocument;
class TabDocument;
class TableDesignerDocument;

// The multi-connection workspace: one document per workspace window, holding the database
// tree of server connections on the left and the tab area on the right. It is never edited
// and never saved; the documents with content are its tabs' documents, which it makes,
// attaches to its window (it owns them from then on) and closes with the window. Main
// thread only.
class Document : public VTDocument,
                 public DatabaseTreeViewControllerDelegate,
                 public MainTabViewDelegate,
                 public QueryTabViewControllerDelegate,
                 public TabDocumentHost
{
    Q_OBJECT
public:
    using DetailsPointer = std::shared_ptr<DatabaseConnectionDetails>;

    // Posted for the host application, which keeps its main menu current with them.
    static inline const QString ApplicationMenuNeedsUpdateNotification
        = QStringLiteral("com.veltrano.tabulo.applicationmenuneedsupdate");
    static inline const QString ApplicationMenuSetQueryTitleNotification
        = QStringLiteral("com.veltrano.tabulo.applicationmenusetquerytitle");
    // The user-information key of the execute item's new title.
    static inline const QString QueryTitleKey = QStringLiteral("title");
    // The wait before the first connection sheet, and the block's own delay after it.
    static constexpr int InitialConnectionDelayMilliseconds = 500;
    static constexpr int OpenConnectionDelayMilliseconds = 100;
    static constexpr int ToggleDelayMilliseconds = 250;
    // The tree's width when it is shown again without a remembered width.
    static constexpr int DefaultTreeWidth = 250;
    // The type names under which the shared document controller makes tab documents.
    static inline const QString SQLDocumentType = QStringLiteral("SQLDocument");
    static inline const QString TableDesignerDocumentType = QStringLiteral("TableDesignerDocument");

    explicit Document(QObject* parent = nullptr);
    ~Document() override;

    // Builds the window, places it at the saved frame (centred for an origin of 0, 0) and
    // schedules the first connection sheet.
    void makeWindowControllers() override;
    [[nodiscard]] QWidget* windowForSheet() const override;

    [[nodiscard]] QMainWindow* window() const { return m_window; }
    [[nodiscard]] QSplitter* actualSplitView() const { return m_actualSplitView; }
    [[nodiscard]] QLabel* documentTitleTextField() const { return m_documentTitleTextField; }
    [[nodiscard]] QLabel* miscTextView() const { return m_miscTextView; }
    [[nodiscard]] QToolBar* mainToolbar() const { return m_mainToolbar; }
    [[nodiscard]] QWidget* customSpaceToolbarItem() const { return m_customSpaceToolbarItem; }
    [[nodiscard]] QToolButton* executeQueryButton() const { return m_executeQueryButton; }
    [[nodiscard]] QToolButton* newQueryButton() const { return m_newQueryButton; }
    // Segment 0 shows or hides the tree, segment 1 the results of the current query tab.
    [[nodiscard]] QWidget* sidebarSegmentedControl() const { return m_sidebarSegmentedControl; }
    [[nodiscard]] QToolButton* sidebarSegment(int segment) const;
    [[nodiscard]] NewConnectionWindowController* connectionWindowViewController() const;
    [[nodiscard]] double treeViewSplitPosition() const { return m_treeViewSplitPosition; }
    [[nodiscard]] DatabaseTreeViewController* databaseTreeViewController() const { return m_databaseTreeViewController; }
    [[nodiscard]] MainTabViewController* mainTabController() const { return m_mainTabController; }
    // The tab document the window's edited mark and document commands act on: the selected
    // tab's; none after the last tab closed.
    [[nodiscard]] TabDocument* windowControllerDocument() const;

    // Window and connection.
    void openConnectionDialog() override;
    void openConnectionDialogWithBlock(std::function<void(const std::shared_ptr<DatabaseConnectionDetails>&)> block);
    // After connecting, the file's text opens in a new query tab, not run.
    void openConnectionDialogWithURL(const QString& path);
    // Whether the window has no sheet open now.
    [[nodiscard]] bool canOpenConnectDialog() const;
    // Whether the tree is wider than 30 points.
    [[nodiscard]] bool isSideBarVisible() const;

    // Tabs. A new tab gets the tree's selected connection, else its first root, else none.
    void addSQLDocumentToWindow(SQLDocument* document);
    void addTableDesignerDocumentToWindow(TableDesignerDocument* document);
    // A tab document is closing: it leaves the window (and is freed once it returns).
    void removeDocumentFromWindow(TabDocument* document) override;
    [[nodiscard]] QWidget* hostWindowForSheet() const override;
    // A new untitled query tab whose text comes from `loader`; `details` serve when the
    // tree gave the tab no connection. Nothing opens when no document can be made.
    void addQueryTabWithQueryLoader(const std::shared_ptr<VTQueryLoader>& loader,
                                    const std::shared_ptr<DatabaseConnectionDetails>& details, bool executeOnQueryLoaded);
    // A table-designer tab for the table, working on `details`.
    void addAlterTableView(const QString& tableName, const QString& schema,
                           const std::shared_ptr<DatabaseConnectionDetails>& details);
    // An empty query tab. With the tree hidden it takes the selected tab's connection;
    // otherwise the tree's selection, the selected tab's, then the first database's.
    void onNewTab();
    void onNewQuery() { onNewTab(); }
    // Closes the selected tab (it asks about unsaved changes); with no tab, the window.
    void onCloseTab();
    // Closes the window and every tab's document; asks first ("Unsaved changes") when a
    // tab has unsaved changes.
    void onCloseWindow();
    // Closes every tab document through its own close (a query tab cancels its query and
    // removes its recovery file), then the window.
    void close() override;

    // The tab area's reports.
    void tabWasSelected(qsizetype index, TabDocument* document) override;
    void mainTabViewControllerWantsNewQueryDocument(MainTabViewController* controller) override;
    void tabDidClose(bool tabsRemain, TabDocument* closedDocument) override;

    // Title line and rating line. The rating line shows, with no tab open, while the
    // rating prompt is due: "Enjoying <name>? Please consider rating it!", "rating"
    // linking to the prompt's ratings address.
    [[nodiscard]] QString documentTitleString() const;
    void updateTitle();
    void updateMiscTextField();
    [[nodiscard]] static QString ratingLine(const QUrl& ratingsURL);
    // The rating link was followed: the click is noted as a usage event, this version
    // counts as rated (the line goes) and the address opens in the browser.
    void textViewClickedOnLink(const QString& link);

    // Commands of the window's menus and toolbar. The editing commands go to the selected
    // query tab; history, picker and print act on the selected tab when it is a query tab.
    void onConnect();
    void onExecute();
    void onCommentUncomment();
    void onFormatQuery();
    void onUppercaseText();
    void onLowercaseText();
    // The go-to-line sheet of the selected query tab's editor.
    void onGoToLine();
    void onSelectNextTab();
    void onSelectPreviousTab();
    // Selects the tab at the index the argument holds; anything but a number is ignored.
    void globalSwitchToSpecificTabEvent(const QVariant& index);
    void onHistory();
    void onServerDatabaseSelector();
    // Save and Save As… of the selected query tab's document.
    void onSaveDocument();
    void onSaveDocumentAs();
    void printDocument();
    void onToolbarSegmentedControl(int segment);
    void onHideShowSidebar();
    void onHideShowResults();
    void updateSidebarSegmentedButton();
    // Items are told apart by object name (the command's name) or, for the tab and text
    // commands, by title ignoring case. The run-related commands follow the Run button.
    bool validateMenuItem(QAction* item) override;
    // Runs validateMenuItem over every item of the window's menus.
    void validateMenuItems();
    [[nodiscard]] QMenuBar* menuBar() const;
    // Each .sql file of a drop becomes a query tab, in drop order; a tab the tree gave no
    // connection takes the selected tab's. False for a drop without files.
    bool performDragOperation(const QMimeData* data);

    // What the query tabs ask of their workspace: the roots' details in tree order, the
    // roots by description and by alias (else host), and a server's databases.
    [[nodiscard]] QList<DetailsPointer> allRootConnections() const override;
    [[nodiscard]] QHash<QString, DetailsPointer> allAvailableHostsByDBCDescription() const override;
    [[nodiscard]] QHash<QString, DetailsPointer> allAvailableHosts() const override;
    [[nodiscard]] QStringList databasesForConnectionDetails(const DetailsPointer& details) const override;
    // A query tab's history asks for a new tab holding `query`, not run.
    void openQueryInNewTab(const QString& query, const DetailsPointer& details) override;
    void requestMainMenuUpdate(QObject* window) override;
    // Posts the execute item's title for the host's main menu.
    void queryTabViewControllerModifyExecuteMenuString(QueryTabViewController* controller,
                                                      const QString& title) override;

    // The opener of recovered query tabs: a new query document named `name` holding `text`,
    // attached to a workspace window by the host (through SQLDocument's need-window
    // notification). False, and no document left behind, when no query tab took the text.
    static bool openRecoveredTab(const QString& name, const QString& text);

    // The tree's requests.
    void selectedConnectionChanged(const std::shared_ptr<DatabaseConnectionDetails>& details) override;
    void addNewQueryTabWithLoader(DatabaseTreeViewController* tree, const std::shared_ptr<VTQueryLoader>& loader,
                                  const std::shared_ptr<DatabaseConnectionDetails>& details, bool execute) override;
    void alterTableNamed(DatabaseTreeViewController* tree, const QString& tableName, const QString& schema,
                         const std::shared_ptr<DatabaseConnectionDetails>& details) override;

    // The workspace's connections keyed for the query tabs' picker: by description, and by
    // alias (else host); where two roots share a key the first in tree order stays.
    [[nodiscard]] static QHash<QString, DetailsPointer> hostsByDescription(const QList<DetailsPointer>& roots);
    [[nodiscard]] static QHash<QString, DetailsPointer> hostsByName(const QList<DetailsPointer>& roots);

    // The record the UI-state saver stores for this window: "WindowSize", "TreeViewPosition"
    // and "Tabs".
    [[nodiscard]] QVariantMap UIState() const;

    // The workspace is never edited and never saved.
    void updateChangeCount(ChangeType) override {}
    QByteArray dataOfType(const QString&, VTError*) override { return {}; }
    bool readFromURL(const QString&, const QString&, VTError*) override { return true; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void loadWindow();
    void buildToolbar();
    void buildMenus();
    [[nodiscard]] SQLDocument* selectedQueryDocument() const;
    void windowControllerDidLoadNib();
    void doToggleSidebar();
    void doToggleResults();
    void moveDivider(int position);
    [[nodiscard]] int dividerPosition() const;
    void postMenuUpdate(QWidget* window);
    void saveState();
    void takeTabDocument(TabDocument* document);
    void setWindowControllerDocument(TabDocument* document);
    [[nodiscard]] std::shared_ptr<DatabaseConnectionDetails> connectionDetailsForNewTab() const;

    QPointer<QMainWindow> m_window;
    QSplitter* m_actualSplitView = nullptr;
    QLabel* m_documentTitleTextField = nullptr;
    QLabel* m_miscTextView = nullptr;
    QWidget* m_customSpaceToolbarItem = nullptr;
    std::function<void()> m_initialConnectionBlock;
    QPointer<NewConnectionWindowController> m_connectionWindowViewController;
    QWidget* m_tabSplitView = nullptr;
    QWidget* m_treeSplitView = nullptr;
    double m_treeViewSplitPosition = 0;
    QToolButton* m_executeQueryButton = nullptr;
    QWidget* m_sidebarSegmentedControl = nullptr;
    QToolButton* m_sidebarSegments[2] = {nullptr, nullptr};
    QToolButton* m_newQueryButton = nullptr;
    QToolButton* m_connectButton = nullptr;
    QToolBar* m_mainToolbar = nullptr;
    QPointer<QVariantAnimation> m_dividerAnimation;
    DatabaseTreeViewController* m_databaseTreeViewController = nullptr;
    MainTabViewController* m_mainTabController = nullptr;
    QPointer<TabDocument> m_windowControllerDocument;
    QMetaObject::Connection m_editedMarkConnection;
    // Set while the window closes its tabs: their reports change nothing any more.
    bool m_closing = false;
};
