/*
 * Exercises cell addresses, two collections of them, and the text generator that turns selected
 * cells into INSERT statements. The mutable set keeps a sorted list, duplicates included, under a
 * comparator that the caller picks, while the range set keeps rectangles and counts each cell
 * once. Both go through seeded random changes and are compared after each step with a plain Qt
 * container that was changed in the same way. The INSERT tests pass in cells and a callback for
 * the literals, and compare the whole text with its line breaks.
 */
#include "SQLCopyAsInsertHelper.h"
#include "VTCellRangeSet.h"
#include "VTRowAndCol.h"
#include "VTRowAndColMutableSet.h"

#include <gtest/gtest.h>

#include <QSet>

#include <algorithm>
#include <random>

namespace {

using Cells = QList<VTRowAndCol>;

VTRowAndColMutableSet distanceSet(const Cells& cells = {})
{
    // The comparator goes in before the objects, since a new set ranks all cells equal and would
    // keep them in the order given.
    VTRowAndColMutableSet set;
    set.setComparator(VTRowAndCol::compareByDistance);
    set.setObjects(cells);
    return set;
}

} // namespace

TEST(CellAddresses, AddressesCompareHashAndDescribeThemselves)
{
    EXPECT_EQ(VTRowAndCol(3, 4), VTRowAndCol::rowAndColWithRow(3, 4));
    EXPECT_EQ(VTRowAndCol::rowAndCol(), VTRowAndCol(0, 0));
    EXPECT_NE(VTRowAndCol(0, 10000), VTRowAndCol(1, 0));
    // Two unequal addresses share a hash here, so a hash match alone does not identify a cell and
    // a lookup still has to compare row and column.
    EXPECT_EQ(qHash(VTRowAndCol(0, 10000)), qHash(VTRowAndCol(1, 0)));
    EXPECT_EQ(VTRowAndCol(2, 7).description(), QStringLiteral("Row: 2, Col: 7"));
    // Each axis is taken by itself: the smaller row of 5 and 2 and the smaller column of 1 and 7
    // give (2, 1), which is neither of the two inputs.
    EXPECT_EQ(VTRowAndCol::theTopLeftMostForRectangleMadeBy({5, 1}, {2, 7}), VTRowAndCol(2, 1));
    EXPECT_EQ(VTRowAndCol::theBottomRightMostForRectangleMadeBy({5, 1}, {2, 7}), VTRowAndCol(5, 7));
    const VTRowAndCol a(0, 5);
    const VTRowAndCol b(3, 4);
    // Addresses are compared because the function returns a reference to one of its arguments.
    // Both cells lie 5 from the origin, and the one in the smaller row wins in either argument
    // order.
    EXPECT_EQ(&VTRowAndCol::theTopLeftMostOf(a, b), &a);
    EXPECT_EQ(&VTRowAndCol::theTopLeftMostOf(b, a), &a);
    const VTRowAndCol same(0, 5);
    EXPECT_EQ(&VTRowAndCol::theTopLeftMostOf(a, same), &a) << "a tie goes to the first argument";
}

