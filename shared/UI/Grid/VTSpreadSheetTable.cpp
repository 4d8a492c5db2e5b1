/*
 * Keeps its own cell selection in place of Qt's: mouse, keys and callers write to one set of cell
 * ranges, and a second set holds the rows selected as rows. A press fixes the start cell, moves
 * pass a throttle that rebuilds the rectangle from that cell, and the release ends the drag. Keys
 * are tried as jumps first and then as arrow steps, which move the edges of a full rectangle.
 * Painting reads the cell set through prepareCellOption, so a change shows only once the viewport
 * is repainted, and listeners learn of it through cellSelectionDidChange.
 */
#include "VTSpreadSheetTable.h"

#include "MachTimer.h"
#include "VTAssert.h"
#include "VTDisclosureTextFieldCell.h"
#include "VTLogHelper.h"
#include "VTOSXHelper.h"
#include "VTTableLineNumberRulerView.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <functional>

namespace {

// Either key counts: on macOS Qt by default reports Command as ControlModifier and the Control key
// as MetaModifier.
bool toggles(Qt::KeyboardModifiers modifiers)
{
    return modifiers & (Qt::ControlModifier | Qt::MetaModifier);
}

} // namespace

VTSpreadSheetTable::VTSpreadSheetTable(QWidget* parent)
    : QTableView(parent)
{
    // Cells are selected and painted by the table itself.
    setSelectionMode(QAbstractItemView::NoSelection);
    setShowGrid(false);
    setWordWrap(false);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setEditTriggers(QAbstractItemView::DoubleClicked);
    setItemDelegate(new VTDisclosureTextFieldCell(this));
    // The clock has to run before updateMouseDragged first asks how much time has passed.
    m_lastDragged.start();
    m_dragUpdateTimer = new QTimer(this);
    // Single shot, and started again by each throttled move, so a burst of moves ends in one late
    // update with the last position.
    m_dragUpdateTimer->setSingleShot(true);
    connect(m_dragUpdateTimer, &QTimer::timeout, this, [this] { updateMouseDragged(m_deferredDragPosition); });
    // A header click sorts the rows anew, which closes an open editor: what it holds is
    // handed over first, as Return does.
    connect(horizontalHeader(), &QHeaderView::sectionPressed, this, [this] { commitEditing(); });
}

VTSpreadSheetTable::~VTSpreadSheetTable() = default;

QMenu* VTSpreadSheetTable::menu() const
{
    return m_menu;
}

void VTSpreadSheetTable::setMenu(QMenu* menu)
{
    m_menu = menu;
}

QList<VTRowAndCol> VTSpreadSheetTable::selectedCells() const
{
    return m_selectedRowAndCols.cells();
}

// Reads the row set alone: a row in which just some cells are selected is not listed. Runs are
// inclusive, so (2,4) gives 2, 3 and 4.
QList<int> VTSpreadSheetTable::selectedRowIndexes() const
{
    QList<int> rows;
    for (const auto& [first, last] : m_selectedRows.rowRuns()) {
        for (qint64 row = first; row <= last; ++row)
            rows.append(int(row));
    }
    return rows;
}

// Unlike selectedRowIndexes this also counts rows that merely contain selected cells. It stays in
// runs, so selecting a huge table does not produce one entry per row.
QList<std::pair<qint64, qint64>> VTSpreadSheetTable::selectedRowRuns() const
{
    return VTCellRangeSet::joinedRuns(m_selectedRows.rowRuns() + m_selectedRowAndCols.rowRuns());
}

bool VTSpreadSheetTable::isCellSelected(qint64 row, qint64 column) const
{
    return m_selectedRowAndCols.containsObject({row, column});
}

// Despite the name this selects one cell, which replaces the cells selected before. The row set is
// left as it is.
void VTSpreadSheetTable::selectRow(qint64 row, qint64 column)
{
    m_selectedRowAndCols.setObject({row, column});
    emit cellSelectionDidChange();
}

// Empties the cell set only; deselectAll also empties the row set.
void VTSpreadSheetTable::clearSelection()
{
    m_selectedRowAndCols.removeAllObjects();
    emit cellSelectionDidChange();
}

qint64 VTSpreadSheetTable::rowCount() const
{
    return model() ? model()->rowCount(rootIndex()) : 0;
}

qint64 VTSpreadSheetTable::colsCount() const
{
    return model() ? model()->columnCount(rootIndex()) : 0;
}

