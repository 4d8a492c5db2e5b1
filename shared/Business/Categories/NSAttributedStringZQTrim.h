#pragma once

#include "VTAttributedString.h"
#include "VTCharacterSet.h"
#include "VTMutableAttributedString.h"

namespace ZQTrim {

// The part of `string` from its first to its last character outside `set`, colour
// kept. A text made only of members of `set` comes back whole.
[[nodiscard]] VTAttributedString attributedStringByTrimming(const VTAttributedString& string, const VTCharacterSet& set);
[[nodiscard]] VTMutableAttributedString attributedStringByTrimming(const VTMutableAttributedString& string,
                                                                   const VTCharacterSet& set);

} // namespace ZQTrim
