// The connection list and grid of the workspace: Return and Delete reach their delegates
// only with a selection, and a switched-off grid keeps the arrows to itself.

#include "VTCollectionViewWithKeyEvents.h"
#include "VTCollectionViewWithKeyEventsDelegate.h"
#include "VTTableViewWithKeyEvents.h"
#include "VTTableViewWithKeyEventsDelegate.h"
#include "WidgetTestSupport.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QStandardItemModel>

#include <gtest/gtest.h>

using namespace WidgetTestSupport;

namespace {

// Counts where the base class would beep and does not call it, so the tests stay silent and can
// tell a refused key from one that was passed over.
class CountingTable : public VTTableViewWithKeyEvents
{
public:
    using VTTableViewWithKeyEvents::VTTableViewWithKeyEvents;
    int beeps = 0;

protected:
    void beep() override { ++beeps; }
};

class CountingGrid : public VTCollectionViewWithKeyEvents
{
public:
    using VTCollectionViewWithKeyEvents::VTCollectionViewWithKeyEvents;
    int beeps = 0;

protected:
    void beep() override { ++beeps; }
};

// Shared by both recorders so that the table and the grid can be checked against one list of
// cases; the table's recorder leaves selectionChanges at 0.
struct Heard
{
    int returns = 0;
    int deletes = 0;
    int selectionChanges = 0;
};

class TableRecorder : public VTTableViewWithKeyEventsDelegate
{
public:
    Heard heard;
    void tableViewReturnKey(VTTableViewWithKeyEvents*) override { ++heard.returns; }
    void tableViewDeleteKey(VTTableViewWithKeyEvents*) override { ++heard.deletes; }
};

class GridRecorder : public VTCollectionViewWithKeyEventsDelegate
{
public:
    Heard heard;
    void collectionViewReturnKey(VTCollectionViewWithKeyEvents*) override { ++heard.returns; }
    void collectionViewDeleteKey(VTCollectionViewWithKeyEvents*) override { ++heard.deletes; }
    void VTCollectionViewSelectionDidChange(VTCollectionViewWithKeyEvents*) override { ++heard.selectionChanges; }
};

// Sends the press straight to the view, so the view needs no keyboard focus and its window need
// not be active.
void press(QWidget* view, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(view, &event);
}

class KeyEventListViewsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Views are created in the test bodies with this window as parent. They are destroyed
        // first and leave the window's list of children, so the window does not delete them again.
        window = makeWindow();
        for (int row = 0; row < 6; ++row)
            model.appendRow(new QStandardItem(QStringLiteral("Connection %1").arg(row)));
    }

    std::unique_ptr<QWidget> window;
    QStandardItemModel model;
};

struct ListKeyCase
{
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
    bool selected;
    bool withDelegate;
    int beeps;
    int returns;
    int deletes;
};

// After the modifiers come whether a row is selected and whether a delegate is set, then the
// expected beeps, returns and deletes. A Return or Delete that lacks either a selection or a
// delegate beeps once and is not delivered. Shift does not stop a Return, and a letter causes
// neither a beep nor a call.
const ListKeyCase KeyCases[] = {
    {"Return without selection", Qt::Key_Return, Qt::NoModifier, false, true, 1, 0, 0},
    {"Return with selection", Qt::Key_Return, Qt::NoModifier, true, true, 0, 1, 0},
    {"Enter with selection", Qt::Key_Enter, Qt::KeypadModifier, true, true, 0, 1, 0},
    {"Shift-Return with selection", Qt::Key_Return, Qt::ShiftModifier, true, true, 0, 1, 0},
    {"Return without delegate", Qt::Key_Return, Qt::NoModifier, true, false, 1, 0, 0},
    {"Delete without selection", Qt::Key_Delete, Qt::NoModifier, false, true, 1, 0, 0},
    {"Delete with selection", Qt::Key_Delete, Qt::NoModifier, true, true, 0, 0, 1},
    {"Backspace with selection", Qt::Key_Backspace, Qt::NoModifier, true, true, 0, 0, 1},
    {"a letter", Qt::Key_A, Qt::NoModifier, true, true, 0, 0, 0},
};

} // namespace

