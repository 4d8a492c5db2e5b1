#pragma once

class QVariant;
class VTResultSetViewController;

// An owner that edits a grid's rows by its own rules (the Data tab) instead of the
// grid's: it answers which cells may be edited, takes the values typed into them and
// opens the cells' editors. Rows and columns are as shown. Main thread.
class VTResultSetEditingDelegate
{
public:
    virtual ~VTResultSetEditingDelegate() = default;
    virtual bool resultSetShouldEditCell(VTResultSetViewController& grid, int row, int column) = 0;
    virtual void resultSetSetObjectValue(VTResultSetViewController& grid, const QVariant& value, int row,
                                         int column) = 0;
    virtual void resultSetDisplayDisclosure(VTResultSetViewController& grid, int row, int column) = 0;
};
