#pragma once

#include <QString>

namespace DiacriticInsensitive {

// `string` decomposed, without its combining marks, case-folded: two texts that differ
// only in case and accents fold to the same text.
[[nodiscard]] QString foldedString(const QString& string);
// Whether `string` contains `search`, ignoring case and diacritics. An empty `search` is
// contained in nothing.
[[nodiscard]] bool containsString(const QString& string, const QString& search);

} // namespace DiacriticInsensitive
