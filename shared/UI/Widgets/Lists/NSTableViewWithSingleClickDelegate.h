#pragma once

#include <QtGlobal>

class NSTableViewWithSingleClick;

// Told about every single click on a row of an NSTableViewWithSingleClick.
class NSTableViewWithSingleClickDelegate
{
public:
    virtual ~NSTableViewWithSingleClickDelegate() = default;

    // Called after the view has handled the click, so the selection already shows the
    // clicked row. `tableColumn` is the logical index of the column under the click.
    virtual void tableView(NSTableViewWithSingleClick* tableView, qsizetype didClickedRow, int tableColumn) = 0;
};
