/*
 * Checks a set of small text and list helpers: integer and email tests, trimming of plain and
 * coloured text, a walk over characters with their neighbours, counting, searching and reversing.
 * Most fixed inputs sit in case tables that feed one parameterised test each, while the walk is
 * recorded into a list of calls that can be compared as a whole. The tests are independent except
 * for the first, which watches a log message tied to state that lasts for the whole process.
 */
#include "NSArrayCaseInsensitiveIndexing.h"
#include "NSAttributedStringZQTrim.h"
#include "NSMutableArrayReverse.h"
#include "NSStringCharacterCounting.h"
#include "NSStringDiacriticInsensitive.h"
#include "NSStringEmailValidation.h"
#include "NSStringFastEnumeration.h"
#include "NSStringTrimmingAdditions.h"
#include "NSStringisNumber.h"
#include "VTLogHelper.h"
#include "VTRange.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Keeps the messages in order of arrival so that a test can look at them after the calls that
// caused them.
class CollectingLogDelegate : public VTLogHelperDelegate
{
public:
    void logMessage(VTLogHelper&, const QString& message) override { messages << message; }
    QStringList messages;
};

// Kept first in this file: the digit set is built on the first integer test of the
// process, and that build is announced in the log.
TEST(IsIntegerDigitSet, IsAnnouncedAtMostOnce)
{
    // The delegate lives on this test's stack while the log helper is shared by the process, so it
    // has to be taken out again before the test returns. The checks in between are EXPECTs, which
    // do not leave the function early and skip that step.
    CollectingLogDelegate delegate;
    VTLogHelper::sharedInstance().setDelegate(&delegate);
    EXPECT_TRUE(isNumber::isInteger(QStringLiteral("1")));
    EXPECT_FALSE(isNumber::isInteger(QStringLiteral("x")));
    VTLogHelper::sharedInstance().setDelegate(nullptr);
    // The list may be empty: if an integer test already ran in this process, the message went out
    // before the delegate was set.
    EXPECT_LE(delegate.messages.size(), 1);
    for (const QString& message : delegate.messages)
        EXPECT_EQ(message, QStringLiteral("_IsNumber +initialize\n"));
}

// Serves both the integer and the email suite, which each pair a text with a yes or no.
struct TextCase
{
    QString text;
    bool expected;
};

void PrintTo(const TextCase& c, std::ostream* os)
{
    *os << '"' << c.text.toStdString() << '"';
}

class IsInteger : public ::testing::TestWithParam<TextCase> {};

TEST_P(IsInteger, AcceptsOnlyDecimalDigits)
{
    EXPECT_EQ(isNumber::isInteger(GetParam().text), GetParam().expected);
}

// Empty text counts as an integer, so callers that need a number must check for emptiness
// themselves. The double-struck zero takes two UTF-16 units, so it passes only if the text is read
// by code points and not unit by unit.
INSTANTIATE_TEST_SUITE_P(Cases, IsInteger,
                         ::testing::Values(TextCase{QString(), true},
                                           TextCase{QStringLiteral("80"), true},
                                           TextCase{QStringLiteral("8 0"), false},
                                           TextCase{QStringLiteral("-1"), false},
                                           TextCase{QStringLiteral("1.5"), false},
                                           TextCase{QStringLiteral("\u0663\u0664"), true},   // Arabic-Indic digits
                                           TextCase{QStringLiteral("\U0001D7D8"), true},     // double-struck zero
                                           TextCase{QStringLiteral("\u00B2"), false},        // superscript two
                                           TextCase{QStringLiteral("\u216B"), false}));      // Roman numeral twelve

class IsValidEmail : public ::testing::TestWithParam<TextCase> {};

TEST_P(IsValidEmail, MatchesWholeAddress)
{
    EXPECT_EQ(EmailValidation::isValidEmail(GetParam().text), GetParam().expected);
}

