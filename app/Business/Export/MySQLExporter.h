#pragma once

#include "MySQLColumnTypes.h"
#include "MySQLNames.h"
#include "VTError.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>

class QIODevice;
class SQLiteConnection;
class SQLiteTable;

// Writes tables as a MySQL-dialect dump (UTF-8, CR LF): per table an optional DROP, the
// CREATE TABLE with its indexes and one INSERT per row, read from the schema model and
// from a SELECT of every column. Nothing read from the database file can change what
// the dump does when it is loaded: names are written in backticks with inner backticks
// doubled (an index name or index column bare only when it is a plain word), type words
// only when MySQL knows them, and text as MySQL string literals.
//
// The dump loads whole into a server and client of any default settings: it speaks
// utf8mb4, turns foreign-key checks off while the tables are made and filled in name
// order and keeps a 0 in an AUTO_INCREMENT column (both back to what they were at its
// end), writes a REAL in a column of text as the shortest text that reads back as it,
// makes its tables utf8mb4 with a binary
// collation and its text columns one that keeps trailing blanks (SQLite compares text
// byte for byte: 'a' and 'a ' differ) or the one SQLite's column has (MySQLColumnTypes),
// gives every column a type that holds its values and its default, writes the UNIQUE
// constraints, keys texts and blobs whole or by a prefix MySQL takes, writes each
// foreign key under a name of its own with the columns it references and its own
// actions, and names what MySQL would refuse anew (MySQLNames).
//
// No value SQLite holds stops the load. Where MySQL cannot do what SQLite does, the dump
// does the nearest it can and the export says so, a notice per table and cause: a name
// made anew, a
// foreign key left out (on values longer than a key takes, between types MySQL cannot
// join, or to a table without a key), an action dropped (SET NULL on a NOT NULL column,
// SET DEFAULT), a unique key keyed by a prefix or written as a plain key where values
// held now would meet in its prefix, a unique index on some rows or on expressions, a
// collation MySQL has not, a default without a MySQL form, an infinity written as the
// largest finite number.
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
    // dump is complete. NO with the reason on failure; on success `notices` gets what
    // MySQL will not do as SQLite does.
    static bool exportTables(const QList<std::shared_ptr<SQLiteTable>>& tables, const QString& path,
                             const Options& options, SQLiteConnection& database, VTError* error,
                             QStringList* notices = nullptr);

    // What the dump writes first and last when it writes any statement. A row numbered 0
    // keeps its 0 in an AUTO_INCREMENT column (NO_AUTO_VALUE_ON_ZERO) while it loads.
    static inline const QString Preamble =
        QStringLiteral("SET NAMES utf8mb4;\r\n"
                       "SET @OLD_FOREIGN_KEY_CHECKS=@@FOREIGN_KEY_CHECKS, FOREIGN_KEY_CHECKS=0;\r\n"
                       "SET @OLD_SQL_MODE=@@SQL_MODE, SQL_MODE=CONCAT(@@SQL_MODE, ',NO_AUTO_VALUE_ON_ZERO');\r\n\r\n");
    static inline const QString Epilogue =
        QStringLiteral("SET FOREIGN_KEY_CHECKS=@OLD_FOREIGN_KEY_CHECKS;\r\nSET SQL_MODE=@OLD_SQL_MODE;\r\n");

    // The collation of text columns: MariaDB's and MySQL 8's that tell 'a' from 'a ', each
    // in a comment only that server runs; others keep the table's utf8mb4_bin.
    static inline const QString TextCollation = MySQLColumnTypes::collationClause(MySQLColumnTypes::Collation::Binary);

    // The CREATE TABLE statement with the table's indexes, its column types and names read
    // from the table alone; the other form takes them from a whole dump.
    [[nodiscard]] static QString createStatementForTable(const SQLiteTable& table, SQLiteConnection& database);
    [[nodiscard]] static QString createStatementForTable(const SQLiteTable& table, const MySQLColumnTypes& types,
                                                         const MySQLNames& names, SQLiteConnection& database,
                                                         QStringList* notices = nullptr);
    // The INSERT statements of every row, joined by CR LF; empty without rows.
    [[nodiscard]] static QString createInsertsForTable(const SQLiteTable& table, SQLiteConnection& database);

    [[nodiscard]] static QString escapeTableName(const QString& name) { return escapeName(name); }
    [[nodiscard]] static QString escapeColumnName(const QString& name) { return escapeName(name); }
    // `name` in backticks, a backtick inside doubled.
    [[nodiscard]] static QString escapeName(const QString& name);
    // A plain word ([A-Za-z_][A-Za-z0-9_]*, no reserved word of MySQL or MariaDB) as it
    // is, anything else escaped.
    [[nodiscard]] static QString nameWhereNeeded(const QString& name);
    [[nodiscard]] static QString columnCSVForTable(const SQLiteTable& table);
    // Whether the type word asks for a size: it contains "char" in any case.
    [[nodiscard]] static bool isTextAffinity(const QString& typeWord);
    // A value as a MySQL literal: NULL, numbers as their text, bytes as X'..', text in
    // single quotes with \\ \' \0 \n \r \Z for backslash, quote, NUL, LF, CR and Ctrl-Z.
    [[nodiscard]] static QString literal(const QVariant& value);

    // The AUTO_INCREMENT a table goes on from: SQLite's counter of an AUTOINCREMENT table
    // (sqlite_sequence) and one; none where SQLite keeps none.
    [[nodiscard]] static std::optional<qint64> nextAutoIncrement(const SQLiteTable& table, SQLiteConnection& database);
    // SQLite's counter of an AUTOINCREMENT table as it stands; none where SQLite keeps none.
    [[nodiscard]] static std::optional<qint64> autoIncrementCounter(const SQLiteTable& table, SQLiteConnection& database);

    // MySQL's default max_allowed_packet (MariaDB's server, and the client of both): no
    // value may be longer, and no statement nearly as long.
    static constexpr qint64 PacketBytes = 16 * 1024 * 1024;
    // The longest statement the dump writes; a row longer is written in pieces.
    static constexpr qint64 StatementBytes = 4 * 1024 * 1024;

private:
    // The bytes MySQL keeps of a text or blob value (0 for others).
    [[nodiscard]] static qint64 storedBytes(const QVariant& value);
    // A text or blob value as literals of at most `mostBytes` bytes each, which CONCAT
    // joins into the value again.
    [[nodiscard]] static QStringList literalPieces(const QVariant& value, qint64 mostBytes);
    // Writes the INSERTs of `table` (each preceded by CR LF but the first), its columns
    // typed `types` (none: unknown); NO on a write failure. A row longer than
    // StatementBytes builds its long values in session variables first, piece by piece; a
    // row with a value longer than PacketBytes is left out. `notices` gets those rows, the
    // infinities written as finite numbers and the negative zeros written as 0.
    static bool writeInserts(const SQLiteTable& table, const MySQLNames& names,
                             const QList<MySQLColumnTypes::Type>& types, SQLiteConnection& database, QIODevice& out,
                             QStringList* notices);
    // Whether two rows of `table` with no NULL in the key's columns hold values that are
    // one in `key` as MySQL compares them (by its prefixes and collations).
    static bool valuesMeet(const SQLiteTable& table, const QList<MySQLColumnTypes::Type>& types,
                           const QStringList& keyColumns, const MySQLColumnTypes::Key& key, SQLiteConnection& database);
};
