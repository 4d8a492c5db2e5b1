#pragma once

#include <memory>

class SQLiteDatabaseTreeViewController;
class SourceListItem;

// What the database tree tells its document: every change of the selection, and the
// import and export requests of its menus. The requests do nothing until the document
// offers the data-transfer commands.
class DatabaseTreeViewDelegate
{
public:
    virtual ~DatabaseTreeViewDelegate();

    // The item of the selected row, or null when no row is selected.
    virtual void databaseTreeViewSelectedItemChanged(SQLiteDatabaseTreeViewController* tree,
                                                     const std::shared_ptr<SourceListItem>& item) = 0;

    virtual void databaseTreeViewImportCSV(SQLiteDatabaseTreeViewController*) {}
    virtual void databaseTreeViewImportXML(SQLiteDatabaseTreeViewController*) {}
    virtual void databaseTreeViewImportJSON(SQLiteDatabaseTreeViewController*) {}
    virtual void databaseTreeViewExportCSV(SQLiteDatabaseTreeViewController*) {}
    virtual void databaseTreeViewExportXML(SQLiteDatabaseTreeViewController*) {}
    virtual void databaseTreeViewExportJSON(SQLiteDatabaseTreeViewController*) {}
};
