/*
 * Checks the text diff, which returns a list of equal, delete and insert runs that turn one text
 * into another. Fixed cases compare the runs exactly; random ones check the properties a valid
 * script must have. Two helpers support this: one rebuilds either text from the runs, the other
 * measures how much was edited.
 */
#include "VTTextDiff.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

using Op = VTTextDiff::Operation;

// The texts each side of the script: delete and equal runs for the first, insert and
// equal runs for the second.
QString side(const QList<VTTextDiff::Run>& runs, Op skipped)
{
    // For the runs of "ab" and "ac", equal "a", delete "b", insert "c", skipping Insert gives back
    // "ab" and skipping Delete gives "ac".
    QString text;
    for (const auto& run : runs) {
        if (run.operation != skipped)
            text += run.text;
    }
    return text;
}

// Counts UTF-16 units, as QString does, so a character outside the basic plane adds two.
qsizetype editLength(const QList<VTTextDiff::Run>& runs)
{
    qsizetype length = 0;
    for (const auto& run : runs) {
        if (run.operation != Op::Equal)
            length += run.text.size();
    }
    return length;
}

} // namespace

TEST(VTTextDiff, MarksTheDifferingLetters)
{
    // The order is part of the contract tested here: where text is replaced, the deletion comes
    // before the insertion.
    const QList<VTTextDiff::Run> expected{{Op::Equal, "a"}, {Op::Delete, "b"}, {Op::Insert, "c"}};
    EXPECT_EQ(VTTextDiff::diff("ab", "ac"), expected);
}

TEST(VTTextDiff, Cases)
{
    struct Case
    {
        const char* name;
        QString before;
        QString after;
        QList<VTTextDiff::Run> runs;
    };
    // In the last row both halves of the surrogate pair go in one run; a run that held half a pair
    // would not be valid text.
    const Case cases[] = {
        {"both empty", "", "", {}},
        {"identical", "SELECT 1", "SELECT 1", {{Op::Equal, "SELECT 1"}}},
        {"all inserted", "", "abc", {{Op::Insert, "abc"}}},
        {"all deleted", "abc", "", {{Op::Delete, "abc"}}},
        {"appended", "FROM t", "FROM t2", {{Op::Equal, "FROM t"}, {Op::Insert, "2"}}},
        {"character outside the basic plane", "a\U0001F600b", "ab", {{Op::Equal, "a"}, {Op::Delete, "\U0001F600"}, {Op::Equal, "b"}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VTTextDiff::diff(c.before, c.after), c.runs) << c.name;
}

TEST(VTTextDiff, RandomTextsComeBackFromTheirRuns)
{
    // The seed is fixed, so a failing round number leads to the same texts on the next run.
    QRandomGenerator random(20240611);
    // Few letters make chance matches frequent, and the carriage return and line feed can appear
    // apart from each other.
    const QString alphabet = QStringLiteral("abc \r\n'\"é");
    const auto randomText = [&](int maxLength) {
        QString text;
        // The upper bound of bounded() is exclusive, so the length runs from 0 to maxLength
        // inclusive and empty texts occur too.
        const int length = int(random.bounded(maxLength + 1));
        for (int i = 0; i < length; ++i)
            text += alphabet.at(int(random.bounded(alphabet.size())));
        return text;
    };
    for (int round = 0; round < 500; ++round) {
        const QString before = randomText(40);
        // Often a small edit of the first text, sometimes an unrelated one.
        QString after = before;
        if (round % 4 == 0) {
            after = randomText(40);
        } else {
            // Counts down to and including 0, which makes one to four edits.
            for (int edits = int(random.bounded(4)); edits >= 0; --edits) {
                // The position may equal the size, meaning the end. Nothing can be removed there,
                // so the branch below inserts instead, which also covers a text that has become
                // empty.
                const qsizetype at = random.bounded(after.size() + 1);
                if (random.bounded(2) && at < after.size())
                    after.remove(at, 1);
                else
                    after.insert(at, alphabet.at(int(random.bounded(alphabet.size()))));
            }
        }
        const QList<VTTextDiff::Run> runs = VTTextDiff::diff(before, after);
        ASSERT_EQ(side(runs, Op::Insert), before) << round;
        ASSERT_EQ(side(runs, Op::Delete), after) << round;
        // Neighbouring runs must differ in operation; two in a row of the same kind should have
        // been one.
        for (qsizetype i = 1; i < runs.size(); ++i)
            ASSERT_NE(runs.at(i).operation, runs.at(i - 1).operation) << round;
        // Never longer than replacing everything.
        ASSERT_LE(editLength(runs), before.size() + after.size()) << round;
    }
}

// Only the length is compared, since several scripts can be equally short. "old" and "new" share
// no letter, so 3 deletions and 3 insertions make 6. "abcabba" and "cbabac" have 7 and 6 letters
// and a longest common subsequence of 4, hence 7 + 6 - 2 * 4 = 5.
TEST(VTTextDiff, TheScriptIsTheShortest)
{
    // One letter changed in the middle costs one deletion and one insertion.
    const QList<VTTextDiff::Run> runs = VTTextDiff::diff("CREATE VIEW a AS SELECT * FROM old",
                                                         "CREATE VIEW a AS SELECT * FROM new");
    EXPECT_EQ(editLength(runs), 6);
    // The classic example of the algorithm's paper: five edits.
    EXPECT_EQ(editLength(VTTextDiff::diff("abcabba", "cbabac")), 5);
}
