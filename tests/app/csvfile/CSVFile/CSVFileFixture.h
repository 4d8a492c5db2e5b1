#pragma once

#include "SQLiteConnection.h"
#include "SQLiteConnectionTestAccess.h"
#include "SQLiteResultCursor.h"
#include "csvfile.h"

#include <QFile>
#include <QList>
#include <QTemporaryDir>
#include <QVariantList>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>

// A fresh database with the CSVFILE module registered, and a private folder for
// the CSV files the tests write.
class CSVFileFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        db = SQLiteConnection::databaseWithPath(dir.filePath(QStringLiteral("test.sqlite")));
        ASSERT_TRUE(db->open()) << db->lastErrorMessage().toStdString();
        ASSERT_EQ(csvfile_register(SQLiteConnectionTestAccess::handle(*db)), SQLITE_OK);
    }

    // Writes the bytes to a file of the private folder; its path.
    QString writeFile(const QString& name, const QByteArray& content)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
        EXPECT_EQ(file.write(content), content.size());
        return path;
    }

    // A path as an SQL text literal.
    static QString literal(QString path)
    {
        return QLatin1Char('\'') + path.replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
    }

    // CREATE VIRTUAL TABLE table USING CSVFILE(arguments); YES when it succeeded.
    bool createTable(const QString& arguments, const QString& table = QStringLiteral("t"))
    {
        return db->executeUpdate(QStringLiteral("CREATE VIRTUAL TABLE %1 USING CSVFILE(%2)").arg(table, arguments));
    }

    // Every row of a query, which must run to its end without error.
    QList<QVariantList> rows(const QString& sql)
    {
        QList<QVariantList> result;
        auto cursor = db->executeQuery(sql);
        EXPECT_TRUE(cursor) << sql.toStdString() << ": " << db->lastErrorMessage().toStdString();
        if (!cursor)
            return result;
        while (cursor->next()) {
            QVariantList row;
            for (int i = 0; i < cursor->columnCount(); ++i)
                row << cursor->value(i);
            result << row;
        }
        EXPECT_EQ(cursor->stepResultCode(), SQLITE_DONE) << sql.toStdString() << ": "
                                                         << db->lastErrorMessage().toStdString();
        return result;
    }

    // The column names of a table, in order.
    QStringList columnNames(const QString& table = QStringLiteral("t"))
    {
        QStringList names;
        auto cursor = db->executeQuery(QStringLiteral("SELECT * FROM %1 LIMIT 0").arg(table));
        for (int i = 0; cursor && i < cursor->columnCount(); ++i)
            names << cursor->columnName(i);
        return names;
    }

    QTemporaryDir dir;
    std::shared_ptr<SQLiteConnection> db;
};
