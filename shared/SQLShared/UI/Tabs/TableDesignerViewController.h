#pragma once

#include "TabViewController.h"

#include <memory>

class SQLTable;

// The workspace's table designer tab; each engine that designs tables subclasses it and
// overrides the four operations below, which raise in the base.
class TableDesignerViewController : public TabViewController
{
    Q_OBJECT
public:
    explicit TableDesignerViewController(QWidget* parent = nullptr);
    ~TableDesignerViewController() override;

    // Sent once, after the tab holding the designer was added.
    virtual void initialize();
    // The tab started or ended work that the designer must wait for.
    virtual void tabBeganProcessing();
    virtual void tabFinishedProcessing();
    // The table's columns were changed outside the designer.
    virtual void tableColumnsWereUpdated();

    // The table being designed (schema and name), given before the tab is shown.
    [[nodiscard]] const std::shared_ptr<SQLTable>& table() const { return m_table; }
    void setTable(const std::shared_ptr<SQLTable>& table) { m_table = table; }

private:
    std::shared_ptr<SQLTable> m_table;
};
