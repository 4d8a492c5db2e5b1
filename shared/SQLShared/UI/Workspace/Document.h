#pragma once

#include "DatabaseTreeViewControllerDelegate.h"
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
class NewConnectionWindowController;
class QAction;
class QLabel;
class QSplitter;
class QToolBar;
class QToolButton;
class QVariantAnimation;

// The multi-connection workspace: one document per workspace window, holding the database
// tree of server connections on the left and the tab area on the right. It is never edited
// and never saved; the documents with content are its tabs' documents. Main thread only.
class Document : public VTDocument, public DatabaseTreeViewControllerDelegate
{
    Q_OBJECT
public:
    // Posted for the host application, which keeps its main menu current with them.
    static inline const QString ApplicationMenuNeedsUpdateNotification
        = QStringLiteral("com.veltrano.tabulo.applicationmenuneedsupdate");
    static inline const QString ApplicationMenuSetQueryTitleNotification
        = QStringLiteral("com.veltrano.tabulo.applicationmenusetquerytitle");
    // The wait before the first connection sheet, and the block's own delay after it.
    static constexpr int InitialConnectionDelayMilliseconds = 500;
    static constexpr int OpenConnectionDelayMilliseconds = 100;
    static constexpr int ToggleDelayMilliseconds = 250;
    // The tree's width when it is shown again without a remembered width.
    static constexpr int DefaultTreeWidth = 250;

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

    // Window and connection.
    void openConnectionDialog() override;
    void openConnectionDialogWithBlock(std::function<void(const std::shared_ptr<DatabaseConnectionDetails>&)> block);
    // Whether the window has no sheet open now.
    [[nodiscard]] bool canOpenConnectDialog() const;
    // Whether the tree is wider than 30 points.
    [[nodiscard]] bool isSideBarVisible() const;

    // Title line and rating line.
    [[nodiscard]] QString documentTitleString() const;
    void updateTitle();
    void updateMiscTextField();

    // Commands.
    void onConnect();
    void onToolbarSegmentedControl(int segment);
    void onHideShowSidebar();
    void onHideShowResults();
    void updateSidebarSegmentedButton();

    // What the query tabs ask of their workspace: the roots' details in tree order, the
    // roots by description and by alias (else host), and a server's databases.
    [[nodiscard]] QList<std::shared_ptr<DatabaseConnectionDetails>> allRootConnections() const;
    [[nodiscard]] QHash<QString, std::shared_ptr<DatabaseConnectionDetails>> allAvailableHostsByDBCDescription() const;
    [[nodiscard]] QHash<QString, std::shared_ptr<DatabaseConnectionDetails>> allAvailableHosts() const;
    [[nodiscard]] QStringList databasesForConnectionDetails(const std::shared_ptr<DatabaseConnectionDetails>& details) const;

    // The tree's requests.
    void selectedConnectionChanged(const std::shared_ptr<DatabaseConnectionDetails>& details) override;
    void addNewQueryTabWithLoader(DatabaseTreeViewController* tree, const std::shared_ptr<VTQueryLoader>& loader,
                                  const std::shared_ptr<DatabaseConnectionDetails>& details, bool execute) override;
    void alterTableNamed(DatabaseTreeViewController* tree, const QString& tableName, const QString& schema,
                         const std::shared_ptr<DatabaseConnectionDetails>& details) override;

    // The workspace's connections keyed for the query tabs' picker: by description, and by
    // alias (else host); where two roots share a key the first in tree order stays.
    using DetailsPointer = std::shared_ptr<DatabaseConnectionDetails>;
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
    void windowControllerDidLoadNib();
    void doToggleSidebar();
    void doToggleResults();
    void moveDivider(int position);
    [[nodiscard]] int dividerPosition() const;
    void postMenuUpdate(QWidget* window);
    void saveState();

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
};
