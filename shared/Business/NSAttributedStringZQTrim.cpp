/*
 * Finds the first and last characters outside the set and keeps everything between them, set
 * members included, with the colour carried over.
 */
#include "NSAttributedStringZQTrim.h"

namespace ZQTrim {

VTAttributedString attributedStringByTrimming(const VTAttributedString& string, const VTCharacterSet& set)
{
    const VTCharacterSet kept = set.inverted();
    const VTRange first = kept.rangeOfFirstMember(string.string);
    const VTRange last = kept.rangeOfLastMember(string.string);
    // With no character to keep, the range spans the whole string.
    const qsizetype start = first.isNotFound() ? 0 : first.location;
    const qsizetype end = last.isNotFound() ? string.string.size() : last.end();
    return {string.string.mid(start, end - start), string.foregroundColor};
}

} // namespace ZQTrim
