/*
 * Checks the two textual forms of a byte array: a dump with offset, hex and character columns,
 * sixteen bytes to a line, and a plain run of hex digits. The layout cases compare whole dumps,
 * and the later tests pin the column width and the offsets of long data.
 */
#include "NSDataHexDump.h"

#include <gtest/gtest.h>

namespace {

struct DumpCase
{
    const char* name;
    QByteArray data;
    QString expected;
};

void PrintTo(const DumpCase& c, std::ostream* os)
{
    *os << c.name;
}

// Builds the expected text of a line with fewer than sixteen bytes. Padding the hex part to 50
// characters keeps the character column where a full line has it.
QString line(const char* offset, const char* hex, const char* characters)
{
    return QStringLiteral("[%1]   %2  %3\n")
        .arg(QLatin1String(offset), QString::fromLatin1(hex).leftJustified(50), QLatin1String(characters));
}

QByteArray twentyBytes()
{
    // The length is passed because the data holds a zero byte, which would otherwise end it. The
    // literal is split after \x2E since the letters that follow are hex digits and would join the
    // escape.
    return QByteArray("ABCDEFGH\x20\x2E" "abcd01" "\x00\xFF" "zZ", 20);
}

class HexDumpLayout : public ::testing::TestWithParam<DumpCase> {};

TEST_P(HexDumpLayout, LinesUpColumns)
{
    EXPECT_EQ(HexDump::hexdump(GetParam().data), GetParam().expected);
}

// The gap after the eighth byte is written even when no ninth follows, hence the trailing spaces
// in "eightBytes". Space, punctuation and bytes from 0x7F up appear as dots.
INSTANTIATE_TEST_SUITE_P(
    Cases, HexDumpLayout,
    ::testing::Values(
        DumpCase{"empty", QByteArray(), QString()},
        DumpCase{"twentyBytes", twentyBytes(),
                 QStringLiteral("[0000]   41 42 43 44 45 46 47 48   20 2E 61 62 63 64 30 31   ABCDEFGH ..abcd01\n")
                     + line("0010", "00 FF 7A 5A ", "..zZ")},
        DumpCase{"sixteenBytes", QByteArray("0123456789abcdef"),
                 QStringLiteral("[0000]   30 31 32 33 34 35 36 37   38 39 61 62 63 64 65 66   01234567 89abcdef\n")},
        DumpCase{"eightBytes", QByteArray("01234567"), line("0000", "30 31 32 33 34 35 36 37   ", "01234567 ")},
        DumpCase{"punctuationAndHighBytes", QByteArray("a-\x7F\x80~", 5), line("0000", "61 2D 7F 80 7E ", "a....")}),
    [](const ::testing::TestParamInfo<DumpCase>& info) { return std::string(info.param.name); });

TEST(HexDump, FullLineHexColumnIsFiftyCharacters)
{
    const QString dump = HexDump::hexdump(QByteArray(16, 'x'));
    const QString hexColumn = dump.mid(QStringLiteral("[0000]   ").size(), 50);
    EXPECT_EQ(hexColumn.size(), 50);
    // The prefix "[0000]   " takes 9 characters and the hex column 50: two groups of 8 * 3
    // characters with 2 spaces between them.
    EXPECT_EQ(dump.mid(9 + 50, 2), QStringLiteral("  "));
    EXPECT_TRUE(hexColumn.endsWith(QStringLiteral("78 ")));
}

// Offsets past 0xffff keep every digit instead of repeating earlier, cut-off offsets.
TEST(HexDump, LongOffsetsKeepAllDigits)
{
    const QString dump = HexDump::hexdump(QByteArray(0x10000 + 20, '\0'));
    const QStringList lines = dump.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // 0x10000 bytes fill 0x1000 lines, and the 20 left over need one full line and one of four
    // bytes. Line n starts at offset n * 16, so index 0x1000 is the first with five digits.
    ASSERT_EQ(lines.size(), 0x1000 + 2);
    EXPECT_TRUE(lines[0xfff].startsWith(QStringLiteral("[fff0]   ")));
    EXPECT_TRUE(lines[0x1000].startsWith(QStringLiteral("[10000]   ")));
    EXPECT_TRUE(lines[0x1001].startsWith(QStringLiteral("[10010]   00 00 00 00 ")));
}

struct HexvalCase
{
    QByteArray data;
    const char* expected;
};

void PrintTo(const HexvalCase& c, std::ostream* os)
{
    *os << c.expected;
}

class Hexval : public ::testing::TestWithParam<HexvalCase> {};

TEST_P(Hexval, WritesLowerCaseDigitsWithoutSeparators)
{
    EXPECT_EQ(HexDump::hexval(GetParam().data), QString::fromLatin1(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, Hexval,
                         ::testing::Values(HexvalCase{QByteArray(), ""},
                                           HexvalCase{QByteArray("\x00\xff\x0a\xAB", 4), "00ff0aab"},
                                           HexvalCase{QByteArray("SQL"), "53514c"}));

} // namespace
