#pragma once

#include <memory>

class DatabaseTreeContextHelper;
class VTDatabaseTreeEntry;

// What the entries of a database tree tell the tree that shows them. The loading reports
// may come from any thread; the tree moves their work to the GUI thread.
class DatabaseTreeEntryProtocol
{
public:
    virtual ~DatabaseTreeEntryProtocol() = default;

    virtual void toggleTreeNodeExpanded(VTDatabaseTreeEntry* entry) = 0;
    virtual void databaseTreeEntryDidBeginLoading(VTDatabaseTreeEntry* entry) = 0;
    virtual void databaseTreeEntryDidFinishLoading(VTDatabaseTreeEntry* entry) = 0;
    // A new helper for the entry's connection, or null when the entry has none.
    [[nodiscard]] virtual std::unique_ptr<DatabaseTreeContextHelper> databaseTreeContextHelperForEntry(VTDatabaseTreeEntry* entry) = 0;
};
