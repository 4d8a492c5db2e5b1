#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <random>

class SQLiteConnection;

// Random SQLite tables, from a seed, with the names a MySQL dump finds hardest: reserved
// words of MySQL and MariaDB, quotes and backticks, blanks, tabs, line breaks and other
// control characters at either end, letters beyond ASCII and their other case (é and É,
// which SQLite tells apart), names of 64, 65 and 200 characters, empty names, characters
// beyond the Basic Multilingual Plane, and references that spell a name in another ASCII
// case. Each table gets columns of random declared types (and collations), a primary key
// of none, a rowid, one column or several, UNIQUE constraints, indexes and foreign keys
// to tables before it or itself, and a few rows of values of any type; with Extras, texts
// that are not UTF-8 and AUTOINCREMENT counters at the edges of the integer types too.
class MySQLDumpSchemaGenerator
{
public:
    struct Column
    {
        QString name;
        QString declaration;
    };
    struct Index
    {
        QString name;
        QStringList columns;
        bool unique = false;
    };
    struct ForeignKey
    {
        QStringList columns;
        // As the key spells it.
        QString target;
        // None: the target's primary key.
        QStringList targetColumns;
    };
    struct Table
    {
        QString name;
        QList<Column> columns;
        QStringList primaryKey;
        // The primary key is the rowid (a single INTEGER PRIMARY KEY).
        bool rowId = false;
        bool withoutRowId = false;
        QList<QStringList> uniques;
        QList<Index> indexes;
        QList<ForeignKey> foreignKeys;
        QList<QVariantList> rows;
        // The rowid is AUTOINCREMENT, and SQLite's counter (sqlite_sequence) is set to this.
        bool autoIncrement = false;
        qint64 counter = 0;
    };

    // What a generation adds to the tables above, each off unless asked for (so that a
    // seed makes the same tables as before they were added).
    struct Extras
    {
        // Texts that are not UTF-8 among the values of every column type.
        bool undecodedTexts = false;
        // AUTOINCREMENT rowids with counters at the edges of every integer type.
        bool counters = false;
    };

    // `count` tables from `seed`.
    [[nodiscard]] static QList<Table> generate(quint64 seed, int count);
    [[nodiscard]] static QList<Table> generate(quint64 seed, int count, Extras extras);
    // The CREATE statements of a table and its indexes.
    [[nodiscard]] static QStringList createStatements(const Table& table);
    // Makes the tables in `database` and fills them (rows that break a key are left out);
    // false with the reason in `problem`.
    static bool create(SQLiteConnection& database, const QList<Table>& tables, QString* problem);
    // The tables as an SQL script, values as literals, names with their control
    // characters escaped for reading (a case as it is printed).
    [[nodiscard]] static QString describe(const QList<Table>& tables);

private:
    MySQLDumpSchemaGenerator(quint64 seed, Extras extras) : m_random(seed), m_extras(extras) { }

    [[nodiscard]] Table table(const QList<Table>& before);
    // A new name, none of `taken` to SQLite (which lowers ASCII letters only).
    [[nodiscard]] QString name(const QStringList& taken);
    [[nodiscard]] QString plainName();
    [[nodiscard]] QVariant value(const QString& declaration);
    [[nodiscard]] int below(int bound);
    [[nodiscard]] bool chance(int percent) { return below(100) < percent; }
    template<typename T>
    [[nodiscard]] const T& pick(const QList<T>& list)
    {
        return list.at(below(int(list.size())));
    }

    std::mt19937_64 m_random;
    Extras m_extras;
};
