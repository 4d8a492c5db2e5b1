/*
 * Reuses the base cell's main text field for the column's name and adds a second field for its
 * details.
 */
#include "ColumnDetailsTableCellView.h"

#include <QLabel>

ColumnDetailsTableCellView::ColumnDetailsTableCellView(QWidget* parent)
    : VTTableCellView(parent)
    , m_columnNameTextField(textField())
    , m_columnDetailsTextField(addTextField(QStringLiteral("columnDetailsTextField")))
{
    m_columnNameTextField->setObjectName(QStringLiteral("columnNameTextField"));
}
