// The tree's entries on their own: the base row, children, cleanup, images and the
// ready-made menu items with their shared context helper.

#include "DatabaseTreeContextHelper.h"
#include "DatabaseTreeEntryProtocol.h"
#include "DatabaseTreeViewController.h"
#include "StaticQueryLoader.h"
#include "TestEngineConnectionDetails.h"
#include "VTDatabaseTreeEntry.h"

#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

namespace {

// Counts the helpers it hands out.
class HelperSource : public DatabaseTreeEntryProtocol
{
public:
    void toggleTreeNodeExpanded(VTDatabaseTreeEntry*) override { ++toggles; }
    void databaseTreeEntryDidBeginLoading(VTDatabaseTreeEntry*) override {}
    void databaseTreeEntryDidFinishLoading(VTDatabaseTreeEntry*) override {}
    // A new helper comes from each call, so the counter tells how often an entry asked. An entry
    // that keeps its helper leaves it at 1. The null controller is enough here because the tests
    // compare helpers and read item data but trigger no item.
    std::unique_ptr<DatabaseTreeContextHelper> databaseTreeContextHelperForEntry(VTDatabaseTreeEntry*) override
    {
        ++made;
        return std::make_unique<DatabaseTreeContextHelper>(nullptr);
    }
    int made = 0;
    int toggles = 0;
};

// Entries are held by shared pointer because parents and child lists take them that way.
std::shared_ptr<VTDatabaseTreeEntry> entryNamed(const QString& name)
{
    auto entry = std::make_shared<VTDatabaseTreeEntry>();
    entry->setDisplayName(name);
    return entry;
}

} // namespace

// An entry with no delegate, details or children must still answer each of these calls. Both the
// plain and the forced load return false, meaning that no load was started and no finish is to be
// waited for.
TEST(TreeEntry, BaseEntryIsAPlainDataRowWithoutMenuOrLoading)
{
    VTDatabaseTreeEntry entry;
    entry.setDisplayName(QStringLiteral("t1"));
    EXPECT_EQ(entry.tableCellIdentifier(), QStringLiteral("DataCell"));
    EXPECT_EQ(entry.tableCellHeight(), 19);
    EXPECT_FALSE(entry.prepareCell(nullptr));
    EXPECT_EQ(entry.menu(), nullptr);
    EXPECT_FALSE(entry.loadEntriesAsync(false));
    EXPECT_FALSE(entry.loadEntriesAsync(true));
    EXPECT_FALSE(entry.hasChildEntries());
    EXPECT_EQ(entry.dragDropString(), QStringLiteral("t1"));
    EXPECT_EQ(entry.dragDropEntry(), nullptr);
}

// Removal goes by identity: taking a out of {a, b, a} leaves {b}, because both places hold the
// same entry.
TEST(TreeEntry, RemoveChildDropsEveryOccurrenceAndLeavesTheListOfANonChild)
{
    auto parent = entryNamed(QStringLiteral("db"));
    auto a = entryNamed(QStringLiteral("a"));
    auto b = entryNamed(QStringLiteral("b"));
    parent->setChildEntries({a, b, a});
    // QList shares its buffer between copies, so an unchanged data address shows that the list was
    // neither rewritten nor detached, which an equal size could not show.
    const auto* before = parent->childEntries().constData();
    VTDatabaseTreeEntry stranger;
    parent->removeChild(&stranger);
    EXPECT_EQ(parent->childEntries().constData(), before) << "a non-child leaves the same list";
    parent->removeChild(a.get());
    ASSERT_EQ(parent->childEntries().size(), 1);
    EXPECT_EQ(parent->childEntries().first(), b);
}

// The links up and down are set separately, so the test builds both for server, db, t and c before
// cleaning up.
TEST(TreeEntry, CleanupClearsEveryParentAndKeepsTheChildren)
{
    auto root = entryNamed(QStringLiteral("server"));
    auto database = entryNamed(QStringLiteral("db"));
    auto table = entryNamed(QStringLiteral("t"));
    auto column = entryNamed(QStringLiteral("c"));
    database->setParent(root);
    table->setParent(database);
    column->setParent(table);
    root->setChildEntries({database});
    database->setChildEntries({table});
    table->setChildEntries({column});
    // Called in the middle of the chain: the call reaches down through t to c and clears their
    // parents too, while the server above keeps db in its list.
    database->cleanup();
    EXPECT_EQ(database->parent(), nullptr);
    EXPECT_EQ(table->parent(), nullptr);
    EXPECT_EQ(column->parent(), nullptr);
    EXPECT_EQ(database->childEntries().size(), 1);
    EXPECT_EQ(table->childEntries().size(), 1);
    EXPECT_EQ(root->childEntries().size(), 1) << "the entry above is not touched";
}