// Tells whether the selected cells form one full rectangle, and its size if they do. The cells
// (1,1), (1,2) and (2,1) have bounds of 2 by 2, an area of 4 against 3 cells, so the answer is
// false.
bool VTSpreadSheetTable::isSelectionAdjacent(qint64* height, qint64* width) const
{
    const qint64 count = m_selectedRowAndCols.count();
    if (count == 0)
        return false;
    // The outputs are not written for a single cell, nor when the answer is false, so a caller
    // that reads them sets both to 1 beforehand.
    if (count == 1)
        return true;
    // No cell is held twice: the cells fill their bounds exactly when they are as many.
    const VTCellRangeSet::Range bounds = m_selectedRowAndCols.bounds();
    if (bounds.area() != count)
        return false;
    const qint64 h = bounds.bottom - bounds.top + 1;
    const qint64 w = bounds.right - bounds.left + 1;
    if (height)
        *height = h;
    if (width)
        *width = w;
    return true;
}

// Null when the vertical header is of another kind, which is why callers test the result.
VTTableLineNumberRulerView* VTSpreadSheetTable::lineNumberRuler() const
{
    return qobject_cast<VTTableLineNumberRulerView*>(verticalHeader());
}

void VTSpreadSheetTable::clearLineNumberSelection()
{
    if (VTTableLineNumberRulerView* ruler = lineNumberRuler())
        ruler->clearLineSelections();
}

void VTSpreadSheetTable::fixTableScrollPosition()
{
    if (!VTOSXHelper::sharedInstance().yosemiteHackFix())
        return;
    horizontalScrollBar()->setValue(0);
    scrollToTop();
}

// The viewport's left margin follows the width of the vertical header, and updateGeometries works
// it out anew.
void VTSpreadSheetTable::rulerThicknessChanged()
{
    updateGeometries();
}

// rowAt and columnAt give -1 beyond the last row or column, so the empty area around the cells
// yields no value.
std::optional<VTRowAndCol> VTSpreadSheetTable::cellAt(const QPoint& position) const
{
    const int row = rowAt(position.y());
    const int column = columnAt(position.x());
    if (row < 0 || column < 0)
        return std::nullopt;
    return VTRowAndCol(row, column);
}

void VTSpreadSheetTable::selectRectangle(const VTRowAndCol& a, const VTRowAndCol& b)
{
    m_selectedRowAndCols.addRange(VTCellRangeSet::Range::spanning(a, b));
}

// Replaces the selection with the rectangle between its first cell and the clicked one. The first
// cell must be read before the set is emptied. With nothing selected there is no anchor and the
// set stays empty.
void VTSpreadSheetTable::shiftClick(const VTRowAndCol& clicked)
{
    const std::optional<VTRowAndCol> anchorFound = m_selectedRowAndCols.firstObject();
    m_selectedRowAndCols.removeAllObjects();
    if (!anchorFound)
        return;
    VTRowAndCol anchor = *anchorFound;
    VTRowAndCol other = clicked;
    // Below-left or above-right: swap the columns so one is the top-left corner.
    if ((other.row() > anchor.row() && other.col() < anchor.col())
        || (other.row() < anchor.row() && other.col() > anchor.col())) {
        // Swapping columns keeps the same rectangle but names its other two corners. Anchor (5,2)
        // and click (2,6) become (5,6) and (2,2); the comparison then puts (2,2) first, giving
        // rows 2 to 5 and columns 2 to 6.
        const qint64 col = anchor.col();
        anchor.setCol(other.col());
        other.setCol(col);
    }
    const int order = VTRowAndCol::compareRowMajor(anchor, other);
    // Both corners are the same cell, and the set has already been emptied: a caller that needs a
    // selection afterwards has to put the cell back, as handleJumpKey does.
    if (order == 0)
        return;
    const VTRowAndCol& start = order < 0 ? anchor : other;
    const VTRowAndCol& end = order < 0 ? other : anchor;
    m_selectedRowAndCols.addRange({start.row(), start.col(), end.row(), end.col()});
}

