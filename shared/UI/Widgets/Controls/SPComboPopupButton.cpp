/*
 * Splits a push button into a body that runs an action and a strip at the right that opens a menu.
 * The offset chosen from the control size places the split for hit testing and drawing. A left
 * press on the body starts tracking, moves update the pressed look, and a release inside runs the
 * action. A press on the strip pops up the menu, whose show and hide signals switch the painting
 * between its two forms.
 */
#include "SPComboPopupButton.h"

#include <QMenu>
#include <QMouseEvent>
#include <QStyleOptionButton>
#include <QStylePainter>

SPComboPopupButton::SPComboPopupButton(QWidget* parent, ControlSize controlSize)
    : QPushButton(parent)
{
    initCustomData(controlSize);
}

SPComboPopupButton::SPComboPopupButton(const QString& title, QWidget* parent, ControlSize controlSize)
    : QPushButton(title, parent)
{
    initCustomData(controlSize);
}

void SPComboPopupButton::initCustomData(ControlSize controlSize)
{
    switch (controlSize) {
    case ControlSize::Small:
        m_lineOffset = 15;
        break;
    case ControlSize::Mini:
        m_lineOffset = 13;
        break;
    case ControlSize::Regular:
        m_lineOffset = 17;
        break;
    }
    m_menuIsOpen = false;
}

void SPComboPopupButton::setPopupMenu(QMenu* menu)
{
    // Without this, a replaced menu would still change the open state, and setting the same menu
    // again would connect it twice.
    if (m_menu)
        disconnect(m_menu, nullptr, this, nullptr);
    m_menu = menu;
    if (!menu)
        return;
    connect(menu, &QMenu::aboutToShow, this, &SPComboPopupButton::menuWillOpen);
    connect(menu, &QMenu::aboutToHide, this, &SPComboPopupButton::menuDidClose);
}

void SPComboPopupButton::performClick()
{
    // The target is only tested, not passed on; with no target set, a click does nothing.
    if (m_actionSelector && m_actionTarget)
        m_actionSelector(this);
}

void SPComboPopupButton::menuWillOpen()
{
    m_menuIsOpen = true;
    update();
}

void SPComboPopupButton::menuDidClose()
{
    m_menuIsOpen = false;
    update();
}

QRect SPComboPopupButton::bodyRect() const
{
    // Top-down coordinates: the body sits 2 pixels in from the top and the bottom.
    QRect body = rect();
    // With an offset of 17, a button of 100 by 24 has a body 84 wide and 20 high, starting at y 2.
    body.setWidth(body.width() - int(m_lineOffset - 1));
    body.setHeight(body.height() - 4);
    body.translate(0, 2);
    return body;
}

bool SPComboPopupButton::isOnBody(QPointF pos) const
{
    // Only x counts, so a press in the 2 pixels above or below the body starts tracking without
    // looking pressed.
    return pos.x() + double(m_lineOffset) < width();
}

void SPComboPopupButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QPushButton::mousePressEvent(event);
        return;
    }
    if (isOnBody(event->position())) {
        // The base class does not get this press, so the click is completed in mouseReleaseEvent
        // through performClick and not by the base class's clicked signal.
        m_trackingBody = true;
        setDown(bodyRect().contains(event->position().toPoint()));
        event->accept();
        return;
    }
    // The arrow part opens the menu below the button.
    event->accept();
    // popup returns at once; the open state follows from the menu's signals.
    if (m_menu)
        m_menu->popup(mapToGlobal(rect().bottomLeft()));
}

void SPComboPopupButton::mouseMoveEvent(QMouseEvent* event)
{
    if (m_trackingBody && (event->buttons() & Qt::LeftButton)) {
        setDown(bodyRect().contains(event->position().toPoint()));
        event->accept();
        return;
    }
    QPushButton::mouseMoveEvent(event);
}

void SPComboPopupButton::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing another button while the body is tracked leaves the tracking on until the left one
    // is released.
    if (!m_trackingBody || event->button() != Qt::LeftButton) {
        QPushButton::mouseReleaseEvent(event);
        return;
    }
    // Tracking and the pressed look end before the action runs, so an action with its own event
    // loop finds the button up.
    m_trackingBody = false;
    const bool inside = bodyRect().contains(event->position().toPoint());
    setDown(false);
    if (inside)
        performClick();
    event->accept();
}

void SPComboPopupButton::drawButton(QStylePainter& painter, bool pressed)
{
    QStyleOptionButton option;
    initStyleOption(&option);
    option.features |= QStyleOptionButton::HasMenu;
    // Drops the state taken from the widget, so that `pressed` alone decides the look and the two
    // halves can differ.
    option.state &= ~(QStyle::State_Sunken | QStyle::State_On);
    option.state |= pressed ? QStyle::State_Sunken : QStyle::State_Raised;
    painter.drawControl(QStyle::CE_PushButtonBevel, option);
    // The title gets one pixel less, clear of the arrow's edge.
    option.rect = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this).adjusted(0, 0, -1, 0);
    painter.drawControl(QStyle::CE_PushButtonLabel, option);
}

void SPComboPopupButton::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    if (!m_menuIsOpen) {
        drawButton(painter, isHighlighted());
        return;
    }
    // While the menu is open the button is drawn twice, clipped at the split, with the right part
    // pressed. For width 100 and offset 17 the split is 82.5; the right clip starts at 82, and
    // this overlap leaves no gap.
    const double split = width() - double(m_lineOffset) - 0.5;
    painter.save();
    painter.setClipRect(QRectF(0, 0, split, height()));
    m_shouldDrawNonHighlightState = true;
    drawButton(painter, isHighlighted());
    m_shouldDrawNonHighlightState = false;
    painter.restore();

    painter.save();
    painter.setClipRect(QRectF(split - 0.5, 0, width() + 0.5 - (split - 0.5), height()));
    drawButton(painter, true);
    painter.restore();
}
