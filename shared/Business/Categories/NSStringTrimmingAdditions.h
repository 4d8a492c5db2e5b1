#pragma once

#include "VTCharacterSet.h"

#include <QString>

namespace TrimmingAdditions {

// `string` without its leading (or trailing) run of members of `set`; a string made
// only of members gives the empty string.
[[nodiscard]] QString stringByTrimmingLeadingCharactersInSet(const QString& string, const VTCharacterSet& set);
[[nodiscard]] QString stringByTrimmingTrailingCharactersInSet(const QString& string, const VTCharacterSet& set);

} // namespace TrimmingAdditions
