/*
 * Sends the keys and clicks of one picker list to the neighbouring list, to the extended delegate
 * or to QTableView. The neighbours and the delegate are set from outside and may be null; a key
 * that needs a missing one falls through to the table's own handling. The list decides nothing
 * about servers or databases, it only reports.
 */
#include "VTServerDatabasePickerTableView.h"

#include "VTServerDatabasePickerTableViewDegate.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

VTServerDatabasePickerTableView::VTServerDatabasePickerTableView(QWidget* parent)
    : QTableView(parent)
{
    horizontalHeader()->hide();
    horizontalHeader()->setStretchLastSection(true);
    verticalHeader()->hide();
    setShowGrid(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void VTServerDatabasePickerTableView::keyPressEvent(QKeyEvent* event)
{
    // KeypadModifier is not in the mask: Qt sets it for the keypad's Enter, which must still reach
    // the Key_Enter case below.
    const Qt::KeyboardModifiers held
        = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (held != Qt::NoModifier) {
        QTableView::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Right:
        if (m_nextTableView) {
            moveFocusTo(m_nextTableView);
            return;
        }
        break;
    case Qt::Key_Left:
        if (m_previousTableView) {
            moveFocusTo(m_previousTableView);
            return;
        }
        break;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m_extendedDelegate) {
            m_extendedDelegate->serverDatabasePickerTableViewRequestsClose(this);
            return;
        }
        break;
    default:
        break;
    }
    QTableView::keyPressEvent(event);
}

void VTServerDatabasePickerTableView::mousePressEvent(QMouseEvent* event)
{
    // The row is taken before the table handles the click, which may change the rows.
    const int row = indexAt(event->position().toPoint()).row();
    // The base call changes the selection, so the picker has already applied the new row when the
    // click report asks it to close.
    QTableView::mousePressEvent(event);
    // A click below the last row gives row -1 and is not reported.
    if (row != -1 && m_extendedDelegate)
        m_extendedDelegate->tableViewDidClickedRow(this, row);
}

void VTServerDatabasePickerTableView::moveFocusTo(VTServerDatabasePickerTableView* other)
{
    other->setFocus(Qt::TabFocusReason);
    // Both lists redraw: the selection colour follows the focus.
    viewport()->update();
    other->viewport()->update();
}