TEST_F(KeyEventListViewsTest, TableReturnAndDeleteNeedASelectedRow)
{
    for (const ListKeyCase& c : KeyCases) {
        SCOPED_TRACE(c.name);
        // A new table for each case starts with no selection and a beep count of 0, so the cases
        // cannot affect each other.
        CountingTable table(window.get());
        table.setModel(&model);
        table.setSelectionBehavior(QAbstractItemView::SelectRows);
        TableRecorder recorder;
        if (c.withDelegate)
            table.setKeyEventDelegate(&recorder);
        // Not selectRow: it reads the modifiers of the last key event, Shift after a Shift case.
        if (c.selected)
            table.selectionModel()->select(model.index(3, 0),
                                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        // Confirms the starting point before the key is sent; -1 stands for no selected row.
        EXPECT_EQ(table.selectedRow(), c.selected ? 3 : -1);
        press(&table, c.key, c.modifiers);
        EXPECT_EQ(table.beeps, c.beeps);
        EXPECT_EQ(recorder.heard.returns, c.returns);
        EXPECT_EQ(recorder.heard.deletes, c.deletes);
    }
}

TEST_F(KeyEventListViewsTest, EnabledGridReturnAndDeleteNeedASelectedItem)
{
    for (const ListKeyCase& c : KeyCases) {
        SCOPED_TRACE(c.name);
        CountingGrid grid(window.get());
        grid.setModel(&model);
        // A grid starts switched off and would then neither deliver these keys nor beep for them,
        // so it has to be switched on for the same expectations to hold as for the table.
        grid.setEnabled(true);
        GridRecorder recorder;
        if (c.withDelegate)
            grid.setKeyEventDelegate(&recorder);
        if (c.selected)
            grid.setSelectionIndexes({3});
        EXPECT_EQ(grid.selectedRow(), c.selected ? 3 : -1);
        press(&grid, c.key, c.modifiers);
        EXPECT_EQ(grid.beeps, c.beeps);
        EXPECT_EQ(recorder.heard.returns, c.returns);
        EXPECT_EQ(recorder.heard.deletes, c.deletes);
    }
}

TEST_F(KeyEventListViewsTest, DisabledGridBeepsOnArrowsAndLeavesTheRestToTheView)
{
    CountingGrid grid(window.get());
    grid.setModel(&model);
    grid.resize(400, 300);
    // Shown at a real size so that the items get laid out, which the Right arrow in the last step
    // needs to find the neighbour of item 2.
    grid.show();
    GridRecorder recorder;
    grid.setKeyEventDelegate(&recorder);
    EXPECT_FALSE(grid.enabled()) << "off until its owner switches it on";
    grid.setSelectionIndexes({2});
    for (int arrow : {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down}) {
        QKeyEvent event(QEvent::KeyPress, arrow, Qt::NoModifier);
        QApplication::sendEvent(&grid, &event);
        // An accepted key does not travel on to the parent window, so a switched-off grid really
        // does hold the arrows back.
        EXPECT_TRUE(event.isAccepted());
    }
    EXPECT_EQ(grid.beeps, 4);
    EXPECT_EQ(grid.selectionIndexes(), QList<int>{2}) << "the arrows moved nothing";
    // Item 2 is selected and a delegate is set, which would be enough in an enabled grid; here the
    // beep count stays at 4 and the delegate hears nothing.
    press(&grid, Qt::Key_Return);
    press(&grid, Qt::Key_Delete);
    EXPECT_EQ(grid.beeps, 4);
    EXPECT_EQ(recorder.heard.returns, 0);
    EXPECT_EQ(recorder.heard.deletes, 0);

    // Switched on, the arrows move the selection again.
    grid.setEnabled(true);
    // Arrows move from the current index, so it is set to item 2 to make Right land on item 3.
    grid.setCurrentIndex(model.index(2, 0));
    press(&grid, Qt::Key_Right);
    EXPECT_EQ(grid.beeps, 4);
    EXPECT_EQ(grid.selectedRow(), 3);
}

TEST_F(KeyEventListViewsTest, DisabledGridShowsTheFaintGreyAndDisablesItsItemsOnTheNextPass)
{
    VTCollectionViewWithKeyEvents grid(window.get());
    grid.setModel(&model);
    grid.setEnabled(true);
    auto* tile = new QLabel(QStringLiteral("tile"));
    // The grid takes ownership of the label, which stands in for an item whose enabled state can
    // be observed.
    grid.setIndexWidget(model.index(1, 0), tile);
    // The application's own colour for this widget is the reference: an enabled grid must match it
    // exactly, both now and after being switched back on.
    const QColor platform = QApplication::palette(&grid).color(QPalette::Base);
    EXPECT_EQ(grid.palette().color(QPalette::Base), platform);
    // Lets item updates still waiting from setEnabled(true) run first, so they cannot mix with the
    // step that follows.
    TestSupport::pumpEvents(5);
    EXPECT_TRUE(tile->isEnabled());

    grid.setEnabled(false);
    const QColor faint = grid.palette().color(QPalette::Base);
    EXPECT_NE(faint, platform);
    const QColor grey = VTCollectionViewWithKeyEvents::disabledBackgroundColor();
    EXPECT_NEAR(grey.alphaF(), 0.025, 0.001);
    EXPECT_EQ(QColor(grey.rgb()), QColor(Qt::darkGray));
    // Dark grey is 128 per channel, so at an alpha of 0.025 over a white base the red value drops
    // by about 127 * 0.025 = 3.2, which is within the limit of 4.
    EXPECT_LE(std::abs(faint.red() - platform.red()), 4) << "barely darker than the platform's";
    EXPECT_TRUE(tile->isEnabled()) << "items follow on the next pass of the event loop";
    TestSupport::pumpEvents(5);
    EXPECT_FALSE(tile->isEnabled());

    grid.setEnabled(true);
    TestSupport::pumpEvents(5);
    EXPECT_TRUE(tile->isEnabled());
    EXPECT_EQ(grid.palette().color(QPalette::Base), platform);
}

TEST_F(KeyEventListViewsTest, GridSelectionTellsTheDelegateEveryTime)
{
    VTCollectionViewWithKeyEvents grid(window.get());
    grid.setModel(&model);
    GridRecorder recorder;
    grid.setKeyEventDelegate(&recorder);
    EXPECT_EQ(grid.selectedRow(), -1);
    EXPECT_TRUE(grid.selectionIndexes().isEmpty());

    grid.setSelectionIndexes({4});
    EXPECT_EQ(recorder.heard.selectionChanges, 1);
    grid.setSelectionIndexes({4});
    EXPECT_EQ(recorder.heard.selectionChanges, 2) << "also when nothing changed";
    // The model has rows 0 to 5, so 9 matches none; the earlier selection of row 4 is cleared, and
    // the delegate is still told.
    grid.setSelectionIndexes({9});
    EXPECT_EQ(grid.selectedRow(), -1) << "an index beyond the rows selects nothing";
    EXPECT_EQ(recorder.heard.selectionChanges, 3);

    // A selection made by the user (or by the view) is told once.
    grid.selectionModel()->select(model.index(1, 0), QItemSelectionModel::ClearAndSelect);
    EXPECT_EQ(recorder.heard.selectionChanges, 4);
    EXPECT_EQ(grid.selectedRow(), 1);
    // The recorder is declared after the grid and is therefore destroyed first, so it is detached
    // while both still exist.
    grid.setKeyEventDelegate(nullptr);
}
