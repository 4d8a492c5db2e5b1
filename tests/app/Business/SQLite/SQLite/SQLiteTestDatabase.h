#pragma once

#include "SQLiteConnection.h"
#include "SQLiteResultCursor.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// A fresh database file in a private temporary folder, opened.
class SQLiteTestDatabase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("test.sqlite"));
        db = SQLiteConnection::databaseWithPath(path);
        ASSERT_TRUE(db->open()) << db->lastErrorMessage().toStdString();
    }

    // Runs an update that must succeed.
    void run(const QString& sql)
    {
        ASSERT_TRUE(db->executeUpdate(sql)) << sql.toStdString() << ": " << db->lastErrorMessage().toStdString();
    }

    // The first column of the first row, or an invalid value.
    QVariant scalar(const QString& sql)
    {
        auto cursor = db->executeQuery(sql);
        return cursor && cursor->next() ? cursor->value(0) : QVariant();
    }

    QTemporaryDir dir;
    QString path;
    std::shared_ptr<SQLiteConnection> db;
};
