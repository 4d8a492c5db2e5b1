#pragma once

#include "SQLiteTableTabViewController.h"

// The Data tab: the rows of the selected table or view. Rows are read only while the
// tab is shown; a table chosen while another tab is shown marks the tab as needing an
// update, which the document honours when the tab comes to the front. Until the grid is
// built the tab shows an empty page.
class SQLiteDataViewController : public SQLiteTableTabViewController
{
    Q_OBJECT
public:
    using SQLiteTableTabViewController::SQLiteTableTabViewController;

    [[nodiscard]] bool requiresUpdate() const { return m_requiresUpdate; }
    virtual void setRequiresUpdate(bool requiresUpdate) { m_requiresUpdate = requiresUpdate; }

    // Rebuilds the columns for the current table.
    virtual void reloadColumns() {}
    // Reads the rows again; `reloadTable` also redraws the grid from scratch.
    virtual void reloadData(bool reloadTable) { Q_UNUSED(reloadTable) m_requiresUpdate = false; }
    void reloadData() { reloadData(false); }

private:
    bool m_requiresUpdate = false;
};