// The same unknown name is looked up three times: null at first, found once an icon is registered,
// and null again after an empty icon replaces it.
TEST(TreeEntry, ImagesComeFromTheRegistryThenTheResources)
{
    EXPECT_FALSE(VTDatabaseTreeEntry::databaseTreeImageNamed(QStringLiteral("DatabaseTree-Database")).isNull());
    EXPECT_FALSE(VTDatabaseTreeEntry::databaseTreeImageNamed(QStringLiteral("VTOutlineViewContextDropdown")).isNull());
    EXPECT_TRUE(VTDatabaseTreeEntry::databaseTreeImageNamed(QStringLiteral("NoSuchImage")).isNull());
    QPixmap red(4, 4);
    red.fill(Qt::red);
    VTDatabaseTreeEntry::registerImageNamed(QStringLiteral("NoSuchImage"), QIcon(red));
    EXPECT_FALSE(VTDatabaseTreeEntry::databaseTreeImageNamed(QStringLiteral("NoSuchImage")).isNull());
    // Registration is static and would outlast this test, so the empty icon also puts the name
    // back to its first state.
    VTDatabaseTreeEntry::registerImageNamed(QStringLiteral("NoSuchImage"), QIcon());
    EXPECT_TRUE(VTDatabaseTreeEntry::databaseTreeImageNamed(QStringLiteral("NoSuchImage")).isNull());
}

// The order of the steps is the point: the helper is asked for before the connection details are
// set, then after. Until then the delegate is not even called, and an item made early has no
// target.
TEST(TreeEntry, ItemsOfOneEntryShareOneHelperMadeOnceDetailsAreSet)
{
    HelperSource source;
    auto entry = entryNamed(QStringLiteral("t"));
    entry->setDelegate(&source);
    EXPECT_EQ(entry->contextHelper(), nullptr) << "no details yet";
    EXPECT_EQ(source.made, 0);

    QMenu menu;
    QAction* early = entry->refreshMenuItem(&menu);
    EXPECT_EQ(VTDatabaseTreeEntry::targetOfItem(early), nullptr);

    entry->setDatabaseConnectionDetails(std::make_shared<TestEngineConnectionDetails>());
    QAction* refresh = entry->refreshMenuItem(&menu);
    QAction* disconnect = entry->disconnectMenuItem(&menu);
    QAction* newQuery = entry->newQueryMenuItem(&menu);
    QAction* import = entry->importMenuItem(&menu);
    const auto loader = std::make_shared<StaticQueryLoader>(QStringLiteral("SELECT 1"));
    QAction* script = entry->createScriptToOptionsMenu(QStringLiteral("SELECT"), loader, &menu);

    // Five kinds of item were made since the details arrived, yet the delegate was asked once. The
    // entry keeps the helper and gives it to the items as their target.
    EXPECT_EQ(source.made, 1);
    ASSERT_NE(VTDatabaseTreeEntry::targetOfItem(refresh), nullptr);
    EXPECT_EQ(VTDatabaseTreeEntry::targetOfItem(refresh), VTDatabaseTreeEntry::targetOfItem(disconnect));
    EXPECT_EQ(VTDatabaseTreeEntry::targetOfItem(refresh), entry->contextHelper());

    EXPECT_EQ(refresh->text(), QStringLiteral("Refresh"));
    EXPECT_EQ(DatabaseTreeContextHelper::representedEntry(refresh), entry);
    EXPECT_EQ(disconnect->text(), QStringLiteral("Disconnect"));
    EXPECT_EQ(DatabaseTreeContextHelper::representedEntry(disconnect), entry);
    EXPECT_EQ(newQuery->text(), QStringLiteral("New query"));
    // An unset QVariant would also read as an empty string, so the stored type is checked as well.
    EXPECT_EQ(newQuery->data().typeId(), QMetaType::QString);
    EXPECT_TRUE(DatabaseTreeContextHelper::representedQuery(newQuery).isEmpty());

    EXPECT_EQ(import->text(), QStringLiteral("Import"));
    ASSERT_NE(import->menu(), nullptr);
    ASSERT_EQ(import->menu()->actions().size(), 1);
    QAction* fromCSV = import->menu()->actions().first();
    EXPECT_EQ(fromCSV->text(), QStringLiteral("From CSV"));
    EXPECT_EQ(DatabaseTreeContextHelper::representedEntry(fromCSV), entry);

    EXPECT_EQ(script->text(), QStringLiteral("SELECT"));
    ASSERT_NE(script->menu(), nullptr);
    const QList<QAction*> items = script->menu()->actions();
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[0]->text(), QStringLiteral("New query window"));
    EXPECT_TRUE(items[1]->isSeparator());
    EXPECT_EQ(items[2]->text(), QStringLiteral("File"));
    EXPECT_EQ(items[3]->text(), QStringLiteral("Clipboard"));
    // The separator at index 1 is skipped, as it stands for no command and carries no loader.
    for (QAction* item : {items[0], items[2], items[3]}) {
        EXPECT_EQ(DatabaseTreeContextHelper::representedLoader(item), loader);
        EXPECT_EQ(VTDatabaseTreeEntry::targetOfItem(item), entry->contextHelper());
    }
}

// The entry has no children in either half, so it is the flag, not the child list, that decides
// whether a double click reaches the delegate.
TEST(TreeEntry, DoubleClickTogglesOnlyAnEntryThatCanHaveChildren)
{
    HelperSource source;
    VTDatabaseTreeEntry leaf;
    leaf.setDelegate(&source);
    leaf.onDoubleClicked();
    EXPECT_EQ(source.toggles, 0);
    leaf.setCanHaveChildren(true);
    leaf.onDoubleClicked();
    EXPECT_EQ(source.toggles, 1);
}
