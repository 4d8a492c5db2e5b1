/*
 * Passes left clicks on cells to an extra delegate once the table view has handled them itself.
 * Both mouse handlers note the row and column first, call the base class, then go through
 * reportClick, which drops clicks outside the cells and counts the rest.
 */
#include "NSTableViewWithSingleClick.h"

#include "NSTableViewWithSingleClickDelegate.h"

#include <QMouseEvent>

NSTableViewWithSingleClick::NSTableViewWithSingleClick(QWidget* parent)
    : QTableView(parent)
{
}

NSTableViewWithSingleClickDelegate* NSTableViewWithSingleClick::extendedDelegate() const
{
    // The QPointer is null both for a destroyed QObject and for a delegate that never was one; the
    // flag tells them apart, so a dangling pointer is not returned.
    if (m_delegateIsObject && m_extendedDelegateObject.isNull())
        return nullptr;
    return m_extendedDelegate;
}

void NSTableViewWithSingleClick::setExtendedDelegate(NSTableViewWithSingleClickDelegate* extendedDelegate)
{
    m_extendedDelegate = extendedDelegate;
    // The delegate type need not derive from QObject, so this asks the actual object at run time;
    // a null delegate gives null.
    auto* object = dynamic_cast<QObject*>(extendedDelegate);
    m_extendedDelegateObject = object;
    m_delegateIsObject = object != nullptr;
}

void NSTableViewWithSingleClick::mousePressEvent(QMouseEvent* event)
{
    // Where the click landed is taken before the base class runs: its handling may
    // scroll or change the model.
    const QPoint point = event->position().toPoint();
    const int row = rowAt(point.y());
    const int column = columnAt(point.x());
    const bool isLeft = event->button() == Qt::LeftButton;
    QTableView::mousePressEvent(event);
    if (isLeft)
        reportClick(row, column);
}

void NSTableViewWithSingleClick::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    const int row = rowAt(point.y());
    const int column = columnAt(point.x());
    const bool isLeft = event->button() == Qt::LeftButton;
    const quint64 reportedBefore = m_reportedClicks;
    QTableView::mouseDoubleClickEvent(event);
    // The base class may turn a double click into a call of mousePressEvent, for instance when the
    // second press lands on another cell. That call has already reported, and the changed count
    // shows it.
    if (isLeft && m_reportedClicks == reportedBefore)
        reportClick(row, column);
}

void NSTableViewWithSingleClick::reportClick(int row, int column)
{
    if (row < 0 || column < 0)
        return;
    // Counted even when no delegate is set, so the double-click check does not depend on one.
    ++m_reportedClicks;
    if (NSTableViewWithSingleClickDelegate* delegate = extendedDelegate())
        delegate->tableView(this, row, column);
}
