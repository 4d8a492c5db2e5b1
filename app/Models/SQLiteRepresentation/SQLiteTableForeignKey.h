#pragma once

#include "SQLObject.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

class SQLiteConnection;
class SQLiteTable;
class VTError;

// One FOREIGN KEY constraint of a table. The two column lists are parallel: position i
// of localColumns refers to position i of targetColumns. An empty target list means the
// referenced table's primary key.
class SQLiteTableForeignKey : public SQLObject
{
public:
    // The keys of FOREIGN KEY clauses found in the table's CREATE text, in text order.
    // The text is read with its comments and string literals taken out, so a clause
    // inside either is not a key. Column-level REFERENCES clauses are not seen here;
    // the schema read takes keys from SQLite instead (the overload below). Never fails.
    [[nodiscard]] static QList<std::shared_ptr<SQLiteTableForeignKey>>
    foreignKeysForTable(const SQLiteTable& table, const QList<std::shared_ptr<SQLiteTable>>& allTables,
                        VTError* error);
    // Every foreign key SQLite knows for the table, column-level REFERENCES included, in
    // the order they are declared. `schema` is "main" or "temp". False with `error` set
    // when SQLite cannot list them.
    static bool foreignKeysForTable(const SQLiteTable& table, const QString& schema,
                                    const QList<std::shared_ptr<SQLiteTable>>& allTables,
                                    SQLiteConnection& database,
                                    QList<std::shared_ptr<SQLiteTableForeignKey>>* keys, VTError* error);

    // One row of SQLite's foreign-key list of a table (PRAGMA foreign_key_list), for a
    // reader that lists the keys of many tables with one statement.
    struct ListRow
    {
        qint64 id = 0;
        qint64 seq = 0;
        QString table;
        QString from;
        // Invalid when the key references the other table's primary key.
        QVariant to;
        QString onUpdate;
        QString onDelete;
        QString match;
    };
    // The keys of one table from its rows, which come in SQLite's order (descending id,
    // then ascending seq), so the keys come in the order they are declared. `tableNamed`
    // finds the model of a referenced table (none when there is no such table).
    [[nodiscard]] static QList<std::shared_ptr<SQLiteTableForeignKey>>
    foreignKeysFromList(const QList<ListRow>& rows,
                        const std::function<std::shared_ptr<SQLiteTable>(const QString&)>& tableNamed);

    // The constraint as written into a CREATE TABLE statement.
    [[nodiscard]] QString sql() const;
    [[nodiscard]] std::shared_ptr<SQLiteTableForeignKey> copyForeignKey() const;
    void addNewColumn();
    // A negative position does nothing.
    void removeColumnAtIndex(qsizetype index);

    [[nodiscard]] QString displayName() const override;
    [[nodiscard]] QString description() const;

    [[nodiscard]] QStringList localColumns() const { return m_localColumns; }
    void setLocalColumns(const QStringList& columns) { m_localColumns = columns; }
    // The referenced table's model (not owned); none when no table of that name exists.
    [[nodiscard]] std::shared_ptr<SQLiteTable> targetTable() const { return m_targetTable.lock(); }
    void setTargetTable(const std::shared_ptr<SQLiteTable>& table) { m_targetTable = table; }
    [[nodiscard]] const QString& targetTableName() const { return m_targetTableName; }
    void setTargetTableName(const QString& name) { m_targetTableName = name; }
    [[nodiscard]] QStringList targetColumns() const { return m_targetColumns; }
    void setTargetColumns(const QStringList& columns) { m_targetColumns = columns; }
    // The actions after the referenced columns, such as "ON DELETE CASCADE"; none when
    // there are none.
    [[nodiscard]] const QString& extraData() const { return m_extraData; }
    void setExtraData(const QString& extraData) { m_extraData = extraData; }

private:
    QStringList m_localColumns;
    std::weak_ptr<SQLiteTable> m_targetTable;
    QString m_targetTableName;
    QStringList m_targetColumns;
    QString m_extraData;
};
