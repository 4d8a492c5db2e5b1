/*
 * Builds a cell of three labels: the inherited main text field, renamed as the host label, and two
 * added below it in code.
 */
#include "SQLServerTableCellView.h"

#include <QLabel>

SQLServerTableCellView::SQLServerTableCellView(QWidget* parent)
    : VTTableCellView(parent)
    , m_serverHostTextField(textField())
    , m_serverVersionTextField(addTextField(QStringLiteral("serverVersionTextField")))
    , m_federatedTextField(addTextField(QStringLiteral("federatedTextField")))
{
    m_serverHostTextField->setObjectName(QStringLiteral("serverHostTextField"));
}