// Lets the cell's delegate handle a press or release, for example on a button drawn in the cell,
// and returns whether it claimed the event. A claimed press is remembered in m_pressedCellIndex,
// which mouseReleaseEvent checks to route the release here.
bool VTSpreadSheetTable::offerMouseEventToCell(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    // The release goes to the cell that claimed the press, even if the pointer has since moved to
    // another cell, so that the delegate sees both ends of the click.
    const QModelIndex target = event->type() == QEvent::MouseButtonRelease && m_pressedCellIndex.isValid()
                                   ? QModelIndex(m_pressedCellIndex)
                                   : index;
    if (!target.isValid())
        return false;
    QAbstractItemDelegate* cell = itemDelegateForIndex(target);
    if (!cell)
        return false;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(target);
    const bool claimed = cell->editorEvent(event, model(), option, target);
    // The index is persistent because the model may change between press and release: it follows
    // its row, and turns invalid if the row is removed.
    if (event->type() == QEvent::MouseButtonPress)
        m_pressedCellIndex = claimed ? QPersistentModelIndex(target) : QPersistentModelIndex();
    else if (event->type() == QEvent::MouseButtonRelease)
        m_pressedCellIndex = QPersistentModelIndex();
    return claimed;
}

// Finds the widget of the cell being edited, or null when no edit is under way.
QWidget* VTSpreadSheetTable::openCellEditor() const
{
    if (state() != QAbstractItemView::EditingState)
        return nullptr;
    if (QWidget* editor = indexWidget(currentIndex()))
        return editor;
    // If the current index has no widget, the focused child of the table is taken instead. The
    // viewport is a child too but no editor, so it is excluded.
    QWidget* focused = QApplication::focusWidget();
    return focused && isAncestorOf(focused) && focused != viewport() ? focused : nullptr;
}

// Reports through editRefused when the user tried to edit a cell that the model does not allow to
// be edited.
bool VTSpreadSheetTable::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    if (QTableView::edit(index, trigger, event))
        return true;
    // Only deliberate requests count. Other triggers also end up here without an editor being
    // wanted, and an editable cell that merely failed to open is not reported as refused.
    const bool asked = trigger == QAbstractItemView::DoubleClicked || trigger == QAbstractItemView::EditKeyPressed;
    if (asked && index.isValid() && model() && !(model()->flags(index) & Qt::ItemIsEditable))
        emit editRefused(index);
    return false;
}

// Hands the editor's content to the model and closes it. False means that no editor was open, so
// nothing was written.
bool VTSpreadSheetTable::commitEditing()
{
    QWidget* editor = openCellEditor();
    if (!editor)
        return false;
    // The data must be committed while the editor still exists, since closing it gives the widget
    // up. NoHint keeps the view from opening an editor in a neighbouring cell.
    commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
    return true;
}

// Closes an open editor without committing what it holds, then takes the keyboard focus back so
// that the next keys reach the table.
void VTSpreadSheetTable::abortEditing()
{
    VTLogHelper::sharedInstance().logMessage(QStringLiteral("Abort editing"));
    if (state() == QAbstractItemView::EditingState) {
        if (QWidget* editor = indexWidget(currentIndex()))
            closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
        else if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
            closeEditor(focused, QAbstractItemDelegate::RevertModelCache);
    }
    setFocus(Qt::MouseFocusReason);
}

// Handles the left button entirely here, without QTableView's own press handling. Ctrl toggles the
// cell, Shift selects from the first selected cell, and a plain press starts a new selection.
void VTSpreadSheetTable::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        // The context menu follows as its own event.
        return;
    }
    clearLineNumberSelection();
    setFocus(Qt::MouseFocusReason);
    const QPoint position = event->position().toPoint();
    const std::optional<VTRowAndCol> cell = cellAt(position);
    bool abort = false;
    if (!cell) {
        // Without a start cell, updateMouseDragged returns at once, so a drag begun outside the
        // cells selects nothing. The existing selection stays.
        m_mouseDownRowAndCol.reset();
    } else {
        // A new click forgets the direction of earlier Shift+arrow steps, so the next such step
        // chooses it afresh.
        m_vd = VerticalNone;
        m_hd = HorizontalNone;
        m_mouseDownRowAndCol = cell;
        const Qt::KeyboardModifiers modifiers = event->modifiers();
        if (toggles(modifiers)) {
            if (m_selectedRowAndCols.containsObject(*cell))
                m_selectedRowAndCols.removeObject(*cell);
            else
                m_selectedRowAndCols.addObject(*cell);
            m_keyboardSelectedRowAndCell.reset();
            abort = true;
        } else if (modifiers & Qt::ShiftModifier) {
            shiftClick(*cell);
            m_keyboardSelectedRowAndCell.reset();
            abort = true;
        } else {
            // deselectAll sends its own change signal, so listeners first see an empty selection
            // and then, from the signal below, the new cell.
            deselectAll();
            m_selectedRowAndCols.addObject(*cell);
            m_keyboardSelectedRowAndCell.reset();
        }
    }
    viewport()->update();
    emit cellSelectionDidChange();
    // A cell's button tracks the click itself; otherwise the drag begins.
    if (!(cell && !abort && offerMouseEventToCell(event))) {
        // Restarting the clock here means that moves right after the press are throttled too, and
        // a slightly shaky click does not at once become a drag.
        m_isDragging = true;
        m_lastDragged.restart();
    }
    if (abort)
        abortEditing();
}

