#pragma once

#include <QRegularExpression>
#include <QString>

#include <optional>

// The patterns that read facts out of stored CREATE statements, which SQLite's pragmas
// do not report. All are case-insensitive with "." matching line breaks; the shared
// ones are compiled once per process.
class SQLiteRegex
{
public:
    // Compiles the shared patterns and runs the self-test of the type split, once per
    // process. A failure is a programming error (VTException).
    static void initialize();

    // Group 1 the type name, group 3 the size.
    [[nodiscard]] static const QRegularExpression& columnTypeRegex();
    // Group 2 the module clause, from USING to the end.
    [[nodiscard]] static const QRegularExpression& virtualTableRegex();
    // Group 1 the member list of one table-level UNIQUE group.
    [[nodiscard]] static const QRegularExpression& uniqueGroupRegex();
    [[nodiscard]] static const QRegularExpression& withoutRowIdRegex();
    // Group 1 a column name, group 2 its AUTOINCREMENT or COLLATE clause; never spans a comma.
    [[nodiscard]] static const QRegularExpression& clauseRegex();

    // Built per use. The name is matched literally (pattern characters in it are escaped).
    // Present when the column definition of `columnName` carries UNIQUE.
    [[nodiscard]] static QRegularExpression columnUniqueRegex(const QString& columnName);
    // Group 2 the text between INDEX and ON, group 3 the text after the last `tableName`.
    [[nodiscard]] static QRegularExpression indexStatementRegex(const QString& tableName);
    // Each whole match is one item of a comma-separated list; a double-quoted run is one item.
    [[nodiscard]] static const QRegularExpression& indexListItemRegex();
    // Group 5 the COLLATE clause, group 6 the collation name, group 8 ASC or DESC.
    [[nodiscard]] static const QRegularExpression& indexColumnRegex();

    // Whether the type split of `declaredType` gives exactly that type name and size
    // (none for no size); logs the difference at error level otherwise.
    static bool checkDataTypeRegex(const QString& declaredType, const QString& expectedType,
                                   const std::optional<QString>& expectedSize);

    // The split cases that must always hold; answers whether all passed (each failure
    // is logged), without raising.
    [[nodiscard]] static bool runSelfTest();

    [[nodiscard]] static QRegularExpression::PatternOptions patternOptions();
};
