/*
 * Copies this view's scroll position to its mirror after each scroll, unless the mirror is the one
 * moving it.
 */
#include "VTMirroredScrollView.h"

#include <QScrollBar>

VTMirroredScrollView::VTMirroredScrollView(QWidget* parent)
    : QScrollArea(parent)
{
}

void VTMirroredScrollView::scrollContentsBy(int dx, int dy)
{
    QScrollArea::scrollContentsBy(dx, dy);
    if (m_isMirroring || !m_mirrorView)
        return;
    // Raised before the bars change, because setValue() makes the other view scroll and it would
    // write back here.
    m_mirrorView->setIsMirroring(true);
    m_mirrorView->horizontalScrollBar()->setValue(horizontalScrollBar()->value());
    m_mirrorView->verticalScrollBar()->setValue(verticalScrollBar()->value());
    m_mirrorView->setIsMirroring(false);
}