// The whole text has to match, so one trailing space is enough to fail. Two dots in a row are
// accepted only inside a quoted local part, and a bracketed IPv4 address has its number range
// checked, which rules out 256.
INSTANTIATE_TEST_SUITE_P(Cases, IsValidEmail,
                         ::testing::Values(TextCase{QStringLiteral("john.doe@example.com"), true},
                                           TextCase{QStringLiteral("JOHN.DOE@EXAMPLE.COM"), true},
                                           TextCase{QStringLiteral("a+b!#$%&'*/=?^_`{|}~-@x-y.org"), true},
                                           TextCase{QStringLiteral("\"john..doe\"@example.com"), true},
                                           TextCase{QStringLiteral("\"a\\\"b\"@example.com"), true},
                                           TextCase{QStringLiteral("user@[192.168.0.255]"), true},
                                           TextCase{QStringLiteral("user@[IPv6:2001:db8::1]"), true},
                                           TextCase{QStringLiteral("user@[256.1.1.1]"), false},
                                           TextCase{QStringLiteral("user@localhost"), false},
                                           TextCase{QStringLiteral("a..b@example.com"), false},
                                           TextCase{QStringLiteral("@example.com"), false},
                                           TextCase{QStringLiteral("user@-example.com"), false},
                                           TextCase{QStringLiteral("user@example.com "), false},
                                           TextCase{QString(), false}));

struct TrimCase
{
    const char* name;
    QString text;
    QString leading;
    QString trailing;
};

void PrintTo(const TrimCase& c, std::ostream* os)
{
    *os << c.name;
}

class Trimming : public ::testing::TestWithParam<TrimCase> {};

// Both functions get the same input, and each must leave the opposite end alone.
TEST_P(Trimming, RemovesRunOfMembers)
{
    const VTCharacterSet& set = VTCharacterSet::whitespace();
    EXPECT_EQ(TrimmingAdditions::stringByTrimmingLeadingCharactersInSet(GetParam().text, set), GetParam().leading);
    EXPECT_EQ(TrimmingAdditions::stringByTrimmingTrailingCharactersInSet(GetParam().text, set), GetParam().trailing);
}

// Tab and no-break space belong to the whitespace set but newline does not, so a text that starts
// and ends with newlines comes back unchanged even though spaces follow them.
INSTANTIATE_TEST_SUITE_P(
    Cases, Trimming,
    ::testing::Values(
        TrimCase{"bothEnds", QStringLiteral(" \ta b\t "), QStringLiteral("a b\t "), QStringLiteral(" \ta b")},
        TrimCase{"onlyMembers", QStringLiteral("   "), QString(), QString()},
        TrimCase{"empty", QString(), QString(), QString()},
        TrimCase{"noMembers", QStringLiteral("ab"), QStringLiteral("ab"), QStringLiteral("ab")},
        TrimCase{"newlineIsNotWhitespace", QStringLiteral("\n a \n"), QStringLiteral("\n a \n"),
                 QStringLiteral("\n a \n")},
        TrimCase{"noBreakSpace", QStringLiteral("\u00A0x\u00A0"), QStringLiteral("x\u00A0"), QStringLiteral("\u00A0x")}),
    [](const ::testing::TestParamInfo<TrimCase>& info) { return std::string(info.param.name); });

TEST(TrimmingSets, TakesAnySet)
{
    // Members are removed in whatever order they come: from the front of ["a"] both the bracket
    // and the quote go, and the a ends the run.
    const VTCharacterSet quotes = VTCharacterSet::characters(u"\"[]");
    EXPECT_EQ(TrimmingAdditions::stringByTrimmingLeadingCharactersInSet(QStringLiteral("[\"a\"]"), quotes),
              QStringLiteral("a\"]"));
    EXPECT_EQ(TrimmingAdditions::stringByTrimmingTrailingCharactersInSet(QStringLiteral("[\"a\"]"), quotes),
              QStringLiteral("[\"a"));
}

