/*
 * Runs printf-like patterns through the formatter and compares the text. The table feeds
 * VTFormat::format() with variants, and the last test goes through vtFormat(), which takes plain
 * C++ values.
 */
#include "VTFormat.h"

#include <gtest/gtest.h>

struct FormatCase
{
    const char* pattern;
    QVariantList arguments;
    const char* expected;
};

// googletest finds this by argument lookup and prints the pattern for a failing case instead of
// the struct's raw bytes.
void PrintTo(const FormatCase& c, std::ostream* os)
{
    *os << c.pattern;
}

class VTFormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(VTFormatTest, RendersLikePrintf)
{
    const FormatCase& c = GetParam();
    EXPECT_EQ(VTFormat::format(QString::fromUtf8(c.pattern), c.arguments), QString::fromUtf8(c.expected));
}

// A null variant prints as "<null>", but an absent argument prints nothing, which leaves two
// spaces in "missing  argument". Cases are named by index because test names cannot hold the
// patterns' punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, VTFormatTest,
    ::testing::Values(
        FormatCase{"You must override %@ in a subclass", {QStringLiteral("connect:")},
                   "You must override connect: in a subclass"},
        FormatCase{"%0.2fms", {350.0}, "350.00ms"},
        FormatCase{"%0.2fs", {1.0}, "1.00s"},
        FormatCase{" (Line %ld)", {qint64(42)}, " (Line 42)"},
        FormatCase{"%lu rows", {quint64(7)}, "7 rows"},
        FormatCase{"100%% of %d", {3}, "100% of 3"},
        FormatCase{"%02d:%02d", {5, 7}, "05:07"},
        FormatCase{"%@ and %@", {QVariant(), QStringLiteral("x")}, "<null> and x"},
        FormatCase{"missing %@ argument", {}, "missing  argument"},
        FormatCase{"%s-%5s|%-3d|", {QStringLiteral("a"), QStringLiteral("b"), 1}, "a-    b|1  |"},
        FormatCase{"%x %X", {255, 255}, "ff FF"}),
    [](const ::testing::TestParamInfo<FormatCase>& info) { return "case" + std::to_string(info.index); });

TEST(VTFormatTemplate, AcceptsPlainCppValues)
{
    // The literal, the double and the long are passed as they are, without being wrapped in
    // variants by the caller.
    EXPECT_EQ(vtFormat("%@ took %0.2f seconds (%ld)", "load", 1.5, 3L), QStringLiteral("load took 1.50 seconds (3)"));
    EXPECT_EQ(vtFormat("%@", QStringLiteral("ünï")), QStringLiteral("ünï"));
}
