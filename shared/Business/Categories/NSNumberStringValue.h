#pragma once

#include <QString>
#include <QVariant>

// Numbers among cell values (integers, reals, booleans) and their text, the same in
// every locale.
namespace NumberStringValue {

[[nodiscard]] bool isNumber(const QVariant& value);
// Integers as their digits, booleans as 1 or 0, reals in the fewest digits that read
// back as the same value ("0.1", "3.5", "1e+20").
[[nodiscard]] QString stringValue(const QVariant& value);

} // namespace NumberStringValue
