/*
 * Exercises SQLiteConnection on a real database file: binding, reading through cursors, error
 * reports, transactions, savepoints, batches and the rules for sharing one handle between threads.
 * The fixture supplies the open connection and helpers that run a statement or fetch one value.
 * The threading tests turn on the executing flag: a statement takes it, announces its start and
 * end to the delegate, and makes statements of other threads wait, while work marked as background
 * gives way. Such tests hold the flag or an open cursor on purpose, watch what another thread can
 * do, and then let go, so the order of their steps matters.
 */
#include "SQLiteExecutionDelegate.h"
#include "EventPump.h"
#include "SQLiteSavepoint.h"
#include "SQLiteTestDatabase.h"
#include "VTException.h"
#include "VTResultRows.h"
#include "ThreadClock.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QMutex>
#include <QStringList>

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace {

// Records the announcements in the order they arrive.
class RecordingDelegate : public SQLiteExecutionDelegate
{
public:
    // Announcements come on the thread that runs the statement, so the list is changed under the
    // mutex.
    void beganExecution() override
    {
        QMutexLocker locker(&mutex);
        events << QStringLiteral("began");
    }
    void finishedExecution() override
    {
        QMutexLocker locker(&mutex);
        events << QStringLiteral("finished");
    }
    // Returns a copy taken under the lock, which a test can compare while a worker still adds
    // events.
    QStringList snapshot()
    {
        QMutexLocker locker(&mutex);
        return events;
    }

    QMutex mutex;
    QStringList events;
};

// A count that only an interrupt ends.
const QString EndlessCount =
    QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT count(*) FROM c");

// A statement that keeps SQLite busy for a noticeable while.
const QString SlowUpdate = QStringLiteral(
    "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 2000000) SELECT count(*) FROM c");

} // namespace

// Adds one helper to the shared fixture for the tests in which an open cursor has to hold others
// back.
class SQLiteConnectionTest : public SQLiteTestDatabase
{
protected:
    // A table t(a) of two rows, and a cursor of the user's that stands on its first row.
    std::unique_ptr<SQLiteResultCursor> walkingCursor()
    {
        run(QStringLiteral("CREATE TABLE t (a)"));
        run(QStringLiteral("INSERT INTO t VALUES (1), (2)"));
        auto cursor = db->executeQuery(QStringLiteral("SELECT a FROM t"));
        // An EXPECT, because a fatal assertion cannot be used in a function that returns a value.
        // Callers check the cursor themselves; the second row keeps it from reaching its end
        // early.
        EXPECT_TRUE(cursor && cursor->next());
        return cursor;
    }
};

TEST_F(SQLiteConnectionTest, BindsPositionalAndNamedParameters)
{
    run(QStringLiteral("CREATE TABLE t (id INTEGER, name TEXT)"));
    ASSERT_TRUE(db->executeUpdate(QStringLiteral("INSERT INTO t VALUES (?, ?)"), {1, QStringLiteral("one")}));
    // The map's keys leave out the mark before the name, so the same form serves :id and @name. A
    // key the statement does not use is ignored, whereas a list with too many values is refused,
    // as the next test shows.
    ASSERT_TRUE(db->executeUpdate(QStringLiteral("INSERT INTO t VALUES (:id, @name)"),
                                  QVariantMap{{QStringLiteral("id"), 2}, {QStringLiteral("name"), QStringLiteral("two")},
                                              {QStringLiteral("unused"), 9}}));
    // A list fills parameters by position, named ones included: 3 goes to $id and NULL to the
    // question mark.
    ASSERT_TRUE(db->executeUpdate(QStringLiteral("INSERT INTO t VALUES ($id, ?)"), {3, QVariant()}));

    auto cursor = db->executeQuery(QStringLiteral("SELECT name FROM t WHERE id = :id"),
                                   QVariantMap{{QStringLiteral("id"), 2}});
    ASSERT_TRUE(cursor);
    ASSERT_TRUE(cursor->next());
    EXPECT_EQ(cursor->value(0).toString(), QStringLiteral("two"));
    EXPECT_FALSE(cursor->next());

    cursor = db->executeQuery(QStringLiteral("SELECT name FROM t WHERE id = ?"), {3});
    ASSERT_TRUE(cursor && cursor->next());
    // An SQL NULL reads as an invalid variant, not as an empty string.
    EXPECT_FALSE(cursor->value(0).isValid());
}

TEST_F(SQLiteConnectionTest, RefusesMissingOrSurplusParameterValues)
{
    run(QStringLiteral("CREATE TABLE t (a, b)"));
    EXPECT_FALSE(db->executeUpdate(QStringLiteral("INSERT INTO t VALUES (?, ?)"), {1}));
    // The same code SQLite uses for a parameter index out of range.
    EXPECT_EQ(db->lastErrorCode(), SQLITE_RANGE);
    EXPECT_FALSE(db->executeUpdate(QStringLiteral("INSERT INTO t VALUES (?)"), {1, 2}));
    EXPECT_FALSE(db->executeUpdate(QStringLiteral("INSERT INTO t VALUES (:a, :b)"), QVariantMap{{QStringLiteral("a"), 1}}));
    EXPECT_TRUE(db->hadError());
    // Shows that the refused statements stored nothing. It is also a call that succeeds, after
    // which hadError is false again.
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM t")).toLongLong(), 0);
    EXPECT_FALSE(db->hadError());
}

