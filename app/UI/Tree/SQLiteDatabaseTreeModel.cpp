/*
 * Presents the database's sections, tables and columns as a one-column Qt tree, answered from a
 * snapshot kept as a flat list of nodes. reloadData takes the snapshot: placeItems records where
 * each table sits, buildNodes and buildNodesBelow add the filtered rows, and the view is reset
 * unless the rows are the same. An index carries a node's position or, for a column row, an id
 * made from its table's node and its row. Items of table rows are made when first needed. New row
 * counts are queued by rowCountChanged and told in slices by flushRowCountChanges.
 */
#include "SQLiteDatabaseTreeModel.h"
#include "SQLiteLexer.h"

#include "ApplicationPreferences.h"
#include "SQLiteTable.h"
#include "SQLiteTableColumn.h"
#include "SourceListItem.h"
#include "VTFormat.h"

#include <QElapsedTimer>
#include <QFontDatabase>
#include <QIcon>
#include <QMimeData>
#include <QSize>
#include <QTimer>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <utility>

namespace {

// Sets the system font as well as the colour, for text that must carry its own font;
// foregroundFormat leaves the font to whoever draws the text.
QTextCharFormat textFormat(const QColor& color)
{
    QTextCharFormat format;
    format.setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    format.setForeground(color);
    return format;
}

QTextCharFormat foregroundFormat(const QColor& color)
{
    QTextCharFormat format;
    format.setForeground(color);
    return format;
}

VTMutableAttributedString coloured(const QString& text, const QColor& color)
{
    // Asked for with every row measured or drawn: the formats of the tree's two colours
    // are made once.
    static const QTextCharFormat name = foregroundFormat(SQLiteDatabaseTreeModel::nameColor());
    static const QTextCharFormat count = foregroundFormat(SQLiteDatabaseTreeModel::countColor());
    VTMutableAttributedString string;
    string.append(text, color == SQLiteDatabaseTreeModel::nameColor()    ? name
                        : color == SQLiteDatabaseTreeModel::countColor() ? count
                                                                         : foregroundFormat(color));
    return string;
}

} // namespace

namespace {

// One frame at 60 Hz: counts that arrive within it reach the view as one batch.
constexpr int RowChangeBatchMilliseconds = 16;
// The longest the view is kept telling of changed rows in one go.
constexpr int RowChangeSliceMilliseconds = 8;

} // namespace

SQLiteDatabaseTreeModel::SQLiteDatabaseTreeModel(QObject* parent)
    : QAbstractItemModel(parent)
{
    // The timer is a child of the model and goes with it. Being single-shot, it must be started
    // again for each batch.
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
    // A null item stands for the invisible root, whose children are the top-level items,
    // unfiltered.
    if (!item)
        return m_sourceListItems;
    if (!item->data()) {
        if (m_filterPredicate.isEmpty())
            return item->children();
        QList<std::shared_ptr<SourceListItem>> shown;
        // The filter matches anywhere in the identifier and ignores case: "us" keeps both "Users"
        // and "status".
        for (const auto& child : item->children())
            if (child->identifier().contains(m_filterPredicate, Qt::CaseInsensitive))
                shown << child;
        return shown;
    }
    // With columns switched off in the preferences, a table is a leaf even though its item may
    // have children.
    if (std::dynamic_pointer_cast<SQLiteTable>(item->data()))
        return ApplicationPreferences::sharedInstance().displayColumnsInTreeView() ? item->children()
                                                                                   : QList<std::shared_ptr<SourceListItem>>();
    if (!std::dynamic_pointer_cast<SQLiteTableColumn>(item->data()))
        spdlog::info("Unknown?");
    return {};
}

QString SQLiteDatabaseTreeModel::viewIdentifierForItem(const SourceListItem* item) const
{
    if (!item)
        return HeaderCell;
    return viewIdentifierFor(*item, dynamic_cast<const SQLiteTable*>(item->data().get()));
}

QString SQLiteDatabaseTreeModel::viewIdentifierFor(const SourceListItem& item, const SQLiteTable* table) const
{
    return viewIdentifierFor(bool(item.data()), table);
}

