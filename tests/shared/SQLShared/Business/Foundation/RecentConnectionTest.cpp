/*
 * Checks that clearing the recent connections is passed on to each registered connection class,
 * and that the large icon has its expected size.
 */
#include "SQLRecentConnection.h"
#include "SQLRecentConnectionClass.h"

#include <gtest/gtest.h>

namespace {
class CountingKind : public SQLRecentConnectionClass
{
public:
    // Mutable because the overridden method is const and still has to count its calls.
    mutable int removals = 0;
    void removeAllRecentConnections() const override { ++removals; }
};
} // namespace

TEST(SQLRecentConnection, RemoveAllReachesEveryRegisteredKind)
{
    SQLRecentConnection::removeAllRecentConnections(); // nothing registered: nothing happens
    auto first = std::make_shared<CountingKind>();
    auto second = std::make_shared<CountingKind>();
    SQLRecentConnection::registerConnectionClass(first);
    SQLRecentConnection::registerConnectionClass(second);
    SQLRecentConnection::removeAllRecentConnections();
    EXPECT_EQ(first->removals, 1);
    EXPECT_EQ(second->removals, 1);
    // The registry is static and outlives the test, so both entries are taken out again, by raw
    // pointer. The call that follows must leave the count at 1.
    SQLRecentConnection::unregisterConnectionClass(first.get());
    SQLRecentConnection::unregisterConnectionClass(second.get());
    SQLRecentConnection::removeAllRecentConnections();
    EXPECT_EQ(first->removals, 1);
}

TEST(SQLRecentConnection, LargeIconIsTheApplicationIconAt256)
{
    const QIcon icon = SQLRecentConnection::iconLarge();
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.availableSizes().value(0), QSize(256, 256));
    EXPECT_EQ(CountingKind().iconLarge().availableSizes().value(0), QSize(256, 256));
}
