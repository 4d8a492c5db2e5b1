#include "SchemaLoadingSupport.h"
#include "SQLiteRowCounter.h"
#include "VTDispatch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSet>
#include <QThread>
#include <QThreadPool>

using namespace SchemaLoadingSupport;

namespace {

// Counts the events the main thread's loop hands to any of its objects.
class EventCounter : public QObject
{
public:
    EventCounter() { QCoreApplication::instance()->installEventFilter(this); }
    ~EventCounter() override { QCoreApplication::instance()->removeEventFilter(this); }
    [[nodiscard]] qint64 seen() const { return m_seen; }

protected:
    bool eventFilter(QObject*, QEvent*) override
    {
        ++m_seen;
        return false;
    }

private:
    qint64 m_seen = 0;
};

// Waits until every table of the last load has been counted.
bool waitForCounts(SQLiteDocument& doc)
{
    return TestSupport::pumpUntil(
        [&doc] {
            for (const auto& table : doc.tables())
                if (doc.isCountingRows(table.get()))
                    return false;
            return true;
        });
}

} // namespace

TEST_F(SchemaLoadingTest, RowCountsArriveOnePerTableOnTheMainThread)
{
    ApplicationPreferences::sharedInstance().setEnableTableRowCounts(true);
    open();
    QStringList arrived;
    bool allOnMainThread = true;
    QObject::connect(doc.get(), &SQLiteDocument::rowCountLoaded, [&](const QString& name) {
        arrived << name;
        allOnMainThread = allOnMainThread && QThread::currentThread() == QCoreApplication::instance()->thread();
    });
    VTError error;
    ASSERT_TRUE(doc->loadSchema(&error));
    // Until its count arrives a table has none (the reader's figure is not shown).
    for (const auto& table : doc->tables())
        EXPECT_TRUE(doc->isCountingRows(table.get()) || table->rowCount().has_value()) << table->name().toStdString();
    ASSERT_TRUE(waitForCounts(*doc));

    EXPECT_TRUE(allOnMainThread);
    EXPECT_EQ(arrived, doc->tableAndViewNames());
    const QList<QPair<QString, qint64>> expected{{"Artist", 2}, {"Album", 3}, {"Track", 4}, {"Pairs", 1},
                                                 {"AlbumView", 3}};
    for (const auto& [name, count] : expected) {
        ASSERT_NE(table(name), nullptr) << name.toStdString();
        EXPECT_EQ(table(name)->rowCount(), std::optional<qint64>(count)) << name.toStdString();
    }
}

TEST_F(SchemaLoadingTest, WithRowCountsOffNoCountRuns)
{
    ApplicationPreferences::sharedInstance().setEnableTableRowCounts(false);
    open();
    {
        StatementTrace trace(*doc->database());
        int arrived = 0;
        QObject::connect(doc.get(), &SQLiteDocument::rowCountLoaded, [&arrived] { ++arrived; });
        VTError error;
        ASSERT_TRUE(doc->loadSchema(&error));
        VTDispatch::pool().waitForDone();
        TestSupport::pumpEvents(50);
        EXPECT_FALSE(trace.statements().isEmpty());
        EXPECT_TRUE(trace.statementsContaining(QStringLiteral("COUNT(*)")).isEmpty());
        EXPECT_EQ(arrived, 0);
    }
    for (const auto& table : doc->tables()) {
        EXPECT_FALSE(table->rowCount().has_value()) << table->name().toStdString();
        EXPECT_FALSE(doc->isCountingRows(table.get()));
    }
}

TEST_F(SchemaLoadingTest, ACountThatFailsShowsNoCountAndTheOthersGoOn)
{
    ApplicationPreferences::sharedInstance().setEnableTableRowCounts(true);
    // Reading the view's columns works; running it fails with an integer overflow.
    open({QStringLiteral("CREATE VIEW Broken AS SELECT AlbumId FROM Album WHERE abs(AlbumId - 9223372036854775807 - 2) > 0"),
          QStringLiteral("CREATE TABLE Zebra (z)"), QStringLiteral("INSERT INTO Zebra VALUES (1), (2)")});
    ASSERT_NE(table(QStringLiteral("Broken")), nullptr);
    ASSERT_TRUE(waitForCounts(*doc));
    EXPECT_FALSE(table(QStringLiteral("Broken"))->rowCount().has_value());
    EXPECT_EQ(table(QStringLiteral("Zebra"))->rowCount(), std::optional<qint64>(2));
    EXPECT_EQ(table(QStringLiteral("Track"))->rowCount(), std::optional<qint64>(4));
}