QString SQLiteDatabaseTreeModel::viewIdentifierFor(bool hasData, const SQLiteTable* table) const
{
    if (!hasData)
        return HeaderCell;
    // A table gets the taller cell with a count line when counting is on and its name lacks
    // SQLite's prefix: "SQLITE_sequence" falls through to the data cell. A name shorter than the
    // prefix is compared whole and does not match.
    if (table) {
        // SQLite's own tables (the prefix in any ASCII letter case, as SQLite reads it)
        // are not counted.
        if (!SQLiteLexer::sameText(QStringView(table->name()).left(7), u"sqlite_")
            && ApplicationPreferences::sharedInstance().enableTableRowCounts())
            return TableRowCell;
    }
    return DataCell;
}

int SQLiteDatabaseTreeModel::heightOfRowByItem(const QString& viewIdentifier)
{
    // reloadData derives the uniform row height from this method, so a row's height must depend on
    // nothing but its cell identifier.
    return viewIdentifier == TableRowCell ? 30 : 22;
}

// Gives "1 row" for 1 and "0 rows" for 0. Without a count, the text depends on the
// m_rowCountInProgress hook; with no hook set, the count is taken to be still on its way.
QString SQLiteDatabaseTreeModel::rowCountText(const SQLiteTable& table) const
{
    // Asked for with every row measured or drawn: no format parsing.
    if (const std::optional<qint64> count = table.rowCount())
        return QString::number(*count) + (*count == 1 ? QLatin1String(" row") : QLatin1String(" rows"));
    // A table whose count failed is not loading any more: it shows no count.
    if (!m_rowCountInProgress || m_rowCountInProgress(table))
        return QStringLiteral("Loading rows");
    return {};
}

// The prefixes keep a table and a column of the same name apart. data() builds the same "Table-"
// text itself for rows whose item is not made, so the two must be changed together.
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
    // Items without data are section headers, which cannot be selected or dragged.
    return item && item->data();
}

// Joins the names of tables and columns with commas, in the order given: a table "users" and a
// column "id" give "users,id". Null items and sections are skipped, so the result is empty if
// nothing else was passed.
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
    // The count goes on a second line, "1 Row" or "2 Rows"; a table not yet counted shows its name
    // alone.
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

bool SQLiteDatabaseTreeModel::placeItems()
{
    // The children of a top-level item change only through its setters, which count.
    bool same = m_placedRoots.size() == m_sourceListItems.size();
    for (int root = 0; same && root < m_sourceListItems.size(); ++root)
        same = m_placedRoots.at(root) == m_sourceListItems.at(root).get()
               && m_placedGenerations.at(root) == m_sourceListItems.at(root)->childrenGeneration();
    // The recorded places still hold, and reloadData may go on to compare the new rows with the
    // old ones.
    if (same)
        return false;
    // All four records are rebuilt together: the roots, their generations and the table lists
    // share the same top-level positions, and the hash points into them.
    m_placedRoots.clear();
    m_placedGenerations.clear();
    m_placeOfTable.clear();
    m_tableOfPlace.clear();
    for (int root = 0; root < m_sourceListItems.size(); ++root) {
        const SourceListItem& item = *m_sourceListItems.at(root);
        m_placedRoots.append(&item);
        m_placedGenerations.append(item.childrenGeneration());
        const qsizetype count = item.childCount();
        QList<const SQLiteTable*> tables;
        tables.reserve(count);
        for (int child = 0; child < count; ++child) {
            const auto* table = dynamic_cast<const SQLiteTable*>(item.childData(child).get());
            // A child that is not a table is recorded as null, so that positions in this list stay
            // equal to positions among the section's children.
            tables.append(table);
            if (table)
                m_placeOfTable.insert(table, {root, child});
        }
        m_tableOfPlace.append(tables);
    }
    return true;
}

// Turns a place among the section's children into a position in m_nodes. The result is -1 when the
// filter hides the child or the place lies outside what the last reload recorded, so callers must
// test it.
int SQLiteDatabaseTreeModel::nodeOfPlace(const Place& place) const
{
    if (place.root < 0 || place.root >= m_nodeOfPlace.size())
        return -1;
    const QList<int>& nodes = m_nodeOfPlace.at(place.root);
    return place.child >= 0 && place.child < nodes.size() ? nodes.at(place.child) : -1;
}

