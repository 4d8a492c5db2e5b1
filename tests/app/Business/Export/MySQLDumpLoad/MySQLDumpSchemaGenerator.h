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
// to tables before it or itself, and a few rows of values of any type.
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
    };

    // `count` tables from `seed`.
    [[nodiscard]] static QList<Table> generate(quint64 seed, int count);
    // The CREATE statements of a table and its indexes.
    [[nodiscard]] static QStringList createStatements(const Table& table);
    // Makes the tables in `database` and fills them (rows that break a key are left out);
    // false with the reason in `problem`.
    static bool create(SQLiteConnection& database, const QList<Table>& tables, QString* problem);
    // The tables as an SQL script, values as literals, names with their control
    // characters escaped for reading (a case as it is printed).
    [[nodiscard]] static QString describe(const QList<Table>& tables);

private:
    explicit MySQLDumpSchemaGenerator(quint64 seed) : m_random(seed) { }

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
};
