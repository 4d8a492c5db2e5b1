/*
 * Words a duration by its size: up to a minute it keeps the fraction on request, above that it
 * cuts to whole seconds and splits them into units, the largest nonzero one choosing the phrase.
 */
#include "NSStringVeltrano.h"

#include "VTFormat.h"

#include <cmath>

namespace Veltrano {

namespace {

QString pluralSuffix(unsigned long count)
{
    return count == 1 ? QString() : QStringLiteral("s");
}

} // namespace

QString stringFromSeconds(double seconds, bool includeMillaseconds)
{
    const double s = std::fabs(seconds);
    // Exactly 60.0 still reads "60 seconds"; 60.9 becomes "1 minutes, 0 seconds", its fraction
    // dropped even when milliseconds were asked for.
    if (s <= 60.0) {
        const auto whole = static_cast<unsigned long>(s);
        if (!includeMillaseconds)
            return vtFormat("%lu seconds", whole);
        const auto milliseconds = static_cast<unsigned long>((s - double(whole)) * 1000.0);
        return vtFormat("%lu.%@ seconds", whole, vtFormat("%03lu", milliseconds));
    }

    const auto total = static_cast<unsigned long>(s);
    const unsigned long days = total / 86400;
    // Each remainder strips the larger units first: for 93784, 93784 % 86400 = 7384 holds 2 hours
    // and 93784 % 3600 = 184 holds 3 minutes.
    const unsigned long hours = total % 86400 / 3600;
    const unsigned long minutes = total % 3600 / 60;
    const unsigned long remainder = total % 60;
    if (days > 0)
        return vtFormat("%lu days, %lu hours, %lu minutes, %lu seconds", days, hours, minutes, remainder);
    if (hours > 0)
        return vtFormat("%lu hour%@, %lu minute%@, %lu second%@", hours, pluralSuffix(hours), minutes,
                        pluralSuffix(minutes), remainder, pluralSuffix(remainder));
    return vtFormat("%lu minutes, %lu seconds", minutes, remainder);
}

} // namespace Veltrano
