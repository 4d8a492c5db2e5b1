#include "ViewWithColoredBackground.h"

#include <QPainter>

QColor ViewWithColoredBackground::backgroundColor()
{
    return QColor::fromRgbF(0.92578125f, 0.92578125f, 0.92578125f, 1.0f);
}

void ViewWithColoredBackground::paintEvent(QPaintEvent*)
{
    // The whole view, not only the part to repaint: the ground is one colour.
    QPainter painter(this);
    painter.fillRect(rect(), backgroundColor());
}
