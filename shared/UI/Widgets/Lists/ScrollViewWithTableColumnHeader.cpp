/*
 * Copies the table's vertical scroll bar value to the side table, if one is still alive, after
 * each scroll.
 */
#include "ScrollViewWithTableColumnHeader.h"

#include <QScrollBar>

ScrollViewWithTableColumnHeader::ScrollViewWithTableColumnHeader(QWidget* parent)
    : QTableView(parent)
{
}

void ScrollViewWithTableColumnHeader::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    if (m_headerTableView)
        m_headerTableView->verticalScrollBar()->setValue(verticalScrollBar()->value());
}
