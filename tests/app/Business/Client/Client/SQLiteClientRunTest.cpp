/*
 * Runs SQL through the client against a real SQLite database and checks what a user would see:
 * records, rows, summary messages, errors and their place in the editor. Most tests prepare tables
 * with exec, run text with runEditorText and then read the fixture's shared error and resultSet,
 * which a second run in the same test has to replace first. Two execution delegates hook into the
 * connection, one to cancel a run at a precise moment and one to watch when data changes. A failed
 * statement keeps its own record with a red message, and the statements after it never start.
 */
#include "ClientTestSupport.h"
#include "SQLiteConnectionTestAccess.h"

#include "EventPump.h"
#include "SQLiteExecutionDelegate.h"
#include "VTException.h"

#include <QElapsedTimer>

#include <sqlite3.h>

#include <thread>

class SQLiteClientRunTest : public ClientFixture {};

TEST_F(SQLiteClientRunTest, SelectWithoutRowsHasColumnsAndPluralSummary)
{
    exec(QStringLiteral("CREATE TABLE t (a, b)"));
    runEditorText(QStringLiteral("SELECT a, b FROM t"));
    EXPECT_FALSE(error.isSet());
    const auto sets = records();
    ASSERT_EQ(sets.size(), 1);
    const auto& record = *sets.first();
    EXPECT_EQ(record.columnNames(), QStringList({QStringLiteral("a"), QStringLiteral("b")}));
    // A query that finds nothing still has a row list, only an empty one. A statement that returns
    // no rows at all has none, as the UPDATE in ChangeSummariesCountRowsAndMarkStructureChange
    // shows.
    ASSERT_TRUE(record.rows());
    EXPECT_TRUE(record.rows()->isEmpty());
    EXPECT_EQ(firstMessage(record), QStringLiteral("0 results."));
    EXPECT_FALSE(firstMessageIsRed(record));
    EXPECT_TRUE(record.isFinished());
    EXPECT_FALSE(resultSet->possibleStructureChange());
    EXPECT_TRUE(resultSet->hasResults());
}

TEST_F(SQLiteClientRunTest, RowsCarryEachKindOfValueAndAreCounted)
{
    exec(QStringLiteral("CREATE TABLE t (v)"));
    exec(QStringLiteral("INSERT INTO t VALUES (1), (2.5), ('x'), (X'00ff'), (NULL)"));
    runEditorText(QStringLiteral("SELECT v FROM t ORDER BY rowid"));
    ASSERT_FALSE(error.isSet());
    const auto rows = records().first()->rows();
    ASSERT_EQ(rows->size(), 5);
    EXPECT_EQ(rows->at(0).at(0), QVariant(qint64(1)));
    EXPECT_EQ(rows->at(1).at(0), QVariant(2.5));
    EXPECT_EQ(rows->at(2).at(0), QVariant(QStringLiteral("x")));
    // The length is given because the data starts with a zero byte; read as a C string it would be
    // empty.
    EXPECT_EQ(rows->at(3).at(0), QVariant(QByteArray("\x00\xff", 2)));
    // NULL arrives as an invalid QVariant, which keeps it apart from an empty string or a zero.
    EXPECT_FALSE(rows->at(4).at(0).isValid());
    EXPECT_EQ(resultSet->totalResultCount(), 5u);
    EXPECT_EQ(firstMessage(*records().first()), QStringLiteral("5 results."));
}

TEST_F(SQLiteClientRunTest, ChangeSummariesCountRowsAndMarkStructureChange)
{
    runEditorText(QStringLiteral("CREATE TABLE t (a);\nINSERT INTO t VALUES (1), (2);\nUPDATE t SET a = 5 WHERE a = 1;"));
    ASSERT_FALSE(error.isSet()) << error.localizedDescription().toStdString();
    const auto sets = records();
    ASSERT_EQ(sets.size(), 3);
    // A statement that changes the schema reports that it ran, not "0 rows affected."; that
    // wording is for a DELETE that matches nothing, as in the DeleteNothing case below.
    EXPECT_EQ(firstMessage(*sets[0]), QStringLiteral("Statement executed."));
    EXPECT_EQ(sets[0]->numberOfRowsAffected(), 0);
    EXPECT_EQ(firstMessage(*sets[1]), QStringLiteral("2 rows affected."));
    EXPECT_EQ(firstMessage(*sets[2]), QStringLiteral("1 row affected."));
    EXPECT_FALSE(sets[2]->rows());
    EXPECT_TRUE(resultSet->possibleStructureChange());
    EXPECT_FALSE(resultSet->hasResults());
}

