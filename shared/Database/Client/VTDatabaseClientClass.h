#pragma once

#include <QString>
#include <QVariant>

// The class side of a database client: the engine's quoting rules. Connection details
// hand it out (databaseClientClass) so that engine-neutral code can quote and compare
// names without naming an engine. Every quoting operation raises until an engine
// overrides it.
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

    // The engine's key for a name: two names are one table's or one column's exactly
    // when their keys are equal. Unlike the operations above this one has a rule of its
    // own, the one most engines share: ASCII letters in lower case, every other character
    // as it stands (a letter outside ASCII is never folded). An engine with another rule
    // overrides it.
    [[nodiscard]] virtual QString foldedIdentifier(const QString& identifier) const;
    // Whether `a` and `b` name the same object, by foldedIdentifier.
    [[nodiscard]] bool isSameIdentifier(const QString& a, const QString& b) const;
};