TEST(CellAddresses, OrdersSortAsTheGridsExpect)
{
    struct Case
    {
        const char* name;
        Cells given;
        Cells distanceOrder;
        Cells rowMajorOrder;
    };
    // Distance is the straight line from (0, 0). In the first case 3*3 + 4*4 equals 5*5, so all
    // four cells tie and the row decides. In the second, 2*2 + 2*2 = 8 is less than 3*3 = 9, so
    // (2, 2) comes first. The square of 3000000000 is 9e18, just below the signed 64-bit limit of
    // about 9.22e18, so the last case works near the top of that range.
    const QList<Case> cases{
        {"equal distances go by row", {{5, 0}, {3, 4}, {0, 5}, {4, 3}}, {{0, 5}, {3, 4}, {4, 3}, {5, 0}},
         {{0, 5}, {3, 4}, {4, 3}, {5, 0}}},
        {"a nearer cell first although its column is larger", {{0, 3}, {2, 2}}, {{2, 2}, {0, 3}}, {{0, 3}, {2, 2}}},
        {"a rectangle starts at its top-left and ends at its bottom-right corner",
         {{3, 2}, {2, 3}, {3, 3}, {2, 2}}, {{2, 2}, {2, 3}, {3, 2}, {3, 3}}, {{2, 2}, {2, 3}, {3, 2}, {3, 3}}},
        {"far corners of a huge grid", {{3000000000LL, 0}, {0, 3000000000LL}, {1, 1}},
         {{1, 1}, {0, 3000000000LL}, {3000000000LL, 0}}, {{0, 3000000000LL}, {1, 1}, {3000000000LL, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(distanceSet(c.given).allObjects(), c.distanceOrder);
        VTRowAndColMutableSet rowMajor;
        rowMajor.setComparator(VTRowAndCol::compareRowMajor);
        rowMajor.setObjects(c.given);
        EXPECT_EQ(rowMajor.allObjects(), c.rowMajorOrder);
    }
}

TEST(CellAddresses, TheSetKeepsDuplicatesSortedAndSnapshotsUnchanged)
{
    VTRowAndColMutableSet set = distanceSet();
    EXPECT_FALSE(set.firstObject().has_value());
    EXPECT_FALSE(set.lastObject().has_value());
    // Removing a cell that is not there changes nothing, even on an empty set.
    set.removeObject({1, 1});
    EXPECT_EQ(set.count(), 0);

    set.addObject({2, 2});
    set.addObject({2, 2});
    EXPECT_EQ(set.count(), 2);
    EXPECT_TRUE(set.containsObject({2, 2}));
    // The list handed out must not follow later changes, so a caller can keep it while the set
    // grows.
    const Cells snapshot = set.allObjects();
    set.addObjectsFromArray({{0, 1}, {5, 5}, {1, 0}});
    EXPECT_EQ(snapshot, (Cells{{2, 2}, {2, 2}}));
    // (0, 1) and (1, 0) are equally far from the origin, so the smaller row goes first.
    EXPECT_EQ(set.allObjects(), (Cells{{0, 1}, {1, 0}, {2, 2}, {2, 2}, {5, 5}}));
    EXPECT_EQ(set.firstObject(), VTRowAndCol(0, 1));
    EXPECT_EQ(set.lastObject(), VTRowAndCol(5, 5));
    EXPECT_EQ(set.description(), QStringLiteral("Contains 5 entries."));

    // One call takes out both copies of (2, 2), which brings the count from 5 down to 3.
    set.removeObject({2, 2});
    EXPECT_EQ(set.allObjects(), (Cells{{0, 1}, {1, 0}, {5, 5}}));
    EXPECT_FALSE(set.containsObject({2, 2}));
    set.removeObject({9, 9});
    EXPECT_EQ(set.count(), 3);
    set.removeAllObjects();
    EXPECT_EQ(set.count(), 0);
    EXPECT_FALSE(set.containsObject({0, 1}));
}

TEST(CellAddresses, ANewSetRanksEverythingEqualAndKeepsTheOrderGiven)
{
    // No comparator is set here, so no cell ranks before another and sorting must not move any of
    // them.
    VTRowAndColMutableSet set;
    set.setObjects({{9, 9}, {0, 0}, {4, 1}});
    EXPECT_EQ(set.allObjects(), (Cells{{9, 9}, {0, 0}, {4, 1}}));
}

TEST(CellAddresses, RandomChangesKeepTheListSortedAndTheIndexInStep)
{
    // The fixed seed repeats the same steps on each run. With only 49 possible cells, 400 steps
    // bring many duplicates and many removals of cells that are present.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> coordinate(0, 6);
    VTRowAndColMutableSet set = distanceSet();
    // Maps a cell to its number of copies. A cell without copies has no key, so contains() gives
    // the expected membership.
    QHash<VTRowAndCol, int> expected;
    for (int step = 0; step < 400; ++step) {
        const VTRowAndCol cell(coordinate(random), coordinate(random));
        switch (step % 4) {
        case 0:
        case 1:
            set.addObject(cell);
            ++expected[cell];
            break;
        case 2: {
            // A cell and its mirror image tie on distance, which tests the row rule. On the
            // diagonal they are the same cell, and its count goes up by 2.
            const Cells more{cell, {cell.col(), cell.row()}};
            set.addObjectsFromArray(more);
            for (const VTRowAndCol& added : more)
                ++expected[added];
            break;
        }
        default:
            set.removeObject(cell);
            // The key goes whatever its count, because removeObject takes out all the copies.
            expected.remove(cell);
        }
        const Cells all = set.allObjects();
        ASSERT_TRUE(std::is_sorted(all.cbegin(), all.cend(), [](const VTRowAndCol& a, const VTRowAndCol& b) {
            return VTRowAndCol::compareByDistance(a, b) < 0;
        }));
        qsizetype total = 0;
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            total += it.value();
        ASSERT_EQ(all.size(), total);
        // Asking for all 49 cells also catches one that has left the list but is still reported as
        // a member.
        for (int row = 0; row <= 6; ++row)
            for (int col = 0; col <= 6; ++col)
                ASSERT_EQ(set.containsObject({row, col}), expected.contains({row, col}));
    }
}

TEST(CellRanges, RandomRectanglesAndCellsMatchASetOfCells)
{
    // Every answer of the rectangles against a plain set of the same cells, after each
    // of many random additions and removals of rectangles and single cells.
    std::mt19937 random(11);
    std::uniform_int_distribution<int> rowOf(0, 9);
    std::uniform_int_distribution<int> colOf(0, 5);
    VTCellRangeSet set;
    QSet<VTRowAndCol> expected;
    for (int step = 0; step < 600; ++step) {
        const VTRowAndCol a(rowOf(random), colOf(random));
        // Every third step takes a single cell. The others take two corners in whatever order they
        // fall, so spanning() has to sort the edges for the loops below to work.
        const VTRowAndCol b = step % 3 == 0 ? a : VTRowAndCol(rowOf(random), colOf(random));
        const VTCellRangeSet::Range range = VTCellRangeSet::Range::spanning(a, b);
        // Of each five steps the first three add and the last two remove.
        const bool adds = step % 5 < 3;
        if (step % 97 == 0) {
            set.removeAllObjects();
            expected.clear();
        } else if (adds) {
            set.addRange(range);
        } else {
            set.removeRange(range);
        }
        // The conditional casts both calls to void because insert and remove return different
        // types.
        for (qint64 row = range.top; row <= range.bottom; ++row)
            for (qint64 col = range.left; col <= range.right; ++col)
                adds ? void(expected.insert({row, col})) : void(expected.remove({row, col}));
        // The loop above also runs on a clearing step and may have put cells back: step 97 counts
        // as an add, since 97 % 5 is 2. The expectation is emptied again to match the cleared set.
        if (step % 97 == 0)
            expected.clear();

        ASSERT_EQ(set.count(), expected.size());
        Cells all(expected.cbegin(), expected.cend());
        std::sort(all.begin(), all.end(), [](const VTRowAndCol& x, const VTRowAndCol& y) {
            return VTRowAndCol::compareRowMajor(x, y) < 0;
        });
        ASSERT_EQ(set.cells(), all);
        // Row 10 and column 6 lie just outside the cells in use, so a rectangle that reaches one
        // too far shows up here.
        for (int row = 0; row <= 10; ++row)
            for (int col = 0; col <= 6; ++col)
                ASSERT_EQ(set.containsObject({row, col}), expected.contains({row, col}));
        // First and last go by distance although cells() goes row by row. With (0, 3) and (2, 2)
        // the list starts with (0, 3), yet the first object is (2, 2).
        auto byDistance = [](const VTRowAndCol& x, const VTRowAndCol& y) { return VTRowAndCol::compareByDistance(x, y) < 0; };
        ASSERT_EQ(set.firstObject(), all.isEmpty() ? std::nullopt
                                                   : std::optional(*std::min_element(all.cbegin(), all.cend(), byDistance)));
        ASSERT_EQ(set.lastObject(), all.isEmpty() ? std::nullopt
                                                  : std::optional(*std::max_element(all.cbegin(), all.cend(), byDistance)));
        // Joins rows that repeat or touch into inclusive runs, which relies on the cells being
        // sorted by row. Cells in rows 1, 1, 2 and 4 give the runs (1, 2) and (4, 4).
        QList<std::pair<qint64, qint64>> runs;
        for (const VTRowAndCol& cell : std::as_const(all)) {
            if (!runs.isEmpty() && runs.last().second >= cell.row() - 1)
                runs.last().second = cell.row();
            else
                runs.append({cell.row(), cell.row()});
        }
        ASSERT_EQ(set.rowRuns(), runs);
    }
}

TEST(CellRanges, AWholeGridIsOneRectangleAndRowsComeWithTheirColumnSpans)
{
    VTCellRangeSet set;
    // The edges are top, left, bottom and right, all inclusive: 1000000 rows of 5 columns make
    // 5000000 cells.
    set.setRange({0, 0, 999999, 4});
    EXPECT_EQ(set.count(), 5000000);
    EXPECT_EQ(set.ranges().size(), 1);
    EXPECT_EQ(set.firstObject(), VTRowAndCol(0, 0));
    EXPECT_EQ(set.lastObject(), VTRowAndCol(999999, 4));

    // A cell taken out of the middle leaves the rest in a few rectangles.
    set.removeObject({500000, 2});
    EXPECT_EQ(set.count(), 4999999);
    // Four are enough: the rows above, the rows below, and the pieces to the left and right of the
    // hole.
    EXPECT_LE(set.ranges().size(), 4);
    EXPECT_FALSE(set.containsObject({500000, 2}));
    QList<QList<std::pair<qint64, qint64>>> spans;
    set.forEachRow([&spans](qint64 row, const QList<VTCellRangeSet::ColumnSpan>& columns) {
        if (row >= 499999 && row <= 500001) {
            QList<std::pair<qint64, qint64>> line;
            for (const VTCellRangeSet::ColumnSpan& span : columns)
                line.append({span.left, span.right});
            spans.append(line);
        }
        // Returning false ends the walk, so the rows after 500001 are not visited.
        return row < 500001;
    });
    using Line = QList<std::pair<qint64, qint64>>;
    EXPECT_EQ(spans, (QList<Line>{Line{{0, 4}}, Line{{0, 1}, {3, 4}}, Line{{0, 4}}}));
}

namespace {

// Literals as an engine would give them: text quoted, NULL for row 1 column 1.
QVariant literal(qint64 row, qint64 col)
{
    // An invalid QVariant comes out in the statement as the bare word NULL.
    if (row == 1 && col == 1)
        return {};
    if (col == 0)
        return QString::number(row);
    return QStringLiteral("'v%1'").arg(row);
}

// Goes row by row, with the columns in the order given: two rows and columns 0 and 1 give (0, 0),
// (0, 1), (1, 0), (1, 1).
Cells rows(qint64 count, const QList<qint64>& columns)
{
    Cells cells;
    for (qint64 row = 0; row < count; ++row)
        for (qint64 col : columns)
            cells.append({row, col});
    return cells;
}

QString quoted(const QString& name)
{
    // Inner quotes are doubled before the outer ones are added. The copy is needed because
    // QString::replace changes the string in place.
    return QLatin1Char('"') + QString(name).replace(QLatin1String("\""), QLatin1String("\"\"")) + QLatin1Char('"');
}

} // namespace

TEST(CopyAsInsert, TwoRowsMakeOneBatchOfFourLines)
{
    SQLCopyAsInsertHelper helper;
    EXPECT_EQ(helper.generateBatchInsertStatement(rows(2, {0, 1}), QStringLiteral("t"), {"a", "b"}, literal),
              QStringLiteral("-- Insert batch #1\r\nINSERT INTO t (a, b) VALUES\r\n(0, 'v0'),\r\n(1, NULL);"));
}

TEST(CopyAsInsert, RowsFallIntoBatchesOfAThousand)
{
    struct Case
    {
        qint64 rows;
        QList<qint64> batchSizes;
    };
    // With 1001 rows, row 999 closes the first batch with a semicolon and row 1000 gets a second
    // batch of its own.
    for (const Case& c : QList<Case>{{1000, {1000}}, {1001, {1000, 1}}, {2500, {1000, 1000, 500}}}) {
        SCOPED_TRACE(c.rows);
        SQLCopyAsInsertHelper helper;
        const QString text =
            helper.generateBatchInsertStatement(rows(c.rows, {0}), QStringLiteral("t"), {"id"}, literal);
        QString expected;
        // Counts on across the batches, because the literal in column 0 is the row number.
        qint64 row = 0;
        for (qsizetype batch = 0; batch < c.batchSizes.size(); ++batch) {
            if (batch > 0)
                expected += QStringLiteral("\r\n\r\n");
            expected += QStringLiteral("-- Insert batch #%1\r\nINSERT INTO t (id) VALUES\r\n").arg(batch + 1);
            for (qint64 i = 0; i < c.batchSizes[batch]; ++i, ++row)
                expected += QStringLiteral("(%1)").arg(row) + (i + 1 < c.batchSizes[batch] ? QStringLiteral(",\r\n") : QStringLiteral(";"));
        }
        EXPECT_EQ(text, expected);
    }
}

TEST(CopyAsInsert, GroupsNamesAndLiteralsAreWrittenSoundly)
{
    // The column list follows the cells of each row: row 1 has only column 1 selected, so its
    // statement names b alone and holds a single value.
    SQLCopyAsInsertHelper helper;
    // Two rows that select different columns make two groups, each from batch 1.
    EXPECT_EQ(helper.generateBatchInsertStatement({{0, 0}, {0, 1}, {1, 1}}, QStringLiteral("t"), {"a", "b"}, literal),
              QStringLiteral("-- Insert batch #1\r\nINSERT INTO t (a, b) VALUES\r\n(0, 'v0');\r\n\r\n"
                             "-- Insert batch #1\r\nINSERT INTO t (b) VALUES\r\n(NULL);"));
    // An empty selection gives an empty text, without even the batch heading.
    EXPECT_EQ(helper.generateBatchInsertStatement({}, QStringLiteral("t"), {"a"}, literal), QString());
    // No name: the placeholder, unquoted. Names are quoted by the engine's rule.
    EXPECT_EQ(helper.generateBatchInsertStatement({{0, 0}}, QString(), {"my col"}, literal, quoted),
              QStringLiteral("-- Insert batch #1\r\nINSERT INTO <TABLE> (\"my col\") VALUES\r\n(0);"));
    // The table name goes through the same quoting function as the column names.
    EXPECT_EQ(helper.generateBatchInsertStatement({{0, 0}}, QStringLiteral("a\"b"), {"x"}, literal, quoted),
              QStringLiteral("-- Insert batch #1\r\nINSERT INTO \"a\"\"b\" (\"x\") VALUES\r\n(0);"));
    // A literal keeps its line breaks inside the quotes.
    auto multiline = [](qint64, qint64) { return QVariant(QStringLiteral("'one\r\ntwo\nthree'")); };
    EXPECT_EQ(helper.generateBatchInsertStatement({{0, 0}}, QStringLiteral("t"), {"x"}, multiline),
              QStringLiteral("-- Insert batch #1\r\nINSERT INTO t (x) VALUES\r\n('one\r\ntwo\nthree');"));
}
