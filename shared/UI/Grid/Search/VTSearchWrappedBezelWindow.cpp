/*
 * Sets up a translucent square panel that takes no input and paints a circling arrow with a
 * caption on it. The drawing is mostly scaled from the widget's size, while the corner radius is
 * fixed.
 */
#include "VTSearchWrappedBezelWindow.h"

#include <QPainter>
#include <QPainterPath>

// The flags argument is ignored; only the parent is used.
VTSearchWrappedBezelWindow::VTSearchWrappedBezelWindow(QWidget* parent, Qt::WindowFlags)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint
                          | Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setWindowOpacity(1.0);
    resize(PanelSize, PanelSize);
}

void VTSearchWrappedBezelWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the antialiased edge inside the widget.
    const QRectF panel = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 150));
    painter.drawRoundedRect(panel, 18, 18);

    // A circle of arrow that comes back to its start.
    const qreal radius = width() * 0.22;
    const QPointF centre(width() / 2.0, height() * 0.42);
    QPen pen(Qt::white, width() * 0.06, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const QRectF circle(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock: from 100 degrees
    // over 300 it ends at 40, leaving a 60 degree gap at the top.
    painter.drawArc(circle, 100 * 16, 300 * 16);
    const QPointF tip(centre.x() + radius * 0.17, centre.y() - radius);
    QPainterPath head;
    // The head points right, inside that gap.
    head.moveTo(tip + QPointF(radius * 0.45, 0));
    head.lineTo(tip + QPointF(-radius * 0.05, -radius * 0.38));
    head.lineTo(tip + QPointF(-radius * 0.05, radius * 0.38));
    head.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawPath(head);

    QFont font = painter.font();
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(0, height() * 0.72, width(), height() * 0.2), Qt::AlignCenter, tr("Search wrapped"));
}
