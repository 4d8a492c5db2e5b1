#pragma once

#include "DatabaseTreeEntryProtocol.h"
#include "OutlineViewWithMenuDelegate.h"
#include "VTDatabaseTreeEntry.h"
#include "VTOutlineViewDelegate.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class DatabaseConnectionDetails;
class DatabaseTreeModel;
class DatabaseTreeViewControllerDelegate;
class NewConnectionWindowController;
class QAbstractButton;
class QLineEdit;
class QMenu;
class QToolButton;
class VTOutlineView;
class VTQueryLoader;
class VTTableCellView;
class VTViewColoredBackground;

// The server connections of one workspace window as a tree: one root per connection,
// below it whatever the connection's engine shows, loaded when a row is first expanded.
// It filters by a search text, offers each row's context menu (right click, or the
// drop-down button of the row under the mouse), turns menu commands into query tabs,
// query exports and disconnects, and tells its owner which connection is selected.
// Main thread only, except the entries' loading reports.
class DatabaseTreeViewController : public QObject,
                                   public DatabaseTreeEntryProtocol,
                                   public OutlineViewWithMenuDelegate,
                                   public VTOutlineViewDelegate
{
    Q_OBJECT
public:
    // Chooses the file a query is saved to, as a sheet on `window`; `done` gets the path,
    // or an empty text when the user cancelled.
    using SaveFileChooser = std::function<void(QWidget* window, std::function<void(const QString& path)> done)>;
    using FileRevealer = std::function<void(const QString& path)>;
    // Chooses an existing file of type `suffix` to read, as a sheet titled `title` on
    // `window`, with `accessory` (a child of the window until then) under the file list;
    // `done` gets the path, or an empty text when the user cancelled. The accessory is
    // still there while `done` runs.
    using OpenFileChooser = std::function<void(QWidget* window, const QString& title, const QString& suffix,
                                               QWidget* accessory, std::function<void(const QString& path)> done)>;

    explicit DatabaseTreeViewController(QObject* parent = nullptr);
    ~DatabaseTreeViewController() override;

    [[nodiscard]] QWidget* view() const { return m_view; }
    [[nodiscard]] VTOutlineView* outlineView() const { return m_databaseOutlineView; }
    [[nodiscard]] QLineEdit* searchField() const { return m_searchField; }
    // Beside the search field; checked is the dark style.
    [[nodiscard]] QToolButton* treeStyleButton() const { return m_treeStyleButton; }
    [[nodiscard]] DatabaseTreeModel* model() const { return m_model; }

    // Not owned; the owner clears it before going away.
    [[nodiscard]] DatabaseTreeViewControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(DatabaseTreeViewControllerDelegate* delegate) { m_delegate = delegate; }

    // Adds a root for a new connection and expands it, which starts its loading.
    void initializeWithConnectionDetails(const std::shared_ptr<DatabaseConnectionDetails>& details);
    // The tree's own connection sheet; a connection made there becomes a new root.
    void openConnectionDialog();

    // The details of every root, in tree order, whatever the search.
    [[nodiscard]] QList<std::shared_ptr<DatabaseConnectionDetails>> allConnections() const;
    // The sorted database names of every root of that connection (duplicates stay).
    [[nodiscard]] QStringList databasesForConnection(const std::shared_ptr<DatabaseConnectionDetails>& details) const;
    // Copies; null when there is no such row.
    [[nodiscard]] std::shared_ptr<DatabaseConnectionDetails> connectionDetailsForSelectedEntry() const;
    [[nodiscard]] std::shared_ptr<DatabaseConnectionDetails> connectionDetailsForRootEntry() const;
    [[nodiscard]] std::shared_ptr<DatabaseConnectionDetails> connectionDetailsFirstDatabase() const;
    [[nodiscard]] std::shared_ptr<VTDatabaseTreeEntry> currentlySelectedDatabaseTreeEntry() const;

    bool becomeFirstResponder();
    void deselectAll();
    void reloadData();

    // The search field's action and its typing (debounced 0.3 s).
    void onSearch();
    void controlTextDidChange();
    void updateSearchResults();
    // State 1: dark style.
    void onToggleTreeStyle(int state);
    void onDoubleClickOutlineView();
    // The drop-down button of a row: its object name is the row.
    void displayContextMenuForOutlineView(QAbstractButton* sender);
    QMenu* menuForEvent(QContextMenuEvent* event) override;
    // The menu shown last (kept by the tree until the next one).
    [[nodiscard]] QMenu* lastContextMenu() const { return m_contextMenu.get(); }

    // Menu commands (through the entries' context helpers).
    void refreshDatabaseTreeItem(const std::shared_ptr<VTDatabaseTreeEntry>& entry);
    void disconnectFromServer();
    // `senderName` is for the log.
    void addQueryTab(const QString& query, const QString& senderName = {});
    void executeQueryTab(const QString& query);
    void addQueryTabWithQueryLoader(const std::shared_ptr<VTQueryLoader>& loader);
    void addAndExecuteQueryTabWithQueryLoader(const std::shared_ptr<VTQueryLoader>& loader);
    void exportQueryToFileWithQueryLoader(const std::shared_ptr<VTQueryLoader>& loader);
    void exportQueryToClipboardWithQueryLoader(const std::shared_ptr<VTQueryLoader>& loader);

    // DatabaseTreeEntryProtocol.
    void toggleTreeNodeExpanded(VTDatabaseTreeEntry* entry) override;
    void databaseTreeEntryDidBeginLoading(VTDatabaseTreeEntry* entry) override;
    void databaseTreeEntryDidFinishLoading(VTDatabaseTreeEntry* entry) override;
    [[nodiscard]] std::unique_ptr<DatabaseTreeContextHelper> databaseTreeContextHelperForEntry(VTDatabaseTreeEntry* entry) override;

    // VTOutlineViewDelegate.
    bool outlineViewSelectionWillChange(VTOutlineView* outlineView) override;
    bool outlineViewCmdDown(VTOutlineView* outlineView) override;
    bool outlineViewCmdRight(VTOutlineView* outlineView) override;
    [[nodiscard]] bool answersOutlineViewWantsSearchPanel() const override { return true; }
    void outlineViewWantsSearchPanel(VTOutlineView* outlineView) override;

    // The rows shown: the search's copies while a search is active, else the roots.
    [[nodiscard]] const VTDatabaseTreeEntry::Entries& databaseTreeEntries() const { return m_databaseTreeEntries; }
    [[nodiscard]] const std::optional<VTDatabaseTreeEntry::Entries>& searchEntries() const { return m_searchEntries; }
    [[nodiscard]] const VTDatabaseTreeEntry::Entries& currentTreeEntries() const;
    [[nodiscard]] bool firstLoad() const { return m_firstLoad; }
    [[nodiscard]] NewConnectionWindowController* connectionWindowViewController() const;

    // The cell shown for an entry's row; null when the row is not shown.
    [[nodiscard]] VTTableCellView* cellViewForEntry(const VTDatabaseTreeEntry* entry) const;
    // Whether the row's spinner turns.
    [[nodiscard]] static bool isSpinnerShown(const VTTableCellView* cell);
    // The cell kinds by identifier: "HeaderCell" and "DataCell" are there; an engine adds
    // its own (a column row's ColumnDetailsTableCellView, say).
    using CellFactory = std::function<VTTableCellView*()>;
    static void registerCellPrototype(const QString& identifier, CellFactory factory);

    // The save sheet of a query export and the file browser that shows the saved file;
    // tests put their own in.
    void setSaveFileChooser(SaveFileChooser chooser) { m_saveFileChooser = std::move(chooser); }
    void setFileRevealer(FileRevealer revealer) { m_fileRevealer = std::move(revealer); }
    // The open sheet of the imports that the entries' helpers run.
    [[nodiscard]] const OpenFileChooser& openFileChooser() const { return m_openFileChooser; }
    void setOpenFileChooser(OpenFileChooser chooser) { m_openFileChooser = std::move(chooser); }

private:
    void buildView();
    void configureSearchView();
    [[nodiscard]] bool hasSheetOpen() const;
    void outlineViewItemDidExpand(const QModelIndex& index);
    void outlineViewItemDidCollapse(const QModelIndex& index);
    void outlineViewSelectionDidChange();
    // The model reads the entries again; the rows expanded before are expanded again.
    void reloadOutline();
    void reexpandRows();
    void refreshCellViews();
    void refreshCellViewsForRows(const QList<int>& rows);
    void prepareCellView(const QModelIndex& index, int row);
    void showSpinner(VTTableCellView* cell, bool show) const;
    void hideSpinnersBelow(const VTDatabaseTreeEntry* entry);
    void collapseWithDescendants(const QModelIndex& index);
    void expandEntry(const VTDatabaseTreeEntry* entry);
    [[nodiscard]] std::shared_ptr<VTDatabaseTreeEntry> rootOf(const std::shared_ptr<VTDatabaseTreeEntry>& entry) const;
    void selectRow(int row);
    void openQueryTab(const std::shared_ptr<VTQueryLoader>& loader, bool execute);
    void loadQuery(const std::shared_ptr<VTQueryLoader>& loader, std::function<void(const QString& query)> onLoaded);

    DatabaseTreeViewControllerDelegate* m_delegate = nullptr;
    bool m_firstLoad = true;
    std::optional<VTDatabaseTreeEntry::Entries> m_searchEntries;
    VTDatabaseTreeEntry::Entries m_databaseTreeEntries;
    QString m_databaseConnectionDetailsDescription;
    QPointer<NewConnectionWindowController> m_connectionWindowViewController;
    std::unique_ptr<QMenu> m_contextMenu;
    SaveFileChooser m_saveFileChooser;
    FileRevealer m_fileRevealer;
    OpenFileChooser m_openFileChooser;

    QPointer<QWidget> m_view;
    VTViewColoredBackground* m_coloredBackgroundView = nullptr;
    QWidget* m_vibrantBackgroundView = nullptr;
    QLineEdit* m_searchField = nullptr;
    QToolButton* m_treeStyleButton = nullptr;
    VTOutlineView* m_databaseOutlineView = nullptr;
    DatabaseTreeModel* m_model = nullptr;
};
