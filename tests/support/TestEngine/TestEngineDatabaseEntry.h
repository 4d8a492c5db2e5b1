#pragma once

#include "VTDatabaseTreeEntry.h"

// One database (file) of a test-engine server: its tables, each with its columns, are read
// from sqlite_master when the row is first expanded.
class TestEngineDatabaseEntry : public VTDatabaseTreeEntry
{
public:
    bool loadEntriesAsync(bool force) override;
    [[nodiscard]] std::unique_ptr<QMenu> menu() override;
};
