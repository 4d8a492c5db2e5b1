/*
 * Posts a notification to the default centre when the mouse enters or leaves the widget, after
 * QWidget has handled the event.
 */
#include "VTTrackingView.h"

#include "VTNotificationCenter.h"

// The names do not say which view was entered or left; the widget posted with them does.
const QString VTTrackingView::MouseEnterNotification = QStringLiteral("XVTrafficButtonMouseEnter");
const QString VTTrackingView::MouseExitNotification = QStringLiteral("XVTrafficButtonMouseExit");

VTTrackingView::VTTrackingView(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_Hover);
}

void VTTrackingView::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    VTNotificationCenter::defaultCenter().post(MouseEnterNotification, this);
}

void VTTrackingView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    VTNotificationCenter::defaultCenter().post(MouseExitNotification, this);
}
