/*
 * Draws spokes around the widget's centre and turns them by advancing a position index on a timer;
 * paintEvent derives each spoke's opacity from that index. Starting and stopping touch the timer
 * alone, so a stopped spinner stays visible at its last position.
 */
#include "VTLineSpinner.h"

#include <QPainter>
#include <QTimer>

#include <cmath>

VTLineSpinner::VTLineSpinner(QWidget* parent)
    : QWidget(parent)
    , m_timer(new QTimer(this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_timer->setInterval(80);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_position = (m_position + 1) % m_numberOfLines;
        update();
    });
}

void VTLineSpinner::setColor(const QColor& color)
{
    m_color = color;
    update();
}

void VTLineSpinner::startAnimation()
{
    m_timer->start();
}

void VTLineSpinner::stopAnimation()
{
    m_timer->stop();
}

bool VTLineSpinner::isAnimating() const
{
    return m_timer->isActive();
}

void VTLineSpinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(width() / 2.0, height() / 2.0);
    for (int line = 0; line < m_numberOfLines; ++line) {
        // The spokes fade behind the leading one.
        const int age = (m_position - line + m_numberOfLines) % m_numberOfLines;
        QColor colour = m_color;
        colour.setAlphaF(1.0 - 0.8 * age / m_numberOfLines);
        painter.setPen(QPen(colour, m_lineWidth, Qt::SolidLine, Qt::RoundCap));
        const double angle = 2 * M_PI * line / m_numberOfLines;
        const QPointF direction(std::sin(angle), -std::cos(angle));
        painter.drawLine(direction * m_innerMargin, direction * (m_innerMargin + m_lineLength));
    }
}
