#pragma once

#include "VTError.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

class SQLiteConnection;

// What a schema edit must leave as it found it, read so that its cost grows with the
// schema and with the tables the edit touched, never with the whole file:
// - whether every view and trigger of the main schema compiles. A view compiles when
//   "SELECT * FROM view LIMIT 0" prepares; a trigger when the INSERT, UPDATE and DELETE
//   of its table (or view) prepare with it as they do without it. An UPDATE OF trigger
//   whose columns the table no longer has is compiled without its column list, so a
//   body naming a dropped column is found. Nothing is ever run to its end, and what is
//   changed to compile a trigger is undone in a savepoint. Each is compiled as SQLite's
//   ALTER TABLE checks the schema, a double-quoted text read only as a name, and only
//   when that fails again with such a text read as a string, as statements read it.
// - the table checks (TableChecks): PRAGMA quick_check of the tables whose rows an edit
//   wrote, and PRAGMA foreign_key_check of the edited tables and of the tables whose keys
//   point at them.
class SQLiteSchemaHealth
{
public:
    // The domain and code of a failed check: userInfo "object" names the object.
    static inline const QString ErrorDomain = QStringLiteral("SQLiteRebuild");
    static constexpr int BrokenObjectErrorCode = 304;
    static constexpr int ChangedCheckErrorCode = 305;

    struct ObjectName
    {
        QString type;
        QString name;
        friend bool operator==(const ObjectName&, const ObjectName&) = default;
    };

    struct ObjectState
    {
        QString type; // "view" or "trigger"
        QString name;
        QString tableName;
        QString sql;
        // SQLite's error when the object does not compile; empty when it does.
        QString error;
        // Whether it is of the temporary schema.
        bool temporary = false;
        // SQLite's error when it compiles only with a double-quoted text that names
        // nothing read as a string ("x" for 'x'), as SQLite's ALTER TABLE does not read
        // it; empty when it compiles without. An object that compiled so and then
        // compiles only by reading such a text as a string lost the column it named.
        QString strictError;
    };

    // One row of foreign_key_check: the table whose row breaks a key and the table the key
    // points at; a check that cannot run (a key without a unique parent key) gives the
    // checked table and SQLite's error.
    struct KeyViolation
    {
        QString table;
        QString parent;
        QString error;
        friend bool operator==(const KeyViolation&, const KeyViolation&) = default;
    };

    // The answers of the checks of some tables.
    struct TableChecks
    {
        // quick_check's lines of each table that did not answer "ok", by table name.
        QMap<QString, QStringList> integrity;
        QList<KeyViolation> keyViolations;
        [[nodiscard]] bool isClean() const { return integrity.isEmpty() && keyViolations.isEmpty(); }
    };

    // Every view and trigger of the main and temporary schemas, and whether each compiles.
    [[nodiscard]] static SQLiteSchemaHealth read(SQLiteConnection& database);
    // Only the views and triggers named in `scope` (type and name, as objectsNaming
    // gives them): what an edit of the tables the scope was found for can change.
    [[nodiscard]] static SQLiteSchemaHealth read(SQLiteConnection& database, const QList<ObjectName>& scope);

    // The objects that depend on one of `tables`: only they can be changed or broken by an
    // edit of `tables`. The views and triggers of the main and temporary schemas whose
    // text names one of them (as SQLite reads names: any letter case, bare, "x", [x], `x`
    // or 'x'), and those whose text names such a view, and so on; of these, those that
    // SQLite, preparing them without running anything, finds reading or writing none of
    // `tables` through anything they use are left out. Then the tables whose foreign keys
    // point at one of `tables`.
    // The answer for the same connection, tables and unchanged schema is the last one's.
    [[nodiscard]] static QList<ObjectName> objectsNaming(SQLiteConnection& database, const QStringList& tables);
    // The name with its ASCII letters in lower case, as SQLite's lower() gives it and as
    // SQLite compares names: the key a scope is matched by, in SQL and here alike.
    [[nodiscard]] static QString foldedName(const QString& name);
    // The statement that makes a view or trigger again from its stored text: SQLite
    // stores "CREATE TRIGGER ..." and "CREATE VIEW ..." for the temporary schema's too,
    // which would make them in the main schema.
    [[nodiscard]] static QString creationStatement(const QString& sql, bool temporary);
    // The columns a trigger's UPDATE OF list names, as written; none for any other trigger.
    [[nodiscard]] static QStringList updateOfColumns(const QString& triggerSql);
    // Whether the read covers the object of that type and name.
    [[nodiscard]] bool covers(const QString& type, const QString& name) const;
    // Whether the read is of the whole schema.
    [[nodiscard]] bool isWhole() const { return m_whole; }

    [[nodiscard]] const QList<ObjectState>& objects() const { return m_objects; }
    [[nodiscard]] const ObjectState* object(const QString& type, const QString& name) const;
    // The objects that do not compile, in schema order.
    [[nodiscard]] QList<ObjectState> brokenObjects() const;

    // The objects that compiled in `before` and do not in `after` (an object no longer
    // there does not count), and those that compiled without reading a double-quoted
    // text as a string and now need to (its `error` then says why), in schema order.
    [[nodiscard]] static QList<ObjectState> newlyBroken(const SQLiteSchemaHealth& before,
                                                       const SQLiteSchemaHealth& after);
    // Whether no view or trigger is newly broken; when one is, `error` names the first
    // object and SQLite's error.
    [[nodiscard]] static bool objectsHold(const SQLiteSchemaHealth& before, const SQLiteSchemaHealth& after,
                                          VTError* error);

    // quick_check of each table of `rewrittenTables`; foreign_key_check of each table of
    // `keyedTables` and of every table whose foreign keys point at one of them.
    [[nodiscard]] static TableChecks checkTables(SQLiteConnection& database, const QStringList& rewrittenTables,
                                                 const QStringList& keyedTables);
    // Whether `after` holds no fault that `before` did not: a table whose quick check
    // answered "ok" still does, and no key violation is new (counted by the table that
    // breaks the key and the table it points at). `renamed` maps the names of tables in
    // `before` to their names in `after`. When not, `error` says what is new.
    [[nodiscard]] static bool checksHold(const TableChecks& before, const TableChecks& after,
                                         const QMap<QString, QString>& renamed, VTError* error);

    // The tables whose foreign keys point at `table` (compared as SQLite compares names),
    // `table` itself included when it references itself.
    [[nodiscard]] static QStringList referencingTables(SQLiteConnection& database, const QString& table);

    // What a look-up learnt from the statements it prepared, which a read of the same
    // schema after it need not prepare again (defined with the reads).
    struct Prepared;

private:
    // objectsNaming, worked out; what it prepares lands in `prepared`.
    [[nodiscard]] static QList<ObjectName> objectsNamingInSchema(SQLiteConnection& database,
                                                                 const QStringList& tables, Prepared* prepared);
    [[nodiscard]] static SQLiteSchemaHealth readObjects(SQLiteConnection& database, const QList<ObjectName>* scope,
                                                        const Prepared* prepared = nullptr);

    QList<ObjectState> m_objects;
    bool m_whole = true;
};
