/*
 * Turns mouse drags on a handle into points for its delegate, which moves the split. A press
 * stores the grab position, and that press and later moves with the left button held each report a
 * point computed from it. An override cursor is held from press to release.
 */
#include "VTHorizontalResizer.h"

#include "VTHorizontalResizerProtocol.h"

#include <QGuiApplication>
#include <QMouseEvent>

VTHorizontalResizer::VTHorizontalResizer(QWidget* parent)
    : NSImageViewWithCursor(parent)
{
    setCursor(Qt::SizeVerCursor);
}

QPointF VTHorizontalResizer::draggedPoint(QPointF windowPoint) const
{
    // The handle's bottom edge, measured from where it was grabbed, then the grip offset.
    const double bottomBelowGrab = height() - m_lastDragLocation.y();
    // For a handle 10 high grabbed at y 4, a mouse at window y 300 reports 300 + 6 - 27 = 279.
    return {windowPoint.x(), windowPoint.y() + bottomBelowGrab - GripOffset};
}

void VTHorizontalResizer::mousePressEvent(QMouseEvent* event)
{
    NSImageViewWithCursor::mousePressEvent(event);
    // Override cursors stack, so a second button pressed during a drag must not push another; the
    // flag pairs one push with one restore.
    if (!m_cursorPushed) {
        // Keeps the resize cursor while the mouse runs ahead of the handle.
        QGuiApplication::setOverrideCursor(cursor());
        m_cursorPushed = true;
    }
    // Stored before the report, since draggedPoint() reads it.
    m_lastDragLocation = event->position();
    mouseDragged(event);
}

void VTHorizontalResizer::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton)
        mouseDragged(event);
    else
        NSImageViewWithCursor::mouseMoveEvent(event);
}

void VTHorizontalResizer::mouseDragged(QMouseEvent* event)
{
    if (!m_dragDelegate)
        return;
    // The handle moves with the split, so its own coordinates would shift during the drag.
    const QPointF inWindow = mapTo(window(), event->position());
    m_dragDelegate->horizontalRuler(this, draggedPoint(inWindow));
}

void VTHorizontalResizer::mouseReleaseEvent(QMouseEvent* event)
{
    NSImageViewWithCursor::mouseReleaseEvent(event);
    if (m_cursorPushed) {
        QGuiApplication::restoreOverrideCursor();
        m_cursorPushed = false;
    }
}
