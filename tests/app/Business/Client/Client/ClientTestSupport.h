/*
 * Shared ground for the client tests: a fixture that opens a new SQLite file for each test and
 * derives a client from its connection details. Tests prepare and inspect data directly through
 * `db`, and send the statements under test through `client`. Results gather in `resultSet` and
 * `error`, which the static helpers take apart.
 */
#pragma once

#include "DatabaseConnectionPool.h"
#include "SQLiteClient.h"
#include "SQLiteConnection.h"
#include "SQLiteDatabaseConnectionDetails.h"
#include "SQLiteResultCursor.h"
#include "VTDatabaseResultSet.h"
#include "VTDatabaseResultSetHelper.h"
#include "VTQuerySplitter.h"

#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

// A fresh database file in a private folder, its connection details and a client made
// by them, as a query tab gets them.
class ClientFixture : public ::testing::Test
{
protected:
    // A failed assertion here ends the setup, and GoogleTest then skips the test body, so tests
    // may use the pointers unchecked.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("client.sqlite"));
        db = SQLiteConnection::databaseWithPath(path);
        ASSERT_TRUE(db->open()) << db->lastErrorMessage().toStdString();
        details = std::make_shared<SQLiteDatabaseConnectionDetails>(QUrl::fromLocalFile(path), db);
        client = std::dynamic_pointer_cast<SQLiteClient>(details->createNewClient());
        ASSERT_TRUE(client);
        resultSet = std::make_shared<VTDatabaseResultSetHelper>();
    }

    // The pool is shared by the whole process. Emptying it keeps one test's clients out of the
    // next, and runs while the fixture's members still exist.
    void TearDown() override { DatabaseConnectionPool::removeAllConnections(); }

    // Runs an update that must succeed.
    void exec(const QString& sql)
    {
        // A fatal failure leaves only this helper; the calling test is marked as failed but
        // carries on.
        ASSERT_TRUE(db->executeUpdate(sql)) << sql.toStdString() << ": " << db->lastErrorMessage().toStdString();
    }

    // First column of the first row. Without a cursor or a row the result is an invalid QVariant,
    // which toLongLong() turns into 0.
    QVariant scalar(const QString& sql)
    {
        auto cursor = db->executeQuery(sql);
        return cursor && cursor->next() ? cursor->value(0) : QVariant();
    }

    // Splits an editor text for execution and runs it; the outcome is in `error` and
    // `resultSet`.
    void runEditorText(const QString& text)
    {
        auto splitter = details->createQuerySplitter();
        splitter->setRequiresFullSplit(true);
        splitter->setProcessingForQueryExecution(true);
        splitter->setQueryToSplit(text);
        queries = splitter->splitQueries();
        client->executeQueryDetails(queries, resultSet, {}, &error);
    }

    [[nodiscard]] QList<std::shared_ptr<VTDatabaseResultSet>> records() const
    {
        const auto sets = resultSet->resultSets();
        return sets ? *sets : QList<std::shared_ptr<VTDatabaseResultSet>>();
    }

    [[nodiscard]] static QString firstMessage(const VTDatabaseResultSet& record)
    {
        const auto messages = record.messages();
        return messages.isEmpty() ? QString() : messages.first().string;
    }

    [[nodiscard]] static bool firstMessageIsRed(const VTDatabaseResultSet& record)
    {
        const auto messages = record.messages();
        return !messages.isEmpty() && messages.first().foregroundColor == QColor(Qt::red);
    }

    // The error-position range of `error`, or none.
    [[nodiscard]] static std::optional<VTRange> errorRange(const VTError& error)
    {
        const QVariant entry = error.userInfo().value(SQLiteClient::QueryErrorRangesKey);
        if (!entry.isValid())
            return std::nullopt;
        // Exactly one range is expected; an empty list or one with two ranges gives nullopt.
        const QVariantList ranges = entry.toList();
        if (ranges.size() != 1)
            return std::nullopt;
        return ranges.first().value<VTRange>();
    }

    // First member, so destroyed last: the folder is removed after the fixture has let go of its
    // connection and client.
    QTemporaryDir dir;
    QString path;
    std::shared_ptr<SQLiteConnection> db;
    std::shared_ptr<SQLiteDatabaseConnectionDetails> details;
    std::shared_ptr<SQLiteClient> client;
    std::shared_ptr<VTDatabaseResultSetHelper> resultSet;
    QList<VTQueryDetails> queries;
    VTError error;
};

// Makes the details by hand, without the splitter. The length is counted in UTF-16 units: "SELECT
// 1" at location 0 gets the range (0, 8).
inline VTQueryDetails queryDetails(const QString& text, qsizetype location = 0, qsizetype lineNumberOffset = 0)
{
    VTQueryDetails details;
    details.setTargetQuery(text);
    details.setQueryRange(VTRange(location, text.size()));
    details.setLineNumberOffset(lineNumberOffset);
    return details;
}
