/*
 * Drives an outline view over a model of eight parent rows with one child each, and checks row
 * numbering, mouse-over redraws, the routing of keys and menu actions to a delegate, and dark
 * painting. Two recording subclasses stand on either side of the view: one logs the reload calls
 * the view makes on itself, the other counts the calls it makes to its delegate. The logs and
 * counters run on within a test, so its steps depend on their order. The last test needs no
 * outline: it paints single row views into images and reads the pixels back.
 */
#include "TestSupport.h"
#include "VTAssert.h"
#include "VTOutlineView.h"
#include "VTOutlineViewDelegate.h"
#include "VTTableRowView.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStandardItemModel>

#include <gtest/gtest.h>

namespace {

// Logs each reload request as its own list entry before passing it on, so a test can tell one call
// naming two rows from two calls naming one row each.
class RecordingOutline : public VTOutlineView
{
public:
    void reloadDataForRowIndexes(const QList<int>& rows, const QList<int>& columns) override
    {
        reloaded << rows;
        // Checked inside the override, so a reload that names anything but column 0 fails
        // whichever test caused it.
        EXPECT_EQ(columns, QList<int>{0});
        VTOutlineView::reloadDataForRowIndexes(rows, columns);
    }
    QList<QList<int>> reloaded;
};

class RecordingDelegate : public VTOutlineViewDelegate
{
public:
    bool outlineViewCmdDown(VTOutlineView*) override
    {
        ++cmdDown;
        return true;
    }
    bool outlineViewSelectionWillChange(VTOutlineView*) override
    {
        ++willChange;
        // With true returned, both selections in the row test take effect, and the count goes up
        // once per selectRowIndexes call.
        return true;
    }
    [[nodiscard]] bool answersOutlineViewWantsSearchPanel() const override { return true; }
    void outlineViewWantsSearchPanel(VTOutlineView*) override { ++searchPanel; }
    int cmdDown = 0;
    int willChange = 0;
    int searchPanel = 0;
};

class VTOutlineViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (int row = 0; row < 8; ++row) {
            // appendRow hands each item to its parent and in the end to the model, which deletes
            // the whole tree, so these raw pointers need no cleanup.
            auto* item = new QStandardItem(QStringLiteral("Row %1").arg(row));
            item->appendRow(new QStandardItem(QStringLiteral("Child %1").arg(row)));
            model.appendRow(item);
        }
        outline.setModel(&model);
        outline.setHeaderHidden(true);
        outline.resize(200, 400);
        outline.show();
        // Lets the pending show and layout events run, because moveMouseTo and the pixel checks
        // need real row positions.
        TestSupport::pumpEvents(20);
    }

    // Takes the centre of the row in viewport coordinates and sends the move to the viewport,
    // which is where an item view gets its mouse events. No button is held, so this is a hover and
    // not a drag.
    void moveMouseTo(int row)
    {
        const QPoint at = outline.visualRect(outline.itemAtRow(row)).center();
        QMouseEvent move(QEvent::MouseMove, at, outline.viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(outline.viewport(), &move);
    }

    // Declared before the outline and therefore destroyed after it, so the view never outlives its
    // model.
    QStandardItemModel model;
    RecordingOutline outline;
};

} // namespace

TEST_F(VTOutlineViewTest, RowsCountTheShownItemsFromTheTop)
{
    EXPECT_EQ(outline.numberOfRows(), 8);
    // Opening row 1 puts its child at row 2 and shifts what follows by one: top-level item 2
    // becomes row 3, and the last valid row is 8.
    outline.expand(model.index(1, 0));
    EXPECT_EQ(outline.numberOfRows(), 9);
    EXPECT_EQ(outline.itemAtRow(2).data().toString(), "Child 1");
    EXPECT_EQ(outline.rowForItem(model.index(2, 0)), 3);
    EXPECT_EQ(outline.rowForItem(model.index(0, 0, model.index(3, 0))), -1) << "hidden under a closed row";
    EXPECT_FALSE(outline.itemAtRow(9).isValid());

    RecordingDelegate delegate;
    outline.setVtOutlineViewDelegate(&delegate);
    outline.selectRowIndexes({3}, false);
    // The second argument decides whether the selection is extended: true adds row 5 to row 3,
    // which leaves two selected rows with 5 as the one selectedRow reports.
    outline.selectRowIndexes({5}, true);
    EXPECT_EQ(delegate.willChange, 2);
    EXPECT_EQ(outline.selectionModel()->selectedRows().size(), 2);
    EXPECT_EQ(outline.selectedRow(), 5);
    // The delegate lives in the test body and dies before the fixture's outline, so it has to be
    // detached here.
    outline.setVtOutlineViewDelegate(nullptr);
}

TEST_F(VTOutlineViewTest, TheRowUnderTheMouseIsRedrawnWhenItChanges)
{
    moveMouseTo(2);
    EXPECT_EQ(outline.mouseOverRow(), 2);
    outline.reloaded.clear();
    moveMouseTo(5);
    // One request carries both rows, the one the mouse left first and the one it entered second.
    EXPECT_EQ(outline.reloaded, (QList<QList<int>>{{2, 5}}));
    outline.reloaded.clear();
    moveMouseTo(5);
    EXPECT_TRUE(outline.reloaded.isEmpty());
    QEvent leave(QEvent::Leave);
    // Leave is sent to the outline itself, unlike the moves, and only the row that loses the mouse
    // is redrawn.
    QApplication::sendEvent(&outline, &leave);
    EXPECT_EQ(outline.reloaded, (QList<QList<int>>{{5}}));
    EXPECT_EQ(outline.mouseOverRow(), -1);
}

