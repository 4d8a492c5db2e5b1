/*
 * Wraps a content widget in a popup window, places it below or above a rectangle of another
 * widget, and emits popoverDidClose() once a close is accepted.
 */
#include "VTPopover.h"

#include <QCloseEvent>
#include <QScreen>
#include <QVBoxLayout>

VTPopover::VTPopover(QWidget* content, QWidget* parent)
    : QWidget(parent, Qt::Popup)
    , m_content(content)
{
    // The popover deletes itself after closing, so a plain pointer to it dangles from then on.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(content);
}

void VTPopover::showRelativeToRect(const QRect& rect, QWidget* view)
{
    // The final size is needed first, as the placement below uses height() and width().
    adjustSize();
    const QPoint below = view->mapToGlobal(rect.bottomLeft());
    const QPoint above = view->mapToGlobal(rect.topLeft()) - QPoint(0, height());
    QPoint position = below;
    if (const QScreen* screen = view->screen()) {
        const QRect available = screen->availableGeometry();
        // It flips above only if it fits there: 200 high at y 1000 on a screen ending at 1079
        // moves up, unless that passes the top.
        if (below.y() + height() > available.bottom() && above.y() >= available.top())
            position = above;
        // std::clamp needs its upper bound not below the lower one, which std::max ensures for a
        // popover wider than the screen.
        position.setX(std::clamp(position.x(), available.left(), std::max(available.left(),
                                                                            available.right() - width())));
    }
    move(position);
    show();
    if (m_content)
        m_content->setFocus();
}

void VTPopover::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    if (event->isAccepted())
        emit popoverDidClose();
}
