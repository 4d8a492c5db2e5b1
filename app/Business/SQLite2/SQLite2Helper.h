#pragma once

#include "VTError.h"

#include <QString>

class SQLiteConnection;

// SQLite 2 files: recognising one when a document opens it, upgrading it in place to
// SQLite 3 after the user agreed, and writing an SQLite 3 database out as one. No SQLite 2
// library exists here: files are read by SQLite2Reader and written by SQLite2Writer, and
// SQLite 3 itself parses the stored CREATE texts on the way in.
//
// Everything runs on the caller's thread and blocks it.
class SQLite2Helper
{
public:
    SQLite2Helper() = delete;

    // The file cannot be read as an SQLite 2 database (the reader's message).
    static inline const QString OpenErrorDomain = QStringLiteral("SQLite2");
    // The schema or a table cannot be read, or SQLite 3 refuses a statement (code 200).
    static inline const QString ErrorDomain = QStringLiteral("sqlite2");
    static constexpr int ErrorCode = 200;

    // YES when the file is an SQLite 2 database whose schema names at least one table,
    // view, index or trigger of the user (an SQLite 2 file with an empty schema is not
    // recognised).
    [[nodiscard]] static bool isSQLite2Database(const QString& path);

    // Replaces the file by an SQLite 3 database holding the same tables, views, rows,
    // indexes and triggers: every schema text is run in a new SQLite 3 database in the
    // file's own folder (tables and views first, then the rows, then indexes and
    // triggers), which then takes the file's place in one rename. YES on success; NO with
    // the reason otherwise, and then the user's file is exactly as it was and nothing is
    // left beside it. The new file is named and locked as SQLiteSideFile says, so that
    // what a killed upgrade left goes with the next opening or upgrade of the file.
    static bool upgradeDatabaseToV3(const QString& path, VTError* error);

    // Writes the tables, views, indexes and triggers of the database open on `connection`
    // as a new SQLite 2 file at `path`, replacing a file there. The schema texts are
    // rewritten for SQLite 2 (a parenthesised DEFAULT value loses its parentheses; see
    // SQLite2SchemaRewriter); the rows keep their rowids, every value written as its text.
    // A definition SQLite 2 cannot hold, a blob, a text with a NUL, a rowid beyond 32 bits or
    // a row above the library's size limit fails the export with a message that names the
    // table (and the column). The file is written beside `path` and moved there once
    // complete: on failure `path` is as it was. Errors: domain "sqlite2", code 200, or the
    // file system's.
    static bool exportDatabase(SQLiteConnection& connection, const QString& path, VTError* error);
};
