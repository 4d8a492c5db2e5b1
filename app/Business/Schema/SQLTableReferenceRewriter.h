#pragma once

#include <QString>

// Finds and replaces the places where an SQL statement names a table. The statement is
// read token by token with the editor's SQL tokenizer, so names inside string literals
// and comments are never touched, and a name only counts where SQLite reads a table
// name: after FROM, JOIN, INTO, UPDATE, TABLE, IN, the ON of a trigger's head, a comma
// of a FROM list, an opening parenthesis in a FROM list, a schema name and its dot, and
// before the dot of a qualified column (actor.first_name). Column names, aliases and
// longer names that begin with the table's name stay as they are.
class SQLTableReferenceRewriter
{
public:
    SQLTableReferenceRewriter() = delete;

    // `sql` with every reference to `tableName` at or after `from` replaced by
    // `replacement`, which is written as given (the caller quotes it). A quoted reference
    // is replaced with its quotes. Names are compared as SQLite compares them: without
    // their quotes and ignoring the letter case of ASCII letters.
    [[nodiscard]] static QString replaceReferences(const QString& sql, const QString& tableName,
                                                   const QString& replacement, qsizetype from = 0);

    // Whether two identifiers name the same object in SQLite.
    [[nodiscard]] static bool sameName(const QString& a, const QString& b);
};