void VTSpreadSheetTable::mouseMoveEvent(QMouseEvent* event)
{
    if (m_isDragging && (event->buttons() & Qt::LeftButton)) {
        updateMouseDragged(event->position().toPoint());
        return;
    }
    QTableView::mouseMoveEvent(event);
}

void VTSpreadSheetTable::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The press belonged to a cell's button and no drag was started, so the release finishes that
    // click and the table sends no clicked signal.
    if (m_pressedCellIndex.isValid()) {
        offerMouseEventToCell(event);
        return;
    }
    if (!m_isDragging)
        return;
    const QPoint position = event->position().toPoint();
    if (viewport()->rect().contains(position)) {
        // The table's click, without letting it select rows.
        m_ignoreRowSelections = true;
        // The signal names the cell under the release, which after a drag need not be the one that
        // was pressed.
        const QModelIndex index = indexAt(position);
        if (index.isValid())
            emit clicked(index);
        m_ignoreRowSelections = false;
    }
    m_isDragging = false;
}

// Does by itself what the base class would do, without its handling of the selection. While
// m_ignoreRowSelections is set, a slot that calls selectRowIndexes changes the row set but not the
// cells.
void VTSpreadSheetTable::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The selection stays; the table edits the cell or sends its double-click.
    m_ignoreRowSelections = true;
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid()) {
        emit doubleClicked(index);
        // commitEditing and abortEditing look for the editor at the current index, so this cell
        // has to be current before its editor opens.
        setCurrentIndex(index);
        edit(index, QAbstractItemView::DoubleClicked, event);
    }
    m_ignoreRowSelections = false;
}

// Selects the rectangle from the start cell to the given position. It is called for mouse moves
// and by the timer for a position that came too early.
void VTSpreadSheetTable::updateMouseDragged(const QPoint& position)
{
    if (!m_mouseDownRowAndCol)
        return;
    if (m_lastDragged.elapsed() < DragUpdateInterval) {
        // The last throttled position still counts, a little later.
        m_deferredDragPosition = position;
        m_dragUpdateTimer->start(DeferredDragDelay);
        return;
    }
    m_dragUpdateTimer->stop();
    m_lastDragged.restart();
    // Outside the cells the last rectangle stays. Inside, it is rebuilt from the start cell each
    // time, so dragging back also shrinks it.
    if (const std::optional<VTRowAndCol> cell = cellAt(position)) {
        m_selectedRowAndCols.removeAllObjects();
        selectRectangle(*m_mouseDownRowAndCol, *cell);
    }
    viewport()->update();
    emit cellSelectionDidChange();
}

// A click on a selected cell keeps the whole selection, so the menu can act on many cells; a click
// on another cell selects that one alone. Beside the cells nothing changes, and the menu is
// returned all the same. It is null if none was set.
QMenu* VTSpreadSheetTable::menuForEvent(const QPoint& position)
{
    if (const std::optional<VTRowAndCol> cell = cellAt(position)) {
        m_mouseDownRowAndCol = cell;
        if (!m_selectedRowAndCols.containsObject(*cell)) {
            clearLineNumberSelection();
            deselectAll();
            m_selectedRowAndCols.addObject(*cell);
        }
        viewport()->update();
        emit cellSelectionDidChange();
    }
    return m_menu;
}

void VTSpreadSheetTable::contextMenuEvent(QContextMenuEvent* event)
{
    // Delivered through the viewport: the position is the viewport's.
    QMenu* shown = menuForEvent(event->pos());
    if (shown)
        shown->popup(event->globalPos());
    // Accepted even with no menu to show, so the event does not travel on to the parent widget.
    event->accept();
}

