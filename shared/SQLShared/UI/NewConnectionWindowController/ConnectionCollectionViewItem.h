#pragma once

#include <QWidget>

#include <memory>

class ConnectionConnectionView;
class ConnectionIconView;
class ConnectionModel;

// One tile of the connection grid: it shows its row model through its view and posts the
// edit request of its edit button. It is the grid's item widget for the row; switching it
// off (QWidget's enabled state) switches its view off with it.
class ConnectionCollectionViewItem : public QWidget
{
    Q_OBJECT
public:
    static inline const QString EditButtonClickedNotificationName =
        QStringLiteral("com.veltrano.tabulo.connecticonvieweditbuttonclicked");
    // In the edit notification's user information: a list holding the tile's position.
    static inline const QString IndexPathKey = QStringLiteral("indexPath");

    explicit ConnectionCollectionViewItem(ConnectionConnectionView* collectionView, QWidget* parent = nullptr);

    [[nodiscard]] ConnectionIconView* view() const { return m_view; }
    [[nodiscard]] bool enabled() const { return isEnabled(); }
    [[nodiscard]] bool isSelected() const { return m_selected; }
    // The platform's selected-control colour behind the tile when selected, else nothing.
    void setSelected(bool selected);
    [[nodiscard]] const std::shared_ptr<ConnectionModel>& representedObject() const { return m_representedObject; }
    // Shows the model: icon, name, status light and address.
    void setRepresentedObject(const std::shared_ptr<ConnectionModel>& model);
    // The edit button: posts the edit notification with the tile's position in the grid's
    // content; nothing when switched off or no longer in the content.
    void clickedConfiguration();

private:
    ConnectionConnectionView* m_collectionView;
    ConnectionIconView* m_view;
    std::shared_ptr<ConnectionModel> m_representedObject;
    bool m_selected = false;
};