// Nodes store a pointer to one of the three shared strings and no copy, which lets reloadData
// compare cell identifiers by address. Any other text is treated as a data cell.
const QString* SQLiteDatabaseTreeModel::cellIdentifier(const QString& identifier)
{
    for (const QString* known : {&HeaderCell, &TableRowCell, &DataCell})
        if (*known == identifier)
            return known;
    return &DataCell;
}

const QList<int>& SQLiteDatabaseTreeModel::childrenOf(const Node& node) const
{
    // The result is a reference, so the empty list must outlive the call.
    static const QList<int> none;
    return node.childList < 0 ? none : m_childLists.at(node.childList);
}

// Appends the rows of one top-level item to `nodes`, their ids to `into` and, for each child, its
// id or -1 to `nodeOfPlace`. It reads m_tableOfPlace, so placeItems must have run on the same
// items first.
void SQLiteDatabaseTreeModel::buildNodes(int root, int parent, QList<Node>& nodes, QList<QList<int>>& childLists,
                                         QList<int>& into, QList<int>& nodeOfPlace) const
{
    const bool displayColumns = ApplicationPreferences::sharedInstance().displayColumnsInTreeView();
    const SourceListItem& item = *m_sourceListItems.at(root);
    const QList<const SQLiteTable*>& tables = m_tableOfPlace.at(root);
    // Sections show their children filtered; any other top-level item shows what
    // childrenOfItem gives it (nothing, for the kinds of items the tree has).
    const bool section = !item.data();
    // Entries start at -1 and keep it where the filter hides the child, or where the top-level
    // item is not a section.
    nodeOfPlace = QList<int>(tables.size(), -1);
    for (int child = 0; child < tables.size(); ++child) {
        if (!section)
            continue;
        const SQLiteTable* table = tables.at(child);
        // A table's item need not be made to filter and show its row: it is titled and
        // identified by the table's name, and its column items are the table's columns.
        const std::shared_ptr<SourceListItem>& shown = table ? item.madeChildAt(child) : item.childAt(child);
        // The table's name stands in only where its item has not been made, so filtering a large
        // schema creates no table items.
        const QString& identifier = shown ? shown->identifier() : table->name();
        if (!m_filterPredicate.isEmpty() && !identifier.contains(m_filterPredicate, Qt::CaseInsensitive))
            continue;
        const int id = int(nodes.size());
        const bool hasData = !shown || shown->data();
        // A table's columns are counted, not made (see Node).
        const int columnRows =
            table && displayColumns ? int(shown ? shown->childCount() : table->columnCount()) : 0;
        // Row and child position differ once a filter applies. With "us" over orders, users and
        // status, users gets row 0 and child 1, status gets row 1 and child 2, and orders keeps -1
        // in nodeOfPlace.
        nodes.append(Node{shown, table, rowCountState(table), cellIdentifier(viewIdentifierFor(hasData, table)),
                          parent, int(into.size()), columnRows, -1, child});
        into << id;
        nodeOfPlace[child] = id;
        // Only a nested item without data needs nodes below it; a table's columns are covered by
        // columnRows.
        if (hasData)
            continue;
        QList<int> grandChildren;
        buildNodesBelow(shown.get(), id, nodes, childLists, grandChildren);
        // The node is looked up again by id because the recursion appends to `nodes` and may move
        // its storage, leaving an earlier reference dangling. Deeper lists have been added by now,
        // so the size is the index this list is about to get.
        nodes[id].childList = int(childLists.size());
        childLists << grandChildren;
    }
}

