#pragma once

#include "SQLiteDocumentViewController.h"

#include <memory>

class SQLiteTable;

// The Schema tab: the details of the table or view selected in the tree. Until the
// details are built the tab shows an empty page.
class SQLiteTableDetailsTabViewController : public SQLiteDocumentViewController
{
    Q_OBJECT
public:
    using SQLiteDocumentViewController::SQLiteDocumentViewController;

    [[nodiscard]] const std::shared_ptr<SQLiteTable>& table() const { return m_table; }
    // Null shows no table.
    virtual void setTable(const std::shared_ptr<SQLiteTable>& table) { m_table = table; }
    // Redraws the page for the current table.
    virtual void reloadData() {}

private:
    std::shared_ptr<SQLiteTable> m_table;
};
