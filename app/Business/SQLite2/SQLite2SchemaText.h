#pragma once

#include <QString>

// Questions about the schema texts that an SQLite 2 file stores in its schema table,
// which are outside input: only a text that is exactly one CREATE statement of the kind
// its schema row names may be run.
class SQLite2SchemaText
{
public:
    SQLite2SchemaText() = delete;

    // "table", "view", "index" or "trigger" when `sql` is exactly one CREATE statement of
    // that kind, not TEMP (comments, white space and semicolons may follow it); empty
    // otherwise.
    [[nodiscard]] static QString createdObjectType(const QString& sql);
};
