/*
 * Drives the grid with simulated mouse and keyboard input and compares the selected cells after
 * the steps. An anchor runs through the selection tests: a plain click sets it, Shift-clicks,
 * drags and Shift-arrows span a rectangle from it, and Ctrl-clicks toggle single cells. The
 * results table tests also cover the menu, the hovered cell and the commands passed to the owner,
 * which the test delegate counts. Drag updates are throttled by time, so the drag test waits or
 * pumps events before it looks at the result.
 */
#include "GridHarness.h"
#include "TestSupport.h"
#include "VTException.h"

#include <QMenu>
#include <QTest>

namespace {

const QStringList FiveColumns{"a", "b", "c", "d", "e"};
const QStringList SevenColumns{"a", "b", "c", "d", "e", "f", "g"};

} // namespace

TEST(SpreadSheetTable, ClicksSelectCellsAndRectangles)
{
    GridHarness grid(20, SevenColumns);
    grid.click(grid.cell(2, 5));
    EXPECT_EQ(grid.table->selectedCells(), (QList<VTRowAndCol>{{2, 5}}));
    // The anchor (2, 5) is the top right corner this time. Rows 2 to 6 and columns 1 to 5 give 5 *
    // 5 = 25 cells, and the result lists them row by row from the top left, whichever corner came
    // first.
    grid.click(grid.cell(6, 1), Qt::ShiftModifier);
    EXPECT_EQ(grid.table->selectedCellCount(), 25);
    EXPECT_EQ(grid.table->selectedCells(), rectangle(2, 1, 6, 5));

    // Ctrl-click adds and removes single cells; the others stay.
    grid.click(grid.cell(10, 0), Qt::ControlModifier);
    EXPECT_TRUE(grid.table->isCellSelected(10, 0));
    EXPECT_EQ(grid.table->selectedCellCount(), 26);
    // Takes out the anchor cell itself: the rectangle loses a corner while the cell at (10, 0)
    // stays, 26 - 1 = 25.
    grid.click(grid.cell(2, 5), Qt::ControlModifier);
    EXPECT_FALSE(grid.table->isCellSelected(2, 5));
    EXPECT_EQ(grid.table->selectedCellCount(), 25);

    // A plain click starts again; Shift-click on the anchor itself empties it.
    grid.click(grid.cell(4, 4));
    EXPECT_EQ(grid.table->selectedCells(), (QList<VTRowAndCol>{{4, 4}}));
    // The only way here to empty a selection by mouse on a cell without Ctrl; it also leaves no
    // anchor, as the next Shift-click shows.
    grid.click(grid.cell(4, 4), Qt::ShiftModifier);
    EXPECT_EQ(grid.table->selectedCellCount(), 0);
    // With nothing selected a Shift-click selects nothing.
    grid.click(grid.cell(7, 2), Qt::ShiftModifier);
    EXPECT_EQ(grid.table->selectedCellCount(), 0);
}

TEST(SpreadSheetTable, TheLastPositionOfAThrottledDragIsApplied)
{
    GridHarness grid(20, FiveColumns);
    // The press selects (1, 1) at once and starts the interval in which drag updates are held
    // back.
    grid.press(grid.cell(1, 1));
    // Straight after the press: both updates are throttled, the last one waits.
    grid.drag(grid.cell(2, 2));
    grid.drag(grid.cell(4, 3));
    grid.release(grid.cell(4, 3));
    // Still only the pressed cell: neither drag position has been applied, even though the button
    // is already up.
    EXPECT_EQ(grid.table->selectedCellCount(), 1);
    TestSupport::pumpUntil([&] { return grid.table->selectedCellCount() > 1; });
    // Leaves time for a stale update to (2, 2) to arrive, which would shrink the rectangle again.
    TestSupport::pumpEvents(50);
    // The waiting update used the latest position, (4, 3): rows 1 to 4 and columns 1 to 3, 12
    // cells.
    EXPECT_EQ(grid.table->selectedCells(), rectangle(1, 1, 4, 3));

    // Once the interval has passed, an update is applied at once.
    grid.press(grid.cell(0, 0));
    // The extra 20 ms make sure the interval that began with the press is over.
    QTest::qWait(VTSpreadSheetTable::DragUpdateInterval + 20);
    grid.drag(grid.cell(1, 4));
    // No events are pumped after the drag, so this holds only if the update was applied within the
    // call.
    EXPECT_EQ(grid.table->selectedCells(), rectangle(0, 0, 1, 4));
    grid.release(grid.cell(1, 4));

    // A drag that starts below the last row selects nothing.
    GridHarness short_(3, FiveColumns);
    // Three rows of 18 pixels end far above the bottom of the viewport, so a point 5 pixels from
    // that edge lies under no cell.
    const QPoint below(short_.cell(0, 0).x(), short_.table->viewport()->height() - 5);
    short_.press(below);
    QTest::qWait(VTSpreadSheetTable::DragUpdateInterval + 20);
    short_.drag(short_.cell(1, 1));
    short_.release(short_.cell(1, 1));
    // Long enough for a held-back update to run, so an empty selection here is not just one that
    // is still waiting.
    TestSupport::pumpEvents(200);
    EXPECT_EQ(short_.table->selectedCellCount(), 0);
}

