/*
 * Serves the tree view from two caches filled on demand: the child list of an entry, and a
 * child-to-parent map written when index() makes a child's index. An index carries a raw entry
 * pointer, while the cached lists hold the shared pointers that keep it valid until reload()
 * empties them. Climbing upwards relies on the map, so indexOf() finds an entry below the roots
 * only after an index was made for it.
 */
#include "DatabaseTreeModel.h"

#include <QMimeData>
#include <QSize>

DatabaseTreeModel::DatabaseTreeModel(Roots roots, QObject* parent)
    : QAbstractItemModel(parent)
    , m_rootsSource(std::move(roots))
{
    m_roots = m_rootsSource();
}

void DatabaseTreeModel::reload()
{
    // The old lists are dropped inside the reset, when the view gives up its indexes; the raw
    // pointers in those may dangle afterwards.
    beginResetModel();
    m_roots = m_rootsSource();
    m_children.clear();
    m_parents.clear();
    endResetModel();
}

VTDatabaseTreeEntry* DatabaseTreeModel::entry(const QModelIndex& index)
{
    return index.isValid() ? static_cast<VTDatabaseTreeEntry*>(index.internalPointer()) : nullptr;
}

std::shared_ptr<VTDatabaseTreeEntry> DatabaseTreeModel::sharedEntry(const QModelIndex& index) const
{
    if (!index.isValid())
        return nullptr;
    // The index has only a raw pointer, so the shared one is fetched by row from the list the
    // entry came from; no recorded parent means a root.
    const VTDatabaseTreeEntry* parentEntry = m_parents.value(entry(index));
    const auto& siblings = parentEntry ? children(parentEntry) : m_roots;
    return index.row() < siblings.size() ? siblings.at(index.row()) : nullptr;
}

QModelIndex DatabaseTreeModel::indexOf(const VTDatabaseTreeEntry* wanted) const
{
    if (!wanted)
        return {};
    for (int row = 0; row < m_roots.size(); ++row)
        if (m_roots.at(row).get() == wanted)
            return index(row, 0);
    const auto it = m_parents.constFind(wanted);
    if (it == m_parents.constEnd())
        return {};
    // The parent's index is found first, by the same search one level up. For a table under a
    // database under a root, the calls go table, database, root, and the indexes are built on the
    // way back.
    const QModelIndex parentIndex = indexOf(*it);
    if (!parentIndex.isValid())
        return {};
    const auto& siblings = children(*it);
    for (int row = 0; row < siblings.size(); ++row)
        if (siblings.at(row).get() == wanted)
            return index(row, 0, parentIndex);
    return {};
}

const VTDatabaseTreeEntry::Entries& DatabaseTreeModel::children(const VTDatabaseTreeEntry* parent) const
{
    auto it = m_children.find(parent);
    if (it == m_children.end())
        it = m_children.insert(parent, parent->childEntries());
    return *it;
}

QModelIndex DatabaseTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (column != 0 || row < 0)
        return {};
    const VTDatabaseTreeEntry* parentEntry = entry(parent);
    const auto& list = parentEntry ? children(parentEntry) : m_roots;
    if (row >= list.size())
        return {};
    VTDatabaseTreeEntry* child = list.at(row).get();
    // Recorded before the index is handed out, because parent() has no other way to climb.
    if (parentEntry)
        m_parents.insert(child, parentEntry);
    return createIndex(row, column, child);
}

QModelIndex DatabaseTreeModel::parent(const QModelIndex& child) const
{
    const VTDatabaseTreeEntry* parentEntry = m_parents.value(entry(child));
    if (!parentEntry)
        return {};
    // The parent's row is its place among its own siblings, so the grandparent's list, or the
    // roots, is searched for it.
    const VTDatabaseTreeEntry* grandParent = m_parents.value(parentEntry);
    const auto& siblings = grandParent ? children(grandParent) : m_roots;
    for (int row = 0; row < siblings.size(); ++row)
        if (siblings.at(row).get() == parentEntry)
            return createIndex(row, 0, const_cast<VTDatabaseTreeEntry*>(parentEntry));
    return {};
}

int DatabaseTreeModel::rowCount(const QModelIndex& parent) const
{
    // By the convention of Qt's item models only column 0 has children.
    if (parent.column() > 0)
        return 0;
    const VTDatabaseTreeEntry* parentEntry = entry(parent);
    return int(parentEntry ? children(parentEntry).size() : m_roots.size());
}

int DatabaseTreeModel::columnCount(const QModelIndex&) const
{
    return 1;
}

bool DatabaseTreeModel::hasChildren(const QModelIndex& parent) const
{
    const VTDatabaseTreeEntry* parentEntry = entry(parent);
    if (!parentEntry)
        return !m_roots.isEmpty();
    // An entry that can have children gets an expander before any are loaded, since expanding it
    // is what starts the load.
    return parentEntry->canHaveChildren() || !children(parentEntry).isEmpty();
}

QVariant DatabaseTreeModel::data(const QModelIndex& index, int role) const
{
    const VTDatabaseTreeEntry* item = entry(index);
    if (!item)
        return {};
    // The row's cell view draws its texts; the view itself draws none.
    switch (role) {
    case Qt::ToolTipRole:
        return item->displayName();
    case Qt::SizeHintRole:
        return QSize(-1, item->tableCellHeight());
    default:
        return {};
    }
}

Qt::ItemFlags DatabaseTreeModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

QStringList DatabaseTreeModel::mimeTypes() const
{
    return {QStringLiteral("text/plain")};
}

QMimeData* DatabaseTreeModel::mimeData(const QModelIndexList& indexes) const
{
    // Entries with an empty drag string are skipped: "a", "" and "b" give "a,b".
    QStringList strings;
    for (const QModelIndex& index : indexes)
        if (const VTDatabaseTreeEntry* item = entry(index)) {
            const QString text = item->dragDropString();
            if (!text.isEmpty())
                strings << text;
        }
    // Nothing to carry refuses the drag.
    if (strings.isEmpty())
        return nullptr;
    auto* data = new QMimeData;
    data->setText(strings.join(QLatin1Char(',')));
    return data;
}

Qt::DropActions DatabaseTreeModel::supportedDragActions() const
{
    return Qt::CopyAction;
}
