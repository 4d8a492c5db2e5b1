// A stored statement kept one byte a character comes back exactly as it was given.
#include "SQLiteCompactText.h"

#include <gtest/gtest.h>

#include <random>

TEST(CompactTextTest, EveryTextComesBackExactly)
{
    const QList<QPair<const char*, QString>> cases{
        {"null", QString()},
        {"empty", QString(QLatin1String(""))},
        {"ASCII", QStringLiteral("CREATE TABLE t (a)")},
        {"Latin-1", QString::fromUtf8("CREATE TABLE café (prix)")},
        {"beyond Latin-1", QString::fromUtf8("CREATE TABLE 表 (列 TEXT) -- €")},
        {"a lone surrogate", QStringLiteral("a") + QChar(0xd800) + QStringLiteral("b")},
    };
    for (const auto& [what, text] : cases) {
        SCOPED_TRACE(what);
        const SQLiteCompactText compact(text);
        EXPECT_EQ(compact.toString(), text);
        // Qt's == holds a null and an empty QString equal, so the line above would pass if one
        // came back as the other; this one tells them apart.
        EXPECT_EQ(compact.toString().isNull(), text.isNull());
        EXPECT_EQ(compact.isEmpty(), text.isEmpty());
    }
}

TEST(CompactTextTest, RandomTextsComeBackExactly)
{
    // The fixed seed gives the same texts on each run with the same standard library, so a failing
    // round can be repeated.
    std::mt19937 random(62);
    // Mostly ASCII, some Latin-1, some beyond, some surrogate halves on their own.
    std::uniform_int_distribution<int> kind(0, 9);
    std::uniform_int_distribution<int> length(0, 300);
    for (int round = 0; round < 2000; ++round) {
        QString text;
        const int size = length(random);
        for (int i = 0; i < size; ++i) {
            const int k = kind(random);
            // Draws 0 to 5 give ASCII, 6 and 7 the rest of Latin-1, 8 a unit beyond it and 9 half
            // a surrogate pair. Eight in ten units fit one byte, so a text of 10 units stays
            // within Latin-1 about once in nine times (0.8^10 = 0.107), and longer ones hardly
            // ever.
            const char16_t unit = k < 6   ? char16_t(std::uniform_int_distribution<int>(0, 0x7f)(random))
                                  : k < 8 ? char16_t(std::uniform_int_distribution<int>(0x80, 0xff)(random))
                                  : k < 9 ? char16_t(std::uniform_int_distribution<int>(0x100, 0xd7ff)(random))
                                          : char16_t(std::uniform_int_distribution<int>(0xd800, 0xdfff)(random));
            text.append(QChar(unit));
        }
        const SQLiteCompactText compact(text);
        ASSERT_EQ(compact.toString(), text) << "round " << round;
    }
}
