#pragma once

#include "VTError.h"

#include <QString>
#include <QVariant>

#include <memory>

class QIODevice;
class SQLiteConnection;
class SQLiteTable;

// Writes tables as a MySQL-dialect dump (UTF-8, CR LF): per table an optional DROP, the
// CREATE TABLE with its indexes and one INSERT per row, read from the schema model and
// from a SELECT of every column. Nothing read from the database file can change what
// the dump does when it is loaded: names are written in backticks with inner backticks
// doubled (an index name or index column bare only when it is a plain word), type words
// and sizes only when they are plain, and text as MySQL string literals.
class MySQLExporter
{
public:
    MySQLExporter() = delete;

    struct Options
    {
        bool includeDrop = true;
        bool includeCreate = true;
        bool includeInsert = true;
    };

    // The whole dump, written through a save file: the target is replaced only once the
    // dump is complete. NO with the reason on failure.
    static bool exportTables(const QList<std::shared_ptr<SQLiteTable>>& tables, const QString& path,
                             const Options& options, SQLiteConnection& database, VTError* error);

    [[nodiscard]] static QString createStatementForTable(const SQLiteTable& table, SQLiteConnection& database);
    // The INSERT statements of every row, joined by CR LF; empty without rows.
    [[nodiscard]] static QString createInsertsForTable(const SQLiteTable& table, SQLiteConnection& database);

    [[nodiscard]] static QString escapeTableName(const QString& name) { return escapeName(name); }
    [[nodiscard]] static QString escapeColumnName(const QString& name) { return escapeName(name); }
    // `name` in backticks, a backtick inside doubled.
    [[nodiscard]] static QString escapeName(const QString& name);
    // A plain word ([A-Za-z_][A-Za-z0-9_]*, no SQL keyword) as it is, anything else escaped.
    [[nodiscard]] static QString nameWhereNeeded(const QString& name);
    [[nodiscard]] static QString columnCSVForTable(const SQLiteTable& table);
    // Whether the type word asks for a size: it contains "char" in any case.
    [[nodiscard]] static bool isTextAffinity(const QString& typeWord);
    // A value as a MySQL literal: NULL, numbers as their text, bytes as X'..', text in
    // single quotes with \\ \' \0 \n \r \Z for backslash, quote, NUL, LF, CR and Ctrl-Z.
    [[nodiscard]] static QString literal(const QVariant& value);

private:
    // Writes the INSERTs of `table` (each preceded by CR LF but the first); NO on a
    // write failure.
    static bool writeInserts(const SQLiteTable& table, SQLiteConnection& database, QIODevice& out);
};