// Adds the rows below a nested section, taking them from childrenOfItem and so already filtered,
// and calls itself for children without data.
void SQLiteDatabaseTreeModel::buildNodesBelow(const SourceListItem* item, int parent, QList<Node>& nodes,
                                              QList<QList<int>>& childLists, QList<int>& into) const
{
    const bool displayColumns = ApplicationPreferences::sharedInstance().displayColumnsInTreeView();
    const QList<std::shared_ptr<SourceListItem>> children = childrenOfItem(item);
    for (int row = 0; row < children.size(); ++row) {
        const int id = int(nodes.size());
        const std::shared_ptr<SourceListItem>& child = children.at(row);
        const auto* table = dynamic_cast<const SQLiteTable*>(child->data().get());
        const int columnRows = table && displayColumns ? int(child->childCount()) : 0;
        // The child position is -1 because these nodes hold their item from the start: itemOfNode
        // then returns it without looking for a section.
        nodes.append(Node{child, table, rowCountState(table), cellIdentifier(viewIdentifierFor(*child, table)), parent,
                          row, columnRows, -1, -1});
        into << id;
        if (child->data())
            continue;
        QList<int> grandChildren;
        buildNodesBelow(child.get(), id, nodes, childLists, grandChildren);
        nodes[id].childList = int(childLists.size());
        childLists << grandChildren;
    }
}

void SQLiteDatabaseTreeModel::reloadData()
{
    // This comes first because buildNodes relies on the table lists it refreshes. When it reports
    // new places, a reset follows even if the rows look alike.
    const bool replaced = placeItems();
    QList<Node> nodes;
    nodes.reserve(m_nodes.size());
    QList<QList<int>> childLists;
    QList<int> roots;
    QList<QList<int>> nodeOfPlace(m_sourceListItems.size());
    for (int root = 0; root < m_sourceListItems.size(); ++root) {
        const std::shared_ptr<SourceListItem>& item = m_sourceListItems.at(root);
        const int id = int(nodes.size());
        const auto* table = dynamic_cast<const SQLiteTable*>(item->data().get());
        const int columnRows =
            table && ApplicationPreferences::sharedInstance().displayColumnsInTreeView() ? int(item->childCount()) : 0;
        nodes.append(Node{item, table, rowCountState(table), cellIdentifier(viewIdentifierFor(*item, table)), -1, root,
                          columnRows, -1, -1});
        // The node is appended before its children, so a top-level row has a lower id than the
        // rows below it, and the children can name it as their parent.
        roots << id;
        QList<int> children;
        buildNodes(root, id, nodes, childLists, children, nodeOfPlace[root]);
        // A top-level node gets a list even if it is empty, which keeps the list numbering the
        // same between two reloads of unchanged items.
        nodes[id].childList = int(childLists.size());
        childLists << children;
    }

    // The sizes are compared first because std::equal reads as many old nodes as there are new
    // ones. shownCount is left out of the comparison on purpose: a changed count is told for its
    // row alone and needs no reset.
    const bool sameRows = !replaced && nodes.size() == m_nodes.size() && roots == m_rootNodes
                          && childLists == m_childLists
                          && std::equal(nodes.cbegin(), nodes.cend(), m_nodes.cbegin(), [](const Node& a, const Node& b) {
                                 return a.item == b.item && a.child == b.child && a.table == b.table
                                        && a.parent == b.parent && a.row == b.row
                                        && a.childList == b.childList && a.columnRows == b.columnRows
                                        && a.viewIdentifier == b.viewIdentifier;
                             });
    // Column rows are 22 high like the rows of sections and of tables without counts.
    const int firstHeight = nodes.isEmpty() ? 0 : heightOfRowByItem(*nodes.first().viewIdentifier);
    // With counts on, sections are 22 high and counted tables 30, so heights are mixed; with
    // counts off they are all 22. Column rows have no nodes and are checked through columnRows.
    // The flag is set before any reset is announced, so a view reacting to the reset reads the new
    // value.
    m_uniformRowHeights = std::all_of(nodes.cbegin(), nodes.cend(), [firstHeight](const Node& node) {
        return heightOfRowByItem(*node.viewIdentifier) == firstHeight
               && (node.columnRows == 0 || heightOfRowByItem(DataCell) == firstHeight);
    });
    if (sameRows) {
        // Only what the rows say can have changed (row counts): keep everything else and
        // tell of the rows whose count changed unheard, one by one (a change of a whole
        // section would have the view measure every row of it again), with the batches
        // of arriving counts: thousands may have arrived since the last reload.
        for (int id = 0; id < m_nodes.size(); ++id) {
            // Ids in the new list fit the old one here, as the rows are the same. The new nodes
            // are then dropped: m_nodes keeps its items, and flushRowCountChanges fetches the
            // counts afresh.
            if (nodes.at(id).shownCount != m_nodes.at(id).shownCount && !m_changedRowSet.contains(id)) {
                m_changedRowSet.insert(id);
                m_changedRows.append(id);
            }
        }
        // A batch already waiting will take these rows along, so the timer is left as it is.
        if (!m_changedRows.isEmpty() && !m_rowChangeBatch->isActive())
            m_rowChangeBatch->start(0);
        return;
    }
    // Whatever waited for its batch is covered by the reset.
    m_rowChangeBatch->stop();
    // The queued ids are positions in the old m_nodes and would point at other rows after the
    // swap.
    m_changedRows.clear();
    m_changedRowSet.clear();
    // Views may still ask about the old rows while the reset is being announced, so the members
    // are replaced after this call and before endResetModel.
    beginResetModel();
    // The reserve was sized for the previous snapshot; a smaller one gives back the excess.
    nodes.squeeze();
    m_nodes = nodes;
    m_childLists = childLists;
    m_rootNodes = roots;
    m_nodeOfPlace = nodeOfPlace;
    endResetModel();
}

