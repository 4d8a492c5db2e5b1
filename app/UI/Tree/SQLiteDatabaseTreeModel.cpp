#include "SQLiteDatabaseTreeModel.h"

#include "ApplicationPreferences.h"
#include "SQLiteTable.h"
#include "SQLiteTableColumn.h"
#include "SourceListItem.h"
#include "VTFormat.h"

#include <QFontDatabase>
#include <QIcon>
#include <QMimeData>
#include <QSize>

#include <spdlog/spdlog.h>

#include <algorithm>

namespace {

QTextCharFormat textFormat(const QColor& color)
{
    QTextCharFormat format;
    format.setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    format.setForeground(color);
    return format;
}

VTMutableAttributedString coloured(const QString& text, const QColor& color)
{
    VTMutableAttributedString string;
    QTextCharFormat format;
    format.setForeground(color);
    string.append(text, format);
    return string;
}

} // namespace

SQLiteDatabaseTreeModel::SQLiteDatabaseTreeModel(QObject* parent)
    : QAbstractItemModel(parent)
{
}

SQLiteDatabaseTreeModel::~SQLiteDatabaseTreeModel() = default;

QColor SQLiteDatabaseTreeModel::nameColor()
{
    return QColor::fromRgbF(0.9f, 0.9f, 0.9f);
}

QColor SQLiteDatabaseTreeModel::countColor()
{
    return QColor::fromRgb(180, 178, 178);
}

// The data source ---------------------------------------------------------------------

QList<std::shared_ptr<SourceListItem>> SQLiteDatabaseTreeModel::childrenOfItem(const SourceListItem* item) const
{
    if (!item)
        return m_sourceListItems;
    if (!item->data()) {
        if (m_filterPredicate.isEmpty())
            return item->children();
        QList<std::shared_ptr<SourceListItem>> shown;
        for (const auto& child : item->children())
            if (child->identifier().contains(m_filterPredicate, Qt::CaseInsensitive))
                shown << child;
        return shown;
    }
    if (std::dynamic_pointer_cast<SQLiteTable>(item->data()))
        return ApplicationPreferences::sharedInstance().displayColumnsInTreeView() ? item->children()
                                                                                   : QList<std::shared_ptr<SourceListItem>>();
    if (!std::dynamic_pointer_cast<SQLiteTableColumn>(item->data()))
        spdlog::info("Unknown?");
    return {};
}

QString SQLiteDatabaseTreeModel::viewIdentifierForItem(const SourceListItem* item) const
{
    if (!item || !item->data())
        return HeaderCell;
    if (const auto table = std::dynamic_pointer_cast<SQLiteTable>(item->data())) {
        // SQLite's own tables are not counted.
        if (!table->name().toLower().startsWith(QLatin1String("sqlite_"))
            && ApplicationPreferences::sharedInstance().enableTableRowCounts())
            return TableRowCell;
    }
    return DataCell;
}

int SQLiteDatabaseTreeModel::heightOfRowByItem(const QString& viewIdentifier)
{
    return viewIdentifier == TableRowCell ? 30 : 22;
}

QString SQLiteDatabaseTreeModel::rowCountText(const SQLiteTable& table) const
{
    if (const std::optional<qint64> count = table.rowCount())
        return vtFormat("%ld row%@", *count, *count == 1 ? QString() : QStringLiteral("s"));
    // A table whose count failed is not loading any more: it shows no count.
    if (!m_rowCountInProgress || m_rowCountInProgress(table))
        return QStringLiteral("Loading rows");
    return {};
}

QString SQLiteDatabaseTreeModel::identifierForSourceListItem(const SourceListItem* item)
{
    if (!item)
        return {};
    if (!item->data())
        return item->identifier();
    if (std::dynamic_pointer_cast<SQLiteTable>(item->data()))
        return vtFormat("Table-%@", item->identifier());
    if (std::dynamic_pointer_cast<SQLiteTableColumn>(item->data()))
        return vtFormat("TableColumn-%@", item->identifier());
    return {};
}

bool SQLiteDatabaseTreeModel::shouldSelectItem(const SourceListItem* item)
{
    return item && item->data();
}

