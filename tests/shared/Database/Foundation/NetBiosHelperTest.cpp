/*
 * Covers turning a NetBIOS name into an address, from parsing the lookup program's output to the
 * retries around it. The parser is checked on fixed text; the other tests install a fake lookup
 * script and read its call log, which gains one line per run, to see how often the program was
 * started.
 */
#include "FoundationTestSupport.h"
#include "VTNetBiosHelper.h"

#include <QElapsedTimer>

TEST(VTNetBiosHelper, ReadsOnlyAnswerLines)
{
    struct Case
    {
        const char* output;
        const char* address;
    };
    const Case cases[] = {
        {"querying fs1 on 192.168.1.255\n192.168.1.20 fs1<00>\n", "192.168.1.20"},
        {"querying fs1 on 192.168.1.255\nname_query failed to find name fs1\n", ""},
        {"querying fs1 on 192.168.1.255\n192.168.1.20 fs1<00>\n192.168.1.21 fs1<20>\n", "192.168.1.21"},
        {"", ""},
        {"10.1.2.3\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        EXPECT_EQ(VTNetBiosHelper::addressFromLookupOutput(QString::fromUtf8(c.output)), QString::fromUtf8(c.address));
    }
}

TEST(VTNetBiosHelper, ShortCutsAndRefusals)
{
    FakeNetBiosLookup lookup("echo '10.0.0.9 x<00>'");
    EXPECT_TRUE(VTNetBiosHelper::IPAddressFromNetbios(QString()).isNull());
    EXPECT_EQ(VTNetBiosHelper::IPAddressFromNetbios(QStringLiteral("LocalHost")), QStringLiteral("127.0.0.1"));
    // A leading dash would be read as an option of the lookup program.
    EXPECT_TRUE(VTNetBiosHelper::IPAddressFromNetbios(QStringLiteral("-R")).isNull());
    // None of the three calls above may start the program; the call log shows that they were
    // settled beforehand.
    EXPECT_TRUE(lookup.callLog().isEmpty());
    EXPECT_EQ(VTNetBiosHelper::IPAddressFromNetbios(QStringLiteral("x")), QStringLiteral("10.0.0.9"));
    EXPECT_EQ(lookup.callLog(), QStringLiteral("x\n"));
}

TEST(VTNetBiosHelper, FailedLookupIsTriedSixTimesAndGivesNull)
{
    FakeNetBiosLookup lookup("echo \"querying $1 on 10.0.0.255\"; echo \"name_query failed to find name $1\"");
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(VTNetBiosHelper::IPAddressFromNetbios(QStringLiteral("ghost")).isNull());
    EXPECT_EQ(lookup.callLog().count(QLatin1Char('\n')), 6);
    // Six tries have five pauses of 250 ms between them, 1250 ms in all; 50 ms of slack makes the
    // bound 1200.
    EXPECT_GE(clock.elapsed(), 5 * 250 - 50);
}

TEST(VTNetBiosHelper, ALookupFromALaterAttemptRunsOnlyTheTriesLeft)
{
    FakeNetBiosLookup lookup("echo \"name_query failed to find name $1\"");
    // The second argument counts the tries already used: starting at 4 of 6 leaves two runs, and
    // starting at 6 leaves none, so the log stays at two lines.
    EXPECT_TRUE(VTNetBiosHelper::IPAddressFromNetbios(QStringLiteral("ghost"), 4).isNull());
    EXPECT_EQ(lookup.callLog().count(QLatin1Char('\n')), 2);
    EXPECT_TRUE(VTNetBiosHelper::IPAddressFromNetbios(QStringLiteral("ghost"), 6).isNull());
    EXPECT_EQ(lookup.callLog().count(QLatin1Char('\n')), 2) << "no tries left";
}
