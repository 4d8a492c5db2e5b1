/*
 * Keeps three things in step: the list of row models, an item model with one blank row per entry,
 * and a tile widget laid over each row. setContent rebuilds all three together, and the other
 * methods go from row number to tile through the index widgets. Selection lives in the view and is
 * copied onto the tiles whenever it changes.
 */
#include "ConnectionConnectionView.h"

#include "ConnectionCollectionViewItem.h"
#include "ConnectionModel.h"

#include <QStandardItemModel>

ConnectionConnectionView::ConnectionConnectionView(QWidget* parent)
    : VTCollectionViewWithKeyEvents(parent)
    , m_rows(new QStandardItemModel(this))
{
    setModel(m_rows);
    setGridSize(QSize(TileWidth, TileHeight));
    setSpacing(0);
}

ConnectionConnectionView::~ConnectionConnectionView() = default;

void ConnectionConnectionView::setContent(const QList<std::shared_ptr<ConnectionModel>>& content)
{
    m_content = content;
    // Clearing resets the model, upon which the view drops its old tiles and selection.
    m_rows->clear();
    for (qsizetype i = 0; i < content.size(); ++i) {
        auto* row = new QStandardItem;
        row->setEditable(false);
        row->setSizeHint(QSize(TileWidth, TileHeight));
        m_rows->appendRow(row);
    }
    // A tile can only be set on an index that exists, so the rows are appended first.
    // setIndexWidget hands the tile to the view, which owns it from then on.
    for (int i = 0; i < int(content.size()); ++i) {
        ConnectionCollectionViewItem* item = newItemForRepresentedObject(content.at(i));
        item->setEnabled(enabled());
        setIndexWidget(m_rows->index(i, 0), item);
    }
    viewport()->update();
}

ConnectionCollectionViewItem* ConnectionConnectionView::newItemForRepresentedObject(
    const std::shared_ptr<ConnectionModel>& model)
{
    auto* item = new ConnectionCollectionViewItem(this);
    item->setFixedSize(TileWidth, TileHeight);
    item->setRepresentedObject(model);
    return item;
}

ConnectionCollectionViewItem* ConnectionConnectionView::itemAtIndex(int row) const
{
    if (row < 0 || row >= m_rows->rowCount())
        return nullptr;
    return qobject_cast<ConnectionCollectionViewItem*>(indexWidget(m_rows->index(row, 0)));
}

int ConnectionConnectionView::indexOfItem(const ConnectionCollectionViewItem* item) const
{
    for (int row = 0; row < m_rows->rowCount(); ++row)
        if (itemAtIndex(row) == item)
            return row;
    return -1;
}

void ConnectionConnectionView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    // The tiles are set from the whole selection, not from the two differences passed in. With
    // rows 1 and 3 selected out of five, tiles 1 and 3 are switched on and the others off.
    const QList<int> chosen = selectionIndexes();
    for (int row = 0; row < m_rows->rowCount(); ++row)
        if (ConnectionCollectionViewItem* item = itemAtIndex(row))
            item->setSelected(chosen.contains(row));
    VTCollectionViewWithKeyEvents::selectionChanged(selected, deselected);
}
