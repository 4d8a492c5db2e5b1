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

    // Takes what the rows show now. When the same items stay in the same places the
    // rows are only redrawn, so selection and expansion stay as they are; otherwise the
    // model is reset.
    void reloadData();

    // The count of `table` (or its being counted) changed. Its row hears it as a change
    // of that one row, at the next batch: counts can arrive by the thousand a second, and
    // the view should see at most one batch of changed rows a frame. A table that is not
    // shown is ignored.
    void rowCountChanged(const SQLiteTable* table);
    // Sends the row changes still waiting for their batch now.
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
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override;
    Qt::DropActions supportedDropActions() const override;

private:
    struct Node
    {
        std::shared_ptr<SourceListItem> item;
        int parent = -1;
        int row = 0;
        QList<int> children;
        QString viewIdentifier;
        // What the row says of its table's count (a RowCountState value, or the count),
        // as it was when the view last heard of the row.
        qint64 shownCount = NotATable;
    };
    enum RowCountState : qint64 { NotATable = -3, CountLoading = -2, NoCount = -1 };
    [[nodiscard]] qint64 rowCountState(const SourceListItem& item) const;

    [[nodiscard]] const QList<int>& childNodes(const QModelIndex& parent) const;
    [[nodiscard]] const Node* nodeFor(const QModelIndex& index) const;
    void buildNodes(const SourceListItem* item, int parent, QList<Node>& nodes, QList<int>& into) const;

    QList<std::shared_ptr<SourceListItem>> m_sourceListItems;
    QString m_filterPredicate;
    std::function<bool(const SQLiteTable&)> m_rowCountInProgress;

    QList<Node> m_nodes;
    QList<int> m_rootNodes;
    QHash<const SourceListItem*, int> m_nodeOfItem;
    QHash<const SQLiteTable*, int> m_nodeOfTable;
    // Nodes whose count changed since the last batch, in arrival order, once each.
    QList<int> m_changedRows;
    QSet<int> m_changedRowSet;
    QTimer* m_rowChangeBatch = nullptr;
    bool m_uniformRowHeights = true;
};