void VTSpreadSheetTable::deselectAll()
{
    VTLogHelper::sharedInstance().logMessage(QStringLiteral("VTSpreadSheetTable deselectAll: (%ld rows and %ld columns)."),
                                             rowCount(), colsCount());
    m_selectedRowAndCols.removeAllObjects();
    m_selectedRows.removeAllObjects();
    emit cellSelectionDidChange();
}

// The timer starts before the fetching, so the time logged at the end includes loading the
// remaining rows. The row count must be read after the loop, or the rectangle would miss those
// rows.
void VTSpreadSheetTable::selectAll()
{
    const auto timer = MachTimer::startTimer<MachTimer>();
    // Every row, also those a model hands out in batches and has not handed out yet.
    if (model()) {
        while (model()->canFetchMore(rootIndex()))
            model()->fetchMore(rootIndex());
    }
    const qint64 rows = rowCount();
    const qint64 columns = colsCount();
    VTLogHelper::sharedInstance().logMessage(QStringLiteral("VTSpreadSheetTable selectAll: (%ld rows and %ld columns)."),
                                             rows, columns);
    m_ignoreRowSelections = true;
    // One rectangle, however many cells.
    m_selectedRowAndCols.setRange({0, 0, rows - 1, columns - 1});
    // Rows are held as ranges in column 0 of a cell set, so the same class serves for both sets.
    m_selectedRows.setRange({0, 0, rows - 1, 0});
    m_ignoreRowSelections = false;
    viewport()->update();
    emit cellSelectionDidChange();
    VTLogHelper::sharedInstance().logErrorMessage(
        QStringLiteral("VTSpreadSheetTable::selectAll"), QStringLiteral("com.veltrano.tabulo.slow.vtspreadsheettable.selectAll"),
        {{QStringLiteral("ColumnCount"), columns}, {QStringLiteral("RowCount"), rows}}, timer->elapsedSeconds(),
        SlowSelectAllSeconds);
}

// Selects whole rows. Sorting and dropping duplicates first lets neighbours join: 4, 2, 3, 3, 7
// becomes 2, 3, 4, 7 and then the runs 2 to 4 and 7 to 7. An empty list gives no runs.
void VTSpreadSheetTable::selectRowIndexes(const QList<int>& rows, bool extending)
{
    VTLogHelper::sharedInstance().logMessage(
        QStringLiteral("VTSpreadSheetTable selectRowIndex (%ld) extending %@. (Possible size %ldx%ld)"),
        qint64(rows.size()), extending ? QStringLiteral("YES") : QStringLiteral("NO"), rowCount(), colsCount());
    QList<int> sorted = rows;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    // Consecutive rows make one run.
    QList<std::pair<qint64, qint64>> runs;
    for (const int row : std::as_const(sorted)) {
        if (!runs.isEmpty() && runs.last().second + 1 == row)
            runs.last().second = row;
        else
            runs.append({row, row});
    }
    // Only the row set is emptied here. The cells of the new rows are added to those already
    // selected.
    if (!extending)
        m_selectedRows.removeAllObjects();
    for (const auto& [first, last] : std::as_const(runs))
        m_selectedRows.addRange({first, 0, last, 0});
    // Skipped while the table itself handles a click or double-click, so that slots reacting to
    // these do not widen the cell selection to full rows.
    if (!m_ignoreRowSelections) {
        VT_ASSERT(!extending,
                  "VTSpreadSheetTable only supports selectRowIndexes:byExtendingSelection when byExtendingSelection is NO.");
        const qint64 columns = colsCount();
        for (const auto& [first, last] : std::as_const(runs))
            m_selectedRowAndCols.addRange({first, 0, last, columns - 1});
    }
    viewport()->update();
    emit cellSelectionDidChange();
}

// Qt's selection state is overruled with the table's own. The colours are strong only while the
// table has the focus in an active window, otherwise grey.
void VTSpreadSheetTable::prepareCellOption(QStyleOptionViewItem& option, const QModelIndex& index) const
{
    option.state &= ~QStyle::State_HasFocus;
    if (!index.isValid() || !isCellSelected(index.row(), index.column())) {
        option.state &= ~QStyle::State_Selected;
        option.backgroundBrush = QBrush();
        return;
    }
    const bool strong = hasFocus() && window()->isActiveWindow();
    option.state |= QStyle::State_Selected | QStyle::State_Active;
    const QColor background = strong ? palette().color(QPalette::Active, QPalette::Highlight) : QColor(Qt::lightGray);
    const QColor text = strong ? palette().color(QPalette::Active, QPalette::HighlightedText)
                               : palette().color(QPalette::Active, QPalette::Text);
    // Both colour groups get the same values, so the cell looks the same whichever group the style
    // picks.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        option.palette.setColor(group, QPalette::Highlight, background);
        option.palette.setColor(group, QPalette::HighlightedText, text);
    }
}

