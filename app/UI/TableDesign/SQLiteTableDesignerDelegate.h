#pragma once

// Told by the Schema tab's column designer after an edit that changed the table's
// structure in the database and in the live model.
class SQLiteTableDesignerDelegate
{
public:
    virtual ~SQLiteTableDesignerDelegate() = default;

    virtual void tableStructureUpdated() = 0;
};
