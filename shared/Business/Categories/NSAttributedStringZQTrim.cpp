#include "NSAttributedStringZQTrim.h"

namespace ZQTrim {

namespace {

// From the first to the last character outside `set`; the whole text when it has none.
VTRange untrimmedRange(const QString& string, const VTCharacterSet& set)
{
    const VTCharacterSet kept = set.inverted();
    const VTRange first = kept.rangeOfFirstMember(string);
    const VTRange last = kept.rangeOfLastMember(string);
    const qsizetype start = first.isNotFound() ? 0 : first.location;
    const qsizetype end = last.isNotFound() ? string.size() : last.end();
    return VTRange(start, end - start);
}

} // namespace

VTAttributedString attributedStringByTrimming(const VTAttributedString& string, const VTCharacterSet& set)
{
    const VTRange range = untrimmedRange(string.string, set);
    return {string.string.mid(range.location, range.length), string.foregroundColor};
}

VTMutableAttributedString attributedStringByTrimming(const VTMutableAttributedString& string,
                                                     const VTCharacterSet& set)
{
    return string.attributedSubstring(untrimmedRange(string.string(), set));
}

} // namespace ZQTrim