// Ends are inclusive: from (3,2) with length 4, the horizontal line covers row 3, columns 2 to 5.
VTCellRangeSet::Range VTSpreadSheetTable::lineOfCells(const VTRowAndCol& start, qint64 length, Qt::Orientation along)
{
    if (along == Qt::Horizontal)
        return {start.row(), start.col(), start.row(), start.col() + length - 1};
    return {start.row(), start.col(), start.row() + length - 1, start.col()};
}

// QTableView's key handling is not called, so Qt's own movement of the current index and editing
// by typing do not interfere with the selection.
void VTSpreadSheetTable::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return;
    }
    handleSelectionKey(event);
}

// Handles Page Up and Down, Home and End, and Ctrl with Home, End, Up or Down. False leaves the
// key to the arrow steps in handleSelectionKey; true means that it is used up, even if nothing
// moved.
bool VTSpreadSheetTable::handleJumpKey(QKeyEvent* event)
{
    const int key = event->key();
    const bool control = event->modifiers() & Qt::ControlModifier;
    const bool jumpsRows = key == Qt::Key_PageUp || key == Qt::Key_PageDown
                           || (control && (key == Qt::Key_Home || key == Qt::Key_End || key == Qt::Key_Up
                                           || key == Qt::Key_Down));
    const bool jumpsColumns = !control && (key == Qt::Key_Home || key == Qt::Key_End);
    if (!jumpsRows && !jumpsColumns)
        return false;
    event->accept();
    const qint64 rows = rowCount();
    const qint64 columns = colsCount();
    // An empty table has no cell to go to, and the clamps below need an upper limit of at least 0.
    if (rows == 0 || columns == 0)
        return true;
    // The cell the keys moved last while it is still selected (the moving end of a Shift
    // selection), else the anchor.
    const std::optional<VTRowAndCol> current =
        m_keyboardSelectedRowAndCell
                && isCellSelected(m_keyboardSelectedRowAndCell->row(), m_keyboardSelectedRowAndCell->col())
            ? m_keyboardSelectedRowAndCell
            : m_selectedRowAndCols.firstObject();
    // A page is the rows the view shows but one, so that one row stays in sight.
    const int top = std::max(0, rowAt(0));
    // -1 means that the rows end above the viewport's lower edge, so the last row counts as the
    // bottom one. With rows 10 to 29 in view, the page is 29 - 10 = 19 rows, and at least 1 in a
    // very low view.
    const int bottom = rowAt(viewport()->height() - 1);
    const qint64 page = std::max<qint64>(1, (bottom < 0 ? rows - 1 : bottom) - top);
    if (!current) {
        // Nothing selected: the keys only scroll.
        if (key == Qt::Key_PageDown)
            verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
        else if (key == Qt::Key_PageUp)
            verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepSub);
        else if (key == Qt::Key_End || key == Qt::Key_Down)
            jumpsRows ? scrollToBottom() : horizontalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
        else
            jumpsRows ? scrollToTop() : horizontalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
        return true;
    }
    qint64 row = current->row();
    qint64 col = current->col();
    switch (key) {
    case Qt::Key_PageUp:
        row -= page;
        break;
    case Qt::Key_PageDown:
        row += page;
        break;
    case Qt::Key_Home:
        col = 0;
        if (control)
            row = 0;
        break;
    case Qt::Key_End:
        col = columns - 1;
        if (control)
            row = rows - 1;
        break;
    case Qt::Key_Up:
        row = 0;
        break;
    case Qt::Key_Down:
        row = rows - 1;
        break;
    default:
        break;
    }
    // A jump past either end stops at the first or last row.
    const VTRowAndCol target(std::clamp<qint64>(row, 0, rows - 1), std::clamp<qint64>(col, 0, columns - 1));
    clearLineNumberSelection();
    m_vd = VerticalNone;
    m_hd = HorizontalNone;
    if (event->modifiers() & Qt::ShiftModifier) {
        // From the anchor to the target, as a Shift-click there selects.
        shiftClick(target);
        // shiftClick leaves nothing selected when the target is the anchor itself, for example
        // Shift+Home in the first column.
        if (m_selectedRowAndCols.count() == 0)
            m_selectedRowAndCols.setObject(target);
    } else {
        m_selectedRowAndCols.setObject(target);
    }
    // Kept also for a Shift selection of many cells, so the next jump goes on from this end and
    // not from the anchor.
    m_keyboardSelectedRowAndCell = target;
    if (key == Qt::Key_PageUp || key == Qt::Key_PageDown) {
        // The view moves by the same page, so the selected row keeps its place on screen.
        const qint64 newTop = std::clamp<qint64>(top + (target.row() - current->row()), 0, rows - 1);
        scrollTo(model()->index(int(newTop), int(target.col())), QAbstractItemView::PositionAtTop);
    }
    scrollTo(model()->index(int(target.row()), int(target.col())));
    viewport()->update();
    emit cellSelectionDidChange();
    return true;
}

