#include "VTPopover.h"

#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

VTPopover::VTPopover(QWidget* parent)
    : QWidget(parent, Qt::Popup)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
}

VTPopover::~VTPopover() = default;

void VTPopover::setContentView(QWidget* content)
{
    if (m_contentView == content)
        return;
    delete m_contentView;
    m_contentView = content;
    if (content)
        layout()->addWidget(content);
}

void VTPopover::showRelativeToRect(const QRect& rect, QWidget* view, Qt::Edge preferredEdge)
{
    // Shown first, so that its size is the one its layout settles on; it moves into place
    // before anything is drawn.
    adjustSize();
    show();
    const QSize size = this->size();
    const QRect anchor(view ? view->mapToGlobal(rect.topLeft()) : rect.topLeft(), rect.size());
    const QScreen* screen = view && view->screen() ? view->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(anchor.center() - QPoint(2000, 2000), QSize(4000, 4000));

    QPoint origin;
    switch (preferredEdge) {
    case Qt::TopEdge:
        origin = QPoint(anchor.center().x() - size.width() / 2, anchor.top() - size.height());
        if (origin.y() < available.top())
            origin.setY(anchor.bottom() + 1);
        break;
    case Qt::BottomEdge:
        origin = QPoint(anchor.center().x() - size.width() / 2, anchor.bottom() + 1);
        if (origin.y() + size.height() > available.bottom())
            origin.setY(anchor.top() - size.height());
        break;
    case Qt::LeftEdge:
        origin = QPoint(anchor.left() - size.width(), anchor.center().y() - size.height() / 2);
        if (origin.x() < available.left())
            origin.setX(anchor.right() + 1);
        break;
    case Qt::RightEdge:
        origin = QPoint(anchor.right() + 1, anchor.center().y() - size.height() / 2);
        if (origin.x() + size.width() > available.right())
            origin.setX(anchor.left() - size.width());
        break;
    }
    origin.setX(std::clamp(origin.x(), available.left(), std::max(available.left(), available.right() - size.width())));
    origin.setY(std::clamp(origin.y(), available.top(), std::max(available.top(), available.bottom() - size.height())));
    move(origin);
    activateWindow();
    if (m_contentView) {
        QWidget* focus = m_contentView->focusWidget() ? m_contentView->focusWidget() : m_contentView.data();
        focus->setFocus(Qt::PopupFocusReason);
    }
}

void VTPopover::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    emit popoverDidClose();
}
