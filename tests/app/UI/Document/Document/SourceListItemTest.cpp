#include "SQLiteTable.h"
#include "SourceListItem.h"

#include <QPixmap>

#include <gtest/gtest.h>

TEST(SourceListItemTest, ANewItemHasNothingAndABadgeOfZeroCounts)
{
    SourceListItem item;
    EXPECT_FALSE(item.hasBadge());
    EXPECT_FALSE(item.hasChildren());
    EXPECT_FALSE(item.hasIcon());
    EXPECT_EQ(item.badgeValue(), -1);
    EXPECT_EQ(item.data(), nullptr);
    item.setBadgeValue(0);
    EXPECT_TRUE(item.hasBadge());

    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::red);
    const auto section = SourceListItem::itemWithTitle(QStringLiteral("Tables"), QStringLiteral("Tables"), QIcon(pixmap));
    EXPECT_TRUE(section->hasIcon());
    EXPECT_TRUE(section->description().startsWith(QStringLiteral("<SourceListItem: 0x")));
    EXPECT_TRUE(section->description().endsWith(QStringLiteral(" | identifier = Tables | title = Tables >")));
}

TEST(SourceListItemTest, ChildrenAreAValueAndDataIsShared)
{
    SourceListItem item;
    QList<std::shared_ptr<SourceListItem>> children{std::make_shared<SourceListItem>()};
    item.setChildren(children);
    children.append(std::make_shared<SourceListItem>());
    EXPECT_EQ(item.children().size(), 1);
    EXPECT_TRUE(item.hasChildren());

    auto table = std::make_shared<SQLiteTable>();
    table->setName(QStringLiteral("Orders"));
    item.setData(table);
    EXPECT_EQ(std::dynamic_pointer_cast<SQLiteTable>(item.data()), table);
}
