#pragma once

#include <QMainWindow>

#include <functional>

class QAbstractButton;
class QAction;
class QActionGroup;
class QMenu;
class QMessageBox;
class QSplitter;
class QStackedWidget;
class QToolBar;
class QToolButton;
class VTError;

// The widgets of a document window, laid out once: the toolbar with its four tab items
// and the Execute item, the database tree pane on the left with its bottom bar (the
// table segment and the action menu), the tab view on the right, and the window's
// menus. It holds no behaviour: the document connects every action and decides what
// is enabled, checked and shown. The alerts and the notice of the document's saving are
// the window's too: the document's saver decides when they come, the window shows them
// and hands the answer back.
class SQLiteDocumentWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit SQLiteDocumentWindow(QWidget* parent = nullptr);
    ~SQLiteDocumentWindow() override;

    // Tab positions in the tab view.
    enum TabIndex { SchemaTab = 0, DataTab = 1, QueryTab = 2, StructureTab = 3 };

    [[nodiscard]] QToolBar* toolbar() const { return m_toolbar; }
    [[nodiscard]] QAction* schemaToolbarItem() const { return m_schemaToolbarItem; }
    [[nodiscard]] QAction* dataToolbarItem() const { return m_dataToolbarItem; }
    [[nodiscard]] QAction* queryToolbarItem() const { return m_queryToolbarItem; }
    [[nodiscard]] QAction* structureToolbarItem() const { return m_structureToolbarItem; }
    [[nodiscard]] QAction* executeToolbarItem() const { return m_executeToolbarItem; }
    // The four tab items in tab order.
    [[nodiscard]] QList<QAction*> tabToolbarItems() const;
    // The identifier of the selected tab item; empty while none is selected.
    [[nodiscard]] QString selectedItemIdentifier() const;
    void setSelectedItem(QAction* item);

    [[nodiscard]] QSplitter* splitView() const { return m_splitView; }
    [[nodiscard]] QWidget* leftSplitView() const { return m_leftSplitView; }
    [[nodiscard]] QStackedWidget* tabView() const { return m_tabView; }
    // Puts the tree's view at the top of the left pane.
    void setTreeView(QWidget* treeView);
    // The tab view's page of each tab, empty until the tab's view is put in it.
    [[nodiscard]] QWidget* tabPage(TabIndex tab) const;

    [[nodiscard]] QToolButton* menuPopupButton() const { return m_menuPopupButton; }
    [[nodiscard]] QAction* newTableMenuItem() const { return m_newTableMenuItem; }
    [[nodiscard]] QAction* renameTableMenuItem() const { return m_renameTableMenuItem; }
    [[nodiscard]] QAction* deleteTableMenuItem() const { return m_deleteTableMenuItem; }
    [[nodiscard]] QAction* compareDatabaseMenuItem() const { return m_compareDatabaseMenuItem; }
    [[nodiscard]] QWidget* generalSegmentedControl() const { return m_generalSegmentedControl; }
    [[nodiscard]] QAbstractButton* generalSegment(int segment) const;

    // The menus of the menu bar, and every item in them.
    [[nodiscard]] QList<QMenu*> menus() const { return m_menus; }
    [[nodiscard]] QList<QAction*> menuItems() const;
    // The menu item whose action (object name) is `action`; null when there is none.
    [[nodiscard]] QAction* menuItem(const QString& action) const;

    // Whether the window has painted at least once.
    [[nodiscard]] bool hasPainted() const { return m_painted; }

    // Saving ------------------------------------------------------------------------------

    // The answers to the question about an outside change.
    enum class OutsideChangeAnswer { Reload, SaveAs, Replace, DontSave, Cancel };
    // The question's message for the document named `documentName`.
    [[nodiscard]] static QString outsideChangeMessage(const QString& documentName);
    // The file was changed by another program since the document last read it. While
    // closing: "Save As…", "Replace", "Don’t Save", "Cancel"; otherwise "Reload", "Save As…",
    // "Replace", "Cancel". `answered` gets the choice (Cancel when the sheet just goes).
    // `reason`, when given, says first what happened during a save (the file replaced,
    // removed or cut short while it was written).
    void askAboutOutsideChange(const QString& documentName, bool closing,
                               std::function<void(OutsideChangeAnswer answer)> answered,
                               const QString& reason = QString());
    // A save failed: what the system said, and that the changes are kept.
    void showSaveFailure(const QString& documentName, const VTError& error);
    // The file has more than one name (hard links): told once, at opening; `writeAheadLog`
    // adds that the document does not save into it while it uses a write-ahead log.
    void showOtherNames(const QString& documentName, bool writeAheadLog);
    [[nodiscard]] static QString otherNamesMessage(const QString& documentName);
    // The window is closing with changes that could not be saved (another program kept the
    // file in use): they are kept in the file `keptPath`, which the alert names. `done`
    // runs once the alert is answered: the window, and with the last window the program,
    // goes only then.
    QMessageBox* showChangesKeptAside(const QString& documentName, const QString& keptPath,
                                      std::function<void()> done);
    [[nodiscard]] static QString changesKeptAsideMessage(const QString& documentName);
    // The quiet word that the file has been busy for long (another program keeps it locked)
    // and the changes wait, in the status bar; cleared once the changes are written.
    void showSavingDelayed(const QString& documentName);
    void clearSavingDelayed();
    // The status bar's word about saving; empty when there is none.
    [[nodiscard]] QString savingNotice() const;

signals:
    // Once, after the window's first paint.
    void firstPainted();

protected:
    // The first paint is logged ("Document window painted"): the moment the window is seen.
    void paintEvent(QPaintEvent* event) override;

private:
    void buildToolbar();
    void buildPanes();
    void buildMenus();
    QAction* addMenuItem(QMenu* menu, const QString& title, const QString& action,
                         const QKeySequence& shortcut = QKeySequence());

    bool m_painted = false;
    bool m_savingDelayed = false;
    QToolBar* m_toolbar = nullptr;
    QActionGroup* m_tabItems = nullptr;
    QAction* m_schemaToolbarItem = nullptr;
    QAction* m_dataToolbarItem = nullptr;
    QAction* m_queryToolbarItem = nullptr;
    QAction* m_structureToolbarItem = nullptr;
    QAction* m_executeToolbarItem = nullptr;
    QSplitter* m_splitView = nullptr;
    QWidget* m_leftSplitView = nullptr;
    QStackedWidget* m_tabView = nullptr;
    QToolButton* m_menuPopupButton = nullptr;
    QAction* m_newTableMenuItem = nullptr;
    QAction* m_renameTableMenuItem = nullptr;
    QAction* m_deleteTableMenuItem = nullptr;
    QAction* m_compareDatabaseMenuItem = nullptr;
    QWidget* m_generalSegmentedControl = nullptr;
    QList<QAbstractButton*> m_segments;
    QList<QMenu*> m_menus;
};
