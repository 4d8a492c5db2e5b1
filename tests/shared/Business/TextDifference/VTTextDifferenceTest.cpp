// The text difference: runs that rebuild both texts, in the fewest edits.

#include "VTTextDifference.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using Kind = VTTextDifference::Kind;
using DiffRun = VTTextDifference::Run;

// Counts UTF-16 units in the runs that are not Equal. A changed letter costs two, one deleted and
// one inserted: "ab" to "ac" gives 2.
int edits(const QList<DiffRun>& runs)
{
    int count = 0;
    for (const DiffRun& run : runs)
        if (run.kind != Kind::Equal)
            count += int(run.text.size());
    return count;
}

} // namespace

TEST(VTTextDifferenceTest, RunsOfSmallCases)
{
    struct Case
    {
        const char* name;
        QString first;
        QString second;
        QList<DiffRun> runs;
    };
    // A replacement is expected as Delete before Insert, and two empty texts give no run at all
    // rather than an empty Equal one.
    const Case cases[] = {
        {"one letter changed", QStringLiteral("ab"), QStringLiteral("ac"),
         {{Kind::Equal, QStringLiteral("a")}, {Kind::Delete, QStringLiteral("b")}, {Kind::Insert, QStringLiteral("c")}}},
        {"the same text", QStringLiteral("CREATE TABLE t(a);"), QStringLiteral("CREATE TABLE t(a);"),
         {{Kind::Equal, QStringLiteral("CREATE TABLE t(a);")}}},
        {"both empty", QString(), QString(), {}},
        {"all deleted", QStringLiteral("abc"), QString(), {{Kind::Delete, QStringLiteral("abc")}}},
        {"all inserted", QString(), QStringLiteral("abc"), {{Kind::Insert, QStringLiteral("abc")}}},
        {"inserted in the middle", QStringLiteral("ac"), QStringLiteral("abc"),
         {{Kind::Equal, QStringLiteral("a")}, {Kind::Insert, QStringLiteral("b")}, {Kind::Equal, QStringLiteral("c")}}},
        {"deleted at the end", QStringLiteral("abcd"), QStringLiteral("ab"),
         {{Kind::Equal, QStringLiteral("ab")}, {Kind::Delete, QStringLiteral("cd")}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VTTextDifference::diff(c.first, c.second), c.runs);
    }
}

TEST(VTTextDifferenceTest, RandomTextsAreRebuiltFromTheirRuns)
{
    // The fixed seed repeats the same texts on each run, so a failing case can be reproduced.
    std::mt19937 random(7);
    // The emoji takes two UTF-16 units and at() picks single units, so a text may hold half a
    // surrogate pair. The runs must rebuild that too.
    const QString alphabet = QStringLiteral("abc \n;()éß") + QString::fromUcs4(U"\U0001F600");
    const auto randomText = [&](int maximum) {
        QString text;
        const int length = std::uniform_int_distribution<int>(0, maximum)(random);
        for (int i = 0; i < length; ++i)
            text += alphabet.at(std::uniform_int_distribution<int>(0, int(alphabet.size()) - 1)(random));
        return text;
    };
    for (int i = 0; i < 500; ++i) {
        const QString first = randomText(40);
        // Often a small edit of the first text, sometimes an unrelated one.
        QString second = first;
        if (i % 5 == 0) {
            second = randomText(40);
        } else if (!second.isEmpty()) {
            // An empty text is kept out by the condition above, as the upper bound here would be
            // -1.
            const int at = std::uniform_int_distribution<int>(0, int(second.size()) - 1)(random);
            // Takes out up to three units and puts in none to three: at 4 removes 1 + 4 % 3 = 2.
            // Near the end only what is left is removed.
            second.replace(at, 1 + at % 3, randomText(3));
        }
        const QList<DiffRun> runs = VTTextDifference::diff(first, second);
        ASSERT_EQ(VTTextDifference::firstText(runs), first);
        ASSERT_EQ(VTTextDifference::secondText(runs), second);
        // Runs must be in their shortest form: an empty run, or two neighbours of one kind, could
        // have been merged away.
        for (qsizetype r = 0; r < runs.size(); ++r) {
            ASSERT_FALSE(runs.at(r).text.isEmpty());
            if (r > 0) {
                ASSERT_NE(runs.at(r).kind, runs.at(r - 1).kind);
            }
        }
        // Never more edits than replacing everything.
        ASSERT_LE(edits(runs), first.size() + second.size());
        // Reached when the random replacement happens to equal what it replaced, or when both
        // texts are empty.
        if (first == second) {
            ASSERT_EQ(edits(runs), 0);
        }
    }
}

TEST(VTTextDifferenceTest, LongTextsWithFewChangesStayExact)
{
    QString first;
    for (int i = 0; i < 2000; ++i)
        first += QStringLiteral("CREATE TABLE t%1(a INTEGER, b TEXT);\r\n").arg(i);
    QString second = first;
    // With the opening bracket the pattern occurs just once among the names t0 to t1999.
    second.replace(QStringLiteral("t1000("), QStringLiteral("renamed("));
    second += QStringLiteral("CREATE VIEW v AS SELECT 1;\r\n");
    const QList<DiffRun> runs = VTTextDifference::diff(first, second);
    EXPECT_EQ(VTTextDifference::firstText(runs), first);
    EXPECT_EQ(VTTextDifference::secondText(runs), second);
    // "t1000" deleted is 5, "renamed" inserted is 7 and the added line with its \r\n is 28, so 40
    // edits suffice.
    EXPECT_LE(edits(runs), 5 + 7 + 28);
    qsizetype inserted = 0;
    for (const DiffRun& run : runs)
        if (run.kind == Kind::Insert)
            inserted += run.text.size();
    // The merged text keeps deleted as well as inserted runs, so it is longer than the first text
    // by the insertions alone.
    EXPECT_EQ(VTTextDifference::mergedText(runs).size(), first.size() + inserted);
}
