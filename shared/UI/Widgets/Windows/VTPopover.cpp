/*
 * Places a popup beside a rectangle of another view and reports its closing. showRelativeToRect()
 * shows it, picks the side, keeps it within the screen's width and gives the content the focus.
 */
#include "VTPopover.h"

#include <QCloseEvent>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

VTPopover::VTPopover(QWidget* content, QWidget* parent)
    : QWidget(parent, Qt::Popup)
    , m_content(content)
{
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(content);
}

void VTPopover::showRelativeToRect(const QRect& rect, QWidget* view, Qt::Edge preferredEdge)
{
    adjustSize();
    // Shown first, so that the height is the one its layout settles on; it moves into
    // place before anything is drawn.
    show();
    const QPoint below = view->mapToGlobal(rect.bottomLeft()) + QPoint(0, 1);
    const QPoint above = view->mapToGlobal(rect.topLeft()) - QPoint(0, height());
    QPoint position = preferredEdge == Qt::TopEdge ? above : below;
    if (const QScreen* screen = view->screen()) {
        const QRect available = screen->availableGeometry();
        if (preferredEdge == Qt::TopEdge) {
            if (above.y() < available.top() && below.y() + height() <= available.bottom())
                position = below;
        } else if (below.y() + height() > available.bottom() && above.y() >= available.top()) {
            // With a height of 200 and a bottom of 1079, a start at 950 would end at 1150, so it
            // goes above; if neither side fits, the preferred one stays.
            position = above;
        }
        // The inner max keeps the upper bound from dropping under the lower one, which std::clamp
        // forbids, when the popover is wider than the screen.
        position.setX(std::clamp(position.x(), available.left(), std::max(available.left(),
                                                                            available.right() - width())));
    }
    move(position);
    if (m_content)
        m_content->setFocus();
}

void VTPopover::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    if (event->isAccepted())
        emit popoverDidClose();
}
