// Closing a document while a change of its schema runs off the window's thread: the close
// stops the change and waits for it before the connection closes, so that no statement
// of the change is finalised under its step, and nothing of the change is kept.

#include "DocumentWindowFixture.h"
#include "SQLiteConnection.h"
#include "SQLiteResultCursor.h"
#include "SQLiteTestFiles.h"
#include "TestSupport.h"
#include "VTDispatch.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <iostream>
#include <thread>

namespace {

class ClosingDuringAnEditTest : public DocumentWindowFixture<>
{
protected:
    void SetUp() override
    {
        DocumentWindowFixture::SetUp();
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("db.sqlite"));
        ASSERT_TRUE(SQLiteTestFiles::runScript(path, QStringLiteral("CREATE TABLE people (id INTEGER PRIMARY KEY, name TEXT);"
                                                                    "INSERT INTO people VALUES (1, 'Ann');")));
        openInWindow(path);
    }

    QTemporaryDir dir;
    QString path;
};

// Where the change is when the document closes: stepping a statement that only an
// interrupt ends, or between two statements (the interrupt lands on no step).
enum class Moment
{
    Stepping,
    BetweenStatements,
};

} // namespace

TEST_F(ClosingDuringAnEditTest, TheCloseStopsTheChangeAndWaitsForItBeforeTheConnectionCloses)
{
    struct Case
    {
        const char* label;
        Moment moment;
    };
    const Case cases[] = {
        {"stepping", Moment::Stepping},
        {"between statements", Moment::BetweenStatements},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        if (!doc) {
            loads = 0;
            openInWindow(path);
        }
        std::atomic<bool> inside{false};
        std::atomic<bool> returned{false};
        std::atomic<bool> closing{false};
        bool succeeded = false;
        bool failed = false;
        const Moment moment = c.moment;
        doc->changeSchema(
            [&, moment](SQLiteConnection& database, VTError* error) {
                bool kept = database.executeUpdate(QStringLiteral("SAVEPOINT edit"))
                            && database.executeUpdate(QStringLiteral("ALTER TABLE people ADD COLUMN added TEXT"));
                if (moment == Moment::Stepping) {
                    // Endless until interrupted.
                    auto cursor = database.executeQuery(QStringLiteral(
                        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT i FROM n"));
                    while (cursor && cursor->next())
                        inside = true;
                    kept = false;
                    VTError::assign(error, database.lastError());
                } else {
                    inside = true;
                    // Statements one after another, each short, until the close comes
                    // (or only a hang would still wait).
                    QElapsedTimer clock;
                    clock.start();
                    while (!closing && clock.elapsed() < TestSupport::HangBoundMs) {
                        auto count = database.executeQuery(QStringLiteral("SELECT count(*) FROM people"));
                        if (count)
                            count->next();
                    }
                    QThread::msleep(20);
                    kept = kept && database.executeUpdate(QStringLiteral("UPDATE people SET added = 'x'"));
                }
                kept = kept && database.executeUpdate(QStringLiteral("RELEASE edit"));
                if (!kept)
                    database.executeUpdate(QStringLiteral("ROLLBACK TO edit"));
                returned = true;
                return kept;
            },
            nullptr, [&] { succeeded = true; }, [&](const VTError&) { failed = true; }, QStringLiteral("Changing"));
        ASSERT_TRUE(TestSupport::pumpUntil([&] { return inside.load(); }));

        QElapsedTimer clock;
        clock.start();
        closing = true;
        doc->close();
        const qint64 closeMs = clock.elapsed();
        std::cout << "measured: " << c.label << ": the close took " << closeMs << " ms" << std::endl;
        EXPECT_TRUE(returned.load()) << "the connection closed while the change still ran";
        EXPECT_LT(closeMs, SQLiteConnection::CloseWaitMilliseconds) << "the close gave up waiting";
        delete doc;
        doc = nullptr;
        VTDispatch::pool().waitForDone();
        // The change's end finds the document gone: neither handler runs.
        TestSupport::pumpEvents(50);
        EXPECT_FALSE(succeeded);
        EXPECT_FALSE(failed);
        // The file was never saved: it is as it was.
        SQLiteConnection file(path);
        ASSERT_TRUE(file.open());
        auto columns = file.executeQuery(QStringLiteral("SELECT count(*) FROM pragma_table_info('people')"));
        ASSERT_TRUE(columns && columns->next());
        EXPECT_EQ(columns->value(0).toLongLong(), 2);
        columns.reset();
        file.close();
    }
}

// A job that would begin once the close has begun leaves the connection alone, and a
// close waits for a job that uses the connection.
TEST(SQLiteConnectionUse, ACloseWaitsForTheJobsAndRefusesNewOnes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto database = SQLiteConnection::databaseWithPath(dir.filePath(QStringLiteral("db.sqlite")));
    ASSERT_TRUE(database->open());
    std::atomic<bool> stepping{false};
    std::atomic<bool> ended{false};
    std::atomic<bool> interrupted{false};
    std::thread job([&] {
        const SQLiteConnection::Use use(*database);
        ASSERT_TRUE(use.isOpen());
        auto cursor = database->executeQuery(
            QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT i FROM n"));
        while (cursor && cursor->next())
            stepping = true;
        interrupted = cursor && cursor->stepResultCode() == SQLiteConnection::ResultInterrupt;
        cursor.reset();
        ended = true;
    });
    QElapsedTimer clock;
    clock.start();
    while (!stepping && clock.elapsed() < TestSupport::HangBoundMs)
        QThread::msleep(1);
    ASSERT_TRUE(stepping.load());
    EXPECT_EQ(database->usesOfOtherThreads(), 1);
    database->close();
    EXPECT_TRUE(ended.load()) << "the close did not wait for the job";
    job.join();
    EXPECT_TRUE(interrupted.load());
    EXPECT_FALSE(database->isOpen());
    const SQLiteConnection::Use late(*database);
    EXPECT_FALSE(late.isOpen());
    EXPECT_EQ(database->usesOfOtherThreads(), 0);
}
