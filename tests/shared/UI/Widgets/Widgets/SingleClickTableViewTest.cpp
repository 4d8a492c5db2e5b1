/*
 * Tests a table view that tells a delegate the row and column of a left click, in addition to the
 * usual selection. The fixture shows a table of three rows and two columns with empty space around
 * the cells, and the tests send mouse events to its viewport. A recorder notes what it hears and
 * what was selected at that moment. The last two tests cover a delegate that goes away: a QObject
 * is dropped by the view on its destruction, a plain one is cleared by hand.
 */
#include "NSTableViewWithSingleClick.h"
#include "NSTableViewWithSingleClickDelegate.h"
#include "WidgetTestSupport.h"

#include <QHeaderView>
#include <QStandardItemModel>

#include <gtest/gtest.h>

#include <memory>

using namespace WidgetTestSupport;

namespace {

struct Click
{
    qsizetype row;
    int column;
    int selectedRow; // the selection as the delegate saw it
};

class ClickRecorder : public QObject, public NSTableViewWithSingleClickDelegate
{
public:
    QList<Click> clicks;

    void tableView(NSTableViewWithSingleClick* tableView, qsizetype row, int column) override
    {
        // Read during the callback, so that the record shows whether the selection had already
        // changed. It is -1 unless exactly one row is selected.
        const QModelIndexList rows = tableView->selectionModel()->selectedRows();
        clicks.append(Click{row, column, rows.size() == 1 ? rows.first().row() : -1});
    }
};

// A delegate that is no QObject; its owner clears it.
class PlainRecorder : public NSTableViewWithSingleClickDelegate
{
public:
    int clicks = 0;
    void tableView(NSTableViewWithSingleClick*, qsizetype, int) override { ++clicks; }
};

class SingleClickTableViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = makeWindow();
        model = std::make_unique<QStandardItemModel>(3, 2);
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 2; ++column)
                model->setItem(row, column, new QStandardItem(QStringLiteral("%1,%2").arg(row).arg(column)));
        view = new NSTableViewWithSingleClick(window.get());
        view->setModel(model.get());
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        view->setSelectionMode(QAbstractItemView::SingleSelection);
        // A stretched last column would fill the view. With two columns of 80 in a width of 400,
        // the space right of 160 stays empty for the clicks that must report nothing.
        view->horizontalHeader()->setStretchLastSection(false);
        view->setColumnWidth(0, 80);
        view->setColumnWidth(1, 80);
        view->setGeometry(0, 0, 400, 300);
        view->show();
    }

    // visualRect answers in viewport coordinates, so the point has to be sent to view->viewport()
    // and not to the view.
    QPoint cellCentre(int row, int column) const
    {
        return view->visualRect(model->index(row, column)).center();
    }

    int selectedRow() const
    {
        const QModelIndexList rows = view->selectionModel()->selectedRows();
        return rows.size() == 1 ? rows.first().row() : -1;
    }

    // Members are destroyed in reverse order: the model goes first, then the window together with
    // the view, its child. The view copes with this, as Qt's item views let go of a destroyed
    // model.
    std::unique_ptr<QWidget> window;
    std::unique_ptr<QStandardItemModel> model;
    NSTableViewWithSingleClick* view = nullptr;
};

} // namespace

TEST_F(SingleClickTableViewTest, ReportsRowAndColumnAfterTheSelectionChanged)
{
    ClickRecorder recorder;
    view->setExtendedDelegate(&recorder);
    click(view->viewport(), cellCentre(1, 0));
    ASSERT_EQ(recorder.clicks.size(), 1);
    EXPECT_EQ(recorder.clicks[0].row, 1);
    EXPECT_EQ(recorder.clicks[0].column, 0);
    // Row 1 here means the selection was updated before the delegate was called; a call made too
    // early would have recorded -1.
    EXPECT_EQ(recorder.clicks[0].selectedRow, 1);

    // A click on the row already selected is reported too.
    click(view->viewport(), cellCentre(1, 1));
    ASSERT_EQ(recorder.clicks.size(), 2);
    EXPECT_EQ(recorder.clicks[1].row, 1);
    EXPECT_EQ(recorder.clicks[1].column, 1);
}

TEST_F(SingleClickTableViewTest, ClicksOutsideTheRowsAndColumnsReportNothing)
{
    ClickRecorder recorder;
    view->setExtendedDelegate(&recorder);
    const QRect lastRow = view->visualRect(model->index(2, 0));
    // Two misses of different kinds: this point has a valid column but no row, and the next one
    // has a valid row but no column.
    click(view->viewport(), QPoint(lastRow.center().x(), lastRow.bottom() + 20));
    const QRect lastColumn = view->visualRect(model->index(0, 1));
    click(view->viewport(), QPoint(lastColumn.right() + 20, lastColumn.center().y()));
    EXPECT_TRUE(recorder.clicks.isEmpty());
}

TEST_F(SingleClickTableViewTest, OtherButtonsReportNothing)
{
    ClickRecorder recorder;
    view->setExtendedDelegate(&recorder);
    mouse(view->viewport(), QEvent::MouseButtonPress, cellCentre(0, 0), Qt::RightButton, Qt::RightButton);
    // On a release, the buttons still held no longer include the one let go, hence NoButton.
    mouse(view->viewport(), QEvent::MouseButtonRelease, cellCentre(0, 0), Qt::RightButton, Qt::NoButton);
    EXPECT_TRUE(recorder.clicks.isEmpty());
}

TEST_F(SingleClickTableViewTest, DoubleClickReportsEachPress)
{
    ClickRecorder recorder;
    view->setExtendedDelegate(&recorder);
    const QPoint point = cellCentre(2, 0);
    click(view->viewport(), point);
    // Qt sends a double click as press, release, double click, release. The third event stands in
    // for the second press, so two reports are expected.
    mouse(view->viewport(), QEvent::MouseButtonDblClick, point);
    mouse(view->viewport(), QEvent::MouseButtonRelease, point, Qt::LeftButton, Qt::NoButton);
    ASSERT_EQ(recorder.clicks.size(), 2);
    EXPECT_EQ(recorder.clicks[1].row, 2);
}

TEST_F(SingleClickTableViewTest, ReleasedDelegateLeavesAPlainTableView)
{
    auto recorder = std::make_unique<ClickRecorder>();
    view->setExtendedDelegate(recorder.get());
    // Destroys the delegate while the view still has it set. The click that follows must not reach
    // the dead object, but must still select its row.
    recorder.reset();
    EXPECT_EQ(view->extendedDelegate(), nullptr);
    click(view->viewport(), cellCentre(2, 1));
    EXPECT_EQ(selectedRow(), 2);
}

TEST_F(SingleClickTableViewTest, ClearedPlainDelegateHearsNothing)
{
    PlainRecorder recorder;
    view->setExtendedDelegate(&recorder);
    click(view->viewport(), cellCentre(0, 0));
    // Being no QObject, this recorder cannot announce its end, so it has to be taken out before it
    // goes. The count stays at 1 while the selection moves on to row 1.
    view->setExtendedDelegate(nullptr);
    click(view->viewport(), cellCentre(1, 0));
    EXPECT_EQ(recorder.clicks, 1);
    EXPECT_EQ(selectedRow(), 1);
}
