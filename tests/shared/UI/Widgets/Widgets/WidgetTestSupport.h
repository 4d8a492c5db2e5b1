#pragma once

#include "EventPump.h"

#include <QEvent>
#include <QWidget>

#include <memory>

namespace WidgetTestSupport {

using TestSupport::pumpUntil;

// A shown top-level window to put sheets and views on.
std::unique_ptr<QWidget> makeWindow(const QString& title = QStringLiteral("Document"));

// Sends a press/release pair of the left button at `pos` (widget coordinates).
void click(QWidget* widget, QPoint pos);
void mouse(QWidget* widget, QEvent::Type type, QPoint pos,
           Qt::MouseButton button = Qt::LeftButton, Qt::MouseButtons buttons = Qt::LeftButton);

} // namespace WidgetTestSupport
