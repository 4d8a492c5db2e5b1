/*
 * Gives a test its own SQLite file and a few shortcuts around it. A test changes the database with
 * run(), asks it directly with scalar(), and calls readSchema() to fill the list that table()
 * searches. That list is a snapshot: SQL run later does not show in table() until readSchema() is
 * called again.
 */
#pragma once

#include "SQLTableManager.h"
#include "SQLiteConnection.h"
#include "SQLiteResultCursor.h"
#include "SQLiteTable.h"
#include "VTFormat.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// A fresh database file in a private temporary folder, opened.
class SchemaTestDatabase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        open(dir.filePath(QStringLiteral("schema.sqlite")));
    }

    void open(const QString& path)
    {
        db = SQLiteConnection::databaseWithPath(path);
        ASSERT_TRUE(db->open()) << db->lastErrorMessage().toStdString();
    }

    // Runs a script that must succeed.
    void run(const QString& sql)
    {
        VTError error;
        ASSERT_TRUE(db->executeBatch(sql, &error)) << sql.toStdString() << ": " << error.toString().toStdString();
    }

    QVariant scalar(const QString& sql, const QVariantList& arguments = {})
    {
        auto cursor = db->executeQuery(sql, arguments);
        // A failed query and a query without rows both give an invalid QVariant, so a test cannot
        // tell them apart here.
        return cursor && cursor->next() ? cursor->value(0) : QVariant();
    }

    // Reads the schema; `error` receives what the reader reported.
    QList<std::shared_ptr<SQLiteTable>> readSchema(VTError* error = nullptr,
                                                   QList<std::shared_ptr<SQLiteTable>>* systemTables = nullptr)
    {
        VTError readError;
        tables = SQLTableManager::tablesForDatabase(db.get(), systemTables, &readError);
        if (error)
            *error = readError;
        return tables;
    }

    std::shared_ptr<SQLiteTable> table(const QString& name) const
    {
        for (const auto& table : tables) {
            if (table->name() == name)
                return table;
        }
        return nullptr;
    }

    // Declared before the connection and so destroyed after it: the fixture lets go of its
    // database before the folder is removed.
    QTemporaryDir dir;
    std::shared_ptr<SQLiteConnection> db;
    QList<std::shared_ptr<SQLiteTable>> tables;
};
