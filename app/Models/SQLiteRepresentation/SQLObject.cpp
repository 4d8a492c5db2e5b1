/*
 * Gives schema objects their fallbacks: the label and the drop statement assert and otherwise
 * yield a null text, while the query name raises.
 */
#include "SQLObject.h"

#include "VTAssert.h"
#include "VTException.h"

QString SQLObject::displayName() const
{
    VT_ASSERT(false, "Subclasses need to overwrite this method");
    return {};
}

QString SQLObject::generateDrop() const
{
    VT_ASSERT(false, "Subclasses need to overwrite this method");
    return {};
}

QString SQLObject::nameForQuery() const
{
    VTException::mustOverride(QStringLiteral("nameForQuery"));
}