struct AttributedTrimCase
{
    const char* name;
    QString text;
    QString expected;
};

void PrintTo(const AttributedTrimCase& c, std::ostream* os)
{
    *os << c.name;
}

class AttributedTrimming : public ::testing::TestWithParam<AttributedTrimCase> {};

TEST_P(AttributedTrimming, KeepsTextBetweenFirstAndLastNonMemberWithColour)
{
    // The error factory supplies text with a red foreground, which gives the test an attribute
    // that trimming could lose.
    const VTAttributedString trimmed = ZQTrim::attributedStringByTrimming(
        VTAttributedString::error(GetParam().text), VTCharacterSet::whitespace());
    EXPECT_EQ(trimmed.string, GetParam().expected);
    EXPECT_EQ(trimmed.foregroundColor, QColor(Qt::red));
}

// Text made up only of members comes back whole here, whereas the plain trimming functions above
// return an empty string for it.
INSTANTIATE_TEST_SUITE_P(
    Cases, AttributedTrimming,
    ::testing::Values(AttributedTrimCase{"letterInSpaces", QStringLiteral("  a  "), QStringLiteral("a")},
                      AttributedTrimCase{"onlySpacesComeBackWhole", QStringLiteral("   "), QStringLiteral("   ")},
                      AttributedTrimCase{"empty", QString(), QString()},
                      AttributedTrimCase{"innerSpacesKept", QStringLiteral("\t a b \t"), QStringLiteral("a b")}),
    [](const ::testing::TestParamInfo<AttributedTrimCase>& info) { return std::string(info.param.name); });

// One recorded call of the enumeration block. A neighbour that does not exist, before the first or
// after the last character, is 0.
struct Call
{
    char16_t previous;
    char16_t current;
    char16_t next;
    qsizetype index;
    // The vector comparisons in the tests below rely on this operator.
    friend bool operator==(const Call&, const Call&) = default;
};

void PrintTo(const Call& c, std::ostream* os)
{
    *os << '(' << int(c.previous) << ", " << int(c.current) << ", " << int(c.next) << ", " << c.index << ')';
}

// Runs the enumeration and returns its calls in order. The default stopAt of -1 matches no index,
// so the walk then reaches the end of the text.
std::vector<Call> enumerate(const QString& text, qsizetype stopAt = -1)
{
    std::vector<Call> calls;
    FastEnumeration::enumerateCharactersWithBlock(text, [&](char16_t p, char16_t c, char16_t n, qsizetype i, bool& stop) {
        calls.push_back({p, c, n, i});
        // The call is recorded before the flag is set, so the stopping call itself is part of the
        // result.
        if (i == stopAt)
            stop = true;
    });
    return calls;
}

TEST(EnumerateCharacters, PassesNeighboursAndIndex)
{
    EXPECT_EQ(enumerate(QStringLiteral("ab")), (std::vector<Call>{{0, u'a', u'b', 0}, {u'a', u'b', 0, 1}}));
    EXPECT_EQ(enumerate(QStringLiteral("x")), (std::vector<Call>{{0, u'x', 0, 0}}));
    EXPECT_TRUE(enumerate(QString()).empty());
}

