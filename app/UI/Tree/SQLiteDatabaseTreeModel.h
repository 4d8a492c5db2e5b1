#pragma once

#include "VTMutableAttributedString.h"

#include <QAbstractItemModel>
#include <QColor>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>

class QTimer;
class SQLiteTable;
class SQLiteTableColumn;
class SourceListItem;

// The rows of the database tree: the section items at the top, under each section its
// tables or views (filtered by name), under each table its columns when the preference
// shows them. What the rows show is taken at reloadData(): the items, the filter and the
// tree preferences as they are then, so the view always sees one consistent tree.
class SQLiteDatabaseTreeModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    enum Role {
        // identifierForSourceListItem of the row's item.
        IdentifierRole = Qt::UserRole + 1,
        // Which cell shows the row: HeaderCell, TableRowCell or DataCell.
        CellViewIdentifierRole,
        // The row's main text with its font and colour (a VTMutableAttributedString).
        MainTextRole,
        // "Loading rows" or the row count, in the count colour (TableRowCell rows only).
        RowCountTextRole,
    };
    static inline const QString HeaderCell = QStringLiteral("HeaderCell");
    static inline const QString TableRowCell = QStringLiteral("TableRowCell");
    static inline const QString DataCell = QStringLiteral("DataCell");

    explicit SQLiteDatabaseTreeModel(QObject* parent = nullptr);
    ~SQLiteDatabaseTreeModel() override;

    // The top-level items in display order.
    void setSourceListItems(const QList<std::shared_ptr<SourceListItem>>& items) { m_sourceListItems = items; }
    // Shows only the tables and views whose name holds `filter`, ignoring case; an empty
    // filter shows all. Columns are never filtered.
    void setFilterPredicate(const QString& filter) { m_filterPredicate = filter; }
    [[nodiscard]] const QString& filterPredicate() const { return m_filterPredicate; }
    // Whether a table without a count is still being counted; without an answer every
    // such table is.
    void setRowCountInProgress(std::function<bool(const SQLiteTable&)> inProgress)
    {
        m_rowCountInProgress = std::move(inProgress);
    }

    // Takes what the rows show now. When the same items stay in the same places only the
    // rows whose count changed are told of, with the batches of arriving counts, so
    // selection and expansion stay as they are; otherwise the model is reset.
    void reloadData();

    // The count of `table` (or its being counted) changed. Its row hears it as a change
    // of that one row, at the next batch: counts can arrive by the thousand a second, and
    // the view should see at most one batch of changed rows a frame. A table that is not
    // shown is ignored.
    void rowCountChanged(const SQLiteTable* table);
    // Sends the row changes waiting for their batch now, as many as a slice of a few
    // milliseconds allows; the rest follow at the next turn of the event loop.
    void flushRowCountChanges();
    // Whether every row of the last reload has the same height, so that the view may
    // take one row's height for all.
    [[nodiscard]] bool hasUniformRowHeights() const { return m_uniformRowHeights; }

    // What an item shows, by the current items, filter and preferences (null: the root).
    [[nodiscard]] QList<std::shared_ptr<SourceListItem>> childrenOfItem(const SourceListItem* item) const;
    [[nodiscard]] QString viewIdentifierForItem(const SourceListItem* item) const;
    [[nodiscard]] static int heightOfRowByItem(const QString& viewIdentifier);
    [[nodiscard]] QString rowCountText(const SQLiteTable& table) const;
    // Sections by their identifier, tables and views as "Table-%@", columns as
    // "TableColumn-%@"; anything else empty.
    [[nodiscard]] static QString identifierForSourceListItem(const SourceListItem* item);
    // Sections have no selection and no drag.
    [[nodiscard]] static bool shouldSelectItem(const SourceListItem* item);
    // The names of the tables, views and columns among `items`, in their order, joined
    // by ","; empty when there is none (nothing is dragged then).
    [[nodiscard]] static QString writeItems(const QList<const SourceListItem*>& items);

    // The name in the name colour and the 13-point system font, then, once counted, a
    // line with "%@ Row%@" in the count colour.
    [[nodiscard]] static VTMutableAttributedString displayForTable(const SQLiteTable& table);
    // The name in the 13-point system font, black.
    [[nodiscard]] static VTMutableAttributedString displayForTableColumn(const SQLiteTableColumn& column);
    [[nodiscard]] static QColor nameColor();
    [[nodiscard]] static QColor countColor();

    [[nodiscard]] std::shared_ptr<SourceListItem> itemForIndex(const QModelIndex& index) const;
    // The index of a shown item; invalid when it is not shown.
    [[nodiscard]] QModelIndex indexForItem(const SourceListItem* item) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override;
    Qt::DropActions supportedDropActions() const override;