TEST(SpreadSheetTable, ShiftArrowsGrowAndShrinkTheRectangle)
{
    // Steps build on each other: each key acts on the selection the step before left, and selected
    // is the full expected result after it.
    struct Step
    {
        int key;
        Qt::KeyboardModifiers modifiers;
        QList<VTRowAndCol> selected;
    };
    struct Case
    {
        const char* name;
        VTRowAndCol start;
        QList<Step> steps;
    };
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    // In the first case the anchor stays at row 3 while the other end moves: Down gives rows 3 to
    // 4, three times Up gives 3, then 2 to 3, then 1 to 3, and Down brings back 2 to 3. In the
    // last case the moving end is at (6, 1), yet plain Right goes to (5, 2), because a plain move
    // counts from the anchor (5, 1). The grid has 10 rows and 5 columns, so (9, 4) is its last
    // cell.
    const QList<Case> cases{
        {"down then up shrinks, up again grows", {3, 2},
         {{Qt::Key_Down, shift, rectangle(3, 2, 4, 2)},
          {Qt::Key_Up, shift, rectangle(3, 2, 3, 2)},
          {Qt::Key_Up, shift, rectangle(2, 2, 3, 2)},
          {Qt::Key_Up, shift, rectangle(1, 2, 3, 2)},
          {Qt::Key_Down, shift, rectangle(2, 2, 3, 2)}}},
        {"right then left", {1, 1},
         {{Qt::Key_Right, shift, rectangle(1, 1, 1, 2)},
          {Qt::Key_Right, shift, rectangle(1, 1, 1, 3)},
          {Qt::Key_Left, shift, rectangle(1, 1, 1, 2)},
          {Qt::Key_Left, shift, rectangle(1, 1, 1, 1)},
          {Qt::Key_Left, shift, rectangle(1, 0, 1, 1)}}},
        {"both axes", {2, 2},
         {{Qt::Key_Down, shift, rectangle(2, 2, 3, 2)}, {Qt::Key_Right, shift, rectangle(2, 2, 3, 3)}}},
        {"plain arrows move one cell", {2, 2},
         {{Qt::Key_Down, {}, {{3, 2}}}, {Qt::Key_Right, {}, {{3, 3}}}, {Qt::Key_Up, {}, {{2, 3}}},
          {Qt::Key_Left, {}, {{2, 2}}}}},
        {"no move past the top and the left edge", {0, 0},
         {{Qt::Key_Up, {}, {{0, 0}}}, {Qt::Key_Left, {}, {{0, 0}}}, {Qt::Key_Up, shift, {{0, 0}}}}},
        {"no move past the bottom and the right edge", {9, 4},
         {{Qt::Key_Down, {}, {{9, 4}}}, {Qt::Key_Right, {}, {{9, 4}}}, {Qt::Key_Down, shift, {{9, 4}}}}},
        {"a plain move from a rectangle starts at its anchor", {5, 1},
         {{Qt::Key_Down, shift, rectangle(5, 1, 6, 1)}, {Qt::Key_Right, {}, {{5, 2}}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GridHarness grid(10, FiveColumns);
        grid.click(grid.cell(int(c.start.row()), int(c.start.col())));
        for (const Step& step : c.steps) {
            QTest::keyClick(grid.table, Qt::Key(step.key), step.modifiers);
            EXPECT_EQ(grid.table->selectedCells(), step.selected) << "after key " << step.key;
        }
        // The keyboard cell exists exactly when one cell is selected; a larger rectangle has none.
        EXPECT_EQ(grid.table->keyboardSelectedRowAndCell().has_value(), grid.table->selectedCellCount() == 1);
    }
}

TEST(SpreadSheetTable, AnyKeyCollapsesAScatteredSelectionToItsTopLeftCell)
{
    GridHarness grid(10, FiveColumns);
    grid.click(grid.cell(0, 0));
    grid.click(grid.cell(3, 3), Qt::ControlModifier);
    // X has no command of its own, so the collapse comes from the key press as such and not from a
    // move.
    QTest::keyClick(grid.table, Qt::Key_X);
    EXPECT_EQ(grid.table->selectedCells(), (QList<VTRowAndCol>{{0, 0}}));
    EXPECT_EQ(grid.table->keyboardSelectedRowAndCell(), VTRowAndCol(0, 0));
}

TEST(SpreadSheetTable, SelectAllAndRowSelections)
{
    GridHarness grid(30, FiveColumns);
    QTest::keyClick(grid.table, Qt::Key_A, Qt::ControlModifier);
    // 30 rows of 5 columns, including rows that may lie outside the visible part.
    EXPECT_EQ(grid.table->selectedCellCount(), 150);
    EXPECT_EQ(grid.table->selectedRowIndexes().size(), 30);
    EXPECT_EQ(grid.table->selectedRowAndCols().firstObject(), VTRowAndCol(0, 0));
    EXPECT_EQ(grid.table->selectedRowAndCols().lastObject(), VTRowAndCol(29, 4));

    GridHarness empty(0, FiveColumns);
    // Without rows there is no last cell to select up to, and the result must be empty.
    empty.table->selectAll();
    EXPECT_EQ(empty.table->selectedCellCount(), 0);

    GridHarness rows(6, {"a", "b", "c", "d"});
    rows.click(rows.cell(5, 0));
    // Passing false does not clear what was there: two rows of 4 cells join the cell at (5, 0), 8
    // + 1 = 9.
    rows.table->selectRowIndexes({1, 3}, false);
    EXPECT_EQ(rows.table->selectedCellCount(), 9) << "8 cells added, the one before stays";
    EXPECT_TRUE(rows.table->isCellSelected(3, 3));
    EXPECT_TRUE(rows.table->isCellSelected(5, 0));
    // Row 5 is missing because only one of its four cells is selected; a row counts when it is
    // selected in full.
    EXPECT_EQ(rows.table->selectedRowIndexes(), (QList<int>{1, 3}));
    try {
        rows.table->selectRowIndexes({2}, true);
        // Reached only when nothing was thrown; FAIL also leaves the test at that point.
        FAIL() << "extending a row selection is refused";
    } catch (const VTException& exception) {
        EXPECT_EQ(exception.reason(),
                  QStringLiteral("VTSpreadSheetTable only supports selectRowIndexes:byExtendingSelection when "
                                 "byExtendingSelection is NO."));
    }
}

TEST(SpreadSheetTable, TheRectangleTestNeedsEveryCell)
{
    GridHarness grid(10, FiveColumns);
    qint64 height = 1;
    qint64 width = 1;
    // An empty selection is not a rectangle, whatever the two variables held before.
    EXPECT_FALSE(grid.table->isSelectionAdjacent(&height, &width));
    grid.click(grid.cell(1, 1));
    grid.click(grid.cell(3, 2), Qt::ShiftModifier);
    // Rows 1 to 3 and columns 1 to 2 are all selected, so the size comes back as 3 by 2.
    EXPECT_TRUE(grid.table->isSelectionAdjacent(&height, &width));
    EXPECT_EQ(height, 3);
    EXPECT_EQ(width, 2);
    // One cell leaves the rectangle and another joins far away, so the count is again 3 * 2 = 6.
    // Counting cells without comparing them to the area they span would miss the hole.
    grid.click(grid.cell(2, 2), Qt::ControlModifier);
    grid.click(grid.cell(9, 4), Qt::ControlModifier);
    EXPECT_FALSE(grid.table->isSelectionAdjacent(&height, &width)) << "six cells, but not the rectangle's";
}

TEST(ResultsTableView, ARightClickSelectsItsCellAndPreparesTheMenu)
{
    GridHarness grid(5, FiveColumns);
    QMenu menu;
    menu.addAction(QStringLiteral("Copy"));
    // The menu must be set before the right click, which prepares it: the owner is told and the
    // font made smaller.
    grid.table->setMenu(&menu);
    grid.rightClick(grid.cell(2, 3));
    EXPECT_EQ(grid.table->selectedCells(), (QList<VTRowAndCol>{{2, 3}}));
    EXPECT_EQ(grid.delegate.menus, 1);
    EXPECT_LT(menu.font().pointSizeF(), QApplication::font().pointSizeF());
    // Closes the menu so that it is not open during the clicks that follow.
    menu.hide();

    // A right click on another cell of a selection keeps it; off the selection it moves.
    grid.click(grid.cell(0, 0));
    grid.click(grid.cell(1, 1), Qt::ShiftModifier);
    // Cell (1, 0) lies inside the 2 by 2 selection, so a menu command can still act on all four
    // cells.
    grid.rightClick(grid.cell(1, 0));
    EXPECT_EQ(grid.table->selectedCellCount(), 4);
    grid.rightClick(grid.cell(4, 4));
    EXPECT_EQ(grid.table->selectedCells(), (QList<VTRowAndCol>{{4, 4}}));
    menu.hide();

    // Below the last row nothing is selected.
    GridHarness few(2, FiveColumns);
    // A point under the last row, found as in the drag test, so the right click has no cell to
    // select.
    few.rightClick(QPoint(few.cell(0, 0).x(), few.table->viewport()->height() - 5));
    EXPECT_EQ(few.table->selectedCellCount(), 0);
}

TEST(ResultsTableView, SpaceFindAndFilterGoToTheOwner)
{
    GridHarness grid(5, FiveColumns);
    grid.click(grid.cell(1, 1));
    QTest::keyClick(grid.table, Qt::Key_Space);
    EXPECT_EQ(grid.delegate.disclosures, 1);
    // Shift is what separates the filter from the finder on the F key; adding Alt, as below, still
    // means the filter.
    QTest::keyClick(grid.table, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(grid.delegate.filters, 1);
    QTest::keyClick(grid.table, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    EXPECT_EQ(grid.delegate.filters, 2);
    QTest::keyClick(grid.table, Qt::Key_F, Qt::ControlModifier);
    // Checked again after plain Ctrl+F, to show that it does not reach the filter as well.
    EXPECT_EQ(grid.delegate.filters, 2);
    EXPECT_EQ(grid.delegate.finders, 1);
    EXPECT_TRUE(grid.table->validateFindAction(1));
    EXPECT_FALSE(grid.table->validateFindAction(2));
    grid.delegate.answersFinder = false;
    // Action 1 depends on whether the owner answers the finder, so it is refused once the delegate
    // says no; action 2 was refused even before.
    EXPECT_FALSE(grid.table->validateFindAction(1));
}

TEST(ResultsTableView, TheHoveredCellFollowsThePointer)
{
    GridHarness grid(5, FiveColumns);
    grid.hover(grid.cell(1, 1));
    EXPECT_EQ(grid.table->mouseOverRowAndCol(), VTRowAndCol(1, 1));
    (void)grid.table->takeHoverRedrawCount();
    // Two pixels across and one down from the middle stays within a cell of 60 by 18.
    grid.hover(grid.cell(1, 1) + QPoint(2, 1));
    // The count was taken just before and starts again from zero, so this covers the small
    // movement alone.
    EXPECT_EQ(grid.table->takeHoverRedrawCount(), 0) << "inside one cell nothing is redrawn";
    grid.hover(grid.cell(2, 1));
    // The pointer went from row 1 to row 2, and only those two need painting again.
    EXPECT_EQ(grid.table->takeHoverRedrawCount(), 2) << "the old and the new row";
    // Arrow keys take over; the next movement gives the pointer its cell back.
    QTest::keyClick(grid.table, Qt::Key_Down);
    grid.click(grid.cell(0, 0));
    // Moves the single selected cell from (0, 0) to (1, 0), which gives the keyboard a cell for
    // the next hover to take away.
    QTest::keyClick(grid.table, Qt::Key_Down);
    ASSERT_TRUE(grid.table->keyboardSelectedRowAndCell().has_value());
    grid.hover(grid.cell(3, 3));
    EXPECT_FALSE(grid.table->keyboardSelectedRowAndCell().has_value());
    EXPECT_EQ(grid.table->mouseOverRowAndCol(), VTRowAndCol(3, 3));
    QEvent leave(QEvent::Leave);
    // Leaving goes to the table itself, not to its viewport as the moves do.
    QApplication::sendEvent(grid.table, &leave);
    EXPECT_FALSE(grid.table->mouseOverRowAndCol().has_value());
}

TEST(SpreadSheetTable, ADoubleClickKeepsTheSelectionAndEdits)
{
    GridHarness grid(5, FiveColumns);
    grid.click(grid.cell(0, 0));
    grid.click(grid.cell(1, 1), Qt::ShiftModifier);
    // Sent alone, without the press and release that come before it in real use, so it tests only
    // how the second click is handled: the four cells stay selected and the editor opens on (1,
    // 0).
    grid.mouse(QEvent::MouseButtonDblClick, grid.cell(1, 0), Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(grid.table->selectedCellCount(), 4);
    EXPECT_TRUE(grid.table->isEditingCell());
}