TEST(EnumerateCharacters, WalksUtf16UnitsAcrossLongTexts)
{
    // The emoji takes two UTF-16 units, so the text has 3 + 2 + 1 + 25 = 31 units, with the
    // surrogate pair at indexes 3 and 4.
    const QString text = QStringLiteral("-- \U0001F600\n") + QString(25, QLatin1Char('q'));
    const std::vector<Call> calls = enumerate(text);
    // This must be an ASSERT, because the loop and the checks after it index into the calls.
    ASSERT_EQ(calls.size(), size_t(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const Call expected{i > 0 ? text[i - 1].unicode() : char16_t(0), text[i].unicode(),
                            i + 1 < text.size() ? text[i + 1].unicode() : char16_t(0), i};
        EXPECT_EQ(calls[size_t(i)], expected) << i;
    }
    EXPECT_EQ(calls[3].current, char16_t(0xD83D));
    EXPECT_EQ(calls[4].current, char16_t(0xDE00));
}

TEST(EnumerateCharacters, StopFlagEndsAfterCurrentCall)
{
    // Stopping at index 1 leaves the calls for 0 and 1, two in all.
    EXPECT_EQ(enumerate(QStringLiteral("abcd"), 1).size(), 2u);
    EXPECT_EQ(enumerate(QStringLiteral("abcd"), 0).size(), 1u);
}

TEST(InstancesOfCharacter, CountsUtf16Units)
{
    EXPECT_EQ(CharacterCounting::instancesOfCharacter(u"a\nb\n\nc", u'\n'), 3);
    EXPECT_EQ(CharacterCounting::instancesOfCharacter(u"", u'\n'), 0);
    EXPECT_EQ(CharacterCounting::instancesOfCharacter(u"aAa", u'a'), 2);
    // Both emoji begin with the same high surrogate, so a single unit of a pair can be counted on
    // its own.
    EXPECT_EQ(CharacterCounting::instancesOfCharacter(u"\U0001F600\U0001F600", char16_t(0xD83D)), 2);
}

TEST(IndexOfCaseInsensitiveString, FindsFirstEqualIgnoringCase)
{
    // Two entries differ only in case, so the search for "BeTa" shows that the first match wins.
    // "alph" shows that entries are compared whole and not by prefix.
    const QStringList list{QStringLiteral("Alpha"), QStringLiteral("beta"), QStringLiteral("BETA")};
    EXPECT_EQ(CaseInsensitiveIndexing::indexOfCaseInsensitiveString(list, QStringLiteral("BeTa")), 1);
    EXPECT_EQ(CaseInsensitiveIndexing::indexOfCaseInsensitiveString(list, QStringLiteral("alpha")), 0);
    EXPECT_EQ(CaseInsensitiveIndexing::indexOfCaseInsensitiveString(list, QStringLiteral("alph")), VTNotFound);
    EXPECT_EQ(CaseInsensitiveIndexing::indexOfCaseInsensitiveString({}, QStringLiteral("a")), VTNotFound);
}

TEST(Reverse, ReversesInPlace)
{
    // Even and odd lengths are both here, since an odd list has a middle element that must stay in
    // place.
    const std::vector<std::pair<QList<int>, QList<int>>> cases{
        {{}, {}}, {{1}, {1}}, {{1, 2}, {2, 1}}, {{1, 2, 3}, {3, 2, 1}}, {{1, 2, 3, 4}, {4, 3, 2, 1}}};
    for (const auto& [input, expected] : cases) {
        QList<int> list = input;
        Reverse::reverse(list);
        EXPECT_EQ(list, expected);
    }
}

} // namespace

TEST(DiacriticInsensitive, ContainsIgnoringCaseAndAccents)
{
    const struct
    {
        const char* text;
        const char* search;
        bool contained;
    } cases[] = {
        {"SELECT * FROM caf\u00e9", "CAFE", true},
        {"select 1", "SELECT", true},
        {"Cre\u0301me", "cr\u00e8me", true}, // combining accent against a precomposed one
        {"STRASSE", "stra", true},
        {"na\u00efve", "naive", true},
        {"abc", "abd", false},
        {"abc", "", false},
        {"", "a", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DiacriticInsensitive::containsString(QString::fromUtf8(c.text), QString::fromUtf8(c.search)),
                  c.contained)
            << c.text << " / " << c.search;
    // Folding lowers the case as well as removing accents, so folded text is suited to comparing
    // and not to display.
    EXPECT_EQ(DiacriticInsensitive::foldedString(QStringLiteral("\u00c9t\u00e9")), QStringLiteral("ete"));
}
