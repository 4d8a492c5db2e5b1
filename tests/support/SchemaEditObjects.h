#pragma once
// The oracle's own lookups of schema objects, written from SQLite's rules and nothing else:
// the indexes and triggers of a table are found by `tbl_name` compared as SQLite compares
// names (ASCII letters folded: a trigger keeps the ON clause's spelling there, 'PARENT' for
// table parent, `it's` for ON 'it''s'), in main and in temp. Whether a view or a trigger
// still compiles is asked of SQLite by preparing what would run it.

#include <QList>
#include <QMap>
#include <QString>

namespace SchemaEditOracle {

class SchemaEditDatabase;

struct SchemaObject
{
    QString schema; // "main" or "temp"
    QString type;   // "table", "index", "view", "trigger"
    QString name;
    QString table; // tbl_name as SQLite stored it
    QString sql;
    QString key() const { return schema + u' ' + type + u' ' + name; }
};

class SchemaEditObjects
{
public:
    // Every object of `schema` with a CREATE text, in the order they were made.
    static QList<SchemaObject> all(SchemaEditDatabase& db, const QString& schema = QStringLiteral("main"));
    // An object known only by its CREATE text (the temp schema a driver reports): its type,
    // name and, for an index or trigger, the table its ON clause names.
    static SchemaObject fromSql(const QString& schema, const QString& sql);
    // The indexes and triggers that belong to `table`, main and temp.
    static QList<SchemaObject> ofTable(SchemaEditDatabase& db, const QString& table);
    // The statement that makes the object again in its own schema. SQLite keeps the text of a
    // TEMP trigger, view or table without the word TEMP, so that text run as it stands makes
    // the object in main; here TEMP is put back after CREATE. (An index needs no word: it
    // goes where its table is.)
    static QString createStatement(const SchemaObject& object);
    // Why the view or trigger does not compile, or empty when it does. A trigger is tried
    // alone: the other triggers of its table are set aside inside a savepoint.
    static QString problem(SchemaEditDatabase& db, const SchemaObject& object);
    // problem() of every view and trigger, main and temp, by key(); only those with one.
    static QMap<QString, QString> problems(SchemaEditDatabase& db);

    // The columns a statement may write, as PRAGMA table_xinfo lists them (generated ones left out).
    static QStringList writableColumns(SchemaEditDatabase& db, const QString& table);
};

} // namespace SchemaEditOracle
