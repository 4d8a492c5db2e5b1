/*
 * Builds a row of exclusive, checkable tool buttons and routes both mouse clicks and key
 * equivalents into selectItemAtIndex, which tells the handler before and after it marks the item.
 * A button's id in the group equals its position in the item list, so a click's id serves directly
 * as the index. Keys are caught by an event filter on the whole application, installed for as long
 * as the bar lives.
 */
#include "VTIconTabBar.h"

#include <QApplication>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QToolButton>

VTIconTabBar::VTIconTabBar(QWidget* parent)
    : QWidget(parent), m_layout(new QHBoxLayout(this)), m_group(new QButtonGroup(this))
{
    m_layout->setContentsMargins(4, 2, 4, 2);
    m_layout->setSpacing(2);
    // The stretch stays last, because setItems inserts each button at its own index in front of
    // it; this keeps the tabs packed to the left.
    m_layout->addStretch(1);
    m_group->setExclusive(true);
    connect(m_group, &QButtonGroup::idClicked, this, &VTIconTabBar::selectItemAtIndex);
    qApp->installEventFilter(this);
}

VTIconTabBar::~VTIconTabBar()
{
    qApp->removeEventFilter(this);
}

void VTIconTabBar::setItems(const QList<Item>& items)
{
    for (QToolButton* button : std::as_const(m_buttons)) {
        m_group->removeButton(button);
        delete button;
    }
    m_buttons.clear();
    m_items = items;
    m_selectedIndex = -1;
    for (int index = 0; index < m_items.size(); ++index) {
        const Item& item = m_items.at(index);
        auto* button = new QToolButton(this);
        button->setObjectName(QStringLiteral("tab%1").arg(item.tag));
        button->setIcon(item.image);
        button->setText(item.title);
        button->setToolTip(item.toolTip);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setAutoRaise(true);
        button->setCheckable(true);
        // Without focus of its own, a clicked tab leaves the keyboard focus where it was.
        button->setFocusPolicy(Qt::NoFocus);
        m_group->addButton(button, index);
        m_layout->insertWidget(index, button);
        m_buttons << button;
    }
}

QToolButton* VTIconTabBar::button(int index) const
{
    return index >= 0 && index < m_buttons.size() ? m_buttons.at(index) : nullptr;
}

void VTIconTabBar::selectItemAtIndex(int index)
{
    if (index < 0 || index >= m_items.size())
        return;
    // Copied: a handler may replace the items.
    const Item item = m_items.at(index);
    if (m_handler)
        m_handler(Phase::WillSelect, item, index);
    // The handler may just have replaced the items with a shorter list, so the index is checked
    // again before a button is touched.
    if (index >= m_buttons.size())
        return;
    m_selectedIndex = index;
    // setChecked does not emit idClicked, so a selection made from code or by key does not enter
    // this method a second time.
    m_buttons.at(index)->setChecked(true);
    if (m_handler)
        m_handler(Phase::DidSelect, item, index);
}

int VTIconTabBar::itemForKeyEvent(QObject* receiver, QEvent* event) const
{
    if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)
        return -1;
    auto* target = qobject_cast<QWidget*>(receiver);
    // A key event can pass through the window object before it reaches a widget; the failed cast
    // skips that first delivery, so one press selects once.
    if (!target || !isVisible() || target->window() != window() || !window()->isActiveWindow())
        return -1;
    const auto* key = static_cast<QKeyEvent*>(event);
    const QKeySequence pressed(key->keyCombination());
    for (int index = 0; index < m_items.size(); ++index) {
        const QKeySequence& wanted = m_items.at(index).keyEquivalent;
        // A single press cannot fully match a sequence of two or more keys. When two items share a
        // key, the lower index wins.
        if (!wanted.isEmpty() && wanted.matches(pressed) == QKeySequence::ExactMatch)
            return index;
    }
    return -1;
}

bool VTIconTabBar::eventFilter(QObject* watched, QEvent* event)
{
    const int index = itemForKeyEvent(watched, event);
    if (index < 0)
        return QWidget::eventFilter(watched, event);
    // Taking the override keeps the window's shortcuts from the key; the press follows.
    event->accept();
    if (event->type() == QEvent::KeyPress)
        selectItemAtIndex(index);
    return true;
}
