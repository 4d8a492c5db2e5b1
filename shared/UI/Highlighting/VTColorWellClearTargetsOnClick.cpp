/*
 * Detaches the shared panel on mouse press, before the base class handles the press, so the
 * completed click attaches this well afresh.
 */
#include "VTColorWellClearTargetsOnClick.h"

#include "VTColorPanel.h"
#include "VTLogHelper.h"

VTColorWellClearTargetsOnClick::VTColorWellClearTargetsOnClick(QWidget* parent)
    : VTColorWell(parent)
{
}

void VTColorWellClearTargetsOnClick::mousePressEvent(QMouseEvent* event)
{
    VTLogHelper::sharedInstance().logMessage(QStringLiteral("Color well mouse down"));
    VTColorPanel::sharedColorPanel().setTarget(nullptr, nullptr);
    VTColorWell::mousePressEvent(event);
}
