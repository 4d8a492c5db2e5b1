#pragma once

// One row of the workspace's database tree. Engines subclass it for their servers,
// databases, tables and columns.
class VTDatabaseTreeEntry
{
public:
    VTDatabaseTreeEntry() = default;
    virtual ~VTDatabaseTreeEntry() = default;

    VTDatabaseTreeEntry(const VTDatabaseTreeEntry&) = delete;
    VTDatabaseTreeEntry& operator=(const VTDatabaseTreeEntry&) = delete;
};