// Queues the row of a table whose count has changed. A table that is unknown, hidden by the filter
// or no longer the one its node shows is ignored; the next reload reads its count anyway.
void SQLiteDatabaseTreeModel::rowCountChanged(const SQLiteTable* table)
{
    const auto place = m_placeOfTable.constFind(table);
    const int node = place == m_placeOfTable.cend() ? -1 : nodeOfPlace(*place);
    if (node < 0 || m_nodes.at(node).table != table)
        return;
    // Several changes of one table before the batch runs lead to a single signal, which shows the
    // latest count.
    if (m_changedRowSet.contains(node))
        return;
    m_changedRowSet.insert(node);
    m_changedRows.append(node);
    // The delay is passed explicitly because start(0), used elsewhere, replaces the timer's
    // interval. A running timer is not restarted, or a steady stream of counts could put the batch
    // off without end.
    if (!m_rowChangeBatch->isActive())
        m_rowChangeBatch->start(RowChangeBatchMilliseconds);
}

void SQLiteDatabaseTreeModel::flushRowCountChanges()
{
    m_rowChangeBatch->stop();
    // Thousands of counts can arrive while the window is busy: the view hears of their
    // rows in slices of a few milliseconds, the rest at the next turn of the event loop.
    QElapsedTimer slice;
    slice.start();
    qsizetype told = 0;
    for (; told < m_changedRows.size(); ++told) {
        // At least one row is told per call, so the queue shrinks even if a single row takes
        // longer than the slice.
        if (told > 0 && slice.elapsed() >= RowChangeSliceMilliseconds)
            break;
        const int id = m_changedRows.at(told);
        // The id leaves the set before the signal goes out, so a count that changes while the view
        // reacts can be queued again.
        m_changedRowSet.remove(id);
        Node& node = m_nodes[id];
        // shownCount records what the view has been told; reloadData compares against it to find
        // counts that changed unheard.
        node.shownCount = rowCountState(node.table);
        const QModelIndex row = createIndex(node.row, 0, quintptr(id));
        // The main text is named too because a table shown as a data cell has its count inside
        // that text.
        emit dataChanged(row, row, {MainTextRole, RowCountTextRole});
    }
    // Rows that did not fit into the slice move to the front and are told at the next turn.
    m_changedRows.remove(0, told);
    if (!m_changedRows.isEmpty())
        m_rowChangeBatch->start(0);
    else {
        // A reload of a large schema can queue thousands of rows at once: their room goes
        // once they are told.
        m_changedRows = {};
        m_changedRowSet = {};
    }
}

// Folds the count, or the reason there is none, into one number, so that a reload can notice a
// change from loading to failed just as it notices a new count. The choice between loading and no
// count follows the same test as rowCountText.
qint64 SQLiteDatabaseTreeModel::rowCountState(const SQLiteTable* table) const
{
    if (!table)
        return NotATable;
    if (const std::optional<qint64> count = table->rowCount())
        return *count;
    return !m_rowCountInProgress || m_rowCountInProgress(*table) ? CountLoading : NoCount;
}

// The model -----------------------------------------------------------------------------