TEST_F(SQLiteConnectionTest, CursorGivesEachKindOfValue)
{
    run(QStringLiteral("CREATE TABLE t (v)"));
    // The length is given because the first byte is zero, where a plain C string would end.
    const QByteArray blob("\x00\x01\xff", 3);
    // Eight values here and one more from the CAST below make the nine rows, read back in this
    // order by rowid.
    ASSERT_TRUE(db->executeUpdate(QStringLiteral("INSERT INTO t VALUES (?), (?), (?), (?), (?), (?), (?), (?)"),
                                  {qint64(1) << 40, 2.5, QStringLiteral("héllo"), blob, QVariant(), QByteArray(),
                                   QString(""), QStringLiteral("\uFEFFbom")}));
    // Bytes that are not UTF-8, stored as text.
    run(QStringLiteral("INSERT INTO t VALUES (CAST(X'61FF62' AS TEXT))"));

    auto cursor = db->executeQuery(QStringLiteral("SELECT v FROM t ORDER BY rowid"));
    ASSERT_TRUE(cursor);
    EXPECT_EQ(cursor->columnCount(), 1);
    EXPECT_EQ(cursor->columnName(0), QStringLiteral("v"));
    QVariantList values;
    while (cursor->next())
        values << cursor->value(0);
    ASSERT_EQ(values.size(), 9);

    EXPECT_EQ(values[0].typeId(), QMetaType::LongLong);
    EXPECT_EQ(values[0].toLongLong(), qint64(1) << 40);
    EXPECT_EQ(values[1].typeId(), QMetaType::Double);
    EXPECT_EQ(values[1].toDouble(), 2.5);
    EXPECT_EQ(values[2].typeId(), QMetaType::QString);
    EXPECT_EQ(values[2].toString(), QStringLiteral("héllo"));
    EXPECT_EQ(values[3].typeId(), QMetaType::QByteArray);
    // The zero byte at the front must not cut the value short on the way in or out.
    EXPECT_EQ(values[3].toByteArray(), blob);
    EXPECT_FALSE(values[4].isValid()) << "only SQL NULL reads as NULL";
    EXPECT_EQ(values[5].typeId(), QMetaType::QByteArray) << "a zero-length blob is a blob";
    EXPECT_TRUE(values[5].toByteArray().isEmpty());
    EXPECT_EQ(values[6].typeId(), QMetaType::QString) << "an empty text is a text";
    EXPECT_TRUE(values[6].toString().isEmpty());
    EXPECT_EQ(values[7].toString(), QStringLiteral("\uFEFFbom"));
    EXPECT_EQ(values[8].typeId(), QMetaType::QByteArray) << "text that is not UTF-8 keeps its bytes";
    // The literal is split because b is a hex digit and would otherwise be read as part of the
    // escape.
    EXPECT_EQ(values[8].toByteArray(), QByteArray("a\xff" "b"));
    // next() returns false at the end and on failure alike; the result code tells that this walk
    // reached its end.
    EXPECT_EQ(cursor->stepResultCode(), SQLITE_DONE);
}

// The client reads rows with appendRow: every value must come back from the rows as
// value() gives it, kind, nullness and all.
TEST_F(SQLiteConnectionTest, AppendedRowsReadBackAsTheCursorsValues)
{
    run(QStringLiteral("CREATE TABLE t (a, b, c)"));
    const QVariantList values = {
        qint64(1) << 40, std::numeric_limits<qint64>::min(), -0.0, 2.5, std::numeric_limits<double>::infinity(),
        QStringLiteral("plain ASCII, longer than eight bytes"), QString(QStringLiteral("nul")) + QChar(0) + "inside",
        QStringLiteral("héllo"), QStringLiteral("caf\u00e9 \u65e5\u672c \U0001F600"), QStringLiteral("\uFEFFbom"),
        QString(""), QByteArray("\x00\x01\xff", 3), QByteArray(), QVariant(),
    };
    for (qsizetype i = 0; i < values.size(); ++i) {
        // The second column takes the value five places further on in the list of 14, wrapping at
        // the end: row 0 pairs the large integer with the ASCII text, and row 9 gets the integer
        // in column b. So each value is tested in two columns and beside another kind.
        ASSERT_TRUE(db->executeUpdate(QStringLiteral("INSERT INTO t VALUES (?, ?, ?)"),
                                      {values[i], values[(i + 5) % values.size()], QStringLiteral("x")}));
    }
    // Three texts in one row: bytes that are not UTF-8, the first half of a two-byte character,
    // and an empty text.
    run(QStringLiteral("INSERT INTO t VALUES (CAST(X'61FF62' AS TEXT), CAST(X'C3' AS TEXT), CAST(X'' AS TEXT))"));

    // The constant 7 adds a column that comes from an expression and not from the table.
    auto cursor = db->executeQuery(QStringLiteral("SELECT a, b, c, 7 FROM t ORDER BY rowid"));
    ASSERT_TRUE(cursor);
    VTResultRows rows;
    QList<QVariantList> expected;
    while (cursor->next()) {
        // Takes the expected values from the same current row that appendRow then copies; neither
        // moves the cursor.
        QVariantList row;
        for (int column = 0; column < cursor->columnCount(); ++column)
            row << cursor->value(column);
        expected << row;
        EXPECT_TRUE(cursor->appendRow(rows));
    }
    // The walk is over, so there is nothing to append, and the size check below confirms that no
    // row was added.
    EXPECT_FALSE(cursor->appendRow(rows)) << "no current row";
    ASSERT_EQ(rows.size(), expected.size());
    for (qsizetype r = 0; r < expected.size(); ++r) {
        ASSERT_EQ(rows.at(r).size(), 4);
        for (qsizetype column = 0; column < 4; ++column) {
            SCOPED_TRACE(testing::Message() << "row " << r << ", column " << column);
            const QVariant back = rows.at(r).at(column);
            const QVariant& value = expected[r][column];
            // The type is compared apart from the value because QVariant's equality may convert
            // between number types.
            EXPECT_EQ(back.metaType(), value.metaType());
            EXPECT_EQ(back, value);
            EXPECT_EQ(back.isNull(), value.isNull());
            if (value.typeId() == QMetaType::Double) {
                // -0.0 and 0.0 compare equal, so the sign needs its own check.
                EXPECT_EQ(std::signbit(back.toDouble()), std::signbit(value.toDouble()));
            }
        }
    }
}

