#pragma once

#include "SQLObject.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

class SQLiteResultCursor;

// One trigger of a table, kept as its name and its whole CREATE TRIGGER statement.
class SQLiteTableTrigger : public SQLObject
{
public:
    // The change a trigger fires on.
    enum class Event { Insert, Update, Delete };

    // The first run of non-blanks after CREATE TRIGGER, quotes included; none when the
    // text does not start that way (CREATE TEMP TRIGGER included).
    [[nodiscard]] static std::optional<QString> triggerNameFromSQL(const QString& sql);
    // The first run of non-blanks after the first blank-delimited ON of the trigger's text.
    [[nodiscard]] static std::optional<QString> tableNameFromTrigger(const SQLiteTableTrigger& trigger);
    // One trigger per row of a cursor over the columns "name" and "sql", in row order.
    [[nodiscard]] static QList<std::shared_ptr<SQLiteTableTrigger>> triggersFromResultSet(SQLiteResultCursor& cursor);

    // The change an INSTEAD OF trigger stands in for; none for a BEFORE or AFTER trigger,
    // or a text that does not read as a trigger.
    [[nodiscard]] std::optional<Event> insteadOfEvent() const;

    [[nodiscard]] std::shared_ptr<SQLiteTableTrigger> copyTrigger() const;
    // The statement that re-creates the trigger (in the temporary schema for a temporary
    // one).
    [[nodiscard]] QString creationQuery() const;
    // The creation query with the references to the renamed table rewritten;
    // `newTableName` is written as given, so the caller quotes it.
    [[nodiscard]] std::optional<QString> changesForTableRename(const QString& oldTableName,
                                                               const QString& newTableName) const;
    // `targetSQL` with every place that names the table `oldTableName` replaced by
    // `newTableName`, in the trigger's head and in its body alike (see
    // SQLTableReferenceRewriter); names in strings and comments stay.
    [[nodiscard]] std::optional<QString> changesForTableRename(const QString& oldTableName,
                                                               const QString& newTableName,
                                                               const QString& targetSQL) const;

    [[nodiscard]] QString displayName() const override;
    [[nodiscard]] QString generateDrop() const override;

    [[nodiscard]] const QString& name() const { return m_name; }
    void setName(const QString& name) { m_name = name; }
    // Without a closing semicolon, as SQLite stores it.
    [[nodiscard]] const QString& sql() const { return m_sql; }
    void setSql(const QString& sql) { m_sql = sql; }
    // A trigger of the temporary schema on a table of the file (made in the Query tab for
    // this session): SQLite stores its text without the word TEMP, which creationQuery()
    // puts back, and generateDrop() names its schema.
    [[nodiscard]] bool isTemporary() const { return m_temporary; }
    void setTemporary(bool temporary) { m_temporary = temporary; }

private:
    QString m_name;
    QString m_sql;
    bool m_temporary = false;
};
