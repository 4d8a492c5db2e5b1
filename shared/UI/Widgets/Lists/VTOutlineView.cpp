/*
 * Paints a tree and addresses its items by flat row numbers. visitRows() walks the expanded items
 * in drawing order, and counting, finding an item and finding a row all rest on that walk, so a
 * number goes stale once items above it expand, collapse or move. Mouse movement updates
 * m_mouseOverRow and redraws the old and new rows through reloadDataForRowIndexes(), which also
 * emits rowsReloaded. Painting fills the dark background first, then lets an optional row view
 * from the factory draw beneath the cells of each row.
 */
#include "VTOutlineView.h"

#include "VTLogHelper.h"
#include "VTOutlineViewDelegate.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

namespace {

// Visits the shown items from the top, in the order they are drawn, until `visit`
// answers true; answers whether it did.
bool visitRows(const QTreeView& view, const QModelIndex& parent, int& row,
               const std::function<bool(const QModelIndex&, int)>& visit)
{
    // `row` is one counter shared by every level of the recursion. An expanded A with children A1
    // and A2, followed by B, is numbered 0, 1, 2, 3.
    const QAbstractItemModel* model = view.model();
    const int count = model->rowCount(parent);
    for (int i = 0; i < count; ++i) {
        // A hidden row takes no number, and its children are skipped with it.
        if (view.isRowHidden(i, parent))
            continue;
        const QModelIndex index = model->index(i, 0, parent);
        if (visit(index, row++))
            return true;
        // Children come right after their parent. Passing true upwards ends the loops of the outer
        // levels as well.
        if (view.isExpanded(index) && visitRows(view, index, row, visit))
            return true;
    }
    return false;
}

} // namespace

VTOutlineView::VTOutlineView(QWidget* parent)
    : OutlineViewWithMenu(parent)
{
    VTLogHelper::sharedInstance().logMessage(QStringLiteral("VTOutlineView - AwakeFromNib"));
    m_selectionHighlightStyle = SelectionHighlightStyle::SourceList;
    m_mouseOverRow = -1;
    // Without tracking, move events arrive only while a button is held, and the row under the
    // mouse would not follow the pointer.
    setMouseTracking(true);
    // Per-pixel scrolling makes the scroll bar values pixels, the unit in which scrollOrigin() and
    // scrollToOrigin() save and restore a position.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
}

QColor VTOutlineView::backgroundColor()
{
    return QColor::fromRgb(82, 82, 82);
}

void VTOutlineView::setIsDark(bool isDark)
{
    QPalette colours = palette();
    if (isDark) {
        // With no fill of its own and a transparent base, the viewport leaves the background to
        // drawBackgroundInClipRect().
        viewport()->setAutoFillBackground(false);
        m_selectionHighlightStyle = SelectionHighlightStyle::Regular;
        colours.setBrush(QPalette::Base, Qt::transparent);
    } else {
        viewport()->setAutoFillBackground(true);
        m_selectionHighlightStyle = SelectionHighlightStyle::SourceList;
        // Taken from the application's palette, because this view's own base may still be the
        // transparent one set for the dark look.
        colours.setBrush(QPalette::Base, QApplication::palette(this).base());
    }
    setPalette(colours);
    m_isDark = isDark;
    viewport()->update();
}

QColor VTOutlineView::outlineViewColor() const
{
    // The palette's base is transparent while dark, so it cannot supply the colour then.
    return m_isDark ? backgroundColor() : palette().color(QPalette::Base);
}

QColor VTOutlineView::mainTextColor() const
{
    return m_isDark ? QColor::fromRgbF(0.9f, 0.9f, 0.9f) : palette().color(QPalette::Text);
}

QColor VTOutlineView::detailTextColor(bool selected) const
{
    if (m_isDark)
        return QColor::fromRgb(180, 178, 178);
    return selected ? QColor::fromRgbF(0.8f, 0.8f, 0.8f) : QColor(Qt::darkGray);
}

int VTOutlineView::numberOfRows() const
{
    if (!model())
        return 0;
    int row = 0;
    // The visitor never stops the walk, so the counter ends up as the number of shown rows.
    visitRows(*this, rootIndex(), row, [](const QModelIndex&, int) { return false; });
    return row;
}

QModelIndex VTOutlineView::itemAtRow(int row) const
{
    if (!model() || row < 0)
        return {};
    QModelIndex found;
    int counter = 0;
    visitRows(*this, rootIndex(), counter, [&](const QModelIndex& index, int at) {
        if (at != row)
            return false;
        found = index;
        return true;
    });
    return found;
}

