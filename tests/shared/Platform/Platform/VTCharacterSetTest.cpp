/*
 * Checks sets of whitespace, digits and hand-picked characters, both for membership of one
 * character and for the first or last member in a text. Each parameterized case asks a set and its
 * inverse about the same code point, so the two must give opposite answers. Ranges are a start and
 * a length in UTF-16 units, so a character beyond the basic plane is two units long.
 */
#include "VTCharacterSet.h"

#include <gtest/gtest.h>

namespace {

struct MemberCase
{
    const char* name;
    const VTCharacterSet* set;
    char32_t character;
    bool expected;
};

// GoogleTest finds this overload through the argument's namespace and prints the name instead of
// the raw bytes.
void PrintTo(const MemberCase& c, std::ostream* os)
{
    *os << c.name;
}

class CharacterSetMembership : public ::testing::TestWithParam<MemberCase> {};

TEST_P(CharacterSetMembership, FollowsUnicodeCategories)
{
    EXPECT_EQ(GetParam().set->contains(GetParam().character), GetParam().expected);
    EXPECT_EQ(GetParam().set->inverted().contains(GetParam().character), !GetParam().expected);
}

// The cases hold pointers, so the accessors must return references to sets that live as long as
// the tests run.
const VTCharacterSet* whitespace = &VTCharacterSet::whitespace();
const VTCharacterSet* whitespaceAndNewline = &VTCharacterSet::whitespaceAndNewline();
const VTCharacterSet* digits = &VTCharacterSet::decimalDigits();

// The case names become part of the test names, so they must be unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, CharacterSetMembership,
    ::testing::Values(MemberCase{"spaceIsWhitespace", whitespace, U' ', true},
                      MemberCase{"tabIsWhitespace", whitespace, U'\t', true},
                      MemberCase{"noBreakSpaceIsWhitespace", whitespace, U'\u00A0', true},
                      MemberCase{"newlineIsNotWhitespace", whitespace, U'\n', false},
                      MemberCase{"newlineIsWhitespaceAndNewline", whitespaceAndNewline, U'\n', true},
                      MemberCase{"carriageReturn", whitespaceAndNewline, U'\r', true},
                      MemberCase{"nextLine", whitespaceAndNewline, U'\u0085', true},
                      MemberCase{"lineSeparator", whitespaceAndNewline, U'\u2028', true},
                      MemberCase{"letterIsNotWhitespace", whitespaceAndNewline, U'a', false},
                      MemberCase{"asciiDigit", digits, U'7', true},
                      MemberCase{"arabicIndicDigit", digits, U'\u0663', true},
                      MemberCase{"astralDigit", digits, U'\U0001D7D8', true},
                      MemberCase{"superscriptIsNotDecimal", digits, U'\u00B2', false}),
    [](const ::testing::TestParamInfo<MemberCase>& info) { return std::string(info.param.name); });

TEST(CharacterSet, ExplicitCharacters)
{
    const VTCharacterSet quotes = VTCharacterSet::characters(u"\"'`[\U0001F600");
    EXPECT_TRUE(quotes.contains(U'['));
    EXPECT_TRUE(quotes.contains(U'\U0001F600'));
    EXPECT_FALSE(quotes.contains(U']'));
}

TEST(CharacterSet, RangesTreatSurrogatePairsAsOneCharacter)
{
    const VTCharacterSet& set = VTCharacterSet::decimalDigits();
    // The units are a at 0, a digit at 1 and 2, b at 3, a digit at 4 and 5, and c at 6. That puts
    // the first digit at (1, 2), the last at (4, 2) and the last non-digit at (6, 1).
    const QString text = QStringLiteral("a\U0001D7D8b\U0001D7D9c");
    EXPECT_EQ(set.rangeOfFirstMember(text), VTRange(1, 2));
    EXPECT_EQ(set.rangeOfLastMember(text), VTRange(4, 2));
    EXPECT_EQ(set.inverted().rangeOfLastMember(text), VTRange(6, 1));
    EXPECT_TRUE(set.rangeOfFirstMember(u"abc").isNotFound());
    EXPECT_TRUE(set.rangeOfLastMember(u"").isNotFound());
    // An unpaired surrogate is a character of its own, never a digit.
    EXPECT_EQ(set.inverted().rangeOfFirstMember(QStringView(text).mid(2)), VTRange(0, 1));
}

} // namespace
