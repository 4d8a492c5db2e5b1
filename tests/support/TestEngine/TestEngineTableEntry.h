#pragma once

#include "DatabaseTreeEntryTable.h"

// A table of a test-engine database.
class TestEngineTableEntry : public DatabaseTreeEntryTable
{
public:
    // New query, "SELECT" (a script submenu over "SELECT * FROM <table>;"), Import and
    // Refresh.
    [[nodiscard]] std::unique_ptr<QMenu> menu() override;
    // Reads the table's columns again from its database file.
    bool loadEntriesAsync(bool force) override;
};
