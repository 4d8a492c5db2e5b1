// The query history of a connection: one entry per text whatever its case, newest first,
// at most 100, in a user-defaults file of the test's own.
#include "QueryTabHistory.h"
#include "VTQueryHistoryViewController.h"
#include "VTUserDefaults.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// Entries may be maps or the plain strings of older lists; queryOfEntry gives the text of both.
// The order is kept, so one comparison with an expected list checks both content and position.
QStringList queries(const QVariantList& entries)
{
    QStringList list;
    for (const QVariant& entry : entries)
        list << VTQueryHistoryViewController::queryOfEntry(entry);
    return list;
}

// A plain-string entry converts to an empty map, so its date comes back as an invalid QDateTime.
QDateTime dateOf(const QVariant& entry)
{
    return entry.toMap().value(VTQueryHistoryViewController::DateKey).toDateTime();
}

class QueryTabHistoryTest : public ::testing::Test
{
protected:
    // Declaration order matters from here on: the defaults need the folder's path and the history
    // needs the defaults. Destruction runs in reverse, so the folder is removed last.
    QTemporaryDir dir;
    VTUserDefaults defaults{dir.filePath(QStringLiteral("Preferences.ini"))};
    QueryTabHistory history{QStringLiteral("Server user@db.example:5432/sales"), &defaults};
};

} // namespace

TEST_F(QueryTabHistoryTest, TheKeyJoinsThePrefixAndTheConnectionsDescription)
{
    EXPECT_EQ(history.historyKeyForCurrentConnection(), QStringLiteral("HistoryQueries-Server user@db.example:5432/sales"));
    EXPECT_EQ(QueryTabHistory::historyKeyForConnection(QStringLiteral("x")), QStringLiteral("HistoryQueries-x"));
    // A null description yields an empty key. Adding must then return false and store nothing, or
    // the histories of unnamed connections would mix under one bare prefix.
    QueryTabHistory nameless(QString(), &defaults);
    EXPECT_TRUE(nameless.historyKeyForCurrentConnection().isEmpty());
    EXPECT_FALSE(nameless.addQueryToHistory(QStringLiteral("SELECT 1"))) << "no key, no history";
    EXPECT_TRUE(defaults.storedKeys().isEmpty());
}

struct HistoryCase
{
    // Becomes part of the test's name, so it may hold only letters, digits and underscores and
    // must be unique in the suite.
    const char* name;
    QStringList runs;
    QStringList expected; // newest first
};

class QueryTabHistoryCases : public QueryTabHistoryTest, public ::testing::WithParamInterface<HistoryCase>
{
};

TEST_P(QueryTabHistoryCases, RecordsTheRunsNewestFirst)
{
    // The return value is ignored on purpose, because some cases include blank runs that are
    // refused.
    for (const QString& run : GetParam().runs)
        history.addQueryToHistory(run);
    EXPECT_EQ(queries(history.history()), GetParam().expected);
}

// Traced for the change of case: the list grows to "SELECT 2", "select x from t"; the third run
// then removes the lower-case entry and puts its own spelling on top, leaving two entries.
INSTANTIATE_TEST_SUITE_P(
    Runs, QueryTabHistoryCases,
    ::testing::Values(
        HistoryCase{"OneRun", {"SELECT 1"}, {"SELECT 1"}},
        HistoryCase{"TrimmedOfWhitespaceAndNewlines", {"\n  SELECT 1 ;\t\n"}, {"SELECT 1 ;"}},
        HistoryCase{"ARepeatedQueryKeepsOneEntryOnTop", {"SELECT 1", "SELECT 2", "SELECT 1"}, {"SELECT 1", "SELECT 2"}},
        HistoryCase{"AChangeOfCaseReplacesTheEntry", {"select x from t", "SELECT 2", "SELECT X FROM T"},
                    {"SELECT X FROM T", "SELECT 2"}},
        HistoryCase{"BlanksAreNeverStored", {"", " ", "\n\t \n", "SELECT 1", "   "}, {"SELECT 1"}},
        HistoryCase{"TextsThatDifferInsideAreKept", {"SELECT 1", "SELECT  1"}, {"SELECT  1", "SELECT 1"}}),
    [](const ::testing::TestParamInfo<HistoryCase>& info) { return std::string(info.param.name); });