TEST_F(SQLiteClientRunTest, RecordsKeepTheirPlaceInTheEditor)
{
    const QString text = QStringLiteral("SELECT 1;\n\nSELECT 2;");
    runEditorText(text);
    const auto sets = records();
    ASSERT_EQ(sets.size(), 2);
    ASSERT_EQ(queries.size(), 2);
    for (int i = 0; i < 2; ++i) {
        // Each record must repeat the text, range and line offset of the query it came from, in
        // the same order, so that a result can be traced back to its statement.
        EXPECT_EQ(sets[i]->executedQuery(), queries[i].targetQuery());
        EXPECT_EQ(sets[i]->queryTextRange(), queries[i].queryRange());
        EXPECT_EQ(sets[i]->calculatedLineNumber(), queries[i].lineNumberOffset());
    }
}

TEST_F(SQLiteClientRunTest, MisspeltSecondStatementEndsTheRunWithItsPosition)
{
    const QString text = QStringLiteral("SELECT 1;\nSELEC 2;\nCREATE TABLE never (a);");
    runEditorText(text);
    ASSERT_TRUE(error.isSet());
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("near \"SELEC\": syntax error"));
    const auto sets = records();
    // The misspelt statement gets a record although SQLite could not even prepare it, so the
    // message has a place to appear.
    ASSERT_EQ(sets.size(), 2) << "the third statement never starts";
    EXPECT_EQ(sets[0]->rows()->size(), 1);
    EXPECT_EQ(firstMessage(*sets[0]), QStringLiteral("1 result."));
    EXPECT_TRUE(sets[1]->isFinished());
    EXPECT_TRUE(firstMessageIsRed(*sets[1]));
    EXPECT_EQ(firstMessage(*sets[1]), error.localizedDescription());
    const auto range = errorRange(error);
    ASSERT_TRUE(range);
    EXPECT_EQ(text.mid(range->location, range->length), QStringLiteral("SELEC"));
    // Searching for "SELEC" alone would find the start of "SELECT 1" at 0. The first statement and
    // its line break take 10 characters, so the mark has to begin at 10.
    EXPECT_EQ(range->location, text.indexOf(QStringLiteral("SELEC 2")));
    // scalar gives an invalid value when no row is found, which here means that the table was not
    // created.
    EXPECT_FALSE(scalar(QStringLiteral("SELECT 1 FROM sqlite_master WHERE name = 'never'")).isValid());
}

TEST_F(SQLiteClientRunTest, NoBreakSpaceAndTrailingLineBreakAreIgnored)
{
    exec(QStringLiteral("CREATE TABLE t (a)"));
    // SQLite does not treat U+00A0 as white space, so the client has to neutralise it before the
    // text is prepared. The details go straight to the client, which keeps the line break at the
    // end as well.
    const VTQueryDetails query = queryDetails(QStringLiteral("\u00A0SELECT\u00A0count(*) FROM t;\n"));
    client->executeQueryDetails({query}, resultSet, {}, &error);
    ASSERT_FALSE(error.isSet()) << error.localizedDescription().toStdString();
    EXPECT_EQ(records().first()->rows()->first().first(), QVariant(qint64(0)));
    // The record shows the text as it was typed, no-break spaces included, not the form handed to
    // SQLite.
    EXPECT_EQ(records().first()->executedQuery(), query.targetQuery());
}

// Removing the character would change the stored text and join the words around it.
TEST_F(SQLiteClientRunTest, NoBreakSpaceInsideQuotedTextIsData)
{
    exec(QStringLiteral("CREATE TABLE t (a)"));
    runEditorText(QStringLiteral("INSERT INTO t VALUES ('a\u00A0b');"));
    ASSERT_FALSE(error.isSet()) << error.localizedDescription().toStdString();
    EXPECT_EQ(scalar(QStringLiteral("SELECT a FROM t")).toString(), QStringLiteral("a\u00A0b"));
}

