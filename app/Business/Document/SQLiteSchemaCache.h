#pragma once

#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <memory>

class SQLiteTable;

// The schema of a document's last load (its table and view models, in schema order) and
// the names derived from it. The main thread replaces it whole after each load; any
// thread may ask at any time and gets the answer of one load, never a mix.
class SQLiteSchemaCache
{
public:
    // Takes the models of a new load and derives its name sets.
    void replace(const QList<std::shared_ptr<SQLiteTable>>& tables);
    // Replaces the models, keeping the name sets of the last load.
    void setTables(const QList<std::shared_ptr<SQLiteTable>>& tables);

    [[nodiscard]] QList<std::shared_ptr<SQLiteTable>> tables() const;
    // The distinct names of all tables and views, and of all their columns, sorted
    // case-insensitively in the user's language; names that differ only in case are both
    // kept.
    [[nodiscard]] QStringList tableNames() const;
    [[nodiscard]] QStringList columnNames() const;
    // The first table or view whose name equals `name` ignoring case; null when none.
    [[nodiscard]] std::shared_ptr<SQLiteTable> tableFromTableName(const QString& name) const;
    [[nodiscard]] QStringList tableAndViewNames() const;
    // Each table's name followed by its column names, each name once (case-sensitive).
    [[nodiscard]] QStringList generateKeywords() const;
    // The column names of the table, sorted by plain string order; empty when no table
    // has that name (compared ignoring case).
    [[nodiscard]] QStringList columnsInTable(const QString& tableName) const;
    // The primary-key columns of the table by plain string order (not in key order).
    [[nodiscard]] QStringList primaryKeyColumnsInTable(const QString& tableName) const;

private:
    struct Snapshot
    {
        QList<std::shared_ptr<SQLiteTable>> tables;
        QStringList tableNames;
        QStringList columnNames;
    };
    [[nodiscard]] std::shared_ptr<const Snapshot> snapshot() const;

    mutable QMutex m_mutex;
    std::shared_ptr<const Snapshot> m_snapshot;
};
