#include "NSStringTrimmingAdditions.h"

namespace TrimmingAdditions {

QString stringByTrimmingLeadingCharactersInSet(const QString& string, const VTCharacterSet& set)
{
    const VTRange firstKept = set.inverted().rangeOfFirstMember(string);
    return firstKept.isNotFound() ? QString() : string.mid(firstKept.location);
}

QString stringByTrimmingTrailingCharactersInSet(const QString& string, const VTCharacterSet& set)
{
    const VTRange lastKept = set.inverted().rangeOfLastMember(string);
    return lastKept.isNotFound() ? QString() : string.left(lastKept.end());
}

} // namespace TrimmingAdditions