TEST_F(SQLiteConnectionTest, FailuresAreReportedThroughLastError)
{
    EXPECT_FALSE(db->executeQuery(QStringLiteral("SELEC 1")));
    EXPECT_EQ(db->lastErrorCode(), SQLITE_ERROR);
    EXPECT_EQ(db->lastError().localizedDescription(), QStringLiteral("near \"SELEC\": syntax error"));
    EXPECT_TRUE(db->hadError());
    EXPECT_FALSE(db->executeUpdate(QStringLiteral("INSERT INTO missing VALUES (1)")));
    EXPECT_EQ(db->lastErrorMessage(), QStringLiteral("no such table: missing"));
    // The check of the connection succeeds, and hadError is false after it although the statement
    // before failed.
    EXPECT_TRUE(db->goodConnection());
    EXPECT_FALSE(db->hadError());
}

TEST_F(SQLiteConnectionTest, ClosedConnectionFailsAndCursorsEnd)
{
    run(QStringLiteral("CREATE TABLE t (a)"));
    run(QStringLiteral("INSERT INTO t VALUES (1), (2)"));
    auto cursor = db->executeQuery(QStringLiteral("SELECT a FROM t"));
    // One row is still to come, so the failed next() after the close is due to the close and not
    // to the end of the rows.
    ASSERT_TRUE(cursor && cursor->next());
    db->close();
    EXPECT_FALSE(cursor->next());
    EXPECT_FALSE(db->goodConnection());
    EXPECT_FALSE(db->executeQuery(QStringLiteral("SELECT 1")));
    EXPECT_FALSE(db->executeUpdate(QStringLiteral("SELECT 1")));
    // A closed connection answers 0, although rows were inserted through it before.
    EXPECT_EQ(db->totalChanges(), 0);
    VTError error;
    EXPECT_FALSE(db->executeBatch(QStringLiteral("SELECT 1;"), &error)) << "a closed handle is not a success";
    EXPECT_EQ(error.code(), SQLITE_MISUSE);
    // Closing a second time is allowed and changes nothing.
    db->close();
    EXPECT_FALSE(db->isOpen());
}

TEST_F(SQLiteConnectionTest, CursorMayOutliveItsConnection)
{
    auto other = SQLiteConnection::databaseWithPath(path);
    ASSERT_TRUE(other->open());
    // Constant rows, so the cursor depends on no table; the second row is still unread when the
    // connection goes.
    auto cursor = other->executeQuery(QStringLiteral("SELECT 1 UNION ALL SELECT 2"));
    ASSERT_TRUE(cursor && cursor->next());
    // Destroys the connection under the open cursor. From here on the cursor has to answer without
    // it: no further row, and an invalid value even for the row it stood on.
    other.reset();
    EXPECT_FALSE(cursor->next());
    EXPECT_FALSE(cursor->value(0).isValid());
    // Destroying the cursor last is part of the test, because its cleanup must not reach for the
    // connection that is gone.
    cursor.reset();
}

TEST_F(SQLiteConnectionTest, OpenFailsForAnUnreachablePath)
{
    // SQLite can create a missing file but not the missing folders above it.
    auto other = SQLiteConnection::databaseWithPath(dir.filePath(QStringLiteral("no/such/folder/x.sqlite")));
    EXPECT_FALSE(other->open());
    EXPECT_EQ(other->lastErrorCode(), SQLITE_CANTOPEN);
}

TEST_F(SQLiteConnectionTest, BusyHandlerGivesUpAfterAboutTwoSeconds)
{
    run(QStringLiteral("CREATE TABLE t (a)"));
    auto holder = SQLiteConnection::databaseWithPath(path);
    ASSERT_TRUE(holder->open());
    // The second connection keeps its lock from here to the commit, so the insert through db has
    // to wait and then give up.
    ASSERT_TRUE(holder->beginTransaction());
    ASSERT_TRUE(holder->executeUpdate(QStringLiteral("INSERT INTO t VALUES (1)")));

    QElapsedTimer timer;
    timer.start();
    const TestSupport::ThreadClock ownClock;
    EXPECT_FALSE(db->executeUpdate(QStringLiteral("INSERT INTO t VALUES (2)")));
    const qint64 elapsed = timer.elapsed();
    // The upper bound in the thread's own time: the handler's sleeps count, the waits of a
    // busy machine for a processor do not.
    const qint64 own = ownClock.ownMs();
    EXPECT_EQ(db->lastErrorCode(), SQLITE_BUSY);
    // The lower bound uses the wall clock, since the handler must really have waited; it leaves a
    // little room below two seconds.
    EXPECT_GE(elapsed, 1800);
    EXPECT_LT(own, 4000) << elapsed << " ms on the wall clock";

    ASSERT_TRUE(holder->commit());
    // The same insert succeeds once the lock is released, so giving up left the connection usable.
    EXPECT_TRUE(db->executeUpdate(QStringLiteral("INSERT INTO t VALUES (2)")));
}

