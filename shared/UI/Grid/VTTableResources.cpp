/*
 * Builds each shared value as a function-local static on its first call, so the returned
 * references stay valid until static objects are destroyed at exit.
 */
#include "VTTableResources.h"

const QColor& VTTableResources::primaryKeyColor()
{
    static const QColor color = QColor::fromRgbF(0.0f, 125.0f / 255.0f, 195.0f / 255.0f, 1.0f);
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