QString SQLiteDatabaseTreeModel::writeItems(const QList<const SourceListItem*>& items)
{
    QStringList names;
    for (const SourceListItem* item : items) {
        if (!item)
            continue;
        if (const auto table = std::dynamic_pointer_cast<SQLiteTable>(item->data())) {
            spdlog::info("{}", vtFormat("OutlineView WriteItem (table): %@", table->name()).toStdString());
            names << table->name();
        } else if (const auto column = std::dynamic_pointer_cast<SQLiteTableColumn>(item->data())) {
            spdlog::info("{}", vtFormat("OutlineView WriteItem (column): %@", column->name()).toStdString());
            names << column->name();
        }
    }
    return names.join(QLatin1Char(','));
}

VTMutableAttributedString SQLiteDatabaseTreeModel::displayForTable(const SQLiteTable& table)
{
    VTMutableAttributedString display;
    display.append(table.name(), textFormat(nameColor()));
    if (const std::optional<qint64> count = table.rowCount())
        display.append(vtFormat("\n%@ Row%@", *count, *count == 1 ? QString() : QStringLiteral("s")),
                       textFormat(countColor()));
    return display;
}

VTMutableAttributedString SQLiteDatabaseTreeModel::displayForTableColumn(const SQLiteTableColumn& column)
{
    VTMutableAttributedString display;
    display.append(column.name(), textFormat(QColor(Qt::black)));
    return display;
}

// Taking a snapshot ---------------------------------------------------------------------

void SQLiteDatabaseTreeModel::buildNodes(const SourceListItem* item, int parent, QList<Node>& nodes,
                                         QList<int>& into) const
{
    const QList<std::shared_ptr<SourceListItem>> children = childrenOfItem(item);
    for (int row = 0; row < children.size(); ++row) {
        const int id = int(nodes.size());
        nodes.append(Node{children.at(row), parent, row, {}, viewIdentifierForItem(children.at(row).get())});
        into << id;
        QList<int> grandChildren;
        buildNodes(children.at(row).get(), id, nodes, grandChildren);
        nodes[id].children = grandChildren;
    }
}

void SQLiteDatabaseTreeModel::reloadData()
{
    QList<Node> nodes;
    QList<int> roots;
    buildNodes(nullptr, -1, nodes, roots);

    const bool sameRows = nodes.size() == m_nodes.size() && roots == m_rootNodes
                          && std::equal(nodes.cbegin(), nodes.cend(), m_nodes.cbegin(), [](const Node& a, const Node& b) {
                                 return a.item == b.item && a.parent == b.parent && a.row == b.row
                                        && a.children == b.children && a.viewIdentifier == b.viewIdentifier;
                             });
    if (sameRows) {
        // Only what the rows say changed (row counts): keep everything else. Sections,
        // tables and views are redrawn; a column says nothing that could change without
        // new items.
        m_nodes = nodes;
        emitDataChanged(QModelIndex());
        for (int row = 0; row < m_rootNodes.size(); ++row)
            emitDataChanged(index(row, 0));
        return;
    }
    beginResetModel();
    m_nodes = nodes;
    m_rootNodes = roots;
    m_nodeOfItem.clear();
    for (int id = 0; id < m_nodes.size(); ++id)
        m_nodeOfItem.insert(m_nodes.at(id).item.get(), id);
    endResetModel();
}

void SQLiteDatabaseTreeModel::emitDataChanged(const QModelIndex& parent)
{
    const int rows = rowCount(parent);
    if (rows == 0)
        return;
    emit dataChanged(index(0, 0, parent), index(rows - 1, 0, parent));
}

// The model -----------------------------------------------------------------------------

const SQLiteDatabaseTreeModel::Node* SQLiteDatabaseTreeModel::nodeFor(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != this)
        return nullptr;
    const auto id = qsizetype(index.internalId());
    return id < m_nodes.size() ? &m_nodes.at(id) : nullptr;
}

const QList<int>& SQLiteDatabaseTreeModel::childNodes(const QModelIndex& parent) const
{
    static const QList<int> none;
    if (!parent.isValid())
        return m_rootNodes;
    const Node* node = nodeFor(parent);
    return node && parent.column() == 0 ? node->children : none;
}

