#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

class SQLiteConnection;
class SQLiteTable;
class SQLiteTableColumn;
class SQLiteTableForeignKey;

// The column types of a MySQL dump. SQLite keeps any value in any column, MySQL only what
// the column's type holds, and a value that does not fit is refused or, worse, changed
// (1.5 in a DECIMAL without size loads as 2). So the values SQLite holds are read first,
// one pass per table, and:
//
// - a declared type MySQL knows is written as declared, with its size, while every value
//   of the column fits it exactly. Character types are written as VARCHAR (MySQL's CHAR
//   drops trailing blanks) of the larger of the declared size and the longest value, 256
//   without a size. DECIMAL and NUMERIC without a size get (65,30), MySQL's widest, where
//   every value fits in it; with a size, only while every value has no more digits before
//   and after the point than it keeps. Every REAL type is a DOUBLE: SQLite keeps 8 bytes.
//   DATE, DATETIME, TIME, YEAR and BIT only while every value is one (a TIMESTAMP is a
//   DATETIME: MySQL's moves with the session's time zone);
// - an integer type too narrow for the values becomes bigint, a text or blob type too
//   short for them the next longer one;
// - a column without a type, with one MySQL does not know, or whose values do not fit
//   its type (text in a number column, a blob in a text column) gets a type from its
//   values: bigint for integers only, double for numbers, longtext for text only,
//   longblob for anything else;
// - a text that is not UTF-8 counts as a blob: a utf8mb4 column refuses its bytes, which
//   would stop the load, so its column holds bytes (and a notice says so).
//
// A column DEFAULT that is a literal counts as one more value; CURRENT_TIMESTAMP is kept
// for a DATETIME. Other defaults have no MySQL form and are left out.
//
// Keys: MySQL keys at most 3,072 bytes (768 characters of utf8mb4). The bytes of a key
// go first to what its columns hold now, so that every value there is keyed whole where
// the values fit, and what is left is shared evenly. A text or blob column in a primary
// key, a UNIQUE constraint, a unique index or a foreign key becomes a VARCHAR or VARBINARY
// of its share, so that the key holds every value a user may add whole; one whose values
// are longer than an even share stays and is keyed by a prefix that holds them.
//
// Columns linked by a foreign key get one type, as MySQL wants them: integers the widest,
// texts and blobs one size, texts one collation. A column of integers that references
// text becomes text, a text column of integers only that references integers an integer
// (SQLite compares a key in the referenced column's terms).
//
// Collations: SQLite's NOCASE ignores the case of ASCII letters only. A column declared
// with it gets a collation that ignores case but not accents (MariaDB 10.10 and later,
// MySQL 8; older servers, which have none, keep the table's) where every text it holds
// is printable ASCII (with tab and line breaks) and every unique key on it compares it by
// NOCASE too; RTRIM, which ignores trailing blanks, gets MySQL's padding utf8mb4_bin.
// Otherwise the column compares byte for byte, and a notice says so.
//
// A rowid (an INTEGER PRIMARY KEY of a rowid table, without a default) numbers new rows
// as AUTOINCREMENT does: both are AUTO_INCREMENT (numbersRows).
class MySQLColumnTypes
{
public:
    enum class Kind {
        Integer,
        Decimal,
        Real,
        // VARCHAR with a size.
        Characters,
        // VARBINARY with a size.
        Binary,
        // Text and blob types without a size limit a key can take whole.
        Text,
        Blob,
        Other,
    };

    // How text compares: byte for byte, ignoring the case of ASCII letters, or ignoring
    // trailing blanks.
    enum class Collation { Binary, NoCase, RTrim };

    struct Type
    {
        QString text;
        Kind kind = Kind::Other;
        // Integer kinds: the width in bytes (1, 2, 3, 4 or 8).
        int integerBytes = 0;
        // Text kinds: the longest value in characters; blob kinds: in bytes.
        qint64 longest = 0;
        // Characters: the size in characters; Binary: in bytes.
        qint64 capacity = 0;
        // The column's DEFAULT: a value (invalid for NULL), or none.
        std::optional<QVariant> defaultValue;
        // DEFAULT CURRENT_TIMESTAMP.
        bool defaultsToNow = false;
        // Text kinds.
        Collation collation = Collation::Binary;

