#pragma once

#include "VTAttributedString.h"

#include <QColor>

// What every grid shows alike: the colour of primary-key cells and the "NULL" texts
// shown in place of null values. Made once, never changed; fixed in every theme.
// A "NULL" text is cut at its end, never wrapped (cells elide on the right).
class VTTableResources
{
public:
    // Red 0, green 125/255, blue 195/255, opaque.
    [[nodiscard]] static const QColor& primaryKeyColor();
    // "NULL" in grey, for cells that are not selected.
    [[nodiscard]] static const VTAttributedString& nullAttributedString();
    // "NULL" in white, for selected cells.
    [[nodiscard]] static const VTAttributedString& selectedNullAttributedString();
};
