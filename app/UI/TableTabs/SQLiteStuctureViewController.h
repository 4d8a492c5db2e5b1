#pragma once

#include "SQLiteTableTabViewController.h"

// The Structure tab: the statements that make the selected table or view. Until they
// are shown the tab is an empty page.
class SQLiteStuctureViewController : public SQLiteTableTabViewController
{
    Q_OBJECT
public:
    using SQLiteTableTabViewController::SQLiteTableTabViewController;

    // Shows the current table's statements again.
    virtual void reloadData() {}
};
