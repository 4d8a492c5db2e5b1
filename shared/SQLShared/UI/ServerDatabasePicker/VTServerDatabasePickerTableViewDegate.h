#pragma once

class VTServerDatabasePickerTableView;

// The picker's side of its two lists: Space or Return asks to close, a click on a row
// reports the row.
class VTServerDatabasePickerTableViewDegate
{
public:
    virtual ~VTServerDatabasePickerTableViewDegate() = default;

    virtual void serverDatabasePickerTableViewRequestsClose(VTServerDatabasePickerTableView* tableView) = 0;
    virtual void tableViewDidClickedRow(VTServerDatabasePickerTableView* tableView, int row) = 0;
};
