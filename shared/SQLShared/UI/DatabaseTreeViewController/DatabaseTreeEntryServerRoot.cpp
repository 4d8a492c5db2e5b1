/*
 * Gives the three root operations a base version that raises through VTException::mustOverride
 * with the method's name, so a root kind lacking one fails at its first call.
 */
#include "DatabaseTreeEntryServerRoot.h"

#include "VTException.h"

void DatabaseTreeEntryServerRoot::initWithSearchResults(const QList<std::shared_ptr<VTDatabaseTreeEntry>>&)
{
    VTException::mustOverride(QStringLiteral("initWithSearchResults:"));
}

std::shared_ptr<DatabaseTreeEntryServerRoot> DatabaseTreeEntryServerRoot::copyWithSearchResults(const QString&) const
{
    VTException::mustOverride(QStringLiteral("copyWithSearchResults:"));
}

QStringList DatabaseTreeEntryServerRoot::allDatabaseNames() const
{
    VTException::mustOverride(QStringLiteral("allDatabaseNames"));
}