TEST_F(SQLiteConnectionTest, ExclusiveTransactionsCommitAndRollBack)
{
    run(QStringLiteral("CREATE TABLE t (a)"));
    ASSERT_TRUE(db->beginTransaction());
    EXPECT_TRUE(db->inTransaction());
    // The refused call leaves the first transaction open: the insert after it is still undone by
    // the rollback.
    EXPECT_FALSE(db->beginTransaction()) << "transactions do not nest";
    run(QStringLiteral("INSERT INTO t VALUES (1)"));
    ASSERT_TRUE(db->rollback());
    EXPECT_FALSE(db->inTransaction());
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM t")).toLongLong(), 0);

    ASSERT_TRUE(db->beginTransaction());
    run(QStringLiteral("INSERT INTO t VALUES (1)"));
    ASSERT_TRUE(db->commit());
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM t")).toLongLong(), 1);
}

TEST_F(SQLiteConnectionTest, SavepointsNestAndRollBack)
{
    run(QStringLiteral("CREATE TABLE t (a)"));
    VTError error;
    // Outside a transaction the first savepoint opens one, and releasing this outermost savepoint
    // commits it, which is why inTransaction is false at the end.
    ASSERT_TRUE(db->startSavePoint(QStringLiteral("outer"), &error));
    run(QStringLiteral("INSERT INTO t VALUES (1)"));
    ASSERT_TRUE(db->startSavePoint(QStringLiteral("inner's"), &error)) << "a quote in the name stays inside it";
    run(QStringLiteral("INSERT INTO t VALUES (2)"));
    ASSERT_TRUE(db->rollbackToSavePoint(QStringLiteral("inner's"), &error));
    // Rolling back to a savepoint undoes its changes but leaves it open, so it still needs its
    // release before outer can be the innermost again.
    ASSERT_TRUE(db->releaseSavePoint(QStringLiteral("inner's"), &error));
    EXPECT_EQ(scalar(QStringLiteral("SELECT group_concat(a) FROM t")).toString(), QStringLiteral("1"));
    ASSERT_TRUE(db->releaseSavePoint(QStringLiteral("outer"), &error));
    EXPECT_FALSE(db->inTransaction());
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM t")).toLongLong(), 1);

    EXPECT_FALSE(db->releaseSavePoint(QStringLiteral("nothing"), &error));
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("no such savepoint: nothing"));
}

TEST_F(SQLiteConnectionTest, SavepointGuardRollsBackUnlessReleased)
{
    run(QStringLiteral("CREATE TABLE t (a)"));
    {
        // Leaving the block without release() is the case under test. The destructor must undo the
        // insert and also close the savepoint; otherwise the transaction it opened would remain.
        SQLiteSavepoint savepoint(*db, QStringLiteral("UpdateTableSavePoint"));
        ASSERT_TRUE(savepoint.isActive());
        run(QStringLiteral("INSERT INTO t VALUES (1)"));
    }
    EXPECT_FALSE(db->inTransaction());
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM t")).toLongLong(), 0);
    {
        // The name can be used again because the first guard has left nothing open. After
        // release() the destructor must leave the inserted row alone.
        SQLiteSavepoint savepoint(*db, QStringLiteral("UpdateTableSavePoint"));
        run(QStringLiteral("INSERT INTO t VALUES (1)"));
        EXPECT_TRUE(savepoint.release());
    }
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM t")).toLongLong(), 1);
}

TEST_F(SQLiteConnectionTest, ExecuteUpdatesStopsAtTheFirstFailure)
{
    EXPECT_TRUE(db->executeUpdates({}));
    // The second statement fails because the table exists. The third does not run, and the first
    // stays in effect, as no transaction surrounds the list.
    EXPECT_FALSE(db->executeUpdates({QStringLiteral("CREATE TABLE a (x)"), QStringLiteral("CREATE TABLE a (x)"),
                                     QStringLiteral("CREATE TABLE b (x)")}));
    EXPECT_EQ(scalar(QStringLiteral("SELECT group_concat(name) FROM sqlite_master")).toString(), QStringLiteral("a"));
}

TEST_F(SQLiteConnectionTest, UpdateBatchRunsOnePreparedStatementForEveryRow)
{
    run(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT NOT NULL)"));
    const QString insert = QStringLiteral("INSERT INTO t VALUES (?, ?)");
    // The callback produces the rows and gets a runner that binds one row's values and executes
    // the prepared statement. Returning false from the callback tells the batch that it failed.
    EXPECT_TRUE(db->executeUpdateBatch(insert, [](const SQLiteConnection::UpdateRunner& runRow) {
        for (int i = 1; i <= 3; ++i) {
            if (!runRow({i, QStringLiteral("n%1").arg(i)}))
                return false;
        }
        return true;
    }));
    EXPECT_EQ(scalar(QStringLiteral("SELECT group_concat(name) FROM t")).toString(), QStringLiteral("n1,n2,n3"));

    // A failing row ends the batch: later runs answer NO at once, the reason stays.
    int answered = 0;
    EXPECT_FALSE(db->executeUpdateBatch(insert, [&](const SQLiteConnection::UpdateRunner& runRow) {
        // Adds up the answers as numbers: the first row is stored (1), the NULL name breaks the
        // constraint (0), and the third is not tried (0). The callback returns true all the same,
        // yet the batch reports failure.
        answered += runRow({4, QStringLiteral("n4")});
        answered += runRow({5, QVariant()});
        answered += runRow({6, QStringLiteral("n6")});
        return true;
    }));
    EXPECT_EQ(answered, 1);
    EXPECT_EQ(db->lastErrorMessage(), QStringLiteral("NOT NULL constraint failed: t.name"));
    EXPECT_FALSE(db->executeUpdateBatch(insert, [](const SQLiteConnection::UpdateRunner& runRow) { return runRow({7}); }));
    EXPECT_EQ(db->lastErrorMessage(), QStringLiteral("The statement has 2 parameters but 1 values were given."));
    EXPECT_FALSE(db->executeUpdateBatch(insert, [](const SQLiteConnection::UpdateRunner&) { return false; }))
        << "a producer that gives up fails the batch";
    // Three rows from the first batch and row 4 from the second: a failing row does not undo the
    // rows stored before it.
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM t")).toInt(), 4);
    // Failing batches must give the flag back as well, or later statements on this thread would be
    // refused.
    EXPECT_FALSE(db->isExecutingStatement());
}

