#pragma once

// The keys of the history popover's root view, as browsing and restoring.
class VTQueryHistoryViewDelegate
{
public:
    virtual ~VTQueryHistoryViewDelegate() = default;

    virtual void rightArrow() = 0;
    virtual void leftArrow() = 0;
    virtual void spaceBar() = 0;
};
