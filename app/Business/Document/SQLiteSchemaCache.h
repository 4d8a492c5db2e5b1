#pragma once

#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <memory>

class SQLiteTable;
class VTDispatchQueue;

// The schema of a document's last load (its table and view models, in schema order) and
// the names derived from it. The main thread replaces it whole after each load; any
// thread may ask at any time and gets the answer of one load, never a mix.
//
// The names are derived on a queue: sorting tens of thousands of names in the user's
// language takes tens of milliseconds, which a load of a large schema should not add
// to the GUI thread in one piece. A question about names waits for them only when it
// comes before they are ready.
class SQLiteSchemaCache
{
public:
    SQLiteSchemaCache();
    // Waits for the names being derived.
    ~SQLiteSchemaCache();
    SQLiteSchemaCache(const SQLiteSchemaCache&) = delete;
    SQLiteSchemaCache& operator=(const SQLiteSchemaCache&) = delete;

    // Takes the models of a new load and starts deriving its name sets.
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
    // columnsInTable of each of the tables, in their order, from one load.
    [[nodiscard]] QList<QStringList> columnsInTables(const QStringList& tableNames) const;
    // The primary-key columns of the table by plain string order (not in key order).
    [[nodiscard]] QStringList primaryKeyColumnsInTable(const QString& tableName) const;

private:
    struct Names;
    struct Snapshot
    {
        QList<std::shared_ptr<SQLiteTable>> tables;
        std::shared_ptr<Names> names;
        // Whether `tables` are the models the names were derived from (setTables keeps
        // the names of the last load with other models).
        bool tablesOfNames = true;
    };
    [[nodiscard]] std::shared_ptr<const Snapshot> snapshot() const;
    // The names of the snapshot, once they are derived.
    [[nodiscard]] static const Names& namesOf(const Snapshot& snapshot);
    [[nodiscard]] static std::shared_ptr<SQLiteTable> tableIn(const Snapshot& snapshot, const QString& name);

    mutable QMutex m_mutex;
    std::shared_ptr<const Snapshot> m_snapshot;
    std::unique_ptr<VTDispatchQueue> m_queue;
};
