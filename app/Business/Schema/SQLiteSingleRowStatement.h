#pragma once

#include <QString>
#include <QVariantMap>

class SQLiteConnection;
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
};
