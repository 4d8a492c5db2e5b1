#pragma once

// Builds INSERT statements for grid cells copied "as INSERT". Holds no state.
class SQLCopyAsInsertHelper
{
public:
    SQLCopyAsInsertHelper() = default;
    virtual ~SQLCopyAsInsertHelper() = default;
};
