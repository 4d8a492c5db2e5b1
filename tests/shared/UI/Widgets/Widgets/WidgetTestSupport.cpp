/*
 * Opens a shown top-level window for a test and hands widgets synthetic mouse events, delivered
 * synchronously so their effects can be checked as soon as a call returns.
 */
#include "WidgetTestSupport.h"

#include <QApplication>
#include <QMouseEvent>

namespace WidgetTestSupport {

std::unique_ptr<QWidget> makeWindow(const QString& title)
{
    auto window = std::make_unique<QWidget>();
    window->setWindowTitle(title);
    window->resize(400, 300);
    window->show();
    return window;
}

void mouse(QWidget* widget, QEvent::Type type, QPoint pos, Qt::MouseButton button,
           Qt::MouseButtons buttons)
{
    const QPointF local(pos);
    const QPointF global = widget->mapToGlobal(local);
    QMouseEvent event(type, local, global, button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

void click(QWidget* widget, QPoint pos)
{
    // The last argument is the set of buttons still held after the event, so it is empty on
    // release.
    mouse(widget, QEvent::MouseButtonPress, pos, Qt::LeftButton, Qt::LeftButton);
    mouse(widget, QEvent::MouseButtonRelease, pos, Qt::LeftButton, Qt::NoButton);
}

} // namespace WidgetTestSupport
