#include "VTDatabaseClientClass.h"

#include "VTException.h"

QString VTDatabaseClientClass::escapeTableNameIfRequired(const QString&) const
{
    VTException::mustOverride(QStringLiteral("escapeTableNameIfRequired:"));
}

QString VTDatabaseClientClass::unescapeTableNameIfRequired(const QString&) const
{
    VTException::mustOverride(QStringLiteral("unescapeTableNameIfRequired:"));
}

QString VTDatabaseClientClass::escapeColumnValue(const QVariant&) const
{
    VTException::mustOverride(QStringLiteral("escapeColumnValue:"));
}
