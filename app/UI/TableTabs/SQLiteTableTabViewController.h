#pragma once

#include "SQLiteDocumentViewController.h"

#include <memory>

class SQLiteTable;

// Base of the tabs that show the table or view selected in the database tree (Schema,
// Data, Structure).
class SQLiteTableTabViewController : public SQLiteDocumentViewController
{
    Q_OBJECT
public:
    using SQLiteDocumentViewController::SQLiteDocumentViewController;

    [[nodiscard]] const std::shared_ptr<SQLiteTable>& table() const { return m_table; }
    // Null shows no table.
    virtual void setTable(const std::shared_ptr<SQLiteTable>& table) { m_table = table; }
    // A table was rebuilt through the document: what the tab shows may be out of date.
    virtual void tableStructureUpdated() {}

private:
    std::shared_ptr<SQLiteTable> m_table;
};