TEST_F(SchemaLoadingTest, VirtualTablesAreCountedOnlyForKnownModules)
{
    ApplicationPreferences::sharedInstance().setEnableTableRowCounts(true);
    open({QStringLiteral("CREATE VIRTUAL TABLE Notes USING fts5(body)"),
          QStringLiteral("INSERT INTO Notes VALUES ('one'), ('two'), ('three')"),
          // A module outside the known ones: counting it would run its own code (here a
          // walk over every page of the file).
          QStringLiteral("CREATE VIRTUAL TABLE Pages USING dbstat")});
    ASSERT_NE(table(QStringLiteral("Pages")), nullptr);
    ASSERT_NE(table(QStringLiteral("Notes")), nullptr);
    // The opening load's counts end first: one still running would be traced as well.
    ASSERT_TRUE(waitForCounts(*doc));
    {
        StatementTrace trace(*doc->database());
        VTError error;
        doc->loadSchema(&error);
        ASSERT_TRUE(waitForCounts(*doc));
        EXPECT_EQ(trace.statementsContaining(QStringLiteral("COUNT(*) FROM Pages")), QStringList());
        EXPECT_EQ(trace.statements().count(QStringLiteral("SELECT COUNT(*) FROM Notes")), 1);
    }
    EXPECT_FALSE(table(QStringLiteral("Pages"))->rowCount().has_value());
    EXPECT_EQ(table(QStringLiteral("Notes"))->rowCount(), std::optional<qint64>(3));
}

TEST_F(SchemaLoadingTest, ALoadWhileALongCountRunsStopsTheCount)
{
    ApplicationPreferences::sharedInstance().setEnableTableRowCounts(true);
    // Counting this view would walk 10^12 rows. SQLite serialises calls on a connection,
    // so a load that waited for the count would hang the main thread (and this test).
    open({QStringLiteral("CREATE VIEW Slow AS WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c "
                         "WHERE x < 1000000000000) SELECT x FROM c")});
    for (int round = 0; round < 3; ++round) {
        // Give the round time to reach the view, the last name in its list.
        TestSupport::pumpEvents(300);
        VTError error;
        EXPECT_TRUE(doc->loadSchema(&error)) << error.localizedDescription().toStdString();
        ASSERT_NE(table(QStringLiteral("Slow")), nullptr);
        EXPECT_TRUE(doc->isCountingRows(table(QStringLiteral("Slow")).get()));
    }
    // Closing stops the count that is still running.
    TestSupport::pumpEvents(300);
    doc->close();
}

// The delivery is one call per table in table order; cancelling interrupts the count in
// progress and returns only once the round has let go of the connection, which may then
// be closed at once; a cancelled round delivers nothing more.
TEST_F(SchemaLoadingTest, CancellingARoundInterruptsItsCountAndLetsGoOfTheConnection)
{
    ApplicationPreferences::sharedInstance().setEnableTableRowCounts(true);
    open({QStringLiteral("CREATE VIEW Slow AS WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c "
                         "WHERE x < 1000000000000) SELECT x FROM c")});
    // The document's own round stops; this test's round counts alone.
    doc->loadRowCounts({});
    SQLiteRowCounter counter;
    QList<QPair<QString, std::optional<qint64>>> delivered;
    counter.start(doc->database(), {table(QStringLiteral("Artist")), table(QStringLiteral("Album")),
                                    table(QStringLiteral("Slow")), table(QStringLiteral("Track"))},
                  true, [&](const std::shared_ptr<SQLiteTable>& counted, std::optional<qint64> count) {
                      delivered.append({counted->name(), count});
                  });
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return delivered.size() == 2; }));
    EXPECT_EQ(delivered.at(0), qMakePair(QStringLiteral("Artist"), std::optional<qint64>(2)));
    EXPECT_EQ(delivered.at(1), qMakePair(QStringLiteral("Album"), std::optional<qint64>(3)));
    TestSupport::pumpEvents(200);
    EXPECT_TRUE(counter.isCounting(table(QStringLiteral("Slow")).get()));

    // The count of Slow never ends on its own: cancel() returns only through the interrupt
    // (the bound is for a hang, not a speed).
    QElapsedTimer timer;
    timer.start();
    counter.cancel();
    EXPECT_LT(timer.elapsed(), 30000);
    EXPECT_FALSE(counter.isCounting(table(QStringLiteral("Track")).get()));
    // Nothing of the round is inside the connection any more.
    doc->database()->close();
    TestSupport::pumpEvents(200);
    EXPECT_EQ(delivered.size(), 2);
}