// Moves or resizes the selection by one row or column. Without a selection the arrow keys do
// nothing.
void VTSpreadSheetTable::handleSelectionKey(QKeyEvent* event)
{
    event->accept();
    if (handleJumpKey(event))
        return;
    if (m_selectedRowAndCols.count() == 0)
        return;
    // These stay 1 for a single cell, because isSelectionAdjacent then writes neither.
    qint64 height = 1;
    qint64 width = 1;
    const bool rectangle = isSelectionAdjacent(&height, &width);
    // For a rectangle the steps below treat this cell as its top-left corner.
    const VTRowAndCol o = *m_selectedRowAndCols.firstObject();
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    // Scattered cells have no common edge to move, so the selection first falls back to its first
    // cell.
    if (!rectangle) {
        clearLineNumberSelection();
        m_vd = VerticalNone;
        m_hd = HorizontalNone;
        m_selectedRowAndCols.setObject(o);
    }
    const qint64 rows = rowCount();
    const qint64 columns = colsCount();
    // What the view shows now: first row L of N rows, columns F to G.
    const int viewHeight = viewport()->height();
    const qint64 L = std::max(0, rowAt(0));
    const int lastShownRow = rowAt(viewHeight - 1);
    // As for a page jump, -1 at the lower or right edge means that the table ends inside the view,
    // and the last row or column is used.
    const qint64 N = (lastShownRow < 0 ? rows - 1 : lastShownRow) - L + 1;
    const qint64 F = std::max(0, columnAt(0));
    const int lastShownColumn = columnAt(viewport()->width() - 1);
    const qint64 G = lastShownColumn < 0 ? columns - 1 : lastShownColumn;
    auto scrollToRow = [this](qint64 row, qint64 col) { scrollTo(model()->index(int(row), int(std::max<qint64>(0, col)))); };
    auto only = [this](qint64 row, qint64 col) {
        m_vd = VerticalNone;
        m_hd = HorizontalNone;
        m_selectedRowAndCols.setObject({row, col});
    };

    // One Shift step along an axis: the first step sets the direction; against it the
    // far edge comes in (a shrink step only removes), or with one line left the
    // direction turns and the selection grows.
    auto extend = [rectangle](int& direction, int growing, int other, qint64 extent, const std::function<void()>& grow,
                              const std::function<void()>& shrink) {
        // Example: Shift+Down on row 5 sets Downward and selects rows 5 and 6. Shift+Up then
        // removes row 6. A second Shift+Up finds one row left, turns to Upward and adds row 4.
        if (direction == 0)
            direction = growing;
        // The selection was just reduced to one cell. This first Shift step records the direction
        // and grows nothing; the next one does.
        if (!rectangle)
            return;
        if (direction == other) {
            if (extent > 1) {
                shrink();
            } else {
                direction = growing;
                grow();
            }
        } else if (direction == growing) {
            grow();
        }
    };

    switch (event->key()) {
    case Qt::Key_Up:
        clearLineNumberSelection();
        // Scrolls when the row above is the first one shown or lies above it, since the first row
        // may be cut off. With L = 10, a selection at row 11 already scrolls to row 10.
        if (o.row() >= 1 && L >= o.row() - 1)
            scrollToRow(o.row() - 1, o.col());
        if (!shift) {
            if (o.row() > 0)
                only(o.row() - 1, o.col());
        } else {
            extend(m_vd, Upward, Downward, height,
                   [&] { if (o.row() > 0) m_selectedRowAndCols.addRange(lineOfCells({o.row() - 1, o.col()}, width, Qt::Horizontal)); },
                   [&] { m_selectedRowAndCols.removeRange(lineOfCells({o.row() + height - 1, o.col()}, width, Qt::Horizontal)); });
        }
        break;
    case Qt::Key_Down:
        clearLineNumberSelection();
        // The last shown row may be cut off as well. With rows 10 to 29 in view, L + N is 30, and
        // a single cell in row 28 gives 28 + 1 + 1 = 30, so row 29 is scrolled into full view.
        if (o.row() + height + 1 >= L + N && o.row() + height < rows)
            scrollToRow(o.row() + height, o.col());
        // Without Shift the step starts from the top-left cell: a block at (5,2), however large,
        // becomes the single cell (6,2).
        if (!shift) {
            if (o.row() < rows - 1)
                only(o.row() + 1, o.col());
        } else {
            extend(m_vd, Downward, Upward, height,
                   [&] { if (o.row() + height < rows) m_selectedRowAndCols.addRange(lineOfCells({o.row() + height, o.col()}, width, Qt::Horizontal)); },
                   [&] { m_selectedRowAndCols.removeRange(lineOfCells(o, width, Qt::Horizontal)); });
        }
        break;
    case Qt::Key_Right:
        clearLineNumberSelection();
        if (o.col() + width >= G && o.col() + width < columns)
            scrollTo(model()->index(int(o.row()), int(o.col() + width)));
        if (!shift) {
            if (o.col() < columns - 1)
                only(o.row(), o.col() + 1);
        } else {
            // Growing adds the column right of the block. Shrinking, after earlier steps to the
            // left, removes its leftmost column, which is the edge those steps moved.
            extend(m_hd, Rightward, Leftward, width,
                   [&] { if (o.col() + width < columns) m_selectedRowAndCols.addRange(lineOfCells({o.row(), o.col() + width}, height, Qt::Vertical)); },
                   [&] { m_selectedRowAndCols.removeRange(lineOfCells(o, height, Qt::Vertical)); });
        }
        break;
    case Qt::Key_Left: {
        // The ruler's highlight stays on Left; with Shift the view follows only growth.
        auto scrollLeft = [&] {
            if (o.col() >= 1 && F >= o.col() - 1)
                scrollTo(model()->index(int(o.row()), int(o.col() - 1)));
        };
        if (!shift) {
            scrollLeft();
            if (o.col() > 0)
                only(o.row(), o.col() - 1);
        } else {
            extend(m_hd, Leftward, Rightward, width,
                   [&] {
                       scrollLeft();
                       if (o.col() > 0)
                           m_selectedRowAndCols.addRange(lineOfCells({o.row(), o.col() - 1}, height, Qt::Vertical));
                   },
                   [&] { m_selectedRowAndCols.removeRange(lineOfCells({o.row(), o.col() + width - 1}, height, Qt::Vertical)); });
        }
        break;
    }
    default:
        break;
    }
    viewport()->update();
    // The keyboard cell is kept only while it is the whole selection. After a Shift step over
    // several cells it is cleared, and a following jump starts from the first selected cell.
    if (m_selectedRowAndCols.count() == 1)
        m_keyboardSelectedRowAndCell = m_selectedRowAndCols.firstObject();
    else
        m_keyboardSelectedRowAndCell.reset();
    emit cellSelectionDidChange();
}

// The highlight colour depends on the focus, so the whole viewport is repainted and not just the
// current cell. focusOutEvent does the same.
void VTSpreadSheetTable::focusInEvent(QFocusEvent* event)
{
    QTableView::focusInEvent(event);
    viewport()->update();
}

void VTSpreadSheetTable::focusOutEvent(QFocusEvent* event)
{
    QTableView::focusOutEvent(event);
    viewport()->update();
}

void VTSpreadSheetTable::changeEvent(QEvent* event)
{
    QTableView::changeEvent(event);
    // The table can keep the focus while its window turns inactive, which also changes the
    // highlight and brings no focus event of its own to rely on.
    if (event->type() == QEvent::ActivationChange)
        viewport()->update();
}
