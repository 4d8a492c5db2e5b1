#pragma once

#include "OutlineViewWithMenuDelegate.h"
#include "SQLiteDocumentViewController.h"
#include "VTMutableAttributedString.h"
#include "VTOutlineView.h"
#include "VTViewColoredBackground.h"

#include <QLineEdit>
#include <QMenu>

#include <QList>
#include <QPoint>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <memory>

class DatabaseTreeActions;
class DatabaseTreeSheets;
class DatabaseTreeViewDelegate;
class VTImageAndTextCell;
class OutlineHeaderCell;
class QModelIndex;
class QStyledItemDelegate;
class SQLiteDatabaseTreeModel;
class SQLiteTable;
class SQLiteTableColumn;
class SourceListItem;
class VTTableRowView;

// The database tree on the left of a document window: the sections "Tables", "Views"
// and (by preference) "System Tables" with one row per table or view and, by
// preference, one row per column under it. The document fills it after every schema
// load and wraps each refresh in the store and restore operations, so that the
// selection and the scroll position survive it; the tree reports every selection change
// to its delegate. Rows the user expanded stay expanded across reloads, and a filter
// text narrows the sections to the tables and views whose name holds it.
class SQLiteDatabaseTreeViewController : public SQLiteDocumentViewController, public OutlineViewWithMenuDelegate
{
    Q_OBJECT
public:
    explicit SQLiteDatabaseTreeViewController(QObject* parent = nullptr);
    ~SQLiteDatabaseTreeViewController() override;

    // Not owned: the document, which outlives its tree.
    [[nodiscard]] DatabaseTreeViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(DatabaseTreeViewDelegate* delegate) { m_delegate = delegate; }

    // Rebuilds the sections (the preferences and the Access flag are read again) and
    // their rows, then opens the sections.
    virtual void setTables(const QList<std::shared_ptr<SQLiteTable>>& tables,
                           const QList<std::shared_ptr<SQLiteTable>>& views,
                           const QList<std::shared_ptr<SQLiteTable>>& systemTables);
    [[nodiscard]] const QList<std::shared_ptr<SQLiteTable>>& tables() const { return m_tables; }
    [[nodiscard]] const QList<std::shared_ptr<SQLiteTable>>& views() const { return m_views; }

    // Redraws the rows (row counts included) and expands again the rows the user
    // expanded, those inside them too.
    virtual void reloadData();

    // The count of `table` arrived or failed: only its row changes; the other rows, the
    // selection and the scroll position are left as they are.
    void rowCountChanged(const SQLiteTable* table);

    // Around a reload. The selection is kept by the identity of the selected item (its
    // section, table and column), never by its row number: rows added or removed above
    // it do not move it to another item. An item that is gone leaves nothing selected,
    // and the delegate hears it.
    virtual void storeScrollPosition();
    virtual void restoreScrollPosition();
    virtual void storeSelection();
    // Main thread; called on another thread it queues itself there.
    virtual void restoreSelection();
    [[nodiscard]] int previouslySelectedRow() const { return m_previouslySelectedRow; }
    [[nodiscard]] QPoint currentScrollPosition() const { return m_currentScrollPosition; }

    virtual void deselectAll();
    // The item of the selected row, or null.
    [[nodiscard]] virtual std::shared_ptr<SourceListItem> currentlySelectedItem() const;
    // The selected row, -1 when none.
    [[nodiscard]] int selectedRow() const;
    // Selects only the first row titled exactly `title`; nothing when there is none.
    // `index` is not used.
    void selectByTitle(const QString& title, int index);
    // The window every sheet of the tree is attached to.
    [[nodiscard]] QWidget* windowForSheet();
    // Tells the delegate which item is selected now.
    void handleOutlineViewSelectionChanged();

    // The filter field's action: narrows the sections to its text. The selected table or
    // view stays selected while it is shown; otherwise (a column or nothing selected
    // included) the selection is cleared and the document hears it.
    void onFilterChanged();

    [[nodiscard]] static QString identifierForSourceListItem(const SourceListItem* item);
    // The flag has no effect.
    [[nodiscard]] static VTMutableAttributedString displayForTable(const SQLiteTable& table, bool selected);
    [[nodiscard]] static VTMutableAttributedString displayForTableColumn(const SQLiteTableColumn& column,
                                                                        bool selected);

    // For an outline drawn cell by cell: the cell of an item (an image-and-text cell for
    // items with data, a header cell for sections), the value it shows, and the image
    // it gets just before it is drawn.
    [[nodiscard]] QStyledItemDelegate* dataCellForTableColumn(const SourceListItem* item);
    [[nodiscard]] QVariant objectValueForTableColumn(const SourceListItem* item, bool selected) const;
    void willDisplayCell(QStyledItemDelegate* cell, const SourceListItem* item) const;

    // The row view of a row: dark like the outline.
    [[nodiscard]] std::unique_ptr<VTTableRowView> rowViewForItem(const QModelIndex& item);

