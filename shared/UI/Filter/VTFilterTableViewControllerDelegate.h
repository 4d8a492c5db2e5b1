#pragma once

class VTFilterTableViewController;

// The host of a filter bar (a result grid): it keeps the rows the bar accepts.
class VTFilterTableViewControllerDelegate
{
public:
    virtual ~VTFilterTableViewControllerDelegate() = default;
    // Show only the rows for which the bar's doesRowMatchFilter answers yes.
    virtual void filterTableViewControllerApplyFilter(VTFilterTableViewController* controller) = 0;
    // Show every row again.
    virtual void filterTableViewControllerClearFilters(VTFilterTableViewController* controller) = 0;
    // The user closed the bar.
    virtual void filterTableViewControllerFinished(VTFilterTableViewController* controller) = 0;
    // The bar's requiredHeight changed.
    virtual void filterTableViewControllerNumberOfRowsChanged(VTFilterTableViewController* controller) = 0;
};
