#pragma once

#include <QString>

// Anything whose name is written into generated SQL.
class SQLNameForQueryObject
{
public:
    virtual ~SQLNameForQueryObject();

    // The name as it must appear in SQL. Raises unless a subclass overrides it.
    [[nodiscard]] virtual QString nameForQuery() const;
};
