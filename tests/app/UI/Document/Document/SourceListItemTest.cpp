/*
 * Checks a tree item of a source list: its badge, icon, description and attached data, and the
 * ways it can get children. Children are handed over ready, built together by one function when
 * first asked for, or built singly from a list of data objects. With both kinds of maker the count
 * is known before anything is built, and counters raised inside the lambdas show how often
 * building really happened.
 */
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
    // Zero is a real count, while -1 means no badge, so hasBadge() must not treat 0 as absent.
    item.setBadgeValue(0);
    EXPECT_TRUE(item.hasBadge());

    // QPixmap needs a QGuiApplication, so the test program must have created one by now.
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::red);
    const auto section = SourceListItem::itemWithTitle(QStringLiteral("Tables"), QStringLiteral("Tables"), QIcon(pixmap));
    EXPECT_TRUE(section->hasIcon());
    // The address differs from run to run, so just the text on either side of it is compared.
    EXPECT_TRUE(section->description().startsWith(QStringLiteral("<SourceListItem: 0x")));
    EXPECT_TRUE(section->description().endsWith(QStringLiteral(" | identifier = Tables | title = Tables >")));
}

TEST(SourceListItemTest, ChildrenAreAValueAndDataIsShared)
{
    SourceListItem item;
    QList<std::shared_ptr<SourceListItem>> children{std::make_shared<SourceListItem>()};
    item.setChildren(children);
    // The local list now holds two items, but the item keeps the one it was given.
    children.append(std::make_shared<SourceListItem>());
    EXPECT_EQ(item.children().size(), 1);
    EXPECT_TRUE(item.hasChildren());

    auto table = std::make_shared<SQLiteTable>();
    table->setName(QStringLiteral("Orders"));
    item.setData(table);
    EXPECT_EQ(std::dynamic_pointer_cast<SQLiteTable>(item.data()), table);
}

TEST(SourceListItemTest, ChildrenToMakeAreCountedWithoutMakingAndMadeOnceWhenFirstAskedFor)
{
    int madeTimes = 0;
    const auto twoChildrenTitledAfter = [&madeTimes](const QString& title) {
        // The title is captured by copy because the maker runs after the outer call has returned;
        // the counter is captured by reference and must outlive the item.
        return [&madeTimes, title] {
            ++madeTimes;
            return QList<std::shared_ptr<SourceListItem>>{
                SourceListItem::itemWithTitle(title + QStringLiteral(".a"), QStringLiteral("a")),
                SourceListItem::itemWithTitle(title + QStringLiteral(".b"), QStringLiteral("b"))};
        };
    };
    const auto item = SourceListItem::itemWithTitle(QStringLiteral("Orders"), QStringLiteral("Orders"));
    item->setChildrenMaker(2, twoChildrenTitledAfter(item->title()));
    EXPECT_TRUE(item->hasChildrenToMake());
    EXPECT_EQ(item->childCount(), 2);
    EXPECT_TRUE(item->hasChildren());
    EXPECT_EQ(madeTimes, 0);

    const auto first = item->children();
    ASSERT_EQ(first.size(), 2);
    EXPECT_EQ(first.at(1)->title(), "Orders.b");
    EXPECT_FALSE(item->hasChildrenToMake());
    // Shared pointers compare by address, so equal titles on rebuilt items would not pass.
    EXPECT_EQ(item->children(), first) << "the same items every time";
    EXPECT_EQ(madeTimes, 1);

    // Children set later replace the maker.
    item->setChildrenMaker(2, twoChildrenTitledAfter(item->title()));
    item->setChildren({});
    EXPECT_FALSE(item->hasChildren());
    EXPECT_TRUE(item->children().isEmpty());
    EXPECT_EQ(madeTimes, 1);
}

TEST(SourceListItemTest, ChildrenMadeOneByOneAreCountedAndKnownByTheirDataUntilEachIsAskedFor)
{
    QList<std::shared_ptr<SQLNameForQueryObject>> data;
    for (const char* name : {"Customers", "Orders", "Products"}) {
        auto table = std::make_shared<SQLiteTable>();
        table->setName(QString::fromLatin1(name));
        data << table;
    }
    int made = 0;
    const auto section = SourceListItem::itemWithTitle(QStringLiteral("Tables"), QStringLiteral("Tables"));
    const quint64 generation = section->childrenGeneration();
    section->setChildrenOneByOne(data, [&made](const std::shared_ptr<SQLNameForQueryObject>& represented) {
        ++made;
        // The unchecked cast holds because the loop above put nothing but SQLiteTable objects into
        // the list.
        const auto table = std::static_pointer_cast<SQLiteTable>(represented);
        auto item = SourceListItem::itemWithTitle(table->name(), table->name());
        item->setData(table);
        return item;
    });
    EXPECT_NE(section->childrenGeneration(), generation);
    EXPECT_EQ(section->childCount(), 3);
    EXPECT_TRUE(section->hasChildrenToMake());
    EXPECT_EQ(section->childData(1), data.at(1));
    // madeChildAt() looks without building, so it gives null until childAt() has built that row.
    EXPECT_EQ(section->madeChildAt(1), nullptr);
    EXPECT_EQ(made, 0);

    const std::shared_ptr<SourceListItem> orders = section->childAt(1);
    EXPECT_EQ(orders->title(), "Orders");
    EXPECT_EQ(section->childAt(1), orders) << "made once";
    EXPECT_EQ(section->madeChildAt(1), orders);
    EXPECT_EQ(section->madeChildAt(0), nullptr);
    EXPECT_EQ(made, 1);

    // All of them at once: the one made stays, the others are made.
    const QList<std::shared_ptr<SourceListItem>> all = section->children();
    ASSERT_EQ(all.size(), 3);
    EXPECT_EQ(all.at(1), orders);
    EXPECT_EQ(all.at(2)->title(), "Products");
    EXPECT_FALSE(section->hasChildrenToMake());
    // One from childAt(1) plus two from children() gives 3; building Orders again would give 4.
    EXPECT_EQ(made, 3);
    EXPECT_EQ(section->childData(0), data.at(0));

    // Read after the children are built, so the difference below comes from setChildren() alone,
    // even with an empty list.
    const quint64 filled = section->childrenGeneration();
    section->setChildren({});
    EXPECT_NE(section->childrenGeneration(), filled);
    EXPECT_EQ(section->childCount(), 0);
}
