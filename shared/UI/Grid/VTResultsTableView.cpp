/*
 * Adds pointer tracking, owner commands and menu preparation to the copy-paste table. A mouse move
 * compares the cell under the pointer with the remembered one and repaints just the rows involved,
 * while a cell marked by the keyboard gives way to the pointer. Keys go to the base class before
 * the owner's shortcuts are looked at. The owner is reached through a delegate pointer that may be
 * null, so each use checks it first.
 */
#include "VTResultsTableView.h"

#include "NSMenuMakeSmall.h"
#include "VTLogHelper.h"
#include "VTResultTableViewDelegate.h"

#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

#include <set>

VTResultsTableView::VTResultsTableView(QWidget* parent)
    : VTCopyPasteTableView(parent)
{
    setMouseTracking(true);
}

VTResultsTableView::~VTResultsTableView() = default;

int VTResultsTableView::takeHoverRedrawCount()
{
    return std::exchange(m_hoverRedraws, 0);
}

// The row can come from a remembered cell, and the model may have shrunk or gone since, hence the
// range check before the row's position is asked for.
void VTResultsTableView::redrawRow(qint64 row)
{
    ++m_hoverRedraws;
    if (!model() || row < 0 || row >= rowCount())
        return;
    const int y = rowViewportPosition(int(row));
    viewport()->update(QRect(0, y, viewport()->width(), rowHeight(int(row))));
}

void VTResultsTableView::mouseMoveEvent(QMouseEvent* event)
{
    VTCopyPasteTableView::mouseMoveEvent(event);
    if (event->buttons() != Qt::NoButton)
        return;
    // A set, so that a move from (3,1) to (3,2) repaints row 3 once, while a move from (3,2) to
    // (4,2) repaints rows 3 and 4.
    std::set<qint64> rows;
    const QPoint position = event->position().toPoint();
    const int row = rowAt(position.y());
    const int column = columnAt(position.x());
    if (const std::optional<VTRowAndCol> keyboard = keyboardSelectedRowAndCell()) {
        rows.insert(keyboard->row());
        setKeyboardSelectedRowAndCell(std::nullopt);
        // Forgetting the old cell makes the comparison below fail, so the pointer's cell is taken
        // up again even if the pointer never left it.
        m_mouseOverRowAndCol.reset();
    }
    const bool same = m_mouseOverRowAndCol && m_mouseOverRowAndCol->row() == row && m_mouseOverRowAndCol->col() == column;
    if (!same) {
        if (m_mouseOverRowAndCol)
            rows.insert(m_mouseOverRowAndCol->row());
        if (row >= 0 && column >= 0) {
            m_mouseOverRowAndCol = VTRowAndCol(row, column);
            rows.insert(row);
        } else {
            m_mouseOverRowAndCol.reset();
        }
    }
    for (const qint64 redrawn : rows)
        redrawRow(redrawn);
}

void VTResultsTableView::leaveEvent(QEvent* event)
{
    VTCopyPasteTableView::leaveEvent(event);
    if (const std::optional<VTRowAndCol> left = std::exchange(m_mouseOverRowAndCol, std::nullopt))
        redrawRow(left->row());
}

void VTResultsTableView::mousePressEvent(QMouseEvent* event)
{
    selectCellIfRequired(event);
    VTCopyPasteTableView::mousePressEvent(event);
}

void VTResultsTableView::selectCellIfRequired(QMouseEvent* event)
{
    if (selectedCellCount() != 0 || event->button() != Qt::RightButton)
        return;
    const QPoint position = event->position().toPoint();
    const int row = rowAt(position.y());
    const int column = columnAt(position.x());
    if (row < 0 || column < 0)
        return;
    selectRow(row, column);
    viewport()->update();
}

void VTResultsTableView::keyPressEvent(QKeyEvent* event)
{
    VTCopyPasteTableView::keyPressEvent(event);
    if (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::SelectAll))
        return;
    // This matches Ctrl+F without Shift, so Ctrl+Shift+F falls through to the filter below.
    if (event->matches(QKeySequence::Find)) {
        performFindPanelAction(1);
        return;
    }
    if (event->key() == Qt::Key_Space && !isEditingCell()) {
        if (m_resultDelegate)
            m_resultDelegate->resultTableViewShouldOpenDisclosure(this);
    } else if (event->key() == Qt::Key_F && (event->modifiers() & Qt::ControlModifier)
               && (event->modifiers() & Qt::ShiftModifier)) {
        if (m_resultDelegate)
            m_resultDelegate->resultTableViewToggleFilter(this);
    }
}

bool VTResultsTableView::validateFindAction(int tag) const
{
    return tag == 1 && m_resultDelegate && m_resultDelegate->respondsToToggleFinder();
}

void VTResultsTableView::performFindPanelAction(int tag)
{
    VTLogHelper::sharedInstance().logMessage(QStringLiteral("Test: %ld"), qint64(tag));
    if (m_resultDelegate)
        m_resultDelegate->resultTableViewToggleFinder(this);
}

QMenu* VTResultsTableView::menuForEvent(const QPoint& position)
{
    // The base class settles the selection first, so the owner adjusts the menu for the cells it
    // will act on. The font comes last, after the owner's changes to the items.
    QMenu* shown = VTCopyPasteTableView::menuForEvent(position);
    if (m_resultDelegate)
        m_resultDelegate->resultTableViewWillShowMenu(this);
    if (shown)
        MakeSmall::makeSmall(shown);
    return shown;
}
