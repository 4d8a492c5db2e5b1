#pragma once

#include <QString>

#include <memory>

class DatabaseConnectionDetails;
class DatabaseTreeViewController;
class VTQueryLoader;

// The owner of a workspace's database tree (the workspace document).
class DatabaseTreeViewControllerDelegate
{
public:
    virtual ~DatabaseTreeViewControllerDelegate() = default;

    // The selection moved to a row of another connection (its entry's details), or to no
    // row (null).
    virtual void selectedConnectionChanged(const std::shared_ptr<DatabaseConnectionDetails>& details) = 0;
    // The owner's own Connect command; the tree never sends it.
    virtual void openConnectionDialog() = 0;
    // A menu command asks for a new query tab with the loader's text; `execute` runs it
    // once loaded.
    virtual void addNewQueryTabWithLoader(DatabaseTreeViewController* tree, const std::shared_ptr<VTQueryLoader>& loader,
                                          const std::shared_ptr<DatabaseConnectionDetails>& details, bool execute) = 0;
    // A table-designer tab for the named table.
    virtual void alterTableNamed(DatabaseTreeViewController* tree, const QString& tableName, const QString& schema,
                                 const std::shared_ptr<DatabaseConnectionDetails>& details) = 0;
};
