/*
 * Draws one connection's record into a tile and turns a click on its edit button into a
 * notification. The constructor puts a ConnectionIconView into the tile and wires the button;
 * setRepresentedObject then fills that view's labels from the model, and setSelected recolours the
 * tile through its palette. The model pointer kept here is also the key by which
 * clickedConfiguration finds the tile's position in the grid's content.
 */
#include "ConnectionCollectionViewItem.h"

#include "ConnectionConnectionView.h"
#include "ConnectionIconView.h"
#include "ConnectionModel.h"
#include "SQLRecentConnection.h"
#include "SQLRecentConnectionClass.h"
#include "VTNotificationCenter.h"
#include "VTResourceLoader.h"

#include <QApplication>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

ConnectionCollectionViewItem::ConnectionCollectionViewItem(ConnectionConnectionView* collectionView, QWidget* parent)
    : QWidget(parent)
    , m_collectionView(collectionView)
    , m_view(new ConnectionIconView(this))
{
    m_view->setCollectionView(collectionView);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    // In the grid's viewport the inherited roles are the list's (Base): the tile draws its own.
    setBackgroundRole(QPalette::Window);
    setForegroundRole(QPalette::WindowText);
    setAutoFillBackground(true);
    setSelected(false);
    connect(m_view->editButton(), &QToolButton::clicked, this, [this] { clickedConfiguration(); });
}

void ConnectionCollectionViewItem::setSelected(bool selected)
{
    m_selected = selected;
    QPalette colours = palette();
    // The colours are read from the application palette, not the tile's own: the tile's WindowText
    // may already be the highlighted text colour from an earlier selection, and reading it back
    // would keep it after deselecting.
    colours.setBrush(QPalette::Window, selected ? QApplication::palette(this).brush(QPalette::Highlight)
                                                : QBrush(Qt::transparent));
    colours.setBrush(QPalette::WindowText, selected ? QApplication::palette(this).brush(QPalette::HighlightedText)
                                                    : QApplication::palette(this).brush(QPalette::WindowText));
    setPalette(colours);
}

void ConnectionCollectionViewItem::setRepresentedObject(const std::shared_ptr<ConnectionModel>& model)
{
    m_representedObject = model;
    // Without a record the labels keep what they showed before, though the model is already
    // replaced.
    if (!model || !model->recentConnection())
        return;
    const SQLRecentConnection& record = *model->recentConnection();
    QIcon icon = record.recentConnectionClass().iconLarge();
    if (icon.isNull())
        icon = VTResourceLoader::icon(QStringLiteral("AppIcon"));
    m_view->imageView()->setPixmap(icon.pixmap(m_view->imageView()->size()));
    m_view->nameTextField()->setText(model->displayName());
    // The address is tested first, so the error chooses between the offline and unknown lights
    // only while the address is empty.
    if (!model->ipAddress().isEmpty()) {
        m_view->statusImageView()->setPixmap(
            VTResourceLoader::icon(QStringLiteral("ConnectionWindowStatusOnline")).pixmap(12, 12));
        m_view->statusImageView()->setProperty("imageName", QStringLiteral("ConnectionWindowStatusOnline"));
        m_view->ipTextField()->setText(model->ipAddress());
        return;
    }
    const QString status = model->connectionError().isSet() ? QStringLiteral("ConnectionWindowStatusOffline")
                                                            : QStringLiteral("ConnectionWindowStatusUnknown");
    m_view->statusImageView()->setPixmap(VTResourceLoader::icon(status).pixmap(12, 12));
    m_view->statusImageView()->setProperty("imageName", status);
    m_view->ipTextField()->setText(QStringLiteral("--"));
}

void ConnectionCollectionViewItem::clickedConfiguration()
{
    if (!isEnabled() || !m_collectionView)
        return;
    // Looked up at the time of the click and compared by pointer, so two models with equal
    // contents stay distinct. The third tile gives position 2, posted as a list holding 2.
    const qsizetype position = m_collectionView->content().indexOf(m_representedObject);
    if (position < 0)
        return;
    VTNotificationCenter::defaultCenter().post(EditButtonClickedNotificationName, m_collectionView,
                                               {{IndexPathKey, QVariantList{int(position)}}});
}
