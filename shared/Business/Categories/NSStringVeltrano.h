#pragma once

#include <QString>

namespace Veltrano {

// Elapsed time for status texts, from the absolute value of `seconds`: up to a minute
// "5 seconds" or, with milliseconds, "5.062 seconds" (truncated, three digits); above
// a minute "1 minutes, 1 seconds", "1 hour, 1 minute, 1 second" or
// "1 days, 1 hours, 1 minutes, 1 seconds", whole units truncated.
[[nodiscard]] QString stringFromSeconds(double seconds, bool includeMillaseconds);

} // namespace Veltrano
