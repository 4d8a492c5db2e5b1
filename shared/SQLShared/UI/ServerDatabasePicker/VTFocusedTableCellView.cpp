/*
 * Lays out a server row on top of the base cell: a fixed 32 by 32 icon and a smaller, dimmer
 * second text line.
 */
#include "VTFocusedTableCellView.h"

#include <QLabel>

VTFocusedTableCellView::VTFocusedTableCellView(QWidget* parent)
    : VTTableCellView(parent)
    , m_detailsTextField(addTextField(QStringLiteral("detailsTextField")))
{
    imageView()->setFixedSize(32, 32);
    QFont small = m_detailsTextField->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    m_detailsTextField->setFont(small);
    m_detailsTextField->setForegroundRole(QPalette::PlaceholderText);
}
