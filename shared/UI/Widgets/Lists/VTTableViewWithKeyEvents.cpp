/*
 * Finds the selected row of a table and hands each key press to VTListKeyEvents::dispatch, with a
 * flag saying whether a row and a delegate are there to act on. A press that is not reported as
 * handled goes on to QTableView.
 */
#include "VTTableViewWithKeyEvents.h"

#include "VTListKeyEvents.h"
#include "VTTableViewWithKeyEventsDelegate.h"

#include <QApplication>
#include <QKeyEvent>

VTTableViewWithKeyEvents::VTTableViewWithKeyEvents(QWidget* parent)
    : QTableView(parent)
{
}

int VTTableViewWithKeyEvents::selectedRow() const
{
    const QItemSelectionModel* selection = selectionModel();
    if (!selection || !selection->hasSelection())
        return -1;
    const QModelIndex current = selection->currentIndex();
    // The current cell can stay on a row after that row is deselected, so being current is not
    // enough.
    if (current.isValid() && selection->isRowSelected(current.row(), current.parent()))
        return current.row();
    const QModelIndexList rows = selection->selectedRows();
    if (!rows.isEmpty())
        return rows.first().row();
    // selectedRows() lists only rows selected in full; a selection of single cells is caught here.
    const QModelIndexList cells = selection->selectedIndexes();
    return cells.isEmpty() ? -1 : cells.first().row();
}

void VTTableViewWithKeyEvents::keyPressEvent(QKeyEvent* event)
{
    const bool handled = VTListKeyEvents::dispatch(
        event, selectedRow() >= 0 && m_keyEventDelegate, [this] { m_keyEventDelegate->tableViewReturnKey(this); },
        [this] { m_keyEventDelegate->tableViewDeleteKey(this); }, [this] { beep(); });
    if (!handled)
        QTableView::keyPressEvent(event);
}

void VTTableViewWithKeyEvents::beep()
{
    QApplication::beep();
}
