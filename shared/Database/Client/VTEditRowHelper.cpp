/*
 * Holds a copy of the connection details for an edit-row data source, and raises for loading and
 * applying until an engine overrides them.
 */
#include "VTEditRowHelper.h"

#include "DatabaseConnectionDetails.h"
#include "VTException.h"

VTEditRowHelper::VTEditRowHelper() = default;
VTEditRowHelper::~VTEditRowHelper() = default;

void VTEditRowHelper::setDatabaseConnectionDetails(const std::shared_ptr<DatabaseConnectionDetails>& details)
{
    // A null argument clears the stored details.
    m_details = details ? details->copy() : nullptr;
}

bool VTEditRowHelper::loadTableColumns(VTError*)
{
    VTException::mustOverride(QStringLiteral("loadTableColumns"));
}

bool VTEditRowHelper::applyChanges(VTError*)
{
    VTException::mustOverride(QStringLiteral("applyChanges:"));
}
