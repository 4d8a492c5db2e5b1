/*
 * Holds a dragged object's connection as its own copy; null details clear it.
 */
#include "DatabaseTreeDragDropEntry.h"

#include "DatabaseConnectionDetails.h"

void DatabaseTreeDragDropEntry::setDbConnectionDetails(const std::shared_ptr<DatabaseConnectionDetails>& details)
{
    m_details = details ? details->copy() : nullptr;
}