std::shared_ptr<SourceListItem> SQLiteDatabaseTreeModel::itemForIndex(const QModelIndex& index) const
{
    const Node* node = nodeFor(index);
    return node ? node->item : nullptr;
}

QModelIndex SQLiteDatabaseTreeModel::indexForItem(const SourceListItem* item) const
{
    const auto found = m_nodeOfItem.constFind(item);
    if (found == m_nodeOfItem.cend())
        return {};
    return createIndex(m_nodes.at(*found).row, 0, quintptr(*found));
}

QModelIndex SQLiteDatabaseTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    const QList<int>& children = childNodes(parent);
    if (row < 0 || row >= children.size() || column != 0)
        return {};
    return createIndex(row, 0, quintptr(children.at(row)));
}

QModelIndex SQLiteDatabaseTreeModel::parent(const QModelIndex& child) const
{
    const Node* node = nodeFor(child);
    if (!node || node->parent < 0)
        return {};
    return createIndex(m_nodes.at(node->parent).row, 0, quintptr(node->parent));
}

int SQLiteDatabaseTreeModel::rowCount(const QModelIndex& parent) const
{
    return int(childNodes(parent).size());
}

int SQLiteDatabaseTreeModel::columnCount(const QModelIndex&) const
{
    return 1;
}

QVariant SQLiteDatabaseTreeModel::data(const QModelIndex& index, int role) const
{
    const Node* node = nodeFor(index);
    if (!node)
        return {};
    const SourceListItem& item = *node->item;
    const auto table = std::dynamic_pointer_cast<SQLiteTable>(item.data());
    switch (role) {
    case Qt::DisplayRole:
        return item.title();
    case Qt::DecorationRole:
        return item.data() && item.hasIcon() ? QVariant(item.icon()) : QVariant();
    case Qt::ForegroundRole:
        return nameColor();
    case Qt::SizeHintRole:
        return QSize(-1, heightOfRowByItem(node->viewIdentifier));
    case IdentifierRole:
        return identifierForSourceListItem(&item);
    case CellViewIdentifierRole:
        return node->viewIdentifier;
    case MainTextRole:
        if (table && node->viewIdentifier == DataCell)
            return QVariant::fromValue(displayForTable(*table));
        return QVariant::fromValue(coloured(item.title(), nameColor()));
    case RowCountTextRole:
        if (table && node->viewIdentifier == TableRowCell)
            return QVariant::fromValue(coloured(rowCountText(*table), countColor()));
        return {};
    default:
        return {};
    }
}

Qt::ItemFlags SQLiteDatabaseTreeModel::flags(const QModelIndex& index) const
{
    const Node* node = nodeFor(index);
    if (!node)
        return Qt::NoItemFlags;
    if (!shouldSelectItem(node->item.get()))
        return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

QStringList SQLiteDatabaseTreeModel::mimeTypes() const
{
    return {QStringLiteral("text/plain")};
}

QMimeData* SQLiteDatabaseTreeModel::mimeData(const QModelIndexList& indexes) const
{
    // The dragged items in the order the tree shows them.
    const auto path = [this](const QModelIndex& index) {
        QList<int> rows;
        for (QModelIndex at = index; at.isValid(); at = parent(at))
            rows.prepend(at.row());
        return rows;
    };
    QModelIndexList ordered;
    for (const QModelIndex& index : indexes)
        if (nodeFor(index) && !ordered.contains(index))
            ordered << index;
    std::stable_sort(ordered.begin(), ordered.end(),
                     [&](const QModelIndex& a, const QModelIndex& b) { return path(a) < path(b); });
    QList<const SourceListItem*> items;
    for (const QModelIndex& index : std::as_const(ordered))
        items << nodeFor(index)->item.get();
    const QString names = writeItems(items);
    if (names.isEmpty())
        return nullptr;
    auto* mime = new QMimeData;
    mime->setText(names);
    return mime;
}

Qt::DropActions SQLiteDatabaseTreeModel::supportedDragActions() const
{
    return Qt::CopyAction;
}

Qt::DropActions SQLiteDatabaseTreeModel::supportedDropActions() const
{
    // A drag source only.
    return Qt::IgnoreAction;
}
