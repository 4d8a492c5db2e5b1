#pragma once

#include "SQLitePragmaSwitch.h"
#include "SQLiteSavepoint.h"
#include "SQLiteSchemaHealth.h"
#include "VTError.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class SQLiteConnection;

// A trial run of a schema edit, to tell the user beforehand what it does to the other
// objects of the schema: while it lives, statements run inside a savepoint (foreign-key
// enforcement switched off when the connection is outside a transaction), and when it
// goes everything is undone, the file byte for byte as it was. A rehearsal touches the
// schema only, never rows, so it takes the time of the schema whatever the tables hold.
class SQLiteSchemaRehearsal
{
public:
    // An object of the schema whose stored text the rehearsal changed.
    struct Rewrite
    {
        QString type; // "view", "trigger" or "table"
        QString name;
        QString tableName;
        QString before;
        QString after;
    };

    // Starts: reads what the views and triggers answer and what the schema stores. With
    // `scopeTables`, only the objects an edit of these tables can change are read
    // (SQLiteSchemaHealth::objectsNaming): the rehearsal then takes the time of what the
    // edit touches, not of the whole schema.
    explicit SQLiteSchemaRehearsal(SQLiteConnection& database, const QStringList& scopeTables = {});
    ~SQLiteSchemaRehearsal();
    SQLiteSchemaRehearsal(const SQLiteSchemaRehearsal&) = delete;
    SQLiteSchemaRehearsal& operator=(const SQLiteSchemaRehearsal&) = delete;

    // False when the savepoint could not start (the reason in error()).
    [[nodiscard]] bool isActive() const { return m_savepoint && m_savepoint->isActive(); }
    [[nodiscard]] const VTError& error() const { return m_savepoint->error(); }
    // The views and triggers as they answered before the rehearsal.
    [[nodiscard]] const SQLiteSchemaHealth& before() const { return m_before; }

    // The views, triggers and tables whose stored text differs now from what it was, in
    // schema order (an object made or dropped since does not count).
    [[nodiscard]] QList<Rewrite> rewrites() const;
    // The views and triggers that compiled before and do not now.
    [[nodiscard]] QList<SQLiteSchemaHealth::ObjectState> newlyBroken() const;

private:
    struct Stored
    {
        QString type;
        QString name;
        QString tableName;
        QString sql;
    };
    [[nodiscard]] QList<Stored> stored() const;

    SQLiteConnection& m_database;
    SQLitePragmaSwitch m_foreignKeys;
    // Made after enforcement is off, undone before it is put back.
    std::optional<SQLiteSavepoint> m_savepoint;
    std::optional<QList<SQLiteSchemaHealth::ObjectName>> m_scope;
    SQLiteSchemaHealth m_before;
    QList<Stored> m_storedBefore;
};
