#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

class SQLiteConnection;
class SQLiteTable;
class VTError;

// A row statement of the data tab, meant to change exactly one row.
class SQLiteSingleRowStatement
{
public:
    SQLiteSingleRowStatement() = delete;

    static inline const QString SavePointName = QStringLiteral("RowStatementSavePoint");

    // Runs the statement inside a savepoint. When SQLite reports another number of
    // changed rows, the change is undone and the result is false with an error of
    // SQLiteTable::RowStatementErrorDomain.
    static bool execute(SQLiteConnection& database, const QString& sql, const QVariantMap& parameters,
                        VTError* error);
    // How many rows of `table` the clause that names `row` picks out (its key or rowid; a
    // view's row by all its values, whose triggers SQLite does not count: the one check
    // before such a change). None, with `error` set, when the count cannot be read.
    static std::optional<qint64> rowsNamed(SQLiteConnection& database, const SQLiteTable& table,
                                           const QVariantMap& row, VTError* error);
};
