#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class SQLiteTable;

// What the SQLite back-ends need to know about the open document's schema. The
// document answers from the schema it last loaded; the answers are snapshots, and the
// back-ends may ask from any thread (the grid on the main thread, the edit-row sheet
// and completion on theirs). Every list of names holds each name once: the table and
// column name sets sorted case-insensitively, the columns of one table by plain string
// order; a table (looked up ignoring case) that does not exist gives an empty list.
class SQLiteDatabaseConnectionDetailsProtocol
{
public:
    virtual ~SQLiteDatabaseConnectionDetailsProtocol();

    // Tables and views.
    [[nodiscard]] virtual QStringList sqliteTableNames() = 0;
    // The column names of every table and view.
    [[nodiscard]] virtual QStringList sqliteColumnNames() = 0;
    [[nodiscard]] virtual QStringList sqliteColumnsInTable(const QString& tableName) = 0;
    [[nodiscard]] virtual QStringList sqlitePrimaryKeyColumnsInTable(const QString& tableName) = 0;
    // The models of the tables and views.
    [[nodiscard]] virtual QList<std::shared_ptr<SQLiteTable>> sqliteTables() = 0;
};