TEST_F(VTOutlineViewTest, ControlArrowsGoToTheDelegateAndFindNeedsIt)
{
    RecordingDelegate delegate;
    outline.setVtOutlineViewDelegate(&delegate);
    // Starts on a known row, so an arrow that slipped through to normal navigation would show as a
    // move from row 0 to row 1.
    outline.setCurrentIndex(model.index(0, 0));
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::ControlModifier);
    QApplication::sendEvent(&outline, &down);
    EXPECT_EQ(delegate.cmdDown, 1);
    EXPECT_EQ(outline.currentIndex(), model.index(0, 0)) << "the selection does not move";

    QAction find;
    // Validation depends on this object name and on the data: 1 passes while the delegate answers
    // for the search panel, 2 is refused even then, and the unnamed action further down passes.
    find.setObjectName(QStringLiteral("performFindPanelAction"));
    find.setData(1);
    EXPECT_TRUE(outline.validateMenuItem(&find));
    outline.performFindPanelAction(&find);
    EXPECT_EQ(delegate.searchPanel, 1);
    find.setData(2);
    EXPECT_FALSE(outline.validateMenuItem(&find));
    QAction other;
    EXPECT_TRUE(outline.validateMenuItem(&other));
    outline.setVtOutlineViewDelegate(nullptr);
    // Puts 1 back after the step with 2, so that the refusal can only come from the missing
    // delegate.
    find.setData(1);
    EXPECT_FALSE(outline.validateMenuItem(&find));
}

TEST_F(VTOutlineViewTest, DarkFillsTheAreaBelowTheLastRowAndSelectsWithItsRowView)
{
    outline.setIsDark(true);
    EXPECT_EQ(outline.selectionHighlightStyle(), VTOutlineView::SelectionHighlightStyle::Regular);
    EXPECT_EQ(outline.mainTextColor(), QColor::fromRgbF(0.9f, 0.9f, 0.9f));
    EXPECT_EQ(outline.detailTextColor(false), QColor::fromRgb(180, 178, 178));
    EXPECT_EQ(outline.outlineViewColor(), QColor::fromRgb(82, 82, 82));
    // The factory reads the outline's dark flag when it is called, so the row views it makes
    // follow the mode set at that time.
    outline.setRowViewFactory([this](const QModelIndex&) {
        auto rowView = std::make_unique<VTTableRowView>();
        rowView->setIsDark(outline.isDark());
        return rowView;
    });
    outline.selectRowIndexes({0}, false);
    const QImage shot = outline.viewport()->grab().toImage();
    // Eight closed rows end above the bottom of a view 400 pixels high, so a point five pixels
    // from the lower edge lies in the empty area.
    EXPECT_EQ(QColor(shot.pixel(5, shot.height() - 5)), QColor::fromRgb(82, 82, 82));
    // The selected first row is painted with the selection image, not grey.
    EXPECT_NE(QColor(shot.pixel(100, outline.visualRect(model.index(0, 0)).center().y())), QColor::fromRgb(82, 82, 82));

    outline.setIsDark(false);
    EXPECT_EQ(outline.selectionHighlightStyle(), VTOutlineView::SelectionHighlightStyle::SourceList);
    EXPECT_TRUE(outline.viewport()->autoFillBackground());
    // The factory captures this test object, so it is dropped before teardown begins.
    outline.setRowViewFactory({});
}

TEST(VTTableRowViewTest, OnlyADarkPlainRowDrawsASelection)
{
    struct Case
    {
        const char* name;
        bool dark;
        bool groupRow;
        VTTableRowView::SelectionHighlightStyle style;
        bool drawn;
    };
    // The first case meets all the conditions and each later one changes a single property, so a
    // failure points at the condition that was missed.
    const QList<Case> cases{
        {"dark", true, false, VTTableRowView::SelectionHighlightStyle::Regular, true},
        {"light", false, false, VTTableRowView::SelectionHighlightStyle::Regular, false},
        {"group row", true, true, VTTableRowView::SelectionHighlightStyle::Regular, false},
        {"no highlight", true, false, VTTableRowView::SelectionHighlightStyle::None, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VTTableRowView row;
        row.setIsDark(c.dark);
        row.setGroupRowStyle(c.groupRow);
        row.setSelectionHighlightStyle(c.style);
        row.setSelected(true);
        QImage image(120, 22, QImage::Format_ARGB32);
        // Starting from full transparency, any alpha above 0 at the centre pixel (60, 11) means
        // that something was drawn.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        row.drawRect(&painter, image.rect());
        // The painter has to finish with the image before its pixels are read.
        painter.end();
        EXPECT_EQ(qAlpha(image.pixel(60, 11)) != 0, c.drawn);
    }

    VTTableRowView dark;
    dark.setIsDark(true);
    // Equal cache keys mean the same shared pixmap and not just an equal-looking one. A closed row
    // gets the right-pointing triangle, an open row the down-pointing one, and a row never set to
    // dark gets a null image.
    EXPECT_EQ(dark.disclosureImage(false).cacheKey(), VTTableRowView::triangleRightImage().cacheKey());
    EXPECT_EQ(dark.disclosureImage(true).cacheKey(), VTTableRowView::triangleDownImage().cacheKey());
    EXPECT_TRUE(VTTableRowView().disclosureImage(true).isNull());
}
