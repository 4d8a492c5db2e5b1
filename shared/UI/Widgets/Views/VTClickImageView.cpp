#include "VTClickImageView.h"

#include "VTLogHelper.h"

#include <QChildEvent>
#include <QMouseEvent>

VTClickImageView::VTClickImageView(QWidget* parent)
    : QLabel(parent)
{
    setFocusPolicy(Qt::StrongFocus);
}

void VTClickImageView::childEvent(QChildEvent* event)
{
    // Whatever is placed on the image, the image gets the clicks.
    if (event->added() && event->child()->isWidgetType())
        static_cast<QWidget*>(event->child())->setAttribute(Qt::WA_TransparentForMouseEvents);
    QLabel::childEvent(event);
}

void VTClickImageView::mousePressEvent(QMouseEvent* event)
{
    QLabel::mousePressEvent(event);
    // Double clicks arrive as their own event type, so a press is a single click.
    if (event->button() == Qt::LeftButton)
        VTLogHelper::sharedInstance().logMessage("Clicked");
}
