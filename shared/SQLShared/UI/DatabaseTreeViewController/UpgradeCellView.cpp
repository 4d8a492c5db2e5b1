/*
 * Renames the inherited main text field for the current version and adds a label for the update.
 */
#include "UpgradeCellView.h"

#include <QLabel>

UpgradeCellView::UpgradeCellView(QWidget* parent)
    : VTTableCellView(parent)
    , m_currentVersionTextField(textField())
    , m_updateVersionTextField(addTextField(QStringLiteral("updateVersionTextField")))
{
    m_currentVersionTextField->setObjectName(QStringLiteral("currentVersionTextField"));
}