int VTOutlineView::rowForItem(const QModelIndex& index) const
{
    if (!model() || !index.isValid())
        return -1;
    // The walk yields column 0 only, so a cell of another column is first mapped to its row's
    // first cell. An item under a collapsed parent is not met and gives -1.
    const QModelIndex first = index.siblingAtColumn(0);
    int found = -1;
    int counter = 0;
    visitRows(*this, rootIndex(), counter, [&](const QModelIndex& candidate, int at) {
        if (candidate != first)
            return false;
        found = at;
        return true;
    });
    return found;
}

int VTOutlineView::rowAtPoint(const QPoint& point) const
{
    const QModelIndex index = indexAt(point);
    return index.isValid() ? rowForItem(index) : -1;
}

QModelIndex VTOutlineView::selectedItem() const
{
    const QItemSelectionModel* selection = selectionModel();
    if (!selection || !selection->hasSelection())
        return {};
    const QModelIndex current = selection->currentIndex();
    // The current item can be one that is not selected, since the two are tracked separately; then
    // the last entry of the selection stands in for it.
    if (current.isValid() && selection->isSelected(current))
        return current.siblingAtColumn(0);
    const QModelIndexList rows = selection->selectedIndexes();
    return rows.isEmpty() ? QModelIndex() : rows.last().siblingAtColumn(0);
}

int VTOutlineView::selectedRow() const
{
    const QModelIndex selected = selectedItem();
    return selected.isValid() ? rowForItem(selected) : -1;
}

void VTOutlineView::selectRowIndexes(const QList<int>& rows, bool extend)
{
    // Sent before any row is looked up, so the delegate can still read the old selection, and it
    // hears this even when no row in the list exists.
    if (m_vtOutlineViewDelegate)
        m_vtOutlineViewDelegate->outlineViewSelectionWillChange(this);
    QItemSelectionModel* selection = selectionModel();
    if (!selection)
        return;
    QItemSelection chosen;
    QModelIndex last;
    for (int row : rows) {
        const QModelIndex index = itemAtRow(row);
        if (!index.isValid())
            continue;
        // Only the first cell is put in here; the Rows flag below widens it to the whole row.
        chosen.select(index, index);
        last = index;
    }
    const auto rowsFlag = QItemSelectionModel::Rows;
    // Without `extend`, a list with no existing rows clears the selection; with it, the selection
    // stays as it was.
    selection->select(chosen, (extend ? QItemSelectionModel::Select : QItemSelectionModel::ClearAndSelect) | rowsFlag);
    if (last.isValid())
        selection->setCurrentIndex(last, QItemSelectionModel::NoUpdate);
}

QList<int> VTOutlineView::indexSetForAllColumns() const
{
    QList<int> columns;
    const int count = model() ? model()->columnCount(rootIndex()) : 0;
    for (int column = 0; column < count; ++column)
        columns << column;
    return columns;
}

void VTOutlineView::reloadDataForRowIndexes(const QList<int>& rows, const QList<int>& columns)
{
    for (int row : rows) {
        // Each lookup walks the tree from the top. A row that no longer exists gives an invalid
        // index and is not redrawn, though its number is still part of the signal.
        const QModelIndex index = itemAtRow(row);
        for (int column : columns)
            if (index.isValid())
                viewport()->update(visualRect(index.siblingAtColumn(column)));
    }
    emit rowsReloaded(rows);
}

QPoint VTOutlineView::scrollOrigin() const
{
    return {horizontalScrollBar()->value(), verticalScrollBar()->value()};
}

void VTOutlineView::scrollToOrigin(const QPoint& origin)
{
    // After a reload the scroll ranges are only known once the rows are laid out.
    executeDelayedItemsLayout();
    updateGeometries();
    // The scroll bars clamp the value, so an origin beyond shortened content ends at the last
    // possible position.
    horizontalScrollBar()->setValue(origin.x());
    verticalScrollBar()->setValue(origin.y());
}

bool VTOutlineView::validateMenuItem(QAction* item) const
{
    if (item && item->objectName() == QLatin1String("performFindPanelAction"))
        return item->data().toInt() == 1 && m_vtOutlineViewDelegate
               && m_vtOutlineViewDelegate->answersOutlineViewWantsSearchPanel();
    return true;
}

void VTOutlineView::performFindPanelAction(QAction*)
{
    // Asks the delegate again, because this can be called without validateMenuItem() having run.
    if (m_vtOutlineViewDelegate && m_vtOutlineViewDelegate->answersOutlineViewWantsSearchPanel())
        m_vtOutlineViewDelegate->outlineViewWantsSearchPanel(this);
}

