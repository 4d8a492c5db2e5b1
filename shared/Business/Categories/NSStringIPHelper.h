#pragma once

#include <QString>

namespace IPHelper {

// Whether `string` is a dotted IPv4 address: at most 15 characters, exactly four parts
// between dots, each of decimal digits with a value from 0 to 255. An empty part counts
// as 0, so "1..2.3" passes, as the platform's resolver reads it.
[[nodiscard]] bool isIPV4(const QString& string);

} // namespace IPHelper
