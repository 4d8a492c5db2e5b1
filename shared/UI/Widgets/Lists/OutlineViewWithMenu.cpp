#include "OutlineViewWithMenu.h"

#include "OutlineViewWithMenuDelegate.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>

OutlineViewWithMenu::OutlineViewWithMenu(QWidget* parent)
    : QTreeView(parent)
{
}

bool OutlineViewWithMenu::performKeyEquivalent(QKeyEvent* event)
{
    // Composed input (dead keys and the like) is never one of ours.
    if (event->text().size() != 1 || !m_delegate)
        return false;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        return m_delegate->tableDidRecieveEnterOrSpaceKey(this);
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        m_delegate->tableViewDidRecieveDeleteKey(this);
        return false;
    default:
        return false;
    }
}

bool OutlineViewWithMenu::event(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        // The same key may be offered twice (Qt repeats the override for presses that
        // code sends); the delegate hears it once.
        const bool again = m_seenKey.valid && m_seenKey.timestamp == key->timestamp() && m_seenKey.key == key->key();
        const bool handled = again ? m_seenKey.handled : performKeyEquivalent(key);
        m_seenKey = {true, key->timestamp(), key->key(), handled};
        if (handled) {
            // Claiming the key keeps menu shortcuts off it; its press is then swallowed below.
            event->accept();
            return true;
        }
        return QTreeView::event(event);
    }
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool seen = m_seenKey.valid && m_seenKey.timestamp == key->timestamp()
                          && m_seenKey.key == key->key();
        m_seenKey.valid = false;
        const bool handled = seen ? m_seenKey.handled : performKeyEquivalent(key);
        if (handled) {
            event->accept();
            return true;
        }
    }
    return QTreeView::event(event);
}

QMenu* OutlineViewWithMenu::menuForEvent(QContextMenuEvent* event) const
{
    return m_menuDelegate ? m_menuDelegate->menuForEvent(event) : nullptr;
}

void OutlineViewWithMenu::contextMenuEvent(QContextMenuEvent* event)
{
    if (QMenu* menu = menuForEvent(event)) {
        menu->popup(event->globalPos());
        event->accept();
        return;
    }
    QTreeView::contextMenuEvent(event);
}
