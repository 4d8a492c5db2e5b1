/*
 * Gives each schema test an opened database and one way to read it. readSchema() keeps its result
 * in a list that table() searches, so changes made by SQL stay unseen until the next read.
 */
#pragma once

#include "SQLiteTestFixture.h"

#include "SQLTableManager.h"
#include "SQLiteConnection.h"
#include "SQLiteResultCursor.h"
#include "SQLiteTable.h"
#include "VTFormat.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// A fresh database file in a private temporary folder, opened.
class SchemaTestDatabase : public SQLiteTestFixture
{
protected:
    // Reads the schema; `error` receives what the reader reported.
    QList<std::shared_ptr<SQLiteTable>> readSchema(VTError* error = nullptr,
                                                   QList<std::shared_ptr<SQLiteTable>>* systemTables = nullptr)
    {
        // Read into a local first, so the reader has an error to fill even when the caller passes
        // none.
        VTError readError;
        tables = SQLTableManager::tablesForDatabase(db.get(), systemTables, &readError);
        if (error)
            *error = readError;
        return tables;
    }

    // Needs an exact match, case included; null when nothing fits.
    std::shared_ptr<SQLiteTable> table(const QString& name) const
    {
        for (const auto& table : tables) {
            if (table->name() == name)
                return table;
        }
        return nullptr;
    }

    QList<std::shared_ptr<SQLiteTable>> tables;
};
