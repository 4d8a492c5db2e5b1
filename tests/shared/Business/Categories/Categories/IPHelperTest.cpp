/*
 * Checks the test for dotted IPv4 addresses, first with a table of chosen texts and then with
 * 200000 random ones. The random texts are judged by a small separate implementation of the same
 * rule, so the two must be changed together when the rule changes.
 */
#include "NSStringIPHelper.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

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

// Random texts of address characters against a second reading of the rule.
TEST(IPHelper, RandomTextsAgreeWithTheRule)
{
    const auto reference = [](const QString& text) {
        if (text.size() > 15)
            return false;
        const QStringList parts = text.split(QLatin1Char('.'));
        if (parts.size() != 4)
            return false;
        return std::all_of(parts.begin(), parts.end(), [](const QString& part) {
            // Comparing with '0' and '9' rejects digits of other scripts, which QChar::isDigit
            // would accept.
            for (QChar c : part)
                if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                    return false;
            return part.isEmpty() || part.toLongLong() <= 255; // at most 15 digits: no overflow
        });
    };
    // The repeated dots make four of the twenty characters a dot, so that texts with exactly four
    // parts turn up often enough.
    const QString alphabet = QStringLiteral("0123456789....25 -x\u0661");
    // The fixed seed gives the same texts on each run, so a failure can be repeated.
    std::mt19937 random(52);
    int addresses = 0;
    for (int i = 0; i < 200000; ++i) {
        QString text;
        // Lengths run from 0 to 17, past the limit of 15.
        const int length = int(random() % 18);
        for (int j = 0; j < length; ++j)
            text += alphabet.at(qsizetype(random() % alphabet.size()));
        const bool expected = reference(text);
        addresses += expected;
        ASSERT_EQ(IPHelper::isIPV4(text), expected) << text.toStdString();
    }
    EXPECT_GT(addresses, 100) << "the texts reach the accepting side too";
}