        // Text compared by a collation.
        [[nodiscard]] bool isText() const;
        // Text or bytes, which a key may take by a prefix.
        [[nodiscard]] bool isString() const;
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
        // Values the declared type does not hold exactly (a DECIMAL's size, a date type).
        qint64 misfits = 0;
        // NULLs.
        qint64 nulls = 0;
        // Texts with a character other than printable ASCII, tab and line breaks; counted
        // only in a column that may compare ignoring case (declared NOCASE, or in a
        // foreign key).
        qint64 unplainTexts = 0;
        // Texts whose bytes are not UTF-8 (among `texts`), which a MySQL text column refuses.
        qint64 undecodedTexts = 0;

        // The same values with the texts that are not UTF-8 counted as blobs.
        [[nodiscard]] Values undecodedAsBlobs() const;
        // Both counted together; a default (`other`) adds no NULL.
        [[nodiscard]] Values with(const Values& other) const;
    };

    // A UNIQUE constraint of a table: the name SQLite gives its index, and its columns.
    struct UniqueConstraint
    {
        QString name;
        QStringList columns;
    };

    MySQLColumnTypes() = default;

    // Reads the values of every table's columns and settles their types.
    [[nodiscard]] static MySQLColumnTypes forTables(const QList<const SQLiteTable*>& tables,
                                                    SQLiteConnection& database);

    // The types of the columns of `table` (one of those given), in column order.
    [[nodiscard]] QList<Type> typesOf(const SQLiteTable& table) const { return m_types.value(&table); }
    // The types of the table named `name` (ignoring case); none when it is not one given.
    [[nodiscard]] QList<Type> typesOfTableNamed(const QString& name) const;
    // The UNIQUE constraints of `table` (one of those given).
    [[nodiscard]] QList<UniqueConstraint> uniqueConstraintsOf(const SQLiteTable& table) const
    {
        return m_uniqueConstraints.value(&table);
    }

    // The type for a column declared as `column` is, holding `values`.
    [[nodiscard]] static Type typeFor(const SQLiteTableColumn& column, const Values& values);
    // What SQLite holds in each column of `table`, in column order; none when it
    // cannot be read (the columns then count as empty).
    [[nodiscard]] static QList<Values> valuesOf(const SQLiteTable& table, SQLiteConnection& database);
    // The UNIQUE constraints SQLite keeps for `table` (those of its CREATE TABLE), in order.
    [[nodiscard]] static QList<UniqueConstraint> readUniqueConstraints(const SQLiteTable& table,
                                                                       SQLiteConnection& database);
    // The columns a foreign key references: those it names, else the referenced table's
    // primary key.
    [[nodiscard]] static QStringList referencedColumns(const SQLiteTableForeignKey& key, SQLiteConnection& database);

    // A key as MySQL takes it.
    struct Key
    {
        // Each column's name written by `written` with, where the key cannot take the
        // column whole within MySQL's 3,072 bytes, the length of its prefix.
        QStringList parts;
        // The columns keyed by a prefix: their names and the prefix's length.
        QList<std::pair<QString, qint64>> prefixes;
        // Whether a value held now is longer than its prefix, so that rows may meet in
        // the key although they differ.
        bool cutsValues = false;
    };
    // The key on the columns `names` of `table` (typed `types`).
    [[nodiscard]] static Key keyOn(const SQLiteTable& table, const QList<Type>& types, const QStringList& names,
                                   const std::function<QString(const QString&)>& written);
    [[nodiscard]] static QStringList keyParts(const SQLiteTable& table, const QList<Type>& types,
                                              const QStringList& names, const std::function<QString(const QString&)>& written)
    {
        return keyOn(table, types, names, written).parts;
    }
    // Whether MySQL takes a foreign key from a column typed `local` to one typed
    // `referenced`; no with the reason otherwise.
    [[nodiscard]] static bool joinable(const Type& local, const Type& referenced, QString* reason);
    // The COLLATE clause of a text column.
    [[nodiscard]] static QString collationClause(Collation collation);