TEST_F(SQLiteClientRunTest, ErrorWordInCommentAndCodeIsMarkedInCode)
{
    exec(QStringLiteral("CREATE TABLE t (a)"));
    const QString text = QStringLiteral("-- read zz here\nSELECT zz FROM t");
    runEditorText(text);
    ASSERT_TRUE(error.isSet());
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("no such column: zz"));
    const auto range = errorRange(error);
    ASSERT_TRUE(range);
    // The comment line takes 16 characters and "SELECT " another 7, so the mark is at 23 with
    // length 2. Looking for "zz FROM" skips the zz at 8 inside the comment.
    EXPECT_EQ(*range, VTRange(text.indexOf(QStringLiteral("zz FROM")), 2));
}

TEST_F(SQLiteClientRunTest, ErrorWordTwiceInCodeIsNotMarked)
{
    exec(QStringLiteral("CREATE TABLE t (a)"));
    // The text qq also begins qqq, so it occurs twice in the code. With two candidates no range is
    // given, as a wrong mark would mislead more than none.
    runEditorText(QStringLiteral("SELECT qq, qqq FROM t"));
    ASSERT_TRUE(error.isSet());
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("no such column: qq"));
    EXPECT_FALSE(error.userInfo().contains(SQLiteClient::QueryErrorRangesKey));
}

// A runtime error at the third row: the statement failed, whatever it read before.
TEST_F(SQLiteClientRunTest, StepFailureIsAnErrorOfTheStatement)
{
    exec(QStringLiteral("CREATE TABLE t (a)"));
    exec(QStringLiteral("INSERT INTO t VALUES (1), (2), (3), (4)"));
    // The subtraction gives the smallest 64-bit integer, whose absolute value does not fit, so abs
    // fails while the query is being stepped. Rows 1 and 2 take the other branch and are returned
    // before that.
    runEditorText(QStringLiteral(
        "SELECT CASE WHEN a < 3 THEN a ELSE abs(-9223372036854775807 - 1) END FROM t;\nCREATE TABLE never (a);"));
    ASSERT_TRUE(error.isSet());
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("integer overflow"));
    const auto sets = records();
    ASSERT_EQ(sets.size(), 1);
    EXPECT_EQ(sets[0]->rows()->size(), 2) << "rows read before the failure stay";
    EXPECT_TRUE(firstMessageIsRed(*sets[0]));
    EXPECT_EQ(firstMessage(*sets[0]), QStringLiteral("integer overflow"));
    EXPECT_TRUE(sets[0]->isFinished());
    EXPECT_FALSE(scalar(QStringLiteral("SELECT 1 FROM sqlite_master WHERE name = 'never'")).isValid());
}

struct ChangeCase
{
    const char* name;
    const char* sql;
    // The expected possibleStructureChange. It is true for any statement that may write, even one
    // that only touches rows or ends up changing none.
    bool changes;
    const char* summary;
};

void PrintTo(const ChangeCase& c, std::ostream* os)
{
    *os << c.name;
}

class SQLiteClientChangeTest : public ClientFixture, public ::testing::WithParamInterface<ChangeCase> {};

// SQLite, not the first word, says whether a statement may change the database.
TEST_P(SQLiteClientChangeTest, StructureChangeFollowsSQLite)
{
    exec(QStringLiteral("CREATE TABLE t (a)"));
    exec(QStringLiteral("INSERT INTO t VALUES (1), (2), (3)"));
    runEditorText(QString::fromUtf8(GetParam().sql));
    // Stops here on failure, since the summary would then hold the error text and the comparison
    // below would only repeat the problem.
    ASSERT_FALSE(error.isSet()) << error.localizedDescription().toStdString();
    EXPECT_EQ(resultSet->possibleStructureChange(), GetParam().changes);
    EXPECT_EQ(firstMessage(*records().first()), QString::fromUtf8(GetParam().summary));
}

