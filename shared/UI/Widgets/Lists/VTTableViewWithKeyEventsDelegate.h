#pragma once

class VTTableViewWithKeyEvents;

// Hears Return and Delete in a VTTableViewWithKeyEvents while a row is selected.
class VTTableViewWithKeyEventsDelegate
{
public:
    virtual ~VTTableViewWithKeyEventsDelegate() = default;

    virtual void tableViewReturnKey(VTTableViewWithKeyEvents* tableView) = 0;
    virtual void tableViewDeleteKey(VTTableViewWithKeyEvents* tableView) = 0;
};