const SQLiteDatabaseTreeModel::Node* SQLiteDatabaseTreeModel::nodeFor(const QModelIndex& index) const
{
    // A column row's internal id is not a position in m_nodes, so it must be sorted out before the
    // id is used as one. Callers get null for column rows and handle them separately.
    if (!index.isValid() || index.model() != this || isColumnRow(index))
        return nullptr;
    const auto id = qsizetype(index.internalId());
    // The bound turns away an index kept from a longer snapshot.
    return id < m_nodes.size() ? &m_nodes.at(id) : nullptr;
}

// Expects a node with a child position of 0 or more: buildNodes gives such nodes a top-level
// parent, whose row equals its place in m_sourceListItems.
const SourceListItem* SQLiteDatabaseTreeModel::sectionOfNode(const Node& node) const
{
    // The section is the node's parent, a top-level row. Its children must still be those
    // the rows were built from: between new children and the reload that shows them, the
    // rows have only the items they hold.
    const int root = m_nodes.at(node.parent).row;
    if (root >= m_placedRoots.size() || root >= m_sourceListItems.size()
        || m_sourceListItems.at(root).get() != m_placedRoots.at(root)
        || m_placedRoots.at(root)->childrenGeneration() != m_placedGenerations.at(root))
        return nullptr;
    return m_placedRoots.at(root);
}

// Returns the node's item and makes it on first use. The node must lie in m_nodes, since its
// position is found by pointer difference. The result is null when the section's children have
// changed since the last reload and the item had not been made before.
const std::shared_ptr<SourceListItem>& SQLiteDatabaseTreeModel::itemOfNode(const Node& node) const
{
    if (node.item || node.child < 0)
        return node.item;
    const SourceListItem* section = sectionOfNode(node);
    if (!section)
        return node.item;
    // Kept in the node: the row answers with the same item until the next reload, as a row
    // whose item was made with the rows does.
    Node& made = m_nodes[&node - m_nodes.constData()];
    made.item = section->childAt(node.child);
    return made.item;
}

// Unlike itemOfNode, this looks without making anything, so indexForItem can search many rows and
// create no items.
const std::shared_ptr<SourceListItem>& SQLiteDatabaseTreeModel::madeItemOfNode(const Node& node) const
{
    if (node.item || node.child < 0)
        return node.item;
    const SourceListItem* section = sectionOfNode(node);
    static const std::shared_ptr<SourceListItem> none;
    return section ? section->madeChildAt(node.child) : none;
}

// Finds the item behind any row: node rows through itemOfNode, column rows among the children of
// their table's item. Foreign, invalid or outdated indexes give a reference to a null pointer.
const std::shared_ptr<SourceListItem>& SQLiteDatabaseTreeModel::itemAt(const QModelIndex& index) const
{
    static const std::shared_ptr<SourceListItem> none;
    if (const Node* node = nodeFor(index))
        return itemOfNode(*node);
    if (!index.isValid() || index.model() != this)
        return none;
    // The table's node is decoded from the index, and both it and the row are checked against the
    // current snapshot before use.
    const int table = tableNodeOfColumnRow(index);
    if (table >= m_nodes.size() || index.row() >= m_nodes.at(table).columnRows)
        return none;
    // The first question about a column row makes the items of its table's columns.
    const QList<std::shared_ptr<SourceListItem>>& columns = itemOfNode(m_nodes.at(table))->children();
    // The list is checked as well as columnRows, because the table may have fewer columns now than
    // when the rows were counted.
    return index.row() < columns.size() ? columns.at(index.row()) : none;
}

std::shared_ptr<SourceListItem> SQLiteDatabaseTreeModel::itemForIndex(const QModelIndex& index) const
{
    return itemAt(index);
}

