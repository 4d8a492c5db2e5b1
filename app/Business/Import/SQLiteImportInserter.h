#pragma once

#include "DatabaseImportHelper.h"
#include "SQLiteImportCell.h"
#include "VTError.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <optional>

class SQLiteConnection;
class SQLiteImportRowSource;
class SQLiteTable;

// Writes imported rows into one table of the document's database: one statement text
// with positional parameters, prepared once and run for every row, inside one
// transaction that is rolled back when any row fails. Values reach SQLite only as bound
// parameters; table and column names are quoted.
class SQLiteImportInserter
{
public:
    using ColumnMapping = DatabaseImportHelper::ColumnMapping;
    using Progress = std::function<void(double percentage)>;

    struct Statement
    {
        // "INSERT INTO t (a,b) VALUES(:1,:3)", for a table with a key followed by
        // "ON CONFLICT(key) DO UPDATE SET a=excluded.a,b=excluded.b": a row of the file
        // whose key an existing row has replaces that row's values, and a row that meets
        // an existing one on any other UNIQUE column fails the import, as it does in a
        // table without a key. The key is the primary key, else the one unique index that
        // identifies rows (whole columns, all rows) where there is exactly one.
        QString sql;
        // The table, as a query names it; the key's columns (empty: none).
        QString table;
        QStringList keyColumns;
        // The import positions bound, in the order of the parameters, and the table's
        // columns they go to.
        QList<qsizetype> positions;
        QStringList columns;
    };

    // None when every entry is skipped, and none (with the reason in `error`) when two
    // entries name one column of the table (as SQLite compares names): one of the values
    // would be lost.
    [[nodiscard]] static std::optional<Statement> statementFor(const SQLiteTable& target, const ColumnMapping& mapping,
                                                               VTError* error = nullptr);
    // What the user is told when the import columns `first` and `second` both go to `column`.
    [[nodiscard]] static VTError sharedColumnError(const QString& first, const QString& second, const QString& column);

    // Runs `statement` for every row of `columnCount` cells (others are logged and
    // skipped). On failure nothing of this import stays and `error` holds the reason
    // followed by the row that failed, with each value's column, size and first
    // characters (describeValue), never a whole value; the log says the same. Memory that
    // runs out ends it the same way. `replaced` (when given) gets how many existing rows
    // rows of the file replaced by their key.
    static bool insertRows(SQLiteConnection& connection, const Statement& statement, const QList<QVariantList>& rows,
                           qsizetype columnCount, const Progress& progress, VTError* error, qint64* replaced = nullptr);
    // The same for rows handed out one at a time (a CSV file read again from its copy):
    // text cells are bound from their bytes as they are.
    static bool insertRows(SQLiteConnection& connection, const Statement& statement, const SQLiteImportRowSource& rows,
                           qsizetype columnCount, const Progress& progress, VTError* error, qint64* replaced = nullptr);

    // A value as the log shows it: NULL, or its size and its first 40 characters.
    [[nodiscard]] static QString describeValue(const SQLiteImportCell& cell);
};
