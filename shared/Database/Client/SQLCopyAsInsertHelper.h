#pragma once

#include "VTRowAndCol.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

// Turns selected grid cells into batched multi-row INSERT statements. Holds no state;
// connection details make one (createCopyAsInsertHelper). The engine's part comes in
// through the two functions: the literal of a cell, and the quoting of a name.
class SQLCopyAsInsertHelper
{
public:
    // Rows per INSERT statement.
    static constexpr qsizetype BatchSize = 1000;
    // The table named when there is none.
    static inline const QString UnnamedTable = QStringLiteral("<TABLE>");

    // The cell's value as SQL literal text, already quoted; an invalid value is NULL.
    using EscapeObject = std::function<QVariant(qint64 row, qint64 col)>;
    // The name as it must appear in SQL.
    using QuoteIdentifier = std::function<QString(const QString& name)>;

    SQLCopyAsInsertHelper() = default;
    virtual ~SQLCopyAsInsertHelper() = default;

    // `cells` in row-major order. Rows selecting the same columns form one group of
    // batches of BatchSize rows each ("-- Insert batch #n", the head, the rows, ";");
    // groups follow in the order their first row comes. Lines end in CR LF; the text
    // has no line break at its end and is empty without cells. The table and the
    // column titles are quoted by `quote` (as they come without it); a missing table
    // name is written as UnnamedTable. A literal keeps its line breaks: SQL reads them
    // inside a quoted literal, and SQLite reads no backslash escapes.
    [[nodiscard]] virtual QString generateBatchInsertStatement(const QList<VTRowAndCol>& cells,
                                                               const QString& tableName,
                                                               const QStringList& headerNames,
                                                               const EscapeObject& escapeObject,
                                                               const QuoteIdentifier& quote = {}) const;

    // The text of one literal as the INSERT copies write it: NULL for an invalid value,
    // else its description.
    [[nodiscard]] static QString literalText(const QVariant& literal);
    // The table's name in an INSERT copy: UnnamedTable when empty, else quoted.
    [[nodiscard]] static QString tableText(const QString& tableName, const QuoteIdentifier& quote);
};
