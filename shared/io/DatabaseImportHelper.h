#pragma once

// The engine back-end of the data import: it inserts the mapped rows through the
// client's bulk insert inside a pooled run. Engines that support importing subclass it.
class DatabaseImportHelper
{
public:
    virtual ~DatabaseImportHelper() = default;
};
