/*
 * Redirects a mouse press to the visible sibling widget under the pointer, or to that sibling's
 * deepest child there. With no such sibling, the press is handled by QTabWidget.
 */
#include "VTClickThroughTabView.h"

#include <QApplication>
#include <QMouseEvent>

VTClickThroughTabView::VTClickThroughTabView(QWidget* parent)
    : QTabWidget(parent)
{
}

QWidget* VTClickThroughTabView::siblingAt(const QPoint& pos) const
{
    QWidget* parent = parentWidget();
    if (!parent)
        return nullptr;
    const QPoint inParent = mapToParent(pos);
    for (QObject* child : parent->children()) {
        auto* sibling = qobject_cast<QWidget*>(child);
        // The parent's children also include plain objects, hidden widgets and separate windows
        // such as dialogs, none of which can be under the click.
        if (!sibling || sibling == this || !sibling->isVisible() || sibling->isWindow())
            continue;
        // The first match in child order wins, even where siblings overlap.
        if (sibling->geometry().contains(inParent)) {
            const QPoint local = sibling->mapFromParent(inParent);
            QWidget* deepest = sibling->childAt(local);
            return deepest ? deepest : sibling;
        }
    }
    return nullptr;
}

void VTClickThroughTabView::mousePressEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    QWidget* target = siblingAt(pos);
    if (!target) {
        QTabWidget::mousePressEvent(event);
        return;
    }
    // The position goes through the window because mapFrom() needs an ancestor of the target, and
    // this view is not one.
    const QPointF local = target->mapFrom(window(), mapTo(window(), event->position()));
    QMouseEvent forwarded(event->type(), local, event->globalPosition(), event->button(), event->buttons(),
                          event->modifiers());
    QApplication::sendEvent(target, &forwarded);
    event->accept();
}
