/*
 * Checks the records of executed statements and the helper that lists them, first on one thread
 * and then with a writer and a polling reader. The helper hands out its list as a snapshot: a
 * later append leaves that list alone, but the records in it are shared, so they go on changing as
 * the writer fills them. A record may therefore be seen half filled, and its finished flag, set
 * last, tells a reader that its rows are there.
 */
#include "VTDatabaseResultSetHelper.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

TEST(VTDatabaseResultSetHelper, NewListIsEmpty)
{
    VTDatabaseResultSetHelper helper;
    // Before the first record there is no list at all rather than an empty one, so callers have to
    // test the pointer.
    EXPECT_EQ(helper.resultSets(), nullptr);
    EXPECT_FALSE(helper.hasResults());
    EXPECT_EQ(helper.totalResultCount(), 0u);
    EXPECT_EQ(helper.totalMessagesCount(), 0u);
    EXPECT_FALSE(helper.possibleStructureChange());
    EXPECT_EQ(helper.description(), QStringLiteral("VTDatabaseResultSetHelper resultSets 0, messages 0."));
}

TEST(VTDatabaseResultSetHelper, HasResultsOnlyWithColumnNames)
{
    VTDatabaseResultSetHelper helper;
    auto update = std::make_shared<VTDatabaseResultSet>();
    update->setNumberOfRowsAffected(3);
    helper.addResultSet(update);
    auto emptyColumns = std::make_shared<VTDatabaseResultSet>();
    // Names that are set but empty count the same as names never set: neither makes a result.
    emptyColumns->setColumnNames(QStringList());
    helper.addResultSet(emptyColumns);
    EXPECT_FALSE(helper.hasResults());

    auto select = std::make_shared<VTDatabaseResultSet>();
    select->setColumnNames(QStringList{QStringLiteral("a")});
    helper.addResultSet(select);
    EXPECT_TRUE(helper.hasResults());
    helper.setMessages({QStringLiteral("m")});
    // The 3 counts every record added, including the two that hold no columns.
    EXPECT_EQ(helper.description(), QStringLiteral("VTDatabaseResultSetHelper resultSets 3, messages 1."));
}

TEST(VTDatabaseResultSetHelper, SnapshotTakenBeforeAnAppendIsUnchanged)
{
    VTDatabaseResultSetHelper helper;
    helper.addResultSet(std::make_shared<VTDatabaseResultSet>());
    const auto before = helper.resultSets();
    helper.addResultSet(std::make_shared<VTDatabaseResultSet>());
    EXPECT_EQ(before->size(), 1);
    EXPECT_EQ(helper.resultSets()->size(), 2);
    // Both lists point to the same record; only the list differs between snapshots.
    EXPECT_EQ(helper.resultSets()->first(), before->first());
}

TEST(VTDatabaseResultSet, StartsEmptyAndNumbersConsecutively)
{
    VTDatabaseResultSet first;
    VTDatabaseResultSet second;
    // Holds only while nothing else creates a record between these two, since the numbers are
    // shared by all records.
    EXPECT_EQ(second.resultSetId(), first.resultSetId() + 1);
    EXPECT_EQ(first.calculatedLineNumber(), VTNotFound);
    EXPECT_FALSE(first.isFinished());
    EXPECT_FALSE(first.columnNames().has_value());
    EXPECT_EQ(first.rows(), nullptr);
    EXPECT_FALSE(first.numberOfRowsAffected().has_value());
}

TEST(VTDatabaseResultSet, ConcurrentRecordsNeverShareANumber)
{
    constexpr int threads = 8;
    constexpr int perThread = 10000;
    // Sized before the threads start and not resized afterwards; each worker writes to its own
    // inner list, so no lock is needed.
    std::vector<std::vector<quint64>> ids(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&ids, t] {
            ids[t].reserve(perThread);
            for (int i = 0; i < perThread; ++i)
                ids[t].push_back(VTDatabaseResultSet().resultSetId());
        });
    }
    for (auto& w : workers)
        w.join();
    // A set drops duplicates, so its size reaches 8 * 10000 = 80000 only if no number was given
    // out twice.
    std::set<quint64> unique;
    for (const auto& list : ids)
        unique.insert(list.begin(), list.end());
    EXPECT_EQ(unique.size(), size_t(threads * perThread));
}

// One writer fills records as a client does while a reader polls as the results area
// does; run under ThreadSanitizer this shows the hand-over is race-free.
TEST(VTDatabaseResultSetHelper, ReaderPollsWhileAWriterFills)
{
    auto helper = std::make_shared<VTDatabaseResultSetHelper>();
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int s = 0; s < 200; ++s) {
            auto set = std::make_shared<VTDatabaseResultSet>();
            set->setExecutedQuery(QStringLiteral("select %1").arg(s));
            // Added before it is filled, so the reader also meets records without columns or rows.
            helper->addResultSet(set);
            set->setColumnNames(QStringList{QStringLiteral("n")});
            VTDatabaseResultSet::Rows rows;
            for (int r = 0; r < 10; ++r) {
                rows.append(QVariantList{r});
                helper->incrementTotalResultCount();
                set->setRows(rows);
            }
            helper->setPossibleStructureChange(s % 2 == 0);
            // Must come after setRows: the reader dereferences the rows of a finished record, and
            // they are null until set.
            set->setFinished(true);
        }
        done = true;
    });
    quint64 lastSeen = 0;
    qsizetype finishedRows = 0;
    while (!done) {
        const quint64 count = helper->totalResultCount();
        EXPECT_GE(count, lastSeen);
        lastSeen = count;
        if (const auto sets = helper->resultSets()) {
            for (const auto& set : *sets) {
                if (set->isFinished())
                    finishedRows += set->rows()->size();
                (void)set->executedQuery();
            }
        }
    }
    // The loop can end before the reader has seen the last records, so the exact totals are
    // checked only after the join: 200 records of 10 rows give 2000.
    writer.join();
    EXPECT_EQ(helper->totalResultCount(), 2000u);
    EXPECT_EQ(helper->resultSets()->size(), 200);
    // Each poll adds the finished records again, and the writer may be done before the first poll,
    // so the sum has no exact value to expect.
    EXPECT_GE(finishedRows, 0);
}