// A statement of the user that comes while a count runs is never refused: it interrupts
// the count, which is made again once the statement has ended, and still delivered once.
TEST_F(SchemaLoadingTest, AStatementWhileACountRunsInterruptsItAndTheTableIsCountedAgain)
{
    ApplicationPreferences::sharedInstance().setEnableTableRowCounts(true);
    // The view has as many rows as Bound says: while the round counts it, more than a count
    // ever gets through, so that only the statement (which lowers the bound) lets the round
    // end, however slowly the machine runs.
    open({QStringLiteral("CREATE TABLE Bound (n)"), QStringLiteral("INSERT INTO Bound VALUES (3)"),
          QStringLiteral("CREATE VIEW Long AS WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c "
                         "WHERE x < (SELECT n FROM Bound)) SELECT x FROM c")});
    ASSERT_TRUE(waitForCounts(*doc));
    doc->loadRowCounts({});
    ASSERT_TRUE(doc->database()->executeUpdate(QStringLiteral("UPDATE Bound SET n = 1000000000000")));
    StatementTrace trace(*doc->database());
    SQLiteRowCounter counter;
    QList<QPair<QString, std::optional<qint64>>> delivered;
    counter.start(doc->database(), {table(QStringLiteral("Artist")), table(QStringLiteral("Long")), table(QStringLiteral("Track"))},
                  true, [&](const std::shared_ptr<SQLiteTable>& counted, std::optional<qint64> count) {
                      delivered.append({counted->name(), count});
                  });
    ASSERT_TRUE(TestSupport::pumpUntil(
        [&] { return !trace.statementsContaining(QStringLiteral("COUNT(*) FROM Long")).isEmpty(); }));
    // The user's statement, on the main thread as an edit of the Data tab runs.
    EXPECT_TRUE(doc->database()->executeUpdate(QStringLiteral("UPDATE Bound SET n = 5000")))
        << doc->database()->lastErrorMessage().toStdString();
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return delivered.size() == 3; }));

    EXPECT_EQ(delivered.at(0), qMakePair(QStringLiteral("Artist"), std::optional<qint64>(2)));
    EXPECT_EQ(delivered.at(1), qMakePair(QStringLiteral("Long"), std::optional<qint64>(5000)));
    EXPECT_EQ(delivered.at(2), qMakePair(QStringLiteral("Track"), std::optional<qint64>(4)));
    EXPECT_EQ(trace.statementsContaining(QStringLiteral("COUNT(*) FROM Long")).size(), 2) << "counted again";
}

// Counts of small tables finish by the hundred within a frame: they reach the main thread
// in hand-overs that each carry every count finished since the last one, at least a frame
// apart, never as an event per count (a flood of those keeps the loop's timers waiting).
TEST_F(SchemaLoadingTest, ManyQuickCountsArriveInFewHandOversStillOnePerTableInOrder)
{
    ApplicationPreferences::sharedInstance().setEnableTableRowCounts(true);
    constexpr int Tables = 300;
    QStringList extra;
    for (int i = 0; i < Tables; ++i)
        extra << QStringLiteral("CREATE TABLE Small%1 (x)").arg(i, 3, 10, QLatin1Char('0'))
              << QStringLiteral("INSERT INTO Small%1 VALUES (%2)").arg(i, 3, 10, QLatin1Char('0')).arg(i);
    open(extra);
    ASSERT_TRUE(waitForCounts(*doc));
    doc->loadRowCounts({});

    SQLiteRowCounter counter;
    EventCounter events;
    QStringList delivered;
    QSet<qint64> handOvers;
    QElapsedTimer timer;
    timer.start();
    counter.start(doc->database(), doc->tables(), true,
                  [&](const std::shared_ptr<SQLiteTable>& counted, std::optional<qint64> count) {
                      EXPECT_TRUE(count.has_value()) << counted->name().toStdString();
                      delivered << counted->name();
                      // Deliveries made while handling one event belong to one hand-over.
                      handOvers.insert(events.seen());
                  });
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return delivered.size() == doc->tables().size(); }));
    const qint64 elapsedMs = timer.elapsed();
    TestSupport::pumpEvents(50);

    EXPECT_EQ(delivered, doc->tableAndViewNames());
    // A frame is 16 ms; the loop's coarse timers may fire a little early.
    EXPECT_LE(handOvers.size(), elapsedMs / 15 + 2) << elapsedMs << " ms";
    EXPECT_LT(handOvers.size(), Tables / 4);
}
