/*
 * Defines the base fallback, which ends in a raise instead of an answer.
 */
#include "SQLNameForQueryObject.h"

#include "VTException.h"

SQLNameForQueryObject::~SQLNameForQueryObject() = default;

QString SQLNameForQueryObject::nameForQuery() const
{
    VTException::mustOverride(QStringLiteral("nameForQuery"));
}
