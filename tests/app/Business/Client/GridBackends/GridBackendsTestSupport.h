#pragma once
// A real database file in a private folder, SQLite connection details over it, and the
// document stand-in over it.

#include "SQLiteConnection.h"
#include "SQLiteDatabaseConnectionDetails.h"
#include "SQLiteResultCursor.h"
#include "SQLiteTestDocument.h"

#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

class BackendFixture : public ::testing::Test
{
protected:
    // Creates the schema, then the document and the details over it.
    void openWithSchema(const QString& script)
    {
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("backends.sqlite"));
        db = SQLiteConnection::databaseWithPath(path);
        ASSERT_TRUE(db->open()) << db->lastErrorMessage().toStdString();
        run(script);
        document = std::make_unique<TestDocument>(*db);
        details = std::make_shared<SQLiteDatabaseConnectionDetails>(QUrl::fromLocalFile(path), db);
        details->setDelegate(document.get());
    }

    void run(const QString& sql)
    {
        VTError error;
        ASSERT_TRUE(db->executeBatch(sql, &error)) << sql.toStdString() << ": " << error.toString().toStdString();
    }

    // The rows of a query, each as a list of values.
    QList<QVariantList> rows(const QString& sql)
    {
        QList<QVariantList> result;
        auto cursor = db->executeQuery(sql);
        while (cursor && cursor->next()) {
            QVariantList row;
            for (int i = 0; i < cursor->columnCount(); ++i)
                row << cursor->value(i);
            result << row;
        }
        return result;
    }

    QTemporaryDir dir;
    std::shared_ptr<SQLiteConnection> db;
    std::unique_ptr<TestDocument> document;
    std::shared_ptr<SQLiteDatabaseConnectionDetails> details;
};