INSTANTIATE_TEST_SUITE_P(
    Statements, SQLiteClientChangeTest,
    ::testing::Values(ChangeCase{"Select", "SELECT a FROM t", false, "3 results."},
                      ChangeCase{"WithDelete", "WITH x AS (SELECT 2 AS v) DELETE FROM t WHERE a IN (SELECT v FROM x)",
                                 true, "1 row affected."},
                      ChangeCase{"PragmaAssignment", "PRAGMA user_version = 5", true, "Statement executed."},
                      ChangeCase{"DeleteNothing", "DELETE FROM t WHERE a = 99", true, "0 rows affected."},
                      ChangeCase{"ReplaceOne", "/* keyless */ REPLACE INTO t VALUES (4)", true, "1 row affected."},
                      ChangeCase{"DropTable", "DROP TABLE t", true, "Statement executed."},
                      ChangeCase{"PragmaQuery", "PRAGMA table_info(t)", false, "1 result."},
                      ChangeCase{"InsertReturning", "INSERT INTO t VALUES (9) RETURNING a", true, "1 result."},
                      ChangeCase{"Explain", "EXPLAIN QUERY PLAN DELETE FROM t WHERE a = 1", false, "1 result."}),
    [](const auto& info) { return std::string(info.param.name); });

// However the editor's splitter cut the text, SQLite runs only the first statement of
// what it is given: the rest must not be dropped silently.
TEST_F(SQLiteClientRunTest, PieceWithSeveralStatementsRunsEachWithItsOwnRecord)
{
    exec(QStringLiteral("CREATE TABLE t (a)"));
    const QString editor = QStringLiteral("-- x\nINSERT INTO t VALUES (1);\nINSERT INTO t VALUES (';');\n\nSELECT a FROM t");
    // The piece starts behind the comment line, at 5, so positions within the piece and within the
    // editor differ and a missing offset would show.
    const qsizetype start = editor.indexOf(QStringLiteral("INSERT"));
    const VTQueryDetails piece = queryDetails(editor.mid(start), start, 4);
    client->executeQueryDetails({piece}, resultSet, {}, &error);
    ASSERT_FALSE(error.isSet()) << error.localizedDescription().toStdString();
    const auto sets = records();
    ASSERT_EQ(sets.size(), 3);
    EXPECT_EQ(sets[0]->executedQuery(), QStringLiteral("INSERT INTO t VALUES (1);"));
    // The semicolon inside the string does not end the statement. White space between statements
    // belongs to neither record.
    EXPECT_EQ(sets[1]->executedQuery(), QStringLiteral("INSERT INTO t VALUES (';');"));
    EXPECT_EQ(sets[2]->executedQuery(), QStringLiteral("SELECT a FROM t"));
    for (const auto& record : sets) {
        const VTRange range = record->queryTextRange();
        // Ranges are relative to the whole editor, not to the piece: the first record covers 25
        // characters from 5, and cutting them out gives exactly the executed text.
        EXPECT_EQ(editor.mid(range.location, range.length), record->executedQuery());
    }
    EXPECT_EQ(sets[0]->calculatedLineNumber(), 1);
    EXPECT_EQ(sets[1]->calculatedLineNumber(), 2);
    EXPECT_EQ(sets[2]->calculatedLineNumber(), 4);
    EXPECT_EQ(firstMessage(*sets[1]), QStringLiteral("1 row affected."));
    EXPECT_EQ(firstMessage(*sets[2]), QStringLiteral("2 results."));
}

TEST_F(SQLiteClientRunTest, ErrorInALaterStatementOfAPieceIsPlacedInTheEditor)
{
    exec(QStringLiteral("CREATE TABLE t (a)"));
    const QString editor =
        QStringLiteral("SELECT 0;\nBEGIN; INSERT INTO t VALUES (1); INSERT INTO nosuch VALUES (2); COMMIT;");
    const qsizetype start = editor.indexOf(QStringLiteral("BEGIN"));
    client->executeQueryDetails({queryDetails(editor.mid(start), start, 1)}, resultSet, {}, &error);
    ASSERT_TRUE(error.isSet());
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("no such table: nosuch"));
    const auto range = errorRange(error);
    ASSERT_TRUE(range);
    // The name follows 10 characters of the first line, 7 of "BEGIN; ", 26 of the first INSERT
    // with its space and 12 of "INSERT INTO ", so it starts at 55. This adds the piece's own start
    // to the statement's place within the piece.
    EXPECT_EQ(*range, VTRange(editor.indexOf(QStringLiteral("nosuch")), 6));
    EXPECT_EQ(records().size(), 3) << "COMMIT never starts";
    // A failing statement does not undo the ones before it. BEGIN has taken effect and COMMIT was
    // not reached, so the transaction stays open until the test ends it.
    EXPECT_TRUE(db->inTransaction());
    db->rollback();
}

