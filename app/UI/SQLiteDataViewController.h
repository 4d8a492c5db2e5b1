#pragma once

#include "SQLiteDocumentViewController.h"

#include <memory>

class SQLiteTable;

// The Data tab: the rows of the selected table or view. Rows are read only while the
// tab is shown; a table chosen while another tab is shown marks the tab as needing an
// update, which the document honours when the tab comes to the front. Until the grid is
// built the tab shows an empty page.
class SQLiteDataViewController : public SQLiteDocumentViewController
{
    Q_OBJECT
public:
    using SQLiteDocumentViewController::SQLiteDocumentViewController;

    [[nodiscard]] const std::shared_ptr<SQLiteTable>& table() const { return m_table; }
    virtual void setTable(const std::shared_ptr<SQLiteTable>& table) { m_table = table; }

    [[nodiscard]] bool requiresUpdate() const { return m_requiresUpdate; }
    virtual void setRequiresUpdate(bool requiresUpdate) { m_requiresUpdate = requiresUpdate; }

    // Rebuilds the columns for the current table.
    virtual void reloadColumns() {}
    // Reads the rows again; `reloadTable` also redraws the grid from scratch.
    virtual void reloadData(bool reloadTable) { Q_UNUSED(reloadTable) m_requiresUpdate = false; }
    void reloadData() { reloadData(false); }

private:
    std::shared_ptr<SQLiteTable> m_table;
    bool m_requiresUpdate = false;
};
