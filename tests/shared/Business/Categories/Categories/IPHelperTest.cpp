#include "NSStringIPHelper.h"

#include <gtest/gtest.h>

TEST(IPHelper, DottedFourPartAddresses)
{
    struct Case
    {
        const char16_t* text;
        bool isAddress;
    };
    const Case cases[] = {
        {u"192.168.1.20", true},
        {u"0.0.0.0", true},
        {u"255.255.255.255", true},
        {u"1..2.3", true}, // an empty part counts as 0
        {u"...", true},
        {u"256.1.1.1", false},
        {u"1.2.3", false},
        {u"1.2.3.4.5", false},
        {u"1.2.3.-4", false},
        {u"1.2.3.a", false},
        {u" 1.2.3.4", false},
        {u"001.002.003.004", true},
        {u"0001.2.3.4", true},
        {u"0001.0002.0003.4", false}, // longer than "255.255.255.255"
        {u"\u0661.2.3.4", false},  // digits of another script
        {u"", false},
        {u"localhost", false},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(IPHelper::isIPV4(text), c.isAddress);
    }
}
