#pragma once

#include "SQLitePragmaSwitch.h"
#include "SQLiteSavepoint.h"
#include "SQLiteSchemaHealth.h"
#include "VTError.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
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
        // Of the temporary schema.
        bool temporary = false;
    };

    // Starts: reads what the views and triggers answer and what the schema stores. With
    // `scopeTables`, only the objects an edit of these tables can change are read
    // (SQLiteSchemaHealth::objectsNaming): the rehearsal then takes the time of what the
    // edit touches, not of the whole schema.
    explicit SQLiteSchemaRehearsal(SQLiteConnection& database, const QStringList& scopeTables = {},
                                   const std::optional<QList<SQLiteSchemaHealth::ObjectName>>& naming = std::nullopt);
    // A rehearsal of an edit of `tables`, on a private in-memory copy of what such an edit
    // can touch where one can be made: the tables, the views, triggers and tables whose
    // text names them (SQLiteSchemaHealth::objectsNaming), the indexes of the tables, and
    // the tables and views those texts read. SQLite's ALTER TABLE then reads and checks
    // that small schema instead of the whole one, so the rehearsal takes milliseconds
    // however large the schema. The copy is refused, and the rehearsal made on the
    // database itself with the same scope, when one of those objects cannot be made
    // again in the copy, compiles there otherwise than in the database, or when they are
    // too many for a copy to be worth it. Run the edit's statements on database().
    // `naming`, when given, is what objectsNaming answered for `tables` just before.
    [[nodiscard]] static std::unique_ptr<SQLiteSchemaRehearsal>
    start(SQLiteConnection& database, const QStringList& tables,
          const std::optional<QList<SQLiteSchemaHealth::ObjectName>>& naming = std::nullopt);
    ~SQLiteSchemaRehearsal();
    SQLiteSchemaRehearsal(const SQLiteSchemaRehearsal&) = delete;
    SQLiteSchemaRehearsal& operator=(const SQLiteSchemaRehearsal&) = delete;

    // Where the rehearsal's statements run: the database, or its private copy.
    [[nodiscard]] SQLiteConnection& database() const { return m_database; }
    [[nodiscard]] bool onPrivateCopy() const { return m_copy != nullptr; }

    // False when the savepoint could not start (the reason in error()).
    [[nodiscard]] bool isActive() const { return m_savepoint && m_savepoint->isActive(); }
    [[nodiscard]] const VTError& error() const { return m_savepoint->error(); }
    // The views and triggers as they answered before the rehearsal.
    [[nodiscard]] const SQLiteSchemaHealth& before() const { return m_before; }

    // The views, triggers and tables whose stored text differs now from what it was, those
    // of the temporary schema included, in schema order (an object made or dropped since
    // does not count).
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
        bool temporary = false;
    };
    [[nodiscard]] QList<Stored> stored() const;
    // On `copy`, whose views and triggers answer as `before` tells.
    SQLiteSchemaRehearsal(std::shared_ptr<SQLiteConnection> copy, SQLiteSchemaHealth before);
    // The copy, and in `health` what its views and triggers answer.
    [[nodiscard]] static std::shared_ptr<SQLiteConnection>
    privateCopy(SQLiteConnection& database, const QStringList& tables,
                const QList<SQLiteSchemaHealth::ObjectName>& scope, SQLiteSchemaHealth* health);

    // The private copy, when the rehearsal runs on one; it outlives the savepoint.
    std::shared_ptr<SQLiteConnection> m_copy;
    SQLiteConnection& m_database;
    SQLitePragmaSwitch m_foreignKeys;
    // Made after enforcement is off, undone before it is put back.
    std::optional<SQLiteSavepoint> m_savepoint;
    std::optional<QList<SQLiteSchemaHealth::ObjectName>> m_scope;
    SQLiteSchemaHealth m_before;
    QList<Stored> m_storedBefore;
};
