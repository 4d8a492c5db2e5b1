/*
 * Fills the widget with one colour and schedules a repaint when that colour is set.
 */
#include "VTViewColoredBackground.h"

#include <QPaintEvent>
#include <QPainter>

VTViewColoredBackground::VTViewColoredBackground(QWidget* parent)
    : QWidget(parent)
{
}

void VTViewColoredBackground::setBackgroundColor(const QColor& color)
{
    m_backgroundColor = color;
    update();
}

void VTViewColoredBackground::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    // Filling just the exposed rectangle is enough, as the colour is uniform.
    painter.fillRect(event->rect(), m_backgroundColor);
}
