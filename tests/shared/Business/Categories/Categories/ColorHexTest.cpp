/*
 * Checks the conversion between a QColor and its "#rrggbb" text in both directions. Two
 * parameterised suites run fixed cases, one for writing and one for reading, and the last test
 * sends 256 colours through both conversions, so a change to one side that the other does not
 * follow shows up there. Unreadable text has a defined result too: the reading cases expect an
 * opaque colour for it, not an invalid one.
 */
#include "NSColorHex.h"

#include <gtest/gtest.h>

namespace {

struct ToHexCase
{
    const char* name;
    QColor color;
    QString expected;
};

// GoogleTest finds this overload through the namespace of the case type, so it has to stay beside
// the struct.
void PrintTo(const ToHexCase& c, std::ostream* os)
{
    *os << c.name;
}

class ColorToHex : public ::testing::TestWithParam<ToHexCase> {};

TEST_P(ColorToHex, WritesHashAndSixLowerCaseDigits)
{
    const QString text = Hex::hexadecimalValue(GetParam().color);
    EXPECT_EQ(text, GetParam().expected);
    // QString's equality treats null and empty text as the same, so the null state an invalid
    // colour must give needs its own check.
    EXPECT_EQ(text.isNull(), GetParam().expected.isNull());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ColorToHex,
    ::testing::Values(ToHexCase{"pureRed", QColor(255, 0, 0), QStringLiteral("#ff0000")},
                      ToHexCase{"whiteFromFractions", QColor::fromRgbF(1.0f, 1.0f, 1.0f), QStringLiteral("#ffffff")},
                      ToHexCase{"black", QColor(Qt::black), QStringLiteral("#000000")},
                      ToHexCase{"justBelowHalf", QColor(127, 128, 1), QStringLiteral("#7f8001")},
                      // QColor keeps 16-bit components: 0.5 is held as 32768/65535, a hair above
                      // one half, so it lands on 80 rather than 7f.
                      ToHexCase{"halfFraction", QColor::fromRgbF(0.5f, 0.5f, 0.5f), QStringLiteral("#808080")},
                      ToHexCase{"alphaIgnored", QColor(0x12, 0x34, 0x56, 0), QStringLiteral("#123456")},
                      ToHexCase{"otherColourSpace", QColor::fromHsv(120, 255, 255), QStringLiteral("#00ff00")},
                      ToHexCase{"invalid", QColor(), QString()}),
    [](const ::testing::TestParamInfo<ToHexCase>& info) { return std::string(info.param.name); });

struct FromHexCase
{
    const char* text;
    QColor expected;
};

void PrintTo(const FromHexCase& c, std::ostream* os)
{
    *os << '"' << c.text << '"';
}

class ColorFromHex : public ::testing::TestWithParam<FromHexCase> {};

TEST_P(ColorFromHex, ReadsOpaqueColour)
{
    const QColor color = Hex::colorFromHexadecimalValue(QString::fromLatin1(GetParam().text));
    EXPECT_EQ(color.rgba(), GetParam().expected.rgba()) << color.name(QColor::HexArgb).toStdString();
    EXPECT_EQ(color.alpha(), 255);
}

// The digits are read as one number whose lowest byte is blue: "#ff" gives blue 255, and "12g456"
// stops at the g with 0x12. Eight digits lose their top byte, so "#80ff0000" is opaque red, and
// nine digits give white.
INSTANTIATE_TEST_SUITE_P(Cases, ColorFromHex,
                         ::testing::Values(FromHexCase{"#00FF00", QColor(0, 255, 0)},
                                           FromHexCase{"00ff00", QColor(0, 255, 0)},
                                           FromHexCase{"zz", QColor(0, 0, 0)},
                                           FromHexCase{"", QColor(0, 0, 0)},
                                           FromHexCase{"#", QColor(0, 0, 0)},
                                           FromHexCase{"##ff0000", QColor(0, 0, 0)},
                                           FromHexCase{"#ff", QColor(0, 0, 255)},
                                           FromHexCase{"12g456", QColor(0, 0, 0x12)},
                                           FromHexCase{"#80ff0000", QColor(255, 0, 0)},
                                           FromHexCase{"#123456789", QColor(255, 255, 255)}));

TEST(ColorHex, RoundTripsEveryComponentValue)
{
    for (int v = 0; v < 256; ++v) {
        // Because 7 is odd, v * 7 modulo 256 also takes each value from 0 to 255 once, so all
        // three components cover their full range. For v = 37 the colour is (37, 218, 3), written
        // "#25da03".
        const QColor color(v, 255 - v, (v * 7) % 256);
        const QString text = Hex::hexadecimalValue(color);
        EXPECT_EQ(text, color.name()) << v;
        EXPECT_EQ(Hex::colorFromHexadecimalValue(text), color) << v;
        EXPECT_EQ(Hex::colorFromHexadecimalValue(text.toUpper()), color) << v;
    }
}

} // namespace
