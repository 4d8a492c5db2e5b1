/*
 * Turns the inherited main text field into the host label by renaming it, and adds a version
 * label.
 */
#include "ServerDetailsTableCellView.h"

#include <QLabel>

ServerDetailsTableCellView::ServerDetailsTableCellView(QWidget* parent)
    : VTTableCellView(parent)
    , m_serverHostTextField(textField())
    , m_serverVersionTextField(addTextField(QStringLiteral("serverVersionTextField")))
{
    m_serverHostTextField->setObjectName(QStringLiteral("serverHostTextField"));
}
