#pragma once

#include "VTAttributedString.h"

#include <QColor>

// What every grid shows the same way: the colour of primary-key values and the "NULL"
// that stands in for a null value. Made once, never changed, the same in every theme.
// Views elide the text at its end, never wrap it.
class VTTableResources
{
public:
    [[nodiscard]] static const QColor& primaryKeyColor();
    // Grey "NULL", for cells that are not selected.
    [[nodiscard]] static const VTAttributedString& nullAttributedString();
    // White "NULL", for selected cells.
    [[nodiscard]] static const VTAttributedString& selectedNullAttributedString();
};