TEST_F(QueryTabHistoryTest, ARepeatedQueryKeepsOneEntryWithTheNewerDate)
{
    history.addQueryToHistory(QStringLiteral("SELECT * FROM orders"));
    const QDateTime first = dateOf(history.history().first());
    ASSERT_TRUE(first.isValid());
    // Without the pause both dates could fall in the same millisecond, and the strict comparison
    // below would fail.
    QThread::msleep(20);
    history.addQueryToHistory(QStringLiteral("SELECT 2"));
    history.addQueryToHistory(QStringLiteral("select * from ORDERS"));
    const QVariantList entries = history.history();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(queries(entries).first(), QStringLiteral("select * from ORDERS"));
    EXPECT_GT(dateOf(entries.first()), first);
    // secsTo compares points in time, so the time zone in which the date was stored does not
    // matter.
    EXPECT_LE(dateOf(entries.first()).secsTo(QDateTime::currentDateTimeUtc()), 5);
}

TEST_F(QueryTabHistoryTest, TheHundredAndFirstQueryDropsTheOldest)
{
    for (int i = 1; i <= 100; ++i)
        history.addQueryToHistory(QStringLiteral("SELECT %1").arg(i));
    ASSERT_EQ(history.history().size(), 100);
    EXPECT_EQ(queries(history.history()).last(), QStringLiteral("SELECT 1"));
    // The list now runs from 101 down to 2: one entry enters at the top and "SELECT 1" leaves at
    // the bottom.
    history.addQueryToHistory(QStringLiteral("SELECT 101"));
    const QStringList all = queries(history.history());
    ASSERT_EQ(all.size(), 100);
    EXPECT_EQ(all.first(), QStringLiteral("SELECT 101"));
    EXPECT_EQ(all.last(), QStringLiteral("SELECT 2"));
    // A repeat of an entry inside the list makes no room: nothing else goes.
    history.addQueryToHistory(QStringLiteral("select 50"));
    // "select 50" first takes out "SELECT 50" and then goes on top: 100 - 1 + 1 = 100. Cutting the
    // list before removing the match would wrongly cost "SELECT 2".
    EXPECT_EQ(history.history().size(), 100);
    EXPECT_EQ(queries(history.history()).last(), QStringLiteral("SELECT 2"));
}

TEST_F(QueryTabHistoryTest, PlainTextsOfOlderListsStayUnlessTheSameQueryIsRun)
{
    // Seeds the list with bare strings instead of maps with a text and a date; two of them differ
    // only in case.
    defaults.setObject(QVariantList{QStringLiteral("SELECT 'old'"), QStringLiteral("SELECT 0"), QStringLiteral("select 0")},
                       history.historyKeyForCurrentConnection());
    history.addQueryToHistory(QStringLiteral("SELECT 0"));
    const QVariantList entries = history.history();
    // A plain text goes only when it equals the new query exactly.
    EXPECT_EQ(queries(entries), (QStringList{"SELECT 0", "SELECT 'old'", "select 0"}));
    // The untouched entry is still a string, so adding a query does not convert its older
    // neighbours to maps.
    EXPECT_EQ(entries.at(1).typeId(), QMetaType::QString);
}

TEST_F(QueryTabHistoryTest, TheRunOfALoadAndRunIsNotRecordedTheNextOneIs)
{
    // The flag works once: the next add returns false and clears it, and the add after that
    // records normally.
    history.setExecuteOnQueryLoaded(true);
    EXPECT_FALSE(history.addQueryToHistory(QStringLiteral("SELECT 'loaded'")));
    EXPECT_FALSE(history.executeOnQueryLoaded());
    EXPECT_TRUE(history.addQueryToHistory(QStringLiteral("SELECT 'typed'")));
    EXPECT_EQ(queries(history.history()), QStringList{"SELECT 'typed'"});
}

TEST_F(QueryTabHistoryTest, EachConnectionKeepsItsOwnHistoryAcrossReopening)
{
    history.addQueryToHistory(QStringLiteral("SELECT 'sales'"));
    // The same object now works under another key; the list stored under the first key has to stay
    // as it was.
    history.setConnectionDescription(QStringLiteral("Server user@db.example:5432/stock"));
    history.addQueryToHistory(QStringLiteral("SELECT 'stock'"));
    // The entries must be in the file before a second defaults object reads it.
    ASSERT_TRUE(defaults.synchronize());

    VTUserDefaults reopened(defaults.filePath());
    QueryTabHistory sales(QStringLiteral("Server user@db.example:5432/sales"), &reopened);
    QueryTabHistory stock(QStringLiteral("Server user@db.example:5432/stock"), &reopened);
    EXPECT_EQ(queries(sales.history()), QStringList{"SELECT 'sales'"});
    EXPECT_EQ(queries(stock.history()), QStringList{"SELECT 'stock'"});
    EXPECT_TRUE(dateOf(sales.history().first()).isValid()) << "the date survives the file";
}
