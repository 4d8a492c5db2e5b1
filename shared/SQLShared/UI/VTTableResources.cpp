/*
 * Hands out the shared primary-key colour and the two NULL texts as references to function-local
 * statics, each built on its first call.
 */
#include "VTTableResources.h"

const QColor& VTTableResources::primaryKeyColor()
{
    static const QColor color = QColor::fromRgb(0, 125, 195);
    return color;
}

const VTAttributedString& VTTableResources::nullAttributedString()
{
    static const VTAttributedString text{QStringLiteral("NULL"), QColor(Qt::gray)};
    return text;
}

const VTAttributedString& VTTableResources::selectedNullAttributedString()
{
    static const VTAttributedString text{QStringLiteral("NULL"), QColor(Qt::white)};
    return text;
}
