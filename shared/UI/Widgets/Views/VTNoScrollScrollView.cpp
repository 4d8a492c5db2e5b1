/*
 * Passes wheel events to QScrollArea, so the view scrolls normally.
 */
#include "VTNoScrollScrollView.h"

VTNoScrollScrollView::VTNoScrollScrollView(QWidget* parent)
    : QScrollArea(parent)
{
}

void VTNoScrollScrollView::wheelEvent(QWheelEvent* event)
{
    QScrollArea::wheelEvent(event);
}
