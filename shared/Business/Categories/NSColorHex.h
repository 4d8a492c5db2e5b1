#pragma once

#include <QColor>
#include <QString>

namespace Hex {

// "#rrggbb" in lower case from the colour's RGB components (alpha ignored); each
// component in 0...1 is scaled by just under 256 and truncated. A null string for an
// invalid colour.
[[nodiscard]] QString hexadecimalValue(const QColor& color);

// The opaque colour of "#rrggbb" or "rrggbb". The digits are read as one unsigned
// 32-bit number up to the first character that is not a hexadecimal digit (past the
// maximum it stays at the maximum); text without digits gives black.
[[nodiscard]] QColor colorFromHexadecimalValue(const QString& text);

} // namespace Hex