TEST_F(SQLiteClientRunTest, TriggerBodyAndTrailingCommentStayOneStatement)
{
    exec(QStringLiteral("CREATE TABLE t (a)"));
    exec(QStringLiteral("CREATE TABLE log (a)"));
    // Three semicolons here could cut the text wrongly: two inside the trigger body and one in the
    // comment at the end. What follows END; is only a comment, so it must not become a statement
    // with a record of its own.
    const VTQueryDetails query = queryDetails(QStringLiteral(
        "CREATE TRIGGER tr AFTER INSERT ON t BEGIN INSERT INTO log VALUES (new.a); INSERT INTO log VALUES (0); END; -- done;"));
    client->executeQueryDetails({query}, resultSet, {}, &error);
    ASSERT_FALSE(error.isSet()) << error.localizedDescription().toStdString();
    ASSERT_EQ(records().size(), 1);
    EXPECT_EQ(records().first()->executedQuery(), query.targetQuery());
}

TEST_F(SQLiteClientRunTest, PieceOfCommentsOnlyRunsNothing)
{
    // Bare semicolons and comments prepare to no statement in SQLite. That is not an error, and no
    // record is made for it.
    client->executeQueryDetails({queryDetails(QStringLiteral("-- nothing; \n/* here */ ;"))}, resultSet, {}, &error);
    EXPECT_FALSE(error.isSet()) << error.localizedDescription().toStdString();
    EXPECT_TRUE(records().isEmpty());
}

TEST_F(SQLiteClientRunTest, TriggerChangesCountAsAffectedRows)
{
    exec(QStringLiteral("CREATE TABLE t (a)"));
    exec(QStringLiteral("CREATE TABLE log (a)"));
    exec(QStringLiteral("CREATE TRIGGER tr AFTER INSERT ON t BEGIN INSERT INTO log VALUES (new.a); END"));
    runEditorText(QStringLiteral("INSERT INTO t VALUES (1)"));
    // One row goes into t and one into log through the trigger. SQLite's sqlite3_changes leaves
    // out rows changed by triggers and would give 1 here.
    EXPECT_EQ(records().first()->numberOfRowsAffected(), 2);
    EXPECT_EQ(firstMessage(*records().first()), QStringLiteral("2 rows affected."));
}

namespace {
// Each row costs a few thousand steps, so that the run lasts long without piling up rows.
const QString LongQuery = QStringLiteral(
    "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 1000000) "
    "SELECT x, (WITH RECURSIVE d(y) AS (SELECT 1 UNION ALL SELECT y + 1 FROM d WHERE y < 2000 + x % 2) "
    "SELECT sum(y) FROM d) FROM c;\nCREATE TABLE never (a);");
}

TEST_F(SQLiteClientRunTest, CancelFromMainThreadInterruptsALongQuery)
{
    // The run blocks until it ends, so it gets a thread of its own and the test's thread is free
    // to cancel it. The inner query of LongQuery depends on x, which forces SQLite to evaluate it
    // again for each row instead of once.
    std::thread run([&] { runEditorText(LongQuery); });
    QElapsedTimer timer;
    timer.start();
    // Waiting for 100 rows makes sure that the statement is really running when the cancel comes.
    // The time bound keeps a stuck run from holding the loop forever.
    while (resultSet->totalResultCount() < 100 && timer.elapsed() < TestSupport::HangBoundMs)
        std::this_thread::yield();
    VTError cancelError;
    EXPECT_TRUE(client->cancelCurrentQuery(&cancelError));
    EXPECT_FALSE(cancelError.isSet());
    // The other thread writes error and the records, so they may be read only after it has been
    // joined.
    run.join();

    ASSERT_TRUE(error.isSet());
    EXPECT_EQ(error.code(), SQLITE_INTERRUPT);
    const auto sets = records();
    ASSERT_EQ(sets.size(), 1);
    EXPECT_TRUE(firstMessageIsRed(*sets[0]));
    EXPECT_EQ(firstMessage(*sets[0]), QStringLiteral("interrupted"));
    // The two bounds belong together: rows read before the cancel are kept, and fewer than the
    // full million shows that the query stopped early.
    EXPECT_GE(sets[0]->rows()->size(), 100);
    EXPECT_LT(sets[0]->rows()->size(), 1000000);
    EXPECT_TRUE(sets[0]->isFinished());
    EXPECT_FALSE(scalar(QStringLiteral("SELECT 1 FROM sqlite_master WHERE name = 'never'")).isValid());
}

