/*
 * Paints a colour swatch and ties a click to the shared colour panel. The click runs activate,
 * which loads the well's colour into the panel and makes the well its target; each pick then comes
 * back through takeColorFromPanel, which stores the colour and emits colorChanged. The active
 * state is not stored here: isActive asks the panel, and its targetChanged signal triggers the
 * repaint.
 */
#include "VTColorWell.h"

#include "VTColorPanel.h"

#include <QPainter>
#include <QStyleOptionFrame>

VTColorWell::VTColorWell(QWidget* parent)
    : QAbstractButton(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QAbstractButton::clicked, this, &VTColorWell::activate);
    // The active frame follows the panel when another object takes it over.
    connect(&VTColorPanel::sharedColorPanel(), &VTColorPanel::targetChanged, this, qOverload<>(&QWidget::update));
}

void VTColorWell::setColor(const QColor& color)
{
    if (m_color == color)
        return;
    m_color = color;
    update();
}

bool VTColorWell::isActive() const
{
    return VTColorPanel::sharedColorPanel().target() == this;
}

void VTColorWell::activate()
{
    VTColorPanel& panel = VTColorPanel::sharedColorPanel();
    // setColor sends nothing, so the object the panel still serves at this point does not receive
    // this well's colour.
    panel.setColor(m_color);
    panel.setTarget(this, [this](const QColor& color) { takeColorFromPanel(color); });
    panel.orderFront();
}

void VTColorWell::deactivate()
{
    // Another object that has since taken the panel keeps it.
    if (isActive())
        VTColorPanel::sharedColorPanel().setTarget(nullptr, nullptr);
}

QSize VTColorWell::sizeHint() const
{
    return {44, 24};
}

void VTColorWell::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect frame = rect().adjusted(0, 0, -1, -1);
    const bool active = isActive();
    painter.setPen(palette().color(active ? QPalette::Highlight : QPalette::Mid));
    painter.setBrush(palette().color(QPalette::Button));
    painter.drawRect(frame);
    if (active) {
        painter.setPen(palette().color(QPalette::Highlight));
        painter.drawRect(frame.adjusted(1, 1, -1, -1));
    }
    // At the 44 by 24 size hint the frame is 43 by 23 and the swatch 36 by 16 at (4, 4), which
    // leaves 4 pixels on each side.
    const QRect swatch = frame.adjusted(4, 4, -3, -3);
    painter.fillRect(swatch, isEnabled() ? m_color : palette().color(QPalette::Disabled, QPalette::Button));
    painter.setPen(palette().color(QPalette::Dark));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(swatch.adjusted(0, 0, -1, -1));
    if (hasFocus()) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = rect();
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
}

void VTColorWell::takeColorFromPanel(const QColor& color)
{
    setColor(color);
    emit colorChanged(color);
}
