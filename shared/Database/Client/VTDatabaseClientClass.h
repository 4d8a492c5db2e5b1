#pragma once

#include <QString>
#include <QVariant>

// The class side of a database client: the engine's quoting rules. Connection details
// hand it out (databaseClientClass) so that engine-neutral code can quote without
// naming an engine. Every operation raises until an engine overrides it.
class VTDatabaseClientClass
{
public:
    virtual ~VTDatabaseClientClass() = default;

    // The identifier as it must appear in SQL.
    [[nodiscard]] virtual QString escapeTableNameIfRequired(const QString& identifier) const;
    // The identifier with the engine's quoting removed.
    [[nodiscard]] virtual QString unescapeTableNameIfRequired(const QString& identifier) const;
    // The value as an SQL literal of the engine (an invalid QVariant is NULL).
    [[nodiscard]] virtual QString escapeColumnValue(const QVariant& value) const;
};
