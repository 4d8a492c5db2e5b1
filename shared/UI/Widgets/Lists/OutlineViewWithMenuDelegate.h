#pragma once

class OutlineViewWithMenu;
class QContextMenuEvent;
class QMenu;

// What an OutlineViewWithMenu asks of its owners. The view's menu delegate answers
// menuForEvent(); its ordinary delegate hears the keys (the database trees are both).
class OutlineViewWithMenuDelegate
{
public:
    virtual ~OutlineViewWithMenuDelegate() = default;

    // The context menu for `event`, or null for none. The delegate keeps ownership.
    virtual QMenu* menuForEvent(QContextMenuEvent* event) = 0;

    // Optional. An override returns true; the base answers false, meaning "not
    // implemented", and the key then takes its usual course.
    virtual bool tableViewDidRecieveDeleteKey(OutlineViewWithMenu* outlineView)
    {
        (void)outlineView;
        return false;
    }
    virtual bool tableDidRecieveEnterOrSpaceKey(OutlineViewWithMenu* outlineView)
    {
        (void)outlineView;
        return false;
    }
};
