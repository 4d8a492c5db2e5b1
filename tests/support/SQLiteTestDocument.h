/*
 * Keeps a snapshot of the database's tables and answers every schema question from it, without
 * asking the database again. The snapshot is taken on construction and replaced by reload(), so a
 * test that changes the schema must call reload() before the answers show it. An unknown table
 * gives an empty list.
 */
#pragma once
// For application tests only: a small stand-in for the SQLite document that answers the
// back-ends' schema questions (tables, columns, keys) from models read by the real
// schema reader.

#include "SQLTableManager.h"
#include "SQLiteConnection.h"
#include "SQLiteDatabaseConnectionDetailsProtocol.h"
#include "SQLiteTable.h"
#include "SQLiteTableColumn.h"

#include <QCollator>

#include <algorithm>
#include <memory>

class TestDocument : public SQLiteDatabaseConnectionDetailsProtocol
{
public:
    explicit TestDocument(SQLiteConnection& database) : m_database(database) { reload(); }

    // Reads the schema again, as the document does after a change.
    void reload()
    {
        VTError error;
        m_tables = SQLTableManager::tablesForDatabase(&m_database, nullptr, &error);
    }

    QStringList sqliteTableNames() override
    {
        QStringList names;
        for (const auto& table : m_tables)
            names << table->name();
        return sortedUnique(names);
    }
    QStringList sqliteColumnNames() override
    {
        QStringList names;
        for (const auto& table : m_tables) {
            for (const auto& column : table->columns())
                names << column->name();
        }
        return sortedUnique(names);
    }
    QStringList sqliteColumnsInTable(const QString& tableName) override
    {
        QStringList names;
        if (const auto table = find(tableName)) {
            for (const auto& column : table->columns())
                names << column->name();
        }
        // Sorts by character code, unlike sortedUnique: "B" comes before "a".
        names.sort();
        return names;
    }
    QStringList sqlitePrimaryKeyColumnsInTable(const QString& tableName) override
    {
        ++keyQuestions;
        QStringList names;
        if (const auto table = find(tableName)) {
            for (const auto& column : table->primaryKeys())
                names << column->name();
        }
        // The order within the key is lost: a key on (b, a) is answered as a, b.
        names.sort();
        return names;
    }
    QList<std::shared_ptr<SQLiteTable>> sqliteTables() override { return m_tables; }

    // Counts the primary key questions, those about unknown tables too; reload() does not reset
    // it.
    int keyQuestions = 0;

private:
    std::shared_ptr<SQLiteTable> find(const QString& name) const
    {
        for (const auto& table : m_tables) {
            // The match is exact, so "users" does not find a table named "Users".
            if (table->name() == name)
                return table;
        }
        return nullptr;
    }
    static QStringList sortedUnique(QStringList names)
    {
        // Only exact duplicates go: "ID" and "id" both stay, and the stable sort keeps names that
        // compare equal in the order they came.
        names.removeDuplicates();
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        std::stable_sort(names.begin(), names.end(),
                         [&collator](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
        return names;
    }

    // Not owned: the connection must outlive this object.
    SQLiteConnection& m_database;
    QList<std::shared_ptr<SQLiteTable>> m_tables;
};
