#pragma once

#include "SQLiteDocumentViewController.h"

#include <QList>
#include <QPointF>

#include <memory>

class DatabaseTreeViewDelegate;
class QTreeView;
class SQLiteTable;
class SourceListItem;

// The database tree on the left of a document window: the tables, views and system
// tables of the last schema load. The document fills it after every load and wraps
// each refresh in the store and restore operations, so that the selection and the
// scroll position survive it; the tree reports every selection change to its delegate.
// Until its model is built the tree shows no rows.
class SQLiteDatabaseTreeViewController : public SQLiteDocumentViewController
{
    Q_OBJECT
public:
    using SQLiteDocumentViewController::SQLiteDocumentViewController;

    // Not owned: the document, which outlives its tree.
    [[nodiscard]] DatabaseTreeViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(DatabaseTreeViewDelegate* delegate) { m_delegate = delegate; }

    // Replaces the content of the three sections.
    virtual void setTables(const QList<std::shared_ptr<SQLiteTable>>& tables,
                           const QList<std::shared_ptr<SQLiteTable>>& views,
                           const QList<std::shared_ptr<SQLiteTable>>& systemTables);
    [[nodiscard]] const QList<std::shared_ptr<SQLiteTable>>& tables() const { return m_tables; }
    [[nodiscard]] const QList<std::shared_ptr<SQLiteTable>>& views() const { return m_views; }

    // Redraws the rows (row counts included).
    virtual void reloadData() {}
    virtual void storeScrollPosition() {}
    virtual void restoreScrollPosition() {}
    virtual void storeSelection() {}
    virtual void restoreSelection() {}
    virtual void deselectAll() {}
    // The item of the selected row, or null.
    [[nodiscard]] virtual std::shared_ptr<SourceListItem> currentlySelectedItem() const { return nullptr; }
    // Tells the delegate which item is selected now.
    void handleOutlineViewSelectionChanged();

    // The outline itself.
    [[nodiscard]] QTreeView* outlineView();

protected:
    QWidget* loadView() override;

private:
    DatabaseTreeViewDelegate* m_delegate = nullptr;
    QList<std::shared_ptr<SQLiteTable>> m_tables;
    QList<std::shared_ptr<SQLiteTable>> m_views;
};
