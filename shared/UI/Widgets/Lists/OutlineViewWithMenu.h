#pragma once

#include <QTreeView>

class OutlineViewWithMenuDelegate;
class QKeyEvent;

// A tree that tells its delegate about Return, Space and Delete and takes its context
// menu from a menu delegate. Return and Space are consumed once the delegate has heard
// them; Delete is passed on, so a menu command bound to Delete still runs.
class OutlineViewWithMenu : public QTreeView
{
    Q_OBJECT
public:
    explicit OutlineViewWithMenu(QWidget* parent = nullptr);

    // Not owned; the owner clears them before going away.
    [[nodiscard]] OutlineViewWithMenuDelegate* delegate() const { return m_delegate; }
    void setDelegate(OutlineViewWithMenuDelegate* delegate) { m_delegate = delegate; }
    [[nodiscard]] OutlineViewWithMenuDelegate* menuDelegate() const { return m_menuDelegate; }
    void setMenuDelegate(OutlineViewWithMenuDelegate* menuDelegate) { m_menuDelegate = menuDelegate; }

    // Looks at a key before shortcuts and the usual key handling do; true when the key
    // is used up.
    bool performKeyEquivalent(QKeyEvent* event);
    [[nodiscard]] QMenu* menuForEvent(QContextMenuEvent* event) const;

protected:
    bool event(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    OutlineViewWithMenuDelegate* m_delegate = nullptr;
    OutlineViewWithMenuDelegate* m_menuDelegate = nullptr;

    // The key press that follows a shortcut override of the same key was already looked
    // at; it must not reach the delegate a second time.
    struct SeenKey
    {
        bool valid = false;
        quint64 timestamp = 0;
        int key = 0;
        bool handled = false;
    } m_seenKey;
};
