#pragma once

#include "VTRange.h"

#include <QStringView>

#include <functional>

// A set of characters tested by membership, the way the system's text operations take
// their sets of white space, digits or quote characters. Membership is decided per
// code point: a surrogate pair is one character, an unpaired surrogate stands alone.
class VTCharacterSet
{
public:
    using Predicate = std::function<bool(char32_t)>;

    explicit VTCharacterSet(Predicate contains);

    // Exactly the characters of `characters`.
    [[nodiscard]] static VTCharacterSet characters(QStringView characters);
    // Space separators (Unicode Zs) and the tab.
    [[nodiscard]] static const VTCharacterSet& whitespace();
    // All separators (Unicode Z*), the tab, line feed to carriage return and U+0085.
    [[nodiscard]] static const VTCharacterSet& whitespaceAndNewline();
    // Decimal digits of every script (Unicode Nd).
    [[nodiscard]] static const VTCharacterSet& decimalDigits();

    [[nodiscard]] bool contains(char32_t character) const { return m_contains(character); }
    [[nodiscard]] VTCharacterSet inverted() const;

    // Range, in UTF-16 units, of the first (or last) character of `text` that is a
    // member; VTRange::notFound() when there is none.
    [[nodiscard]] VTRange rangeOfFirstMember(QStringView text) const;
    [[nodiscard]] VTRange rangeOfLastMember(QStringView text) const;

private:
    Predicate m_contains;
};
