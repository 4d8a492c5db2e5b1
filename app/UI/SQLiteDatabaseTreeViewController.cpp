/*
 * Holds the table and view lists of the last load, has the virtual reloadData redraw them, and
 * builds the bare outline whose selection is passed on to the delegate.
 */
#include "SQLiteDatabaseTreeViewController.h"

#include "DatabaseTreeViewDelegate.h"
#include "SourceListItem.h"

#include <QHeaderView>
#include <QTreeView>

void SQLiteDatabaseTreeViewController::setTables(const QList<std::shared_ptr<SQLiteTable>>& tables,
                                                 const QList<std::shared_ptr<SQLiteTable>>& views,
                                                 const QList<std::shared_ptr<SQLiteTable>>&)
{
    m_tables = tables;
    m_views = views;
    reloadData();
}

void SQLiteDatabaseTreeViewController::handleOutlineViewSelectionChanged()
{
    // Without a delegate the report is dropped; a null item tells the delegate that nothing is
    // selected.
    if (m_delegate)
        m_delegate->databaseTreeViewSelectedItemChanged(this, currentlySelectedItem());
}

QTreeView* SQLiteDatabaseTreeViewController::outlineView()
{
    return qobject_cast<QTreeView*>(view());
}

QWidget* SQLiteDatabaseTreeViewController::loadView()
{
    auto* outline = new QTreeView;
    outline->setObjectName(QStringLiteral("tableSourceList"));
    outline->header()->hide();
    outline->setFrameShape(QFrame::NoFrame);
    return outline;
}
