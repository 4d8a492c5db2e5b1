/*
 * Checks a grid search that steps from the selected cell, forward or backward, and goes round the
 * end of the grid at most once. Small boards drawn as text take the place of real data, and the
 * search sees them only through their row and column counts and a matching callback. What comes
 * back is an optional cell and a flag for having wrapped, and a second test records the order in
 * which cells are asked for.
 */
#include "VTGridSearch.h"

#include <gtest/gtest.h>

#include <QSet>

#include <optional>

namespace {

// A grid drawn as text: one line a row, 'x' a matching cell, '.' any other.
struct Board
{
    // The lines have to be equally long, because the first one sets the column count for all.
    QStringList lines;

    [[nodiscard]] qint64 rows() const { return lines.size(); }
    // first() needs a non-empty list, so a board without lines is given 0 columns.
    [[nodiscard]] qint64 columns() const { return lines.isEmpty() ? 0 : lines.first().size(); }
};

struct Case
{
    const char* name;
    Board board;
    std::optional<VTRowAndCol> selected;
    bool forward;
    std::optional<VTRowAndCol> expected;
    // Also set when the search fails: a grid with cells but no match reports true, a grid without
    // cells reports false.
    bool wrapped;
};

} // namespace

TEST(GridSearch, WalksRowMajorAndWrapsOnce)
{
    const Board oneMatch{{"...", ".x.", "..."}};
    const Board twoMatches{{"x..", "...", "..x"}};
    const Board none{{"...", "..."}};
    const Board topOnly{{"x..", "...", "..."}};
    const Board bottomOnly{{"...", "...", "..x"}};
    // The selected cell is tried last, after the wrap, so a lone match on it is still found, with
    // the flag set. A selection outside the grid is first moved to the nearest edge. On three rows
    // (40, 1) becomes (2, 1), and forward reaches (2, 2) without wrapping, while (9, 9) becomes
    // (2, 2) and forward has to wrap to (0, 0).
    const QList<Case> cases{
        {"forward without a selection starts at the first cell", twoMatches, std::nullopt, true, VTRowAndCol(0, 0), false},
        {"backward without a selection starts at the last cell", twoMatches, std::nullopt, false, VTRowAndCol(2, 2), false},
        {"forward goes on in the same row", {{"x.x"}}, VTRowAndCol(0, 0), true, VTRowAndCol(0, 2), false},
        {"forward from the last column goes to the next row", twoMatches, VTRowAndCol(1, 2), true, VTRowAndCol(2, 2), false},
        {"forward past the end wraps to the top", topOnly, VTRowAndCol(1, 0), true, VTRowAndCol(0, 0), true},
        {"forward from the last cell wraps at once", twoMatches, VTRowAndCol(2, 2), true, VTRowAndCol(0, 0), true},
        {"backward before the start wraps to the bottom", bottomOnly, VTRowAndCol(1, 2), false, VTRowAndCol(2, 2), true},
        {"backward from the first cell wraps at once", twoMatches, VTRowAndCol(0, 0), false, VTRowAndCol(2, 2), true},
        {"backward from the first column goes to the row above", twoMatches, VTRowAndCol(1, 0), false, VTRowAndCol(0, 0), false},
        {"forward: the only match is the selected cell", oneMatch, VTRowAndCol(1, 1), true, VTRowAndCol(1, 1), true},
        {"backward: the only match is the selected cell", oneMatch, VTRowAndCol(1, 1), false, VTRowAndCol(1, 1), true},
        {"forward from the last cell: the only match is it", {{"..", ".x"}}, VTRowAndCol(1, 1), true, VTRowAndCol(1, 1), true},
        {"backward from the first cell: the only match is it", {{"x.", ".."}}, VTRowAndCol(0, 0), false, VTRowAndCol(0, 0), true},
        {"nothing matches forward", none, VTRowAndCol(0, 1), true, std::nullopt, true},
        {"nothing matches backward", none, VTRowAndCol(1, 1), false, std::nullopt, true},
        {"nothing matches without a selection", none, std::nullopt, true, std::nullopt, true},
        {"a selection below the rows is moved onto the last row", twoMatches, VTRowAndCol(40, 1), true, VTRowAndCol(2, 2), false},
        {"a selection right of the columns is moved onto the last column", twoMatches, VTRowAndCol(0, 9), true,
         VTRowAndCol(2, 2), false},
        {"a selection beyond both ends as the last cell", twoMatches, VTRowAndCol(9, 9), true, VTRowAndCol(0, 0), true},
        {"backward from beyond the rows", twoMatches, VTRowAndCol(9, 9), false, VTRowAndCol(0, 0), false},
        {"no columns", {{"", ""}}, std::nullopt, true, std::nullopt, false},
        {"no rows", {{}}, VTRowAndCol(0, 0), false, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QSet<QPair<qint64, qint64>> asked;
        const auto matches = [&](qint64 row, qint64 col) {
            // The search must ask only for cells inside the grid, since the board is indexed
            // directly below.
            EXPECT_GE(row, 0);
            EXPECT_LT(row, c.board.rows());
            EXPECT_GE(col, 0);
            EXPECT_LT(col, c.board.columns());
            asked.insert({row, col});
            return c.board.lines.at(row).at(col) == QLatin1Char('x');
        };
        const VTGridSearch::Found found = c.forward
                                              ? VTGridSearch::forward(c.board.rows(), c.board.columns(), c.selected, matches)
                                              : VTGridSearch::backward(c.board.rows(), c.board.columns(), c.selected, matches);
        EXPECT_EQ(found.cell, c.expected);
        EXPECT_EQ(found.wrapped, c.wrapped);
    }
}

TEST(GridSearch, AFailedSearchVisitsEveryCellStartingNextToTheSelection)
{
    for (const bool forward : {true, false}) {
        SCOPED_TRACE(forward ? "forward" : "backward");
        QList<VTRowAndCol> order;
        // Choosing with a conditional needs both searches to be plain functions of one type, so
        // neither can become a template or gain an overload without changing this call.
        const auto found = (forward ? VTGridSearch::forward : VTGridSearch::backward)(
            3, 4, VTRowAndCol(1, 2), [&](qint64 row, qint64 col) {
                order.append(VTRowAndCol(row, col));
                // Refusing each cell forces the walk through the whole grid.
                return false;
            });
        EXPECT_FALSE(found.cell);
        QSet<VTRowAndCol> distinct(order.begin(), order.end());
        // 3 rows of 4 columns make 12 cells. Counting distinct ones allows a cell to be asked for
        // twice.
        EXPECT_EQ(distinct.size(), 12) << "every cell once at least";
        EXPECT_EQ(order.first(), forward ? VTRowAndCol(1, 3) : VTRowAndCol(1, 1));
    }
}
