/*
 * Checks how favourite queries are turned into text and back, and how that text is kept in the
 * keychain. The archive format is tested in memory; the fixture then saves and loads through the
 * real Secret Service and skips when there is none.
 */
#include "TestSupport.h"
#include "VTFavoriteQuery.h"
#include "VTKeychainStringStore.h"

#include <gtest/gtest.h>

TEST(VTFavoriteQuery, ArchiveRoundTripsAndIsBase64InLinesOf64)
{
    QList<VTFavoriteQuery> list;
    // The second entry has non-ASCII letters in its name and a null query, the two things the
    // encoding could lose.
    list << VTFavoriteQuery(QStringLiteral("Top customers"), QStringLiteral("SELECT * FROM customers LIMIT 10;"))
         << VTFavoriteQuery(QStringLiteral("ünïcode ✓"), QString());
    const QString text = VTFavoriteQuery::archive(list);
    for (const QString& line : text.split(QStringLiteral("\r\n")))
        EXPECT_LE(line.size(), 64);
    // The line break separates lines and does not end the last one.
    EXPECT_FALSE(text.endsWith(QStringLiteral("\r\n")));
    bool ok = false;
    const auto back = VTFavoriteQuery::unarchive(text, &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(back.size(), 2);
    EXPECT_EQ(back[0].favoriteName(), QStringLiteral("Top customers"));
    EXPECT_EQ(back[0].favoriteQuerySQL(), QStringLiteral("SELECT * FROM customers LIMIT 10;"));
    EXPECT_EQ(back[1].favoriteName(), QStringLiteral("ünïcode ✓"));
    // Null has to stay null; an empty string would not pass.
    EXPECT_TRUE(back[1].favoriteQuerySQL().isNull());
    EXPECT_EQ(back[0].description(), QStringLiteral("Top customers - SELECT * FROM customers LIMIT 10;"));

    // ok is still true from the successful call above, so the failure has to reset it.
    VTFavoriteQuery::unarchive(QStringLiteral("not an archive"), &ok);
    EXPECT_FALSE(ok);
}

class FavoriteKeychainTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Skipping in SetUp() keeps the test body from running, so the keychain is not touched
        // without a service.
        if (!TestSupport::secretServiceAvailable())
            GTEST_SKIP() << "no Secret Service on the session bus (run the tests through ./test.sh)";
    }
};

TEST_F(FavoriteKeychainTest, RoundTripThroughTheKeychainAndEmptyListKeepsTheItem)
{
    VTFavoriteQuery::saveFavorites({VTFavoriteQuery(QStringLiteral("q1"), QStringLiteral("SELECT 1"))});
    auto all = VTFavoriteQuery::allFavorites();
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all[0].favoriteQuerySQL(), QStringLiteral("SELECT 1"));

    // Saving replaces the whole stored list, so an empty list clears the favourites.
    VTFavoriteQuery::saveFavorites({});
    EXPECT_TRUE(VTFavoriteQuery::allFavorites().isEmpty());
    VTError error;
    const QString stored = VTKeychainStringStore().stringForKey(VTFavoriteQuery::KeychainKey, &error);
    EXPECT_FALSE(stored.isEmpty()) << "an empty list is stored as an empty archive, not removed";
    bool ok = false;
    EXPECT_TRUE(VTFavoriteQuery::unarchive(stored, &ok).isEmpty());
    EXPECT_TRUE(ok);
}