namespace {
// Cancels the run the moment its first statement claims the connection, before SQLite
// has anything running that an interrupt could reach.
class CancelOnFirstStatement : public SQLiteExecutionDelegate
{
public:
    explicit CancelOnFirstStatement(SQLiteClient& client) : m_client(client) {}
    void beganExecution() override
    {
        // exchange returns the previous value, so only the first announcement cancels. Later ones,
        // from other statements on the same connection, do nothing.
        if (!m_done.exchange(true))
            m_client.cancelCurrentQuery(nullptr);
    }
    void finishedExecution() override {}

private:
    // Not owned; the client has to outlive this delegate.
    SQLiteClient& m_client;
    std::atomic<bool> m_done{false};
};
} // namespace

TEST_F(SQLiteClientRunTest, CancelBetweenStatementsStopsTheRun)
{
    CancelOnFirstStatement canceller(*client);
    db->setDelegate(&canceller);
    runEditorText(QStringLiteral("CREATE TABLE a (x);\nCREATE TABLE b (x);"));
    // The canceller lives on this stack frame, so the connection must let go of it before the test
    // ends. It also has to be gone before the checks below use the connection again.
    db->setDelegate(nullptr);
    ASSERT_TRUE(error.isSet());
    EXPECT_EQ(error.code(), SQLITE_INTERRUPT);
    // The first statement was already announced and so has the record with the message; the second
    // leaves no trace.
    ASSERT_EQ(records().size(), 1);
    EXPECT_EQ(firstMessage(*records().first()), QStringLiteral("interrupted"));
    // The cancel arrived before the first statement did any work, so not even table a exists. The
    // run below relies on that, as creating a twice would fail.
    EXPECT_FALSE(scalar(QStringLiteral("SELECT 1 FROM sqlite_master WHERE name = 'a'")).isValid());

    // The next run is not affected by the earlier cancel.
    error = VTError();
    // A new result set keeps the cancelled record out of the second run, and the error is cleared
    // so that an old one cannot be taken for new.
    resultSet = std::make_shared<VTDatabaseResultSetHelper>();
    runEditorText(QStringLiteral("CREATE TABLE a (x);"));
    EXPECT_FALSE(error.isSet());
}

namespace {
// Notes the database's change counter at every announcement.
class ChangeWatcher : public SQLiteExecutionDelegate
{
public:
    explicit ChangeWatcher(sqlite3* handle) : m_handle(handle) {}
    // Stores true with the counter as the connection becomes busy; finishedExecution stores false
    // with the counter as it becomes free.
    void beganExecution() override { events.append({true, sqlite3_total_changes(m_handle)}); }
    void finishedExecution() override { events.append({false, sqlite3_total_changes(m_handle)}); }

    // Whether the counter moved only while the connection was announced busy.
    [[nodiscard]] bool changedOnlyWhileBusy() const
    {
        // A difference between two neighbouring events arose in the interval that the earlier one
        // opened. Counters 0, 2, 2, 4 at began, finished, began, finished are fine, as both steps
        // follow a began. With 0, 0, 2 at began, finished, began the change fell into an idle
        // interval and the result is false. Fewer than two events give true.
        for (qsizetype i = 1; i < events.size(); ++i) {
            if (events[i].second != events[i - 1].second && !events[i - 1].first)
                return false;
        }
        return true;
    }

    QList<std::pair<bool, int>> events;

private:
    // Borrowed from the connection, which must stay open for as long as it sends events here.
    sqlite3* m_handle;
};
} // namespace

