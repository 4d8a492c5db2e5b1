#pragma once

#include "SQLiteTableTabViewController.h"

// The Schema tab: the details of the table or view selected in the tree. Until the
// details are built the tab shows an empty page.
class SQLiteTableDetailsTabViewController : public SQLiteTableTabViewController
{
    Q_OBJECT
public:
    using SQLiteTableTabViewController::SQLiteTableTabViewController;

    // Redraws the page for the current table.
    virtual void reloadData() {}
};
