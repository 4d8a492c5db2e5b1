#pragma once
// What a file holds, as facts to compare, each read from SQLite (PRAGMA table_xinfo,
// index_list, index_xinfo, foreign_key_list, table_list, sqlite3_table_column_metadata) or,
// for what no PRAGMA shows (CHECKs, generated columns, deferrability), from the CREATE text in
// normal form: every table's columns, kind, keys, constraints and rows with their storage
// classes (as a sorted multiset: rowids of tables without an INTEGER PRIMARY KEY are not
// the user's); every index (its text, columns, uniqueness, partial clause); every view's
// text, column names and rows; every trigger's text and whether it compiles; the temp
// triggers' texts; integrity_check, foreign_key_check and user_version.
//
// Keys read like `table "t": rows` so that a difference says where it is.

#include <QMap>
#include <QString>
#include <QStringList>

namespace SchemaEditOracle {

using Facts = QMap<QString, QString>;

class SchemaEditSnapshot
{
public:
    static Facts facts(const QString& path, const QStringList& tempSchema);
    // The rows of every table, by the same keys as facts().
    static Facts rows(const QString& path);

    // One line per key that differs: missing, extra or different, expected first.
    static QStringList differences(const Facts& expected, const Facts& actual);

    // The key of an object's own fact ("view", "trigger", "index", "table", "temp trigger").
    static QString key(const QString& type, const QString& name);
};

} // namespace SchemaEditOracle
