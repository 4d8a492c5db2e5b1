#pragma once

#include "MySQLColumnTypes.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

class SQLiteTable;

// The names a MySQL dump gives tables, columns, indexes (UNIQUE constraints, which have
// none in SQLite, are named as SQLite names their indexes) and foreign-key constraints.
// MySQL refuses names SQLite takes: empty, longer than 64 characters, ending in a blank,
// a tab or a line break (LF, VT, FF, CR), holding U+0000 or a character beyond the Basic
// Multilingual Plane, and an index named PRIMARY; and a name holding CR LF would load as
// another, the standard client dropping its CR. SQLite tells names apart unless they
// differ only in the case of ASCII letters, MySQL compares columns and indexes (and,
// on some servers, tables) ignoring the case of every letter: of two SQLite names that
// are one to MySQL (é and É) the first stays and the other is refused. A refused name is
// written as its first characters (those MySQL refuses and the CR of a CR LF replaced by
// "_", trailing blanks dropped), "_" and eight hexadecimal digits of the SHA-1 of the whole name's UTF-8, 64
// characters at most. Every other name stays as it is, and each renaming is told in a
// notice naming its table.
//
// The mapping depends only on the names: within one namespace (the tables of the dump;
// the columns of one table; the indexes of one table) the names that stay are taken
// first, then the mapped ones in order, and a mapped name already taken (as MySQL
// compares names) is made again from the name followed by "#2", "#3" and so on, so no
// two names ever meet.
//
// A foreign key is named as MySQL would name it, "<table>_ibfk_<n>" (n its place among
// the table's keys, from 1), but MySQL's own name is longer than it takes for a table
// name of more than 57 characters: a name too long, or one another key or an index of
// the table already has, is shortened as above. Constraint names are one namespace for
// the whole dump, as they are for a MySQL database.
class MySQLNames
{
public:
    MySQLNames() = default;

    // The names of `tables`, their columns, indexes and UNIQUE constraints (from `types`,
    // where it has them), and of the tables their foreign keys reference.
    [[nodiscard]] static MySQLNames forTables(const QList<const SQLiteTable*>& tables, const MySQLColumnTypes& types);

    // The MySQL names, without backticks; a name not known here as mapped for itself.
    [[nodiscard]] QString table(const QString& name) const;
    [[nodiscard]] QString column(const QString& table, const QString& name) const;
    [[nodiscard]] QStringList columns(const QString& table, const QStringList& names) const;
    [[nodiscard]] QString index(const QString& table, const QString& name) const;
    // The constraint name of the foreign key at `position` (from 0) of `table`.
    [[nodiscard]] QString foreignKey(const QString& table, qsizetype position) const;

    // Whether MySQL takes `name` as it is (an index name also must not be PRIMARY).
    [[nodiscard]] static bool isAccepted(const QString& name, bool isIndex = false);
    // A name as SQLite tells names apart: ASCII letters in lower case.
    [[nodiscard]] static QString sqliteKey(const QString& name);
    // A name as MySQL may tell names apart, or fewer apart: every letter lowered and case
    // folded, so that names with one key may be one name to MySQL.
    [[nodiscard]] static QString mysqlKey(const QString& name);
    // The renamings, one sentence each naming the table.
    [[nodiscard]] const QStringList& notices() const { return m_notices; }
    // Whether MySQL or MariaDB reads `word` (any case) as a reserved word where a name
    // may stand, so that the name must be quoted there; also a charset introducer
    // (_latin1, _binary, ...): every word that starts with "_".
    [[nodiscard]] static bool isReservedWord(const QString& word);
    // The most characters of a MySQL name.
    static constexpr qsizetype LongestName = 64;

private:
    // One namespace: each SQLite name (sqliteKey) to its MySQL name.
    struct Space
    {
        QHash<QString, QString> names;
        // Taken in MySQL (mysqlKey).
        QSet<QString> taken;
    };
    // Maps the `names` of one namespace of `table` (none: the tables themselves); `what`
    // words a renaming of a column or an index for its notice ("%1" the SQLite name, "%2"
    // the MySQL one, "%3" why MySQL takes no such name), none for no notice.
    void map(Space& space, const QStringList& names, bool areIndexes, const QString& table, const QString& what);
    [[nodiscard]] static QString lookUp(const Space& space, const QString& name);

    Space m_tables;
    QHash<QString, Space> m_columns;
    QHash<QString, Space> m_indexes;
    // Each table (sqliteKey) to its foreign keys' constraint names, in order.
    QHash<QString, QStringList> m_foreignKeys;
    QStringList m_notices;
};
