#pragma once

#include "VTCollectionViewWithKeyEvents.h"

#include <QList>

#include <memory>

class ConnectionCollectionViewItem;
class ConnectionModel;
class QStandardItemModel;

// The new-connection window's grid of tiles, one 140 by 160 tile per row model of its
// content, in order. The content is a copy of the window's rows, replaced as a whole.
class ConnectionConnectionView : public VTCollectionViewWithKeyEvents
{
    Q_OBJECT
public:
    static constexpr int TileWidth = 140;
    static constexpr int TileHeight = 160;

    explicit ConnectionConnectionView(QWidget* parent = nullptr);
    ~ConnectionConnectionView() override;

    [[nodiscard]] const QList<std::shared_ptr<ConnectionModel>>& content() const { return m_content; }
    // Makes the tiles anew; the selection is cleared.
    void setContent(const QList<std::shared_ptr<ConnectionModel>>& content);

    // A new tile showing `model`.
    [[nodiscard]] ConnectionCollectionViewItem* newItemForRepresentedObject(const std::shared_ptr<ConnectionModel>& model);
    // The tile at `row`, null when there is none.
    [[nodiscard]] ConnectionCollectionViewItem* itemAtIndex(int row) const;
    // The position of `item` in the grid, -1 when it is not one of its tiles.
    [[nodiscard]] int indexOfItem(const ConnectionCollectionViewItem* item) const;

protected:
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;

private:
    QStandardItemModel* m_rows;
    QList<std::shared_ptr<ConnectionModel>> m_content;
};