// Tries the cheap ways first: the few top-level rows, then a table through the hash, then a column
// through its table, and last a scan of the nodes. An item hidden by the filter gives an invalid
// index.
QModelIndex SQLiteDatabaseTreeModel::indexForItem(const SourceListItem* item) const
{
    if (!item)
        return {};
    for (int root = 0; root < m_rootNodes.size(); ++root)
        if (m_nodes.at(m_rootNodes.at(root)).item.get() == item)
            return createIndex(root, 0, quintptr(m_rootNodes.at(root)));
    // A table or view of a section: found by its table, which has one place.
    if (const auto* shownTable = dynamic_cast<const SQLiteTable*>(item->data().get())) {
        // The table leads to the place, but the item found there must be the very one asked for;
        // another item for the same table does not count. An item that has not been made cannot
        // match, so looking at made ones is enough.
        if (const auto place = m_placeOfTable.constFind(shownTable);
            place != m_placeOfTable.cend()
            && m_sourceListItems.at(place->root)->madeChildAt(place->child).get() == item) {
            const int node = nodeOfPlace(*place);
            if (node >= 0)
                return createIndex(m_nodes.at(node).row, 0, quintptr(node));
            return {};
        }
    }
    // A column: a row under its table's node, once the table's column items exist.
    const auto* column = dynamic_cast<const SQLiteTableColumn*>(item->data().get());
    const std::shared_ptr<SQLiteTable> table = column ? column->parentTable() : nullptr;
    const auto place = table ? m_placeOfTable.constFind(table.get()) : m_placeOfTable.cend();
    const int tableNode = place == m_placeOfTable.cend() ? -1 : nodeOfPlace(*place);
    if (tableNode >= 0) {
        const Node& node = m_nodes.at(tableNode);
        const std::shared_ptr<SourceListItem>& tableItem = madeItemOfNode(node);
        // If the table's column items have not been made, the given item cannot be one of them,
        // and calling children() would create them for nothing.
        if (node.columnRows == 0 || !tableItem || tableItem->hasChildrenToMake())
            return {};
        const QList<std::shared_ptr<SourceListItem>>& columns = tableItem->children();
        for (int row = 0; row < columns.size() && row < node.columnRows; ++row)
            if (columns.at(row).get() == item)
                return createIndex(row, 0, columnRowId(tableNode, row));
        return {};
    }
    // Deeper rows than the tree has: looked for among all nodes.
    for (int node = 0; node < m_nodes.size(); ++node)
        if (madeItemOfNode(m_nodes.at(node)).get() == item)
            return createIndex(m_nodes.at(node).row, 0, quintptr(node));
    return {};
}

QModelIndex SQLiteDatabaseTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || column != 0)
        return {};
    if (!parent.isValid())
        return row < m_rootNodes.size() ? createIndex(row, 0, quintptr(m_rootNodes.at(row))) : QModelIndex();
    const Node* node = nodeFor(parent);
    if (!node || parent.column() != 0)
        return {};
    const QList<int>& children = childrenOf(*node);
    // Rows with nodes are tried first, then column rows. A table has no child nodes, so its rows
    // are column positions: with 3 columns, rows 0 to 2 get an id built from the table's node, and
    // row 3 is invalid.
    if (row < children.size())
        return createIndex(row, 0, quintptr(children.at(row)));
    if (row < node->columnRows)
        return createIndex(row, 0, columnRowId(int(parent.internalId()), row));
    return {};
}

QModelIndex SQLiteDatabaseTreeModel::parent(const QModelIndex& child) const
{
    if (!child.isValid() || child.model() != this)
        return {};
    if (isColumnRow(child)) {
        // A column row has no node to name its parent, but its id contains the table's node, so no
        // search is needed.
        const int table = tableNodeOfColumnRow(child);
        return table < m_nodes.size() ? createIndex(m_nodes.at(table).row, 0, quintptr(table)) : QModelIndex();
    }
    const Node* node = nodeFor(child);
    if (!node || node->parent < 0)
        return {};
    // The parent's row must come from its node, since Qt compares indexes by row as well as by id.
    return createIndex(m_nodes.at(node->parent).row, 0, quintptr(node->parent));
}

int SQLiteDatabaseTreeModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return int(m_rootNodes.size());
    const Node* node = nodeFor(parent);
    if (!node || parent.column() != 0)
        return 0;
    // One of the two terms is zero for each node, as a node that counts column rows has no child
    // nodes. Column rows themselves have no node and returned 0 above.
    return int(childrenOf(*node).size() + node->columnRows);
}

bool SQLiteDatabaseTreeModel::hasChildren(const QModelIndex& parent) const
{
    return rowCount(parent) > 0;
}

