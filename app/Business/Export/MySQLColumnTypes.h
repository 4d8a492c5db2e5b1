#pragma once

#include <QHash>
#include <QList>
#include <QString>

class SQLiteConnection;
class SQLiteTable;
class SQLiteTableColumn;

// The column types of a MySQL dump. SQLite keeps any value in any column, MySQL only what
// the column's type holds, and a value that does not fit is refused or, worse, changed
// (1.5 in a DECIMAL without size loads as 2). So the values SQLite holds are read first,
// one pass per table, and:
//
// - a declared type MySQL knows is written as declared, with its size, while every value
//   of the column fits it. Character types without a size get the larger of 256 and the
//   longest value; a declared size shorter than the longest value grows to it (a CHAR of
//   more than 255 characters, MySQL's most, is a VARCHAR). DECIMAL and NUMERIC without a
//   size get (65,30), MySQL's widest, where every value fits in it;
// - an integer type too narrow for the values becomes bigint, a text or blob type too
//   short for them the next longer one;
// - a column without a type, with one MySQL does not know, or whose values do not fit
//   its kind (text in a number column, a blob in a text column) gets a type from its
//   values: bigint for integers only, double for numbers, longtext for text only,
//   longblob for anything else.
//
// Integer columns linked by a foreign key get one width, since MySQL refuses a key
// between integers of different sizes.
class MySQLColumnTypes
{
public:
    enum class Kind {
        Integer,
        Decimal,
        Real,
        // Character types with a size: char, varchar.
        Characters,
        // Text and blob types without a size limit a key can take whole.
        Text,
        Blob,
        Other,
    };

    struct Type
    {
        QString text;
        Kind kind = Kind::Other;
        // Integer kinds: the width in bytes (1, 2, 3, 4 or 8).
        int integerBytes = 0;
        // Text kinds: the longest value in characters; blob kinds: in bytes.
        qint64 longest = 0;
    };

    // What SQLite holds in one column.
    struct Values
    {
        qint64 integers = 0;
        qint64 reals = 0;
        qint64 texts = 0;
        qint64 blobs = 0;
        qint64 smallestInteger = 0;
        qint64 largestInteger = 0;
        // Of the reals other than zero, the largest and smallest magnitudes.
        double largestReal = 0;
        double smallestReal = 0;
        // In characters (bytes for blobs) and in bytes.
        qint64 longestText = 0;
        qint64 longestBytes = 0;
    };

    MySQLColumnTypes() = default;

    // Reads the values of every table's columns and settles their types.
    [[nodiscard]] static MySQLColumnTypes forTables(const QList<const SQLiteTable*>& tables,
                                                    SQLiteConnection& database);

    // The types of the columns of `table` (one of those given), in column order.
    [[nodiscard]] QList<Type> typesOf(const SQLiteTable& table) const { return m_types.value(&table); }

    // The type for a column declared as `column` is, holding `values`.
    [[nodiscard]] static Type typeFor(const SQLiteTableColumn& column, const Values& values);
    // What SQLite holds in each column of `table`, in column order; none when it
    // cannot be read (the columns then count as empty).
    [[nodiscard]] static QList<Values> valuesOf(const SQLiteTable& table, SQLiteConnection& database);

    // The canonical word of an integer type of `bytes` bytes.
    [[nodiscard]] static QString integerWord(int bytes);
    // The position of the column named `name` in `table`, ignoring case as SQLite does;
    // -1 when there is none.
    [[nodiscard]] static qsizetype columnNamed(const SQLiteTable& table, const QString& name);

private:
    // Integer columns joined by foreign keys among the tables take the widest width.
    void unifyForeignKeys(const QList<const SQLiteTable*>& tables);

    QHash<const SQLiteTable*, QList<Type>> m_types;
};
