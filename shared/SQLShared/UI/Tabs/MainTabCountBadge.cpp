/*
 * Draws an item count as a coloured pill and keeps its own size in step with the number. setCount
 * and setColor store a value and schedule a repaint, and setCount also resizes the widget.
 * paintEvent then derives the fill, text colour and text from those two values.
 */
#include "MainTabCountBadge.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace {

constexpr int HorizontalPadding = 5;
constexpr int VerticalPadding = 1;

} // namespace

MainTabCountBadge::MainTabCountBadge(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("tabCountBadge"));
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    small.setBold(true);
    setFont(small);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void MainTabCountBadge::setCount(qint64 count)
{
    // An unchanged count returns early, which spares a layout pass and a repaint when a tab is
    // refreshed for another reason.
    if (m_count == count)
        return;
    m_count = count;
    setAccessibleName(QStringLiteral("%1 %2").arg(count).arg(count == 1 ? QStringLiteral("item") : QStringLiteral("items")));
    updateGeometry();
    resize(sizeHint());
    update();
}

void MainTabCountBadge::setColor(const QColor& color)
{
    if (m_color == color)
        return;
    m_color = color;
    update();
}

QColor MainTabCountBadge::fillColor() const
{
    return m_color.isValid() ? m_color : QColor(0x8e, 0x8e, 0x93);
}

QColor MainTabCountBadge::textColor() const
{
    // Relative luminance of the fill, composited over white for a translucent colour.
    const QColor fill = fillColor();
    // Translucent black at alpha 0.25 gives channels of 0.75, so the number is black; the default
    // grey comes to about 0.56, below 0.6, so it is white.
    const double alpha = fill.alphaF();
    const auto channel = [alpha](double value) { return value * alpha + (1.0 - alpha); };
    const double luminance = 0.2126 * channel(fill.redF()) + 0.7152 * channel(fill.greenF()) + 0.0722 * channel(fill.blueF());
    return luminance > 0.6 ? QColor(Qt::black) : QColor(Qt::white);
}

QString MainTabCountBadge::text() const
{
    return QString::number(m_count);
}

QSize MainTabCountBadge::sizeHint() const
{
    const QFontMetrics metrics(font());
    const int height = metrics.height() + 2 * VerticalPadding;
    // The width is at least the height, so a single narrow digit gets a circle.
    return {std::max(height, metrics.horizontalAdvance(text()) + 2 * HorizontalPadding), height};
}

void MainTabCountBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF pill = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fillColor());
    painter.drawRoundedRect(pill, pill.height() / 2.0, pill.height() / 2.0);
    painter.setPen(textColor());
    painter.drawText(rect(), Qt::AlignCenter, text());
}
