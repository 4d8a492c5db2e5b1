#pragma once

#include <QStringList>

#include <optional>

// The SQL highlighter's source of the names it colours besides keywords and functions.
// Each list is an ordered set. A source without schemas or user functions answers
// nothing for them, and the highlighter then asks no further.
class SQLHighligherDelegate
{
public:
    virtual ~SQLHighligherDelegate() = default;

    [[nodiscard]] virtual QStringList tableNames() = 0;
    [[nodiscard]] virtual QStringList columnNames() = 0;
    [[nodiscard]] virtual std::optional<QStringList> schemaNames() { return std::nullopt; }
    [[nodiscard]] virtual std::optional<QStringList> userFunctions() { return std::nullopt; }
};