    // Whether the dump writes the primary key of `table` as one: not when a column of it
    // holds NULL (SQLite lets a key other than an INTEGER PRIMARY KEY do so), which MySQL
    // refuses in a primary key; the key is then among the UNIQUE constraints, under the
    // name SQLite gives its index.
    [[nodiscard]] bool writesPrimaryKey(const SQLiteTable& table) const { return !m_nullablePrimaryKeys.contains(&table); }
    // The name SQLite gives the index of the primary key of `table` (one given), under
    // which the key is written where it cannot be one; empty for a table without one.
    [[nodiscard]] QString primaryKeyName(const SQLiteTable& table) const { return m_primaryKeyNames.value(&table); }
    // Whether SQLite numbers the column `column` of `table` (one given) where a row comes
    // without a value: AUTOINCREMENT, or the rowid itself (an INTEGER PRIMARY KEY); the
    // dump makes it AUTO_INCREMENT.
    [[nodiscard]] bool numbersRows(const SQLiteTable& table, qsizetype column) const;
    // Whether the column `column` of `table` (one given), text or bytes in MySQL, holds
    // values of more than one storage class that MySQL may keep as the same bytes: a text
    // or a number beside a blob, a number beside a text.
    [[nodiscard]] bool mixesStorageClasses(const SQLiteTable& table, qsizetype column) const;
    // What the dump cannot keep as SQLite does (defaults, collations, keys made UNIQUE,
    // texts and blobs made shorter for a key), one sentence each naming the table.
    [[nodiscard]] const QStringList& notices() const { return m_notices; }

    // The canonical word of an integer type of `bytes` bytes.
    [[nodiscard]] static QString integerWord(int bytes);
    // The position of the column named `name` in `table`, ignoring case as SQLite does;
    // -1 when there is none.
    [[nodiscard]] static qsizetype columnNamed(const SQLiteTable& table, const QString& name);

private:
    // The keys (primary, unique, foreign and referenced) fit MySQL's key length whole.
    void fitKeys(const QList<const SQLiteTable*>& tables, SQLiteConnection& database);
    // Columns joined by foreign keys among the tables take one type.
    void unifyForeignKeys(const QList<const SQLiteTable*>& tables, SQLiteConnection& database);
    // A column that references another of a different kind or collation takes the other's
    // where its values allow.
    void matchForeignKeys(const QList<const SQLiteTable*>& tables, SQLiteConnection& database);
    // The name of the index SQLite keeps for the primary key of `table`; empty for an
    // INTEGER PRIMARY KEY, which has none.
    [[nodiscard]] static QString primaryKeyIndexName(const SQLiteTable& table, SQLiteConnection& database);
    // The collation of each text column, and the notices of those that cannot keep theirs.
    void settleCollations(const SQLiteTable& table, SQLiteConnection& database);
    // Whether the text column `column` of `table` may compare as `collation`: its values
    // and every unique key on it allow it.
    [[nodiscard]] bool canCompareAs(const SQLiteTable& table, qsizetype column, Collation collation) const;

    QHash<const SQLiteTable*, QList<Type>> m_types;
    QHash<const SQLiteTable*, QList<Values>> m_values;
    QHash<const SQLiteTable*, QList<UniqueConstraint>> m_uniqueConstraints;
    // Per table, per column (lower case): the collations its unique keys compare it by.
    QHash<const SQLiteTable*, QHash<QString, QSet<QString>>> m_keyCollations;
    QSet<const SQLiteTable*> m_nullablePrimaryKeys;
    QHash<const SQLiteTable*, QString> m_primaryKeyNames;
    // Per text or bytes column in a key: the size (in characters or bytes) its keys
    // leave it, as fitKeys shared them.
    QHash<std::pair<const SQLiteTable*, qsizetype>, qint64> m_keyShares;
    // The column of each table that is its rowid.
    QHash<const SQLiteTable*, qsizetype> m_rowIds;
    QStringList m_notices;
};
