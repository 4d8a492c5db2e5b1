// A stored statement kept one byte a character comes back exactly as it was given.
#include "SQLiteCompactText.h"

#include <gtest/gtest.h>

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
        EXPECT_EQ(compact.toString().isNull(), text.isNull());
        EXPECT_EQ(compact.isEmpty(), text.isEmpty());
    }
}
