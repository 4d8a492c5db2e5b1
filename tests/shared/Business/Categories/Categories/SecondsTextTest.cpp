/*
 * Checks how a number of seconds is written as elapsed time, with and without milliseconds. Each
 * case passes through the one parameterised test, which compares the complete text.
 */
#include "NSStringVeltrano.h"

#include <gtest/gtest.h>

namespace {

struct SecondsCase
{
    double seconds;
    bool includeMillaseconds;
    const char* expected;
};

void PrintTo(const SecondsCase& c, std::ostream* os)
{
    *os << c.seconds << (c.includeMillaseconds ? " with ms" : "");
}

class StringFromSeconds : public ::testing::TestWithParam<SecondsCase> {};

TEST_P(StringFromSeconds, WritesElapsedTime)
{
    EXPECT_EQ(Veltrano::stringFromSeconds(GetParam().seconds, GetParam().includeMillaseconds),
              QString::fromLatin1(GetParam().expected));
}

// The sign is dropped, and fractions are cut off unless milliseconds are written, which happens
// only up to 60 seconds: 60 gives "60.000 seconds" but 60.5 gives "1 minutes, 0 seconds". Singular
// words appear only when the hour count is the largest unit, so 90061 = 86400 + 3600 + 61 reads "1
// days, 1 hours, 1 minutes, 1 seconds". 5.0625 is exact in binary, a true tie that goes to the
// even digit, 5.062.
INSTANTIATE_TEST_SUITE_P(
    Cases, StringFromSeconds,
    ::testing::Values(SecondsCase{3661, false, "1 hour, 1 minute, 1 second"},
                      SecondsCase{7322, false, "2 hours, 2 minutes, 2 seconds"},
                      SecondsCase{90061, false, "1 days, 1 hours, 1 minutes, 1 seconds"},
                      SecondsCase{61, false, "1 minutes, 1 seconds"},
                      SecondsCase{60, true, "60.000 seconds"},
                      SecondsCase{60, false, "60 seconds"},
                      SecondsCase{-5, false, "5 seconds"},
                      SecondsCase{-5.25, true, "5.250 seconds"},
                      SecondsCase{5.0625, true, "5.062 seconds"},
                      SecondsCase{5.25, true, "5.250 seconds"},
                      SecondsCase{0, true, "0.000 seconds"},
                      SecondsCase{0.999, false, "0 seconds"},
                      SecondsCase{60.5, true, "1 minutes, 0 seconds"},
                      SecondsCase{3661.75, true, "1 hour, 1 minute, 1 second"},
                      SecondsCase{3600, false, "1 hour, 0 minutes, 0 seconds"},
                      SecondsCase{86400, false, "1 days, 0 hours, 0 minutes, 0 seconds"},
                      SecondsCase{-90061, false, "1 days, 1 hours, 1 minutes, 1 seconds"}));

} // namespace
