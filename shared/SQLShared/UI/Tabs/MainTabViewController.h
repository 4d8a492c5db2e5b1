#pragma once

#include "TabProtocol.h"

#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class DatabaseConnectionDetails;
class MainTabBar;
class MainTabViewDelegate;
class QAction;
class QMenu;
class QStackedWidget;
class QToolButton;
class SQLDocument;
class TabDocument;
class TabModel;
class TabViewController;
class TableDesignerDocument;
class TableDesignerViewController;

// The tab area of a workspace window: a tab bar above a stack holding each tab's content.
// It makes the tabs of query and table-designer documents, routes the window's editing
// commands to the selected query tab, closes tabs through their documents (an edited one
// asks first), offers each tab's context menu and tells its delegate, the workspace
// document, which tab is selected and which closed. Tabs report busy and warning states
// back through TabProtocol. Main thread only.
//
// Each tab has a key: the decimal text of a process-wide counter taken when the tab is
// made, so the first tab of a process is "1"; query and designer tabs share the counter and
// a key is never used twice.
class MainTabViewController : public QWidget, public TabProtocol
{
    Q_OBJECT
public:
    // Makes the content of a query document's tab; the tab area gives it its delegate,
    // model, text and document. Without a factory a QueryTabViewController is made.
    using QueryTabFactory = std::function<TabViewController*(SQLDocument* document)>;
    static void setQueryTabFactory(QueryTabFactory factory);

    explicit MainTabViewController(QWidget* parent = nullptr);
    ~MainTabViewController() override;

    // Not owned: the workspace document, which clears it before going away.
    [[nodiscard]] MainTabViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(MainTabViewDelegate* delegate) { m_delegate = delegate; }

    [[nodiscard]] MainTabBar* tabBar() const { return m_tabBar; }
    [[nodiscard]] QStackedWidget* tabView() const { return m_tabView; }
    // Shown while the tabs do not fit the bar; its menu lists every tab.
    [[nodiscard]] QToolButton* overflowButton() const { return m_overflowButton; }
    [[nodiscard]] QMenu* overflowMenu() const { return m_overflowMenu; }

    // Adding tabs; the new tab is selected before these return. The designer's content is
    // made by the connection's engine and initialised once it is in its tab (null, and no
    // tab, without connection details).
    TabViewController* addTabForSQLDocument(SQLDocument* document);
    TableDesignerViewController* addTabForTableDesignerDocument(TableDesignerDocument* document,
                                                                const std::shared_ptr<DatabaseConnectionDetails>& details);
    // Every tab without a connection gets (a copy of) this one.
    void dealWithAnyTabsThatDoNotHaveConnectionsYet(const std::shared_ptr<DatabaseConnectionDetails>& details);

    // Queries about tabs.
    [[nodiscard]] qsizetype numberOfTabs() const;
    [[nodiscard]] int selectedIndex() const;
    [[nodiscard]] QString keyForTabAtIndex(int index) const;
    [[nodiscard]] TabViewController* controllerForTabAtIndex(int index) const;
    // Key -> content of every open tab.
    [[nodiscard]] QHash<QString, TabViewController*> tabDictionary() const;
    [[nodiscard]] TabDocument* currentlySelectedDocument() const;
    [[nodiscard]] std::shared_ptr<DatabaseConnectionDetails> databaseConnectionDetailsForSelectedTab() const;
    [[nodiscard]] qsizetype numberOfUnsavedDocuments() const;
    [[nodiscard]] bool hasUnsavedDocuments() const;

    // The window's commands, for the selected query tab; logged and dropped for any other.
    void executeCurrentQuery();
    void onCommentUncomment();
    void onFormatQuery();
    void onUppercaseText();
    void onLowercaseText();

    // Selection: next and previous wrap round; an index past the last tab is logged and
    // ignored.
    void nextTab();
    void previousTab();
    void selectTabAtIndex(qsizetype index);

    // Closing, each through the tab document's own close question. The menu commands take
    // the context menu's item, which carries its tab's key.
    void closeTab();
    void closeMenuTab(QAction* item);
    void closeOtherTabs(QAction* item);
    void closeAllTabs(QAction* item);
    // Lists the open tabs in the log and closes nothing.
    void closeAllTabs();
    // Closes every tab and its document without asking, as the window closing does.
    void discardAllTabs();
    [[nodiscard]] bool validateMenuItem(QAction* item) const;

    // The context menu of the tab at `index`, kept until the next one is made.
    QMenu* menuForTabAtIndex(int index);
    [[nodiscard]] QMenu* lastContextMenu() const { return m_contextMenu.get(); }
    void requestNewQueryDocument();

    // TabProtocol: starting a process clears the warning.
    void tabStartedProcess(TabModel* tab) override;
    void tabFinishedProcess(TabModel* tab) override;
    void tabSetWarning(TabModel* tab, const QString& errorMessage) override;
    void tabClearWarning(TabModel* tab) override;

    // Appearance of the selected tab, for controls that change it by hand.
    void setIconNamed(const QString& title);
    void setObjectCountColor(const QColor& colour);
    void isProcessingAction(bool on);
    void isEditedAction(bool on);
    void hasCloseButtonAction(bool on);
    void hasLargeImageAction(bool on);
    void setTabLabel(const QString& text);

    // The word that follows a count of tabs when the bar is read aloud.
    [[nodiscard]] static QString accessibilityWordForObjectCount(qsizetype count);

private:
    void configureTabBarInitially();
    QString nextTabKey();
    int addTab(TabViewController* controller, TabDocument* document);
    [[nodiscard]] int indexOfKey(const QString& key) const;
    [[nodiscard]] QString selectedKey() const;
    [[nodiscard]] TabViewController* selectedController() const;
    [[nodiscard]] QString dictionaryDescription() const;
    [[nodiscard]] TabModel* selectedTabModel() const;
    void routeToQueryTab(const char* command, const std::function<void(TabViewController*)>& forward);
    void tabSelectionChanged(int index);
    void askToClose(const QString& key);
    // Asks every tab but the one of `kept` (none when empty), in bar order.
    void askToCloseTabsExcept(const QString& kept);
    void actuallyCloseTab(const QString& key);
    void didCloseTab(const QString& key, const QString& label);
    void tabMoved(int from, int to);
    // A tab's label, which is also its tool tip.
    [[nodiscard]] QString labelForTabAtIndex(int index) const;
    void updateAccessibleDescription();
    void refreshTab(const QString& key);
    void updateOverflowButton();
    void fillOverflowMenu();

    MainTabViewDelegate* m_delegate = nullptr;
    QHash<QString, QPointer<TabViewController>> m_tabDictionary;
    MainTabBar* m_tabBar = nullptr;
    QStackedWidget* m_tabView = nullptr;
    QToolButton* m_overflowButton = nullptr;
    QMenu* m_overflowMenu = nullptr;
    std::unique_ptr<QMenu> m_contextMenu;
    // The tab that was selected before a change, to tell its document it lost the focus.
    QString m_selectedKey;
    // Whether the only remaining tab may be closed.
    bool m_canCloseOnlyTab = true;
};