TEST_F(SQLiteConnectionTest, BulkUpdatesBindTextFromBytesAndStopAtTheFirstFailure)
{
    run(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT NOT NULL, v)"));
    const QString insert = QStringLiteral("INSERT INTO t VALUES (:1, :2, :3)");
    // Here the callback binds parameters one by one, numbered from 1, and calls run() for each
    // row. Text is handed over as a view of bytes, without a QString in between.
    EXPECT_TRUE(db->executeBulkUpdate(insert, [](SQLiteConnection::BatchStatement& statement) {
        EXPECT_EQ(statement.parameterCount(), 3);
        // The buffer changes between runs: each run has taken what was bound.
        std::string bytes;
        // Row 1 stores the first three bytes, caf, as text in v. Row 2 has an empty name and
        // leaves v unbound, and row 3 binds NULL to v, so both of these read as null.
        for (int i = 1; i <= 3; ++i) {
            // Assigning may move or overwrite the bytes the last view pointed to, which is allowed
            // because that row has already run.
            bytes = i == 2 ? std::string() : "caf\xc3\xa9 " + std::to_string(i);
            statement.bindValue(1, i);
            statement.bindText(2, QByteArrayView(bytes.data(), qsizetype(bytes.size())));
            if (i == 1)
                statement.bindText(3, QByteArrayView(bytes.data(), 3));
            else if (i == 3)
                statement.bindNull(3);
            if (!statement.run())
                return false;
        }
        return true;
    }));
    // An empty text is a text; a parameter not bound again after a run is NULL.
    EXPECT_EQ(scalar(QStringLiteral("SELECT group_concat(quote(name) || typeof(v), '|') FROM t")).toString(),
              QStringLiteral("'caf\u00e9 1'text|''null|'caf\u00e9 3'null"));

    int answered = 0;
    EXPECT_FALSE(db->executeBulkUpdate(insert, [&](SQLiteConnection::BatchStatement& statement) {
        // The name is left unbound and counts as NULL, which the NOT NULL column refuses on the
        // first run.
        statement.bindValue(1, 4);
        answered += statement.run();
        statement.bindValue(1, 5);
        // After the failure binding and running both answer false, so the sum stays 0 and the
        // first error message is kept.
        answered += statement.bindText(2, "x");
        answered += statement.run();
        EXPECT_TRUE(statement.hasFailed());
        return true;
    }));
    EXPECT_EQ(answered, 0);
    EXPECT_EQ(db->lastErrorMessage(), QStringLiteral("NOT NULL constraint failed: t.name"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM t")).toInt(), 3);
    EXPECT_FALSE(db->isExecutingStatement());
}

TEST_F(SQLiteConnectionTest, ExecuteBatchKeepsEarlierStatementsAndReportsTheMessage)
{
    VTError error;
    EXPECT_TRUE(db->executeBatch(QStringLiteral("CREATE TABLE a (x); INSERT INTO a VALUES (1);"), &error));
    EXPECT_FALSE(error.isSet());
    // The statements run one after the other without a transaction around them, so the rows 2 and
    // 3 remain when the last statement fails.
    EXPECT_FALSE(db->executeBatch(
        QStringLiteral("INSERT INTO a VALUES (2); INSERT INTO a VALUES (3); INSERT INTO nowhere VALUES (4);"), &error));
    // The message text is in the error's domain here, not in a separate description.
    EXPECT_EQ(error.domain(), QStringLiteral("no such table: nowhere"));
    EXPECT_EQ(error.code(), SQLITE_ERROR);
    EXPECT_EQ(scalar(QStringLiteral("SELECT group_concat(x) FROM a")).toString(), QStringLiteral("1,2,3"));
    // The error pointer is required: null throws even though the statement itself is valid.
    EXPECT_THROW(db->executeBatch(QStringLiteral("SELECT 1"), nullptr), VTException);
}

TEST_F(SQLiteConnectionTest, CountsChanges)
{
    run(QStringLiteral("CREATE TABLE t (a)"));
    // A starting value, so that the checks below count just what this test changes: three inserted
    // rows and two deleted ones make 5.
    const int before = db->totalChanges();
    run(QStringLiteral("INSERT INTO t VALUES (1), (2), (3)"));
    EXPECT_EQ(db->changes(), 3);
    EXPECT_EQ(db->lastInsertRowId(), 3);
    run(QStringLiteral("DELETE FROM t WHERE a > 1"));
    EXPECT_EQ(db->totalChanges() - before, 5);

    // Walking a cursor does not hold the flag.
    auto cursor = db->executeQuery(QStringLiteral("SELECT a FROM t"));
    // totalChanges answers 0 while the flag is set, as the next test shows, so the unchanged
    // difference below proves that the open cursor has let go of it.
    ASSERT_TRUE(cursor && cursor->next());
    EXPECT_EQ(db->totalChanges() - before, 5);
}

TEST_F(SQLiteConnectionTest, StatementsAreRefusedWhileTheFlagIsSet)
{
    RecordingDelegate delegate;
    db->setDelegate(&delegate);
    // Sets the flag by hand on the test's own thread, so its statements are refused at once;
    // statements from another thread wait instead. Setting it twice announces twice.
    db->setIsExecutingStatement(true);
    db->setIsExecutingStatement(true);
    EXPECT_EQ(delegate.snapshot(), QStringList({QStringLiteral("began"), QStringLiteral("began")}));

    EXPECT_FALSE(db->executeQuery(QStringLiteral("SELECT 1")));
    EXPECT_FALSE(db->executeUpdate(QStringLiteral("CREATE TABLE t (a)")));
    EXPECT_EQ(db->totalChanges(), 0);
    EXPECT_EQ(db->changes(), 0);
    EXPECT_EQ(db->lastInsertRowId(), 0);
    EXPECT_TRUE(db->isBusy()) << "the flag belongs to the statement already running";
    EXPECT_TRUE(db->hadError());
    EXPECT_EQ(delegate.snapshot().size(), 2) << "a refused statement announces nothing";

    // One call clears it although it was set twice: it is a flag, not a counter, and a single end
    // is announced.
    db->setIsExecutingStatement(false);
    EXPECT_FALSE(db->isBusy());
    EXPECT_TRUE(db->executeUpdate(QStringLiteral("CREATE TABLE t (a)")));
    EXPECT_EQ(delegate.snapshot(),
              QStringList({QStringLiteral("began"), QStringLiteral("began"), QStringLiteral("finished"),
                           QStringLiteral("began"), QStringLiteral("finished")}));
    // The delegate is a local object, so the connection must let go of it before it is destroyed.
    db->setDelegate(nullptr);
}

TEST_F(SQLiteConnectionTest, ASecondStatementDuringARunningUpdateWaitsItsTurn)
{
    RecordingDelegate delegate;
    db->setDelegate(&delegate);
    bool updated = false;
    std::thread worker([&] { updated = db->executeUpdate(SlowUpdate); });
    QElapsedTimer timer;
    timer.start();
    // The second statement may start only once the update holds the flag; otherwise there would be
    // nothing to wait for. The time limit keeps a failure from hanging the test.
    while (!db->isBusy() && timer.elapsed() < TestSupport::HangBoundMs)
        std::this_thread::yield();
    ASSERT_TRUE(db->isBusy());
    // Blocks on this thread until the worker's update has ended, then runs.
    auto cursor = db->executeQuery(QStringLiteral("SELECT 1"));
    // The update's end is announced before the next statement's start, under the same
    // lock; the worker itself may not have returned yet.
    EXPECT_EQ(delegate.snapshot().mid(0, 3), QStringList({QStringLiteral("began"), QStringLiteral("finished"),
                                                          QStringLiteral("began")}))
        << "the statement began only once the update had ended";
    ASSERT_TRUE(cursor && cursor->next()) << db->lastErrorMessage().toStdString();
    EXPECT_EQ(cursor->value(0).toLongLong(), 1);
    worker.join();
    // Read after the join, which makes the worker's plain bool visible here without a lock.
    EXPECT_TRUE(updated) << "the update was not interrupted";
    EXPECT_FALSE(db->isBusy());
    EXPECT_EQ(delegate.snapshot(), QStringList({QStringLiteral("began"), QStringLiteral("finished"),
                                                QStringLiteral("began"), QStringLiteral("finished")}));
    db->setDelegate(nullptr);
}

// A DROP TABLE fails inside SQLite ("database table is locked") while another statement
// of the handle still reads: it succeeds only because the count has stopped first.
TEST_F(SQLiteConnectionTest, AStatementInterruptsBackgroundWorkAndNeverMeetsItInsideSQLite)
{
    run(QStringLiteral("CREATE TABLE t (a)"));
    std::atomic<bool> started{false};
    // Starts as true, so the false expected later must have come from the worker.
    bool counted = true;
    VTError stepError;
    std::thread worker([&] {
        // While this object lives, the statements of this thread count as background work on the
        // connection, which a statement of another thread may interrupt.
        SQLiteConnection::BackgroundWork background(*db);
        auto cursor = db->executeQuery(EndlessCount);
        // Set even if no cursor came back, because the main thread waits for it without a time
        // limit. It comes before next(), since that call returns only when interrupted.
        started = true;
        // The count has no end of its own, so the join below returns only because the DROP TABLE
        // interrupted it.
        counted = cursor && cursor->next();
        if (cursor)
            stepError = cursor->stepError();
    });
    while (!started)
        std::this_thread::yield();
    EXPECT_TRUE(db->executeUpdate(QStringLiteral("DROP TABLE t"))) << db->lastErrorMessage().toStdString();
    worker.join();
    EXPECT_FALSE(counted);
    EXPECT_TRUE(SQLiteConnection::isInterruptedError(stepError)) << stepError.localizedDescription().toStdString();

    // A save's claim is never refused for background work, only for a statement.
    started = false;
    std::thread again([&] {
        SQLiteConnection::BackgroundWork background(*db);
        auto cursor = db->executeQuery(EndlessCount);
        started = true;
        counted = cursor && cursor->next();
    });
    while (!started)
        std::this_thread::yield();
    // The claim succeeds although the count is running: the background statement is stopped, and
    // this thread now holds the flag until it is cleared at the end.
    EXPECT_TRUE(db->tryClaimExecution());
    again.join();
    EXPECT_FALSE(counted);
    // Asked from a second thread, because the claim belongs to this one. The answer is an
    // immediate no, not a wait.
    std::thread statement([&] { EXPECT_FALSE(db->tryClaimExecution()) << "a statement holds the flag"; });
    statement.join();
    // Gives the claim back; without this the flag would stay set after the test's last check.
    db->setIsExecutingStatement(false);
}

TEST_F(SQLiteConnectionTest, BackgroundWorkWaitsWhileAStatementWalksAndGivesUpWhenStopped)
{
    auto cursor = walkingCursor();
    ASSERT_TRUE(cursor);
    std::atomic<bool> done{false};
    qint64 count = -1;
    std::thread worker([&] {
        SQLiteConnection::BackgroundWork background(*db);
        auto counting = db->executeQuery(QStringLiteral("SELECT count(*) FROM t"));
        count = counting && counting->next() ? counting->value(0).toLongLong() : -1;
        done = true;
    });
    // Gives the worker ample time to begin wrongly. It cannot have finished rightly, because the
    // cursor is still open on its first row.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(done) << "the background statement began while the user's cursor walked";
    // The user's own statements go first meanwhile.
    EXPECT_TRUE(db->executeUpdate(QStringLiteral("INSERT INTO t VALUES (3)")));
    // Closing the cursor is what lets the background count begin.
    cursor.reset();
    worker.join();
    // Three rows, not two: the user's insert went ahead of the count that had been asked for
    // earlier.
    EXPECT_EQ(count, 3);

    // Waiting for a turn that does not come, background work gives up once told to stop.
    ASSERT_TRUE(db->claimExecution());
    std::atomic<bool> stop{false};
    bool refused = false;
    VTError reason;
    std::thread waiting([&] {
        // The function is how the waiting work learns that it should stop; without it there would
        // be nothing to end the wait here.
        SQLiteConnection::BackgroundWork background(*db, [&stop] { return stop.load(); });
        refused = db->executeQuery(QStringLiteral("SELECT 1")) == nullptr;
        // The reason is read from the background object and not from the connection, whose last
        // error other threads' statements also change.
        reason = background.lastError();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The order matters: the flag is set first, so that a waiter roused by the interrupt finds it
    // true and gives up.
    stop = true;
    db->interruptBackgroundWork();
    waiting.join();
    EXPECT_TRUE(refused);
    EXPECT_TRUE(SQLiteConnection::isInterruptedError(reason)) << reason.localizedDescription().toStdString();
    db->setIsExecutingStatement(false);
}

// A reload waits for no cursor to be open, letting their owners' statements run meanwhile;
// a close ends every wait.
TEST_F(SQLiteConnectionTest, AClaimWithNoCursorOpenLetsStatementsPassAndACloseEndsTheWaits)
{
    auto cursor = walkingCursor();
    ASSERT_TRUE(cursor);
    std::atomic<bool> claimed{false};
    std::thread reload([&] {
        if (db->claimExecutionWithNoCursorOpen()) {
            claimed = true;
            // A successful claim has to be given back by its owner, or the statements further down
            // would wait for it.
            db->setIsExecutingStatement(false);
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(claimed);
    // A pending claim must not block the thread that owns the cursor, or that thread could not get
    // to the point of closing it and both would wait for ever.
    EXPECT_TRUE(db->executeUpdate(QStringLiteral("INSERT INTO t VALUES (3)")));
    // The cursor is still usable after the insert and moves to its second row; it keeps the claim
    // waiting until it is reset.
    ASSERT_TRUE(cursor->next());
    cursor.reset();
    reload.join();
    EXPECT_TRUE(claimed);

    // Makes the next statement of another thread wait, so that the close meets a real waiter.
    ASSERT_TRUE(db->claimExecution());
    bool failed = false;
    std::thread waiting([&] { failed = db->executeQuery(QStringLiteral("SELECT 1")) == nullptr; });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Closing while this thread still holds the claim must wake the waiting statement, which then
    // fails with the message checked below.
    db->close();
    waiting.join();
    EXPECT_TRUE(failed);
    EXPECT_EQ(db->lastErrorMessage(), QStringLiteral("The database is not open."));
    db->setIsExecutingStatement(false);
}

TEST_F(SQLiteConnectionTest, TwoThreadsNeverBothPassTheFlag)
{
    RecordingDelegate delegate;
    db->setDelegate(&delegate);
    run(QStringLiteral("CREATE TABLE t (a)"));
    // Drops the events of the CREATE TABLE. No worker exists yet, so the list can be touched
    // without the lock.
    delegate.events.clear();

    std::atomic<int> successes{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&] {
            // The threads are held here until all eight exist, so that their inserts really
            // compete.
            while (!go)
                std::this_thread::yield();
            // Up to 400 inserts in total. The test does not demand that they all succeed; it
            // checks that successes, announcements and stored rows agree.
            for (int n = 0; n < 50; ++n) {
                if (db->executeUpdate(QStringLiteral("INSERT INTO t VALUES (1)")))
                    ++successes;
            }
        });
    }
    go = true;
    for (std::thread& thread : threads)
        thread.join();
    db->setDelegate(nullptr);

    const QStringList events = delegate.snapshot();
    ASSERT_EQ(events.size(), successes * 2);
    // Strict alternation is the proof: two statements inside the flag together would show as two
    // starts in a row.
    for (qsizetype i = 0; i < events.size(); ++i)
        ASSERT_EQ(events[i], i % 2 == 0 ? QStringLiteral("began") : QStringLiteral("finished")) << "at " << i;
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM t")).toInt(), successes.load());
}

TEST_F(SQLiteConnectionTest, InterruptStopsTheRunningStatementWithTheInterruptedError)
{
    std::atomic<bool> finished{false};
    // -1 is not the code expected below, so a worker that stored nothing cannot pass.
    std::atomic<int> stepResult{-1};
    std::thread worker([&] {
        // Endless rows: only the interrupt ends this walk.
        auto cursor = db->executeQuery(
            QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT x FROM c"));
        if (cursor) {
            // The rows themselves do not matter. The loop ends when a step fails, and the cursor's
            // code then says why.
            while (cursor->next()) {}
            stepResult = cursor->stepResultCode();
        } else {
            // The interrupt landed while the statement was prepared or took its first row.
            stepResult = db->lastErrorCode();
        }
        finished = true;
    });
    QElapsedTimer timer;
    timer.start();
    // An interrupt that lands before the statement steps is forgotten: repeat it.
    while (!finished && timer.elapsed() < TestSupport::HangBoundMs) {
        // Called from this thread while the worker is stepping, which is the use the method is
        // meant for.
        db->interrupt();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    worker.join();
    // Separates a worker stopped by the interrupt from a loop that merely ran into its time limit.
    EXPECT_LT(timer.elapsed(), 10000);
    EXPECT_EQ(stepResult.load(), SQLiteConnection::ResultInterrupt);
    EXPECT_TRUE(SQLiteConnection::isInterruptedError(SQLiteConnection::interruptedError()));
    // Other errors made by the connection must not be taken for an interruption.
    EXPECT_FALSE(SQLiteConnection::isInterruptedError(SQLiteConnection::notOpenError()));
    // Nothing is left to interrupt, and a closed connection ignores the request.
    db->interrupt();
    // An interrupt sent while nothing runs must not carry over to the next statement.
    EXPECT_TRUE(db->executeQuery(QStringLiteral("SELECT 1")));
    db->close();
    db->interrupt();
}

TEST_F(SQLiteConnectionTest, CheckpointLeavesTheWholeDatabaseInTheMainFile)
{
    // In WAL mode changes go to a second file beside the database, named with -wal, and reach the
    // main file at a checkpoint.
    run(QStringLiteral("PRAGMA journal_mode=WAL"));
    run(QStringLiteral("CREATE TABLE t (x)"));
    run(QStringLiteral("INSERT INTO t VALUES (1)"));
    // Without this the check for an empty file after the checkpoint would prove nothing.
    ASSERT_GT(QFileInfo(path + QStringLiteral("-wal")).size(), 0);
    VTError error;
    ASSERT_TRUE(db->checkpoint(&error)) << error.localizedDescription().toStdString();
    // Size 0 and not just copied pages: the log is emptied too, so the main file can stand alone.
    EXPECT_EQ(QFileInfo(path + QStringLiteral("-wal")).size(), 0);
    db->close();
    EXPECT_FALSE(db->checkpoint(&error));
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("The database is not open."));
}

TEST_F(SQLiteConnectionTest, ColumnMetadataDescribesDeclaredColumns)
{
    run(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL COLLATE NOCASE)"));
    SQLiteConnection::ColumnMetadata id;
    ASSERT_TRUE(db->columnMetadata(QStringLiteral("main"), QStringLiteral("t"), QStringLiteral("id"), &id));
    EXPECT_TRUE(id.primaryKey);
    EXPECT_TRUE(id.autoIncrement);
    EXPECT_EQ(id.declaredType, QStringLiteral("INTEGER"));
    SQLiteConnection::ColumnMetadata name;
    // An empty database name finds the table without saying which attached database it is in.
    ASSERT_TRUE(db->columnMetadata(QString(), QStringLiteral("t"), QStringLiteral("name"), &name));
    EXPECT_TRUE(name.notNull);
    EXPECT_FALSE(name.primaryKey);
    EXPECT_EQ(name.collation, QStringLiteral("NOCASE"));
    // The result pointer may be null when the caller just wants to know whether the column exists.
    EXPECT_FALSE(db->columnMetadata(QStringLiteral("main"), QStringLiteral("t"), QStringLiteral("missing"), nullptr));
    EXPECT_FALSE(db->columnMetadata(QStringLiteral("main"), QStringLiteral("nothing"), QStringLiteral("id"), nullptr));
}

TEST(SQLiteConnectionStatics, CompleteStatementsFollowSQLite)
{
    // A semicolon counts as an end only outside quotes and brackets, so ';' in a string leaves the
    // statement open while [a;b] followed by a semicolon is complete. Inside a trigger the
    // semicolons of its body do not count; END; closes it. No database is needed, hence the plain
    // TEST without the fixture.
    const std::vector<std::pair<QString, bool>> cases{
        {QStringLiteral("SELECT 1;"), true},
        {QStringLiteral("SELECT 1"), false},
        {QStringLiteral("SELECT ';'"), false},
        {QStringLiteral("SELECT [a;b];"), true},
        {QStringLiteral("CREATE TRIGGER r AFTER INSERT ON t BEGIN SELECT 1;"), false},
        {QStringLiteral("CREATE TRIGGER r AFTER INSERT ON t BEGIN SELECT 1; END;"), true},
    };
    for (const auto& [sql, complete] : cases)
        EXPECT_EQ(SQLiteConnection::isCompleteStatement(sql), complete) << sql.toStdString();
}
