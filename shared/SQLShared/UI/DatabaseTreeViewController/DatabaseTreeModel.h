#pragma once

#include "VTDatabaseTreeEntry.h"

#include <QAbstractItemModel>
#include <QHash>

#include <functional>

// The items of a database tree: the roots it is given and, below each entry, its
// children. Each list is read once and kept until the next reset, so a load that gives an
// entry new children changes nothing shown until the tree reloads; rows therefore never
// move under the view's feet. Main thread only.
class DatabaseTreeModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    using Roots = std::function<VTDatabaseTreeEntry::Entries()>;

    explicit DatabaseTreeModel(Roots roots, QObject* parent = nullptr);

    // Reads the roots and the children again.
    void reload();

    [[nodiscard]] static VTDatabaseTreeEntry* entry(const QModelIndex& index);
    [[nodiscard]] std::shared_ptr<VTDatabaseTreeEntry> sharedEntry(const QModelIndex& index) const;
    // The index of an entry shown now; invalid when it is not.
    [[nodiscard]] QModelIndex indexOf(const VTDatabaseTreeEntry* entry) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Drags carry the entries' drag strings joined by "," as plain text; entries without
    // one give nothing to drag.
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override;

private:
    [[nodiscard]] const VTDatabaseTreeEntry::Entries& children(const VTDatabaseTreeEntry* parent) const;

    Roots m_rootsSource;
    VTDatabaseTreeEntry::Entries m_roots;
    mutable QHash<const VTDatabaseTreeEntry*, VTDatabaseTreeEntry::Entries> m_children;
    // Filled as indexes are made: a child's index is always made from its parent's.
    mutable QHash<const VTDatabaseTreeEntry*, const VTDatabaseTreeEntry*> m_parents;
};
