/*
 * Builds character sets as predicates over code points and searches UTF-16 text with them. The
 * factories differ only in the predicate they wrap, and both searches decode surrogate pairs
 * before asking it, so the returned ranges cover whole characters. The shared sets are built once,
 * on first use.
 */
#include "VTCharacterSet.h"

#include <QChar>
#include <QList>
#include <QString>

#include <utility>

VTCharacterSet::VTCharacterSet(Predicate contains) : m_contains(std::move(contains)) {}

VTCharacterSet VTCharacterSet::characters(QStringView characters)
{
    const QList<uint> members = characters.toUcs4();
    // The list is captured by value, so the set stays usable after the viewed text is gone.
    return VTCharacterSet([members](char32_t c) { return members.contains(uint(c)); });
}

const VTCharacterSet& VTCharacterSet::whitespace()
{
    static const VTCharacterSet set([](char32_t c) {
        return c == U'\t' || QChar::category(c) == QChar::Separator_Space;
    });
    return set;
}

const VTCharacterSet& VTCharacterSet::whitespaceAndNewline()
{
    static const VTCharacterSet set([](char32_t c) {
        if ((c >= U'\t' && c <= U'\r') || c == U'\u0085')
            return true;
        const QChar::Category category = QChar::category(c);
        return category == QChar::Separator_Space || category == QChar::Separator_Line
            || category == QChar::Separator_Paragraph;
    });
    return set;
}

const VTCharacterSet& VTCharacterSet::decimalDigits()
{
    static const VTCharacterSet set([](char32_t c) { return QChar::category(c) == QChar::Number_DecimalDigit; });
    return set;
}

VTCharacterSet VTCharacterSet::inverted() const
{
    // Copies the predicate rather than pointing at this set, so the result may outlive it.
    return VTCharacterSet([inner = m_contains](char32_t c) { return !inner(c); });
}

VTRange VTCharacterSet::rangeOfFirstMember(QStringView text) const
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        const QChar unit = text[i];
        qsizetype length = 1;
        char32_t c = unit.unicode();
        // The bound check lets a high surrogate at the very end stand alone. For "a" followed by
        // U+1F600, a set holding only the latter gives location 1, length 2.
        if (unit.isHighSurrogate() && i + 1 < n && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(unit, text[i + 1]);
            length = 2;
        }
        if (contains(c))
            return VTRange(i, length);
        i += length;
    }
    return VTRange::notFound();
}

VTRange VTCharacterSet::rangeOfLastMember(QStringView text) const
{
    for (qsizetype end = text.size(); end > 0;) {
        const QChar unit = text[end - 1];
        qsizetype length = 1;
        char32_t c = unit.unicode();
        // Walking backwards, a pair is met at its low half, so its range starts at end - 2.
        if (unit.isLowSurrogate() && end >= 2 && text[end - 2].isHighSurrogate()) {
            c = QChar::surrogateToUcs4(text[end - 2], unit);
            length = 2;
        }
        if (contains(c))
            return VTRange(end - length, length);
        end -= length;
    }
    return VTRange::notFound();
}
