/*
 * Hands a left press to the window system as a move of the top-level window; other presses and
 * refused moves go to QLabel.
 */
#include "VTImageViewMoveWindow.h"

#include <QMouseEvent>
#include <QWindow>

VTImageViewMoveWindow::VTImageViewMoveWindow(QWidget* parent)
    : QLabel(parent)
{
}

void VTImageViewMoveWindow::mousePressEvent(QMouseEvent* event)
{
    QWindow* handle = window()->windowHandle();
    if (event->button() == Qt::LeftButton && handle && handle->startSystemMove()) {
        event->accept();
        return;
    }
    QLabel::mousePressEvent(event);
}
