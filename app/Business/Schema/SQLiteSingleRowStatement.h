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

    // Whether a row statement on the table `tableName` of `schema` ("main", "temp") may
    // change rows beside its own, as the file's schema tells it: the change counters of
    // SQLite miss the rows a REPLACE deletes. Yes for a view; for a table that declares ON
    // CONFLICT REPLACE (a key, a UNIQUE column or constraint) or when the statement itself
    // says OR REPLACE (`statementReplaces`); for a table with triggers (of the main or the
    // temporary schema); and, while foreign keys are enforced, for a table that a foreign
    // key with an action (CASCADE, SET NULL, SET DEFAULT) references. Yes too when the
    // schema cannot be read or names no such table: the grid then reads its rows again.
    static bool mayReachOtherRows(SQLiteConnection& database, const QString& tableName,
                                  const QString& schema = QStringLiteral("main"), bool statementReplaces = false);

    // `error` as the user reads it after a row statement wrote `written` (column to value)
    // into `table`: SQLite's bare "datatype mismatch" for a value its INTEGER PRIMARY KEY
    // cannot hold becomes a message that names the column and why; any other error is
    // returned as it is.
    [[nodiscard]] static VTError explained(const SQLiteTable& table, const QVariantMap& written, const VTError& error);
    // The message for a value (an empty text, a word) the INTEGER PRIMARY KEY `column` cannot hold.
    [[nodiscard]] static QString integerKeyMessage(const QString& column, const QVariant& value);
    // The domain and code of that message.
    static inline const QString ErrorDomain = QStringLiteral("SQLiteRowStatement");
    static constexpr int IntegerKeyErrorCode = 20;
    // A statement that names its row by the values a grid shows and found none: the row
    // changed (or went) since it was read.
    static inline const QString RowChangedSinceReadMessage =
        QStringLiteral("Nothing was changed: the row no longer holds what was read (it was changed or removed "
                       "since). Read the rows again, then make the change again.");
};