    // The sections and the top-level items in display order.
    [[nodiscard]] const std::shared_ptr<SourceListItem>& tablesListItem() const { return m_tablesListItem; }
    [[nodiscard]] const std::shared_ptr<SourceListItem>& viewsListItem() const { return m_viewsListItem; }
    [[nodiscard]] const std::shared_ptr<SourceListItem>& systemTableListItem() const { return m_systemTableListItem; }
    [[nodiscard]] const QList<std::shared_ptr<SourceListItem>>& sourceListItems() const { return m_sourceListItems; }
    // The identifiers of the rows the user expanded (kept for the controller's life).
    [[nodiscard]] const QSet<QString>& outlineViewExpandedEntries() const { return m_outlineViewExpandedEntries; }

    // The widgets, made on first use.
    [[nodiscard]] VTOutlineView* outlineView();
    [[nodiscard]] SQLiteDatabaseTreeModel* model();
    [[nodiscard]] QLineEdit* tableSearchField();
    [[nodiscard]] VTViewColoredBackground* coloredBackgroundView();
    // The context menus of table and view rows and of column rows.
    [[nodiscard]] QMenu* tableMenu();
    [[nodiscard]] QMenu* columnMenu();

    // A right click on a table, view or column row selects it and answers its menu; a
    // click on a section or on empty space, and any other event, answers none.
    QMenu* menuForEvent(QContextMenuEvent* event) override;
    // "Delete", "Rename" and "Alter" need a selected table, view or column; every other
    // item is enabled.
    [[nodiscard]] bool validateMenuItem(const QAction* item) const;
    // Segment 0 ("+") makes a new table; segment 1 pops up the table menu at the mouse.
    void onDocumentSegmentedController(int segment);

    // The tree's actions (see DatabaseTreeActions).
    void onDeleteTable();
    void onRenameTable();
    void onNewTable();
    void onAlterMenu();
    void onVacuum();
    void onRefreshSchema();
    void onNewVirtualCSVTable();
    void onImportCSV();
    void onImportXML();
    void onImportJSON();
    void onExportCSV();
    void onExportXML();
    void onExportJSON();
    [[nodiscard]] DatabaseTreeActions* actions() const { return m_actions; }
    // The designer's sheets the actions open; until they are set, those actions end as
    // cancelled.
    [[nodiscard]] DatabaseTreeSheets& sheets();

protected:
    QWidget* loadView() override;

private:
    void ensureViewLoaded();
    void buildMenus(QWidget* parent);
    QAction* addMenuItem(QMenu* menu, const QString& title, const QString& name, void (SQLiteDatabaseTreeViewController::*action)());
    bool eventFilter(QObject* watched, QEvent* event) override;
    void rebuildSourceListItems();
    [[nodiscard]] QList<std::shared_ptr<SourceListItem>>
    createSourceList(const QList<std::shared_ptr<SQLiteTable>>& tables) const;
    void expandRememberedRows(const QModelIndex& parent, const QSet<QString>& remembered);
    void outlineViewItemWillExpand(const QModelIndex& index);
    void outlineViewItemWillCollapse(const QModelIndex& index);
    void outlineViewSelectionDidChange();
    // The identifiers of an item and its parents, from the section down.
    [[nodiscard]] QStringList identifierPath(const QModelIndex& index) const;
    [[nodiscard]] QModelIndex indexForIdentifierPath(const QStringList& path) const;
    [[nodiscard]] bool isShown(const QModelIndex& index);
    // Changes the selection without telling the delegate (it already knows).
    void selectQuietly(const QModelIndex& index);
    void clearSelectionQuietly();

    DatabaseTreeViewDelegate* m_delegate = nullptr;
    QList<std::shared_ptr<SQLiteTable>> m_tables;
    QList<std::shared_ptr<SQLiteTable>> m_views;

    std::shared_ptr<SourceListItem> m_tablesListItem;
    std::shared_ptr<SourceListItem> m_viewsListItem;
    std::shared_ptr<SourceListItem> m_systemTableListItem;
    QList<std::shared_ptr<SourceListItem>> m_sourceListItems;
    QSet<QString> m_outlineViewExpandedEntries;
    QString m_currentFilterPredicate;
    int m_previouslySelectedRow = -1;
    QStringList m_previouslySelectedPath;
    QPoint m_currentScrollPosition;
    bool m_selectionQuiet = false;

    SQLiteDatabaseTreeModel* m_model = nullptr;
    // The window owns the widgets; they may go before the controller.
    QPointer<VTOutlineView> m_tableSourceList;
    QPointer<QLineEdit> m_tableSearchField;
    QPointer<VTViewColoredBackground> m_coloredBackgroundView;
    QPointer<QMenu> m_tableMenu;
    QPointer<QMenu> m_columnMenu;
    DatabaseTreeActions* m_actions = nullptr;
    VTImageAndTextCell* m_imageAndTextCell = nullptr;
    OutlineHeaderCell* m_outlineHeaderCell = nullptr;
};
