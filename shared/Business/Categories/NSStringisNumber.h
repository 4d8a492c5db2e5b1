#pragma once

#include <QString>

namespace isNumber {

// Whether `string` holds nothing but decimal digits (of any script); the empty string
// counts as an integer.
[[nodiscard]] bool isInteger(const QString& string);

} // namespace isNumber
