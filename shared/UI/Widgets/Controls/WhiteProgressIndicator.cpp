/*
 * Lays a white soft-light wash over the area being redrawn, then lets the stock progress bar paint
 * on top.
 */
#include "WhiteProgressIndicator.h"

#include "VTLogHelper.h"

#include <QPaintEvent>
#include <QPainter>

WhiteProgressIndicator::WhiteProgressIndicator(QWidget* parent)
    : QProgressBar(parent)
{
}

void WhiteProgressIndicator::paintEvent(QPaintEvent* event)
{
    VTLogHelper::sharedInstance().logMessage("Drawing");
    {
        // This painter must end before the base class opens its own on the same widget, hence the
        // inner scope.
        QPainter painter(this);
        painter.setCompositionMode(QPainter::CompositionMode_SoftLight);
        painter.fillRect(event->rect(), Qt::white);
    }
    QProgressBar::paintEvent(event);
}
