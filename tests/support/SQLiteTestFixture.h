#pragma once
// For application tests only: a fresh SQLite database file in a private temporary
// folder, opened, with the small helpers most database tests need.

#include "SQLiteConnection.h"
#include "SQLiteResultCursor.h"
#include "VTError.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

class SQLiteTestFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        open(dir.filePath(QStringLiteral("test.sqlite")));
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

    // The first column of the first row, or an invalid value.
    QVariant scalar(const QString& sql, const QVariantList& arguments = {})
    {
        auto cursor = db->executeQuery(sql, arguments);
        return cursor && cursor->next() ? cursor->value(0) : QVariant();
    }

    QTemporaryDir dir;
    std::shared_ptr<SQLiteConnection> db;
};