TEST_F(SQLiteClientRunTest, WritesThatReturnRowsHappenWhileTheConnectionIsBusy)
{
    exec(QStringLiteral("CREATE TABLE t (a)"));
    ChangeWatcher watcher(SQLiteConnectionTestAccess::handle(*db));
    db->setDelegate(&watcher);
    // SQLite makes all changes of an INSERT with RETURNING during the first step, before it hands
    // out the first row. The connection therefore has to be announced busy before that step, not
    // only once rows are being read.
    runEditorText(QStringLiteral("INSERT INTO t VALUES (1), (2) RETURNING a;\nUPDATE t SET a = a + 1;"));
    db->setDelegate(nullptr);
    ASSERT_FALSE(error.isSet()) << error.localizedDescription().toStdString();
    EXPECT_EQ(records().first()->rows()->size(), 2);
    // The rows 1 and 2 become 2 and 3, which add up to 5, so both statements ran to their end.
    EXPECT_EQ(scalar(QStringLiteral("SELECT sum(a) FROM t")).toLongLong(), 5);
    EXPECT_TRUE(watcher.changedOnlyWhileBusy());
    EXPECT_FALSE(db->isBusy());
}

TEST_F(SQLiteClientRunTest, StatementWithPlaceholdersFails)
{
    // SQLite itself would run this with NULL for the unbound placeholder. The client has no value
    // to bind and reports an error instead of a misleading result.
    runEditorText(QStringLiteral("SELECT ?"));
    ASSERT_TRUE(error.isSet());
    EXPECT_TRUE(firstMessageIsRed(*records().first()));
}

TEST_F(SQLiteClientRunTest, MissingErrorLocationIsAProgrammingError)
{
    // The check comes before any work, so even an empty list throws. Naming the list type picks
    // the overload for several queries; the next call covers the one for a single query.
    EXPECT_THROW(client->executeQueryDetails(QList<VTQueryDetails>{}, resultSet, {}, nullptr), VTException);
    EXPECT_THROW(client->executeQueryDetails(queryDetails(QStringLiteral("SELECT 1")), resultSet, nullptr),
                 VTException);
}

TEST_F(SQLiteClientRunTest, NonQueryReportsTheConnectionError)
{
    EXPECT_TRUE(client->executeNonQuery(QStringLiteral("CREATE TABLE t (a)"), &error));
    EXPECT_FALSE(error.isSet());
    EXPECT_FALSE(client->executeNonQuery(QStringLiteral("INSERT INTO nosuch VALUES (1)"), &error));
    // The error is filled from the connection only on failure; the successful call above left it
    // unset.
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("no such table: nosuch"));
}

// The query tab counts statements with the block: it must come once for each statement
// that starts, before that statement's record, and never for one after a failure.
TEST_F(SQLiteClientRunTest, CallsTheBlockOnceAsEachStatementStarts)
{
    struct Case
    {
        const char* name;
        QString text;
        // How many records exist each time the block is called. The values 0, 1, 2 mean that every
        // call came before the record of its own statement.
        QList<qsizetype> recordsAtEachCall;
    };
    // In the second case SELEC still counts as started, so the block is called for it with one
    // record present, and SELECT 3 gets no call. Empty text splits into nothing and gives no
    // calls.
    const QList<Case> cases = {
        {"three statements", QStringLiteral("SELECT 1;\nCREATE TABLE t (a);\nSELECT 3;"), {0, 1, 2}},
        {"a failure ends the calls", QStringLiteral("SELECT 1;\nSELEC 2;\nSELECT 3;"), {0, 1}},
        {"nothing to run", QString(), {}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Records are counted from zero in each case, so the cases may not share a result set.
        resultSet = std::make_shared<VTDatabaseResultSetHelper>();
        error = VTError();
        auto splitter = details->createQuerySplitter();
        splitter->setRequiresFullSplit(true);
        splitter->setProcessingForQueryExecution(true);
        splitter->setQueryToSplit(test.text);
        QList<qsizetype> recordsAtEachCall;
        client->executeQueryDetails(splitter->splitQueries(), resultSet,
                                    [&] { recordsAtEachCall.append(records().size()); }, &error);
        EXPECT_EQ(recordsAtEachCall, test.recordsAtEachCall);
    }
}
