/*
 * Turns Return, Enter, Delete and Backspace into delegate calls and leaves other keys to
 * QTableView. The selected row only decides whether the delegate is called or the alert sounds;
 * the delegate receives the table and asks it for the row.
 */
#include "VTTableViewWithKeyEvents.h"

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
    // A deselected row can still hold the current cell, so its selection is checked before it is
    // preferred to the first selected row.
    if (current.isValid() && selection->isRowSelected(current.row(), current.parent()))
        return current.row();
    const QModelIndexList rows = selection->selectedRows();
    if (!rows.isEmpty())
        return rows.first().row();
    // Reached when cells are selected but no row is selected in full.
    const QModelIndexList cells = selection->selectedIndexes();
    return cells.isEmpty() ? -1 : cells.first().row();
}

void VTTableViewWithKeyEvents::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    const bool returnKey = key == Qt::Key_Return || key == Qt::Key_Enter;
    const bool deleteKey = key == Qt::Key_Delete || key == Qt::Key_Backspace;
    if (!returnKey && !deleteKey) {
        QTableView::keyPressEvent(event);
        return;
    }
    // Accepted before the checks, so a press that only beeps does not travel on to the parent
    // widget.
    event->accept();
    if (selectedRow() < 0 || !m_keyEventDelegate) {
        beep();
        return;
    }
    if (returnKey)
        m_keyEventDelegate->tableViewReturnKey(this);
    else
        m_keyEventDelegate->tableViewDeleteKey(this);
}

void VTTableViewWithKeyEvents::beep()
{
    QApplication::beep();
}
