#pragma once

#include <QString>
#include <QVariant>

class SQLiteConnection;
class VTError;

// A database's content as SQL text: the schema dump that the database compare reads, and
// the value literals of copied INSERT statements and of the MySQL export.
class SQLiteSchemaDump
{
public:
    SQLiteSchemaDump() = delete;

    // Every table (by name) and then every view (by name) of the main schema as its
    // stored CREATE statement; unless `structureOnly`, each table is followed by one
    // INSERT line per row. Failed queries leave their part out; `error` is not set.
    [[nodiscard]] static QString queryForDatabase(SQLiteConnection& database, bool structureOnly,
                                                  VTError* error = nullptr);

    // A cell value as a MySQL-style literal: NULL, numbers as SQLite reads them back
    // (SQLiteValueLiteral), text in single quotes with backslash escapes, bytes as X'..'
    // in lower-case hexadecimal.
    [[nodiscard]] static QString prepareObjectForInsertStatement(const QVariant& value);
};
