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
#include <QTimer>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <utility>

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

namespace {

// One frame at 60 Hz: counts that arrive within it reach the view as one batch.
constexpr int RowChangeBatchMilliseconds = 16;

} // namespace

SQLiteDatabaseTreeModel::SQLiteDatabaseTreeModel(QObject* parent)
    : QAbstractItemModel(parent)
{
    m_rowChangeBatch = new QTimer(this);
    m_rowChangeBatch->setSingleShot(true);
    m_rowChangeBatch->setInterval(RowChangeBatchMilliseconds);
    connect(m_rowChangeBatch, &QTimer::timeout, this, &SQLiteDatabaseTreeModel::flushRowCountChanges);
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
        // SQLite's own tables are not counted. (Only a name that starts with an s, or
        // with a letter outside ASCII, can lower-case to that prefix: the others are
        // spared the lower-casing.)
        const QString& name = table->name();
        const QChar first = name.isEmpty() ? QChar() : name.front();
        const bool maybeOwn = name.size() >= 7 && (first.unicode() > 0x7f || first.toLower() == QLatin1Char('s'));
        if (!(maybeOwn && name.toLower().startsWith(QLatin1String("sqlite_")))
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
    if (dynamic_cast<const SQLiteTable*>(item->data().get()))
        return QStringLiteral("Table-") + item->identifier();
    if (dynamic_cast<const SQLiteTableColumn*>(item->data().get()))
        return QStringLiteral("TableColumn-") + item->identifier();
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
        const SourceListItem& child = *children.at(row);
        nodes.append(Node{children.at(row), parent, row, {}, viewIdentifierForItem(&child), rowCountState(child)});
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
    m_uniformRowHeights = std::all_of(nodes.cbegin(), nodes.cend(), [&nodes](const Node& node) {
        return heightOfRowByItem(node.viewIdentifier) == heightOfRowByItem(nodes.first().viewIdentifier);
    });
    // Whatever waited for its batch is covered by this reload.
    m_rowChangeBatch->stop();
    m_changedRows.clear();
    m_changedRowSet.clear();
    if (sameRows) {
        // Only what the rows say can have changed (row counts): keep everything else and
        // tell of the rows whose count changed unheard, one by one (a change of a whole
        // section would have the view measure every row of it again).
        const QList<Node> shown = std::exchange(m_nodes, nodes);
        for (int id = 0; id < m_nodes.size(); ++id) {
            if (m_nodes.at(id).shownCount == shown.at(id).shownCount)
                continue;
            const QModelIndex row = createIndex(m_nodes.at(id).row, 0, quintptr(id));
            emit dataChanged(row, row, {MainTextRole, RowCountTextRole});
        }
        return;
    }
    beginResetModel();
    m_nodes = nodes;
    m_rootNodes = roots;
    m_nodeOfItem.clear();
    m_nodeOfTable.clear();
    m_nodeOfItem.reserve(m_nodes.size());
    for (int id = 0; id < m_nodes.size(); ++id) {
        const SourceListItem* item = m_nodes.at(id).item.get();
        m_nodeOfItem.insert(item, id);
        if (const auto* table = dynamic_cast<const SQLiteTable*>(item->data().get()))
            m_nodeOfTable.insert(table, id);
    }
    endResetModel();
}

void SQLiteDatabaseTreeModel::rowCountChanged(const SQLiteTable* table)
{
    const auto found = m_nodeOfTable.constFind(table);
    if (found == m_nodeOfTable.cend())
        return;
    if (m_changedRowSet.contains(*found))
        return;
    m_changedRowSet.insert(*found);
    m_changedRows.append(*found);
    if (!m_rowChangeBatch->isActive())
        m_rowChangeBatch->start();
}

void SQLiteDatabaseTreeModel::flushRowCountChanges()
{
    m_rowChangeBatch->stop();
    const QList<int> changed = std::exchange(m_changedRows, {});
    m_changedRowSet.clear();
    for (const int id : changed) {
        Node& node = m_nodes[id];
        node.shownCount = rowCountState(*node.item);
        const QModelIndex row = createIndex(node.row, 0, quintptr(id));
        emit dataChanged(row, row, {MainTextRole, RowCountTextRole});
    }
}

qint64 SQLiteDatabaseTreeModel::rowCountState(const SourceListItem& item) const
{
    const auto* table = dynamic_cast<const SQLiteTable*>(item.data().get());
    if (!table)
        return NotATable;
    if (const std::optional<qint64> count = table->rowCount())
        return *count;
    return !m_rowCountInProgress || m_rowCountInProgress(*table) ? CountLoading : NoCount;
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