private:
    // A row of a section or of the root: a section, table or view. The columns of a table
    // have no node: their rows are addressed by the table's node and their row (see
    // columnRowId), and their items are made only when the tree first shows them. The
    // row of a section's child holds its item only once made: the section makes a child's
    // item when something asks for it (itemForIndex, a drag); what the row shows of a
    // table is taken from the table, as the tree titles its tables' items.
    // Thousands of table rows have one: kept to a few words each.
    struct Node
    {
        std::shared_ptr<SourceListItem> item;
        // The item's table or view, if it is one.
        const SQLiteTable* table = nullptr;
        // What the row says of its table's count (a RowCountState value, or the count),
        // as it was when the view last heard of the row.
        qint64 shownCount = NotATable;
        // One of HeaderCell, TableRowCell and DataCell.
        const QString* viewIdentifier = nullptr;
        int parent = -1;
        int row = 0;
        // How many column rows a table shows under it.
        int columnRows = 0;
        // The node's children in m_childLists; -1 for none.
        int childList = -1;
        // The row's place among its section's children; -1 for the rows that have an item.
        int child = -1;
    };
    // The static text among the cell identifiers equal to `identifier`.
    [[nodiscard]] static const QString* cellIdentifier(const QString& identifier);
    [[nodiscard]] const QList<int>& childrenOf(const Node& node) const;
    enum RowCountState : qint64 { NotATable = -3, CountLoading = -2, NoCount = -1 };
    [[nodiscard]] qint64 rowCountState(const SQLiteTable* table) const;

    // The internal id of a column row: the top bit set, the table's node above the row.
    static_assert(sizeof(quintptr) == 8, "Column rows need a 64-bit internal id.");
    static constexpr quintptr ColumnRowBit = quintptr(1) << 63;
    [[nodiscard]] static quintptr columnRowId(int tableNode, int row)
    {
        return ColumnRowBit | (quintptr(tableNode) << 32) | quintptr(unsigned(row));
    }
    [[nodiscard]] static bool isColumnRow(const QModelIndex& index) { return index.internalId() & ColumnRowBit; }
    [[nodiscard]] static int tableNodeOfColumnRow(const QModelIndex& index)
    {
        return int((index.internalId() & ~ColumnRowBit) >> 32);
    }

    [[nodiscard]] const Node* nodeFor(const QModelIndex& index) const;
    // The item of any row, columns included; null for none.
    [[nodiscard]] const std::shared_ptr<SourceListItem>& itemAt(const QModelIndex& index) const;
    [[nodiscard]] QString viewIdentifierFor(const SourceListItem& item, const SQLiteTable* table) const;
    [[nodiscard]] QString viewIdentifierFor(bool hasData, const SQLiteTable* table) const;
    // The section of a section child's node, while its children are those of the rows.
    [[nodiscard]] const SourceListItem* sectionOfNode(const Node& node) const;
    // The item of a node's row, made if it is a section's child not made yet.
    [[nodiscard]] const std::shared_ptr<SourceListItem>& itemOfNode(const Node& node) const;
    // The item of a node's row if there is one already.
    [[nodiscard]] const std::shared_ptr<SourceListItem>& madeItemOfNode(const Node& node) const;
    // The nodes under a top-level item (`root`, its node `parent`), filtered; `nodeOfPlace`
    // gets the node of each of the item's children (-1 for one filtered away).
    void buildNodes(int root, int parent, QList<Node>& nodes, QList<QList<int>>& childLists, QList<int>& into,
                    QList<int>& nodeOfPlace) const;
    void buildNodesBelow(const SourceListItem* item, int parent, QList<Node>& nodes, QList<QList<int>>& childLists,
                         QList<int>& into) const;

    // Where each table or view stands among the children of the top-level items (the
    // item and the child's position). It changes only when the items do, not with the
    // filter, so that a count finds its row without a map made again at every key.
    struct Place
    {
        int root = -1;
        int child = -1;
    };
    // Answers whether the places changed.
    bool placeItems();
    [[nodiscard]] int nodeOfPlace(const Place& place) const;

    QList<std::shared_ptr<SourceListItem>> m_sourceListItems;
    QString m_filterPredicate;
    std::function<bool(const SQLiteTable&)> m_rowCountInProgress;

    // Mutable: a section child's row keeps its item once made (see itemOfNode).
    mutable QList<Node> m_nodes;
    QList<QList<int>> m_childLists;
    QList<int> m_rootNodes;
    // The top-level items the places were taken from and the generations of their
    // children (which tell when the children change), the places, and the table of each
    // child.
    QList<const SourceListItem*> m_placedRoots;
    QList<quint64> m_placedGenerations;
    QHash<const SQLiteTable*, Place> m_placeOfTable;
    QList<QList<const SQLiteTable*>> m_tableOfPlace;
    // The node of each place as the last reload shows it (-1: filtered away).
    QList<QList<int>> m_nodeOfPlace;
    // Nodes whose count changed since the last batch, in arrival order, once each.
    QList<int> m_changedRows;
    QSet<int> m_changedRowSet;
    QTimer* m_rowChangeBatch = nullptr;
    bool m_uniformRowHeights = true;
};
