#pragma once

#include <QString>

namespace EmailValidation {

// Whether the whole of `string` is an address of the general RFC 5322 form, compared
// case-insensitively: dot-atoms or a quoted local part, "@", then dotted domain labels
// or a bracketed IPv4 or tagged address literal.
[[nodiscard]] bool isValidEmail(const QString& string);

} // namespace EmailValidation
