/*
 * Adds one label for the tunnel to those the base cell builds.
 */
#include "ServerDetailsSSHTableCellView.h"

#include <QLabel>

ServerDetailsSSHTableCellView::ServerDetailsSSHTableCellView(QWidget* parent)
    : ServerDetailsTableCellView(parent)
    , m_serverSSHTextField(addTextField(QStringLiteral("serverSSHTextField")))
{
}
