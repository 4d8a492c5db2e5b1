/*
 * Every operation here ends in mustOverride(), which throws a VTException naming that operation. A
 * target that lacks an override therefore fails at the first call instead of silently colouring
 * nothing.
 */
#include "VTHighlightable.h"

#include "VTException.h"
#include "VTFormat.h"

void VTHighlightable::mustOverride(const char* operation)
{
    throw VTException(VTException::InvalidArgument, vtFormat("%s must be overridden in a subclass/category", operation));
}

void VTHighlightable::beginEditing()
{
    mustOverride("-[VTHighlightable beginEditing]");
}

void VTHighlightable::endEditing()
{
    mustOverride("-[VTHighlightable endEditing]");
}

qsizetype VTHighlightable::length() const
{
    // No return value is needed, because mustOverride() is noreturn and leaves by the exception.
    mustOverride("-[VTHighlightable length]");
}

void VTHighlightable::addAttribute(int, const QVariant&, VTRange)
{
    mustOverride("-[VTHighlightable addAttribute:value:range:]");
}

void VTHighlightable::removeAttribute(int, VTRange)
{
    mustOverride("-[VTHighlightable removeAttribute:range:]");
}

QString VTHighlightable::substringWithRange(VTRange) const
{
    mustOverride("-[VTHighlightable substringWithRange:]");
}