void VTOutlineView::keyPressEvent(QKeyEvent* event)
{
    // Tests for the modifier's bit, so Control together with Shift counts too. Both arrows are
    // consumed even without a delegate, which keeps the tree from moving or expanding on them.
    if (event->modifiers() & Qt::ControlModifier) {
        if (event->key() == Qt::Key_Down) {
            if (m_vtOutlineViewDelegate)
                m_vtOutlineViewDelegate->outlineViewCmdDown(this);
            event->accept();
            return;
        }
        if (event->key() == Qt::Key_Right) {
            if (m_vtOutlineViewDelegate)
                m_vtOutlineViewDelegate->outlineViewCmdRight(this);
            event->accept();
            return;
        }
    }
    OutlineViewWithMenu::keyPressEvent(event);
}

void VTOutlineView::mouseMoveEvent(QMouseEvent* event)
{
    const int row = rowAtPoint(event->position().toPoint());
    // Going from row 3 to row 5 redraws both; going from row 3 to empty space redraws only 3.
    // Moves within one row redraw nothing.
    if (m_mouseOverRow == -1 || m_mouseOverRow != row) {
        const int count = numberOfRows();
        QList<int> rows;
        // The remembered row may be gone since the last move, for example after a collapse.
        if (m_mouseOverRow != -1 && m_mouseOverRow < count)
            rows << m_mouseOverRow;
        if (row != -1 && row < count)
            rows << row;
        // Stored before the reload, so that whoever answers rowsReloaded already sees the new row.
        m_mouseOverRow = row;
        if (!rows.isEmpty())
            reloadDataForRowIndexes(rows, indexSetForAllColumns());
    }
    OutlineViewWithMenu::mouseMoveEvent(event);
}

void VTOutlineView::leaveEvent(QEvent* event)
{
    if (m_mouseOverRow != -1) {
        const int previous = m_mouseOverRow;
        // Cleared before the reload for the same reason: the row must be redrawn without its
        // highlight.
        m_mouseOverRow = -1;
        if (previous < numberOfRows())
            reloadDataForRowIndexes({previous}, indexSetForAllColumns());
    }
    OutlineViewWithMenu::leaveEvent(event);
}

void VTOutlineView::paintEvent(QPaintEvent* event)
{
    {
        // The inner scope ends this painter before the base class opens its own; a widget can have
        // only one active painter at a time.
        QPainter painter(viewport());
        drawBackgroundInClipRect(&painter, event->rect());
    }
    OutlineViewWithMenu::paintEvent(event);
}

void VTOutlineView::drawBackgroundInClipRect(QPainter* painter, const QRect& clip)
{
    // The platform's background is the viewport's own fill, done before painting.
    if (m_isDark)
        painter->fillRect(clip, backgroundColor());
}

std::unique_ptr<VTTableRowView> VTOutlineView::rowViewFor(const QModelIndex& index) const
{
    // Makes a new object on each call, owned by the caller, so a row view keeps no state from one
    // paint to the next.
    return m_rowViewFactory ? m_rowViewFactory(index) : nullptr;
}

void VTOutlineView::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const std::unique_ptr<VTTableRowView> rowView = rowViewFor(index);
    if (!rowView) {
        OutlineViewWithMenu::drawRow(painter, option, index);
        return;
    }
    rowView->setSelected(selectionModel() && selectionModel()->isSelected(index));
    // Starts at 0 and spans the viewport, so the row's background also covers the indentation and
    // ignores horizontal scrolling. It has to come before the cells, which are drawn over it.
    rowView->drawRect(painter, QRect(0, option.rect.y(), viewport()->width(), option.rect.height()));
    // The row view drew the selection: the platform's highlight stays invisible.
    QStyleOptionViewItem cells = option;
    cells.palette.setBrush(QPalette::Highlight, Qt::transparent);
    OutlineViewWithMenu::drawRow(painter, cells, index);
}

void VTOutlineView::drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const
{
    const std::unique_ptr<VTTableRowView> rowView = rowViewFor(index);
    if (!rowView || !rowView->isDark()) {
        OutlineViewWithMenu::drawBranches(painter, rect, index);
        return;
    }
    // A dark row draws only its own triangle, in the item's slot of the indentation.
    if (!itemsExpandable() || !model()->hasChildren(index) || rect.width() <= 0)
        return;
    const QIcon triangle = rowView->disclosureImage(isExpanded(index));
    const int slot = qMin(indentation(), rect.width());
    // The slot is the rightmost part of the branch area. With an indentation of 20 and a rect from
    // 0 to 59, it starts at 59 - 20 + 1 = 40 and covers 40 to 59.
    const QRect branch(rect.right() - slot + 1, rect.top(), slot, rect.height());
    // The triangle is square, at most 16 pixels a side, and shrinks to fit a narrow slot or a low
    // row.
    const int side = qMin(16, qMin(branch.width(), branch.height()));
    QRect image(0, 0, side, side);
    image.moveCenter(branch.center());
    triangle.paint(painter, image);
}
