#pragma once

#include "VTError.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <atomic>
#include <optional>

// Reads a Microsoft Access file through libmdb and writes it out as one SQLite script
// of DROP, CREATE and INSERT statements. Nothing is ever written to the Access file.
//
// The helper keeps no open handle: every operation opens the file by its path, reads
// what it needs and closes it again before it returns, so a helper can be made on one
// thread and used on another. libmdb formats numbers and dates with the locale of the
// calling thread; every read runs in the C locale, so what a conversion produces does
// not depend on the user's locale. Dates are read as "YYYY-MM-DD HH:MM:SS", the form
// SQLite's date functions read, with the full year.
//
// Everything taken from the file (table and column names, cell values) reaches the
// script quoted: names by the identifier rule, values as literals that SQLite reads back
// as the same text or bytes. No name or value can end a statement or add one.
class AccessHelper
{
public:
    // libmdb's column type codes that the type map knows.
    enum ColumnType {
        BoolType = 1,
        ByteType = 2,
        IntType = 3,
        LongIntType = 4,
        MoneyType = 5,
        FloatType = 6,
        DoubleType = 7,
        DateTimeType = 8,
        BinaryType = 9,
        TextType = 10,
        OLEType = 11,
        MemoType = 12,
        RepIDType = 15,
        NumericType = 16,
    };

    // One column of a table as libmdb describes it.
    struct ColumnDefinition
    {
        QString name;
        int type = 0;
        int size = 0;
    };

    // The contents of one table: the column names in table order and the rows, each a
    // list of cell values in column order. A cell is a string, bytes (OLE columns) or an
    // invalid QVariant for NULL.
    struct TableContents
    {
        QStringList columns;
        QList<QVariantList> rows;
    };

    // The domain of the errors of reading an Access file.
    static inline const QString ErrorDomain = QStringLiteral("com.veltrano.tabulo.access");

    explicit AccessHelper(QString path = QString());

    [[nodiscard]] const QString& path() const { return m_path; }
    void setPath(const QString& path) { m_path = path; }

    // Whether libmdb opens the file (read-only) and reads its catalogue of tables; the
    // handle is released at once.
    [[nodiscard]] static bool isFileMDB(const QString& path);

    // The names of the file's tables in catalogue order, the Access system tables
    // (names beginning with "MSys") left out, as are names that are not valid UTF-8.
    // None when the file cannot be opened.
    [[nodiscard]] std::optional<QStringList> tableNames() const;

    // The whole conversion script: for each table its DROP and CREATE text followed by
    // one INSERT line per row, the tables' texts joined by an empty line; the empty script
    // for a file without tables. A file that cannot be read, or a table whose rows cannot
    // be read, gives the empty script with the reason in `error`. When `cancelled` becomes
    // true the script is left unfinished between two tables (the caller discards it).
    [[nodiscard]] QString createSQLiteScript(VTError* error = nullptr,
                                             const std::atomic<bool>* cancelled = nullptr) const;

    // The DROP and/or CREATE text of one table; empty when the file has no such table
    // (system tables included) or cannot be opened.
    [[nodiscard]] QString schemaForTable(const QString& tableName, bool includeDrops, bool includeCreates) const;
    // The same with MySQL's type names and quoting (nothing converts to MySQL yet).
    [[nodiscard]] QString mySqlSchemaForTable(const QString& tableName, bool includeDrops, bool includeCreates) const;

    // The contents of one table; none when the file cannot be opened or has no such
    // table.
    [[nodiscard]] std::optional<TableContents> dataForTable(const QString& tableName) const;

    // The declared type of a libmdb column type for export type 0 ("unknown" for a code
    // the map does not know); a null string for any other export type.
    [[nodiscard]] static QString stringForColumnIndex(int columnType, int exportType = 0);
    // The MySQL names of the same map.
    [[nodiscard]] static QString mysqlStringForColumnIndex(int columnType, int exportType = 0);

    // Logs what the file holds: every catalogue entry with its type and flags.
    void logInfo() const;

    // The pure steps of a conversion, each on values read from the file ----------------

    // The CREATE and DROP text of a table from its column definitions, names quoted by
    // SQLite's identifier rule. Each line ends in CR LF; a column's size follows its type
    // as " (n)" whenever it is not 0.
    [[nodiscard]] static QString schemaText(const QString& tableName, const QList<ColumnDefinition>& columns,
                                            bool includeDrops, bool includeCreates);
    // The MySQL form: names in backticks, MySQL's type names, no size after "int",
    // "datetime", "float" and "double".
    [[nodiscard]] static QString mySqlSchemaText(const QString& tableName, const QList<ColumnDefinition>& columns,
                                                 bool includeDrops, bool includeCreates);

    // One INSERT line of a table: "INSERT INTO <name> VALUES(<values>);" and CR LF.
    [[nodiscard]] static QString insertStatement(const QString& tableName, const QVariantList& row);
    // A cell value as an SQL literal: NULL, X'..' for bytes, and every other value as a
    // quoted text that keeps its line breaks and NUL characters as they are.
    [[nodiscard]] static QString sqlLiteral(const QVariant& value);

    // The cell value of a column that is not OLE, from the text libmdb bound for it. The
    // text is read as UTF-8 (as Latin-1 when it is not valid UTF-8). Text, memo and date
    // columns keep it; every other type keeps the number it names, read in the C
    // locale and written back as a plain decimal text, or NULL when it names none. No
    // text at all is NULL.
    [[nodiscard]] static QVariant cellValue(int columnType, const QByteArray& boundText);
    // A whole number or a decimal (with an optional exponent) in the C locale, written as
    // plain decimal text without an exponent: 64-bit integers exactly, other numbers by
    // the shortest digits that name the same double. None for any other text,
    // infinities and NaN included.
    [[nodiscard]] static std::optional<QString> decimalText(const QString& text);

    // The cell value of an OLE column: the embedded payload of the Access OLE object
    // held in `value`, or the whole value when it does not hold one whose every offset and
    // length lies inside it. An empty value is NULL.
    [[nodiscard]] static QVariant oleCellValue(const QByteArray& value);
    // The payload alone; none when the value's header does not fit in its bytes.
    [[nodiscard]] static std::optional<QByteArray> olePayload(const QByteArray& value);

    // A name read from the file: UTF-8, or Latin-1 when the bytes are not valid UTF-8.
    [[nodiscard]] static QString decodeName(const QByteArray& bytes);

private:
    // The columns of the user table `tableName`; none when the file cannot be opened or
    // has no such table.
    [[nodiscard]] std::optional<QList<ColumnDefinition>> columnsOfTable(const QString& tableName) const;

    QString m_path;
};
