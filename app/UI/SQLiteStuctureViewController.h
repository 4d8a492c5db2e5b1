#pragma once

#include "SQLiteDocumentViewController.h"

#include <memory>

class SQLiteTable;

// The Structure tab: the statements that make the selected table or view. Until they
// are shown the tab is an empty page.
class SQLiteStuctureViewController : public SQLiteDocumentViewController
{
    Q_OBJECT
public:
    using SQLiteDocumentViewController::SQLiteDocumentViewController;

    [[nodiscard]] const std::shared_ptr<SQLiteTable>& table() const { return m_table; }
    virtual void setTable(const std::shared_ptr<SQLiteTable>& table) { m_table = table; }
    // Shows the current table's statements again.
    virtual void reloadData() {}

private:
    std::shared_ptr<SQLiteTable> m_table;
};
