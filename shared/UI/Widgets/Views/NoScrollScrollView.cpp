/*
 * Accepts and drops wheel and gesture events at the scroll area and its viewport, leaving other
 * viewport events alone.
 */
#include "NoScrollScrollView.h"

#include <QWheelEvent>

NoScrollScrollView::NoScrollScrollView(QWidget* parent)
    : QScrollArea(parent)
{
}

void NoScrollScrollView::wheelEvent(QWheelEvent* event)
{
    event->accept();
}

bool NoScrollScrollView::viewportEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Wheel:
    case QEvent::Gesture:
    case QEvent::NativeGesture:
        event->accept();
        // True ends the event here, before QScrollArea can scroll.
        return true;
    default:
        return QScrollArea::viewportEvent(event);
    }
}