int SQLiteDatabaseTreeModel::columnCount(const QModelIndex&) const
{
    return 1;
}

QVariant SQLiteDatabaseTreeModel::data(const QModelIndex& index, int role) const
{
    const Node* node = nodeFor(index);
    // A section's table row is answered from its table, so that showing thousands of rows
    // makes none of their items.
    const SourceListItem* item = nullptr;
    // The item is fetched for column rows, for nodes without a table and for nodes that already
    // hold one. What remains is a table row without an item, answered from the table below.
    if (!node || node->item || !node->table)
        item = node ? itemOfNode(*node).get() : itemAt(index).get();
    const SQLiteTable* table = node ? node->table : nullptr;
    if (!item && !table)
        return {};
    // Column rows have no node; they are shown as data cells.
    const QString& viewIdentifier = node ? *node->viewIdentifier : DataCell;
    // Without an item there is a table, or the method would have returned above.
    const QString& title = item ? item->title() : table->name();
    switch (role) {
    case Qt::DisplayRole:
        return title;
    case Qt::DecorationRole:
        if (!item)
            return table->image();
        return item->data() && item->hasIcon() ? QVariant(item->icon()) : QVariant();
    case Qt::ForegroundRole:
        return nameColor();
    case Qt::SizeHintRole:
        // The model fixes only the height of a row and leaves the width at -1.
        return QSize(-1, heightOfRowByItem(viewIdentifier));
    case IdentifierRole:
        return item ? identifierForSourceListItem(item) : QStringLiteral("Table-") + table->name();
    case CellViewIdentifierRole:
        return viewIdentifier;
    case MainTextRole:
        // A data cell has no separate count line, so a table shown in one gets its count, if
        // known, within the main text. A counted table gets the name here and its count through
        // RowCountTextRole.
        if (table && viewIdentifier == DataCell)
            return QVariant::fromValue(displayForTable(*table));
        return QVariant::fromValue(coloured(title, nameColor()));
    case RowCountTextRole:
        if (table && viewIdentifier == TableRowCell)
            return QVariant::fromValue(coloured(rowCountText(*table), countColor()));
        return {};
    default:
        return {};
    }
}

Qt::ItemFlags SQLiteDatabaseTreeModel::flags(const QModelIndex& index) const
{
    // A section's table row is selectable without its item.
    if (const Node* node = nodeFor(index); node && !node->item && node->table)
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
    const std::shared_ptr<SourceListItem>& item = itemAt(index);
    if (!item)
        return Qt::NoItemFlags;
    // Sections stay enabled but not selectable, so they respond to the mouse without becoming the
    // current selection.
    if (!shouldSelectItem(item.get()))
        return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

QStringList SQLiteDatabaseTreeModel::mimeTypes() const
{
    return {QStringLiteral("text/plain")};
}

// Puts the names of the dragged rows into a new object that the caller takes over. Looking up a
// row's item makes it if need be, which here concerns just the dragged rows.
QMimeData* SQLiteDatabaseTreeModel::mimeData(const QModelIndexList& indexes) const
{
    // The dragged items in the order the tree shows them.
    const auto path = [this](const QModelIndex& index) {
        // The path lists the rows from the top level down. Lists compare element by element, so a
        // table at {1, 2} comes before its column at {1, 2, 0}, which comes before the next table
        // at {1, 3}.
        QList<int> rows;
        for (QModelIndex at = index; at.isValid(); at = parent(at))
            rows.prepend(at.row());
        return rows;
    };
    QModelIndexList ordered;
    // Rows without an item and repeated indexes are dropped, so no name appears twice for the same
    // row.
    for (const QModelIndex& index : indexes)
        if (itemAt(index) && !ordered.contains(index))
            ordered << index;
    std::stable_sort(ordered.begin(), ordered.end(),
                     [&](const QModelIndex& a, const QModelIndex& b) { return path(a) < path(b); });
    QList<const SourceListItem*> items;
    for (const QModelIndex& index : std::as_const(ordered))
        items << itemAt(index).get();
    const QString names = writeItems(items);
    // Qt's views start no drag when they get null, which is the outcome if only sections were
    // passed.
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
