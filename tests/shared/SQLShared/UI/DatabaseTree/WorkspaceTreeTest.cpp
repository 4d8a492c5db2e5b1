// The workspace's database tree over the test engine (databases are the files of the data
// folder) and over roots whose loading the test finishes by hand.

#include "AlertTestSupport.h"
#include "CSVImportFile.h"
#include "DatabaseConnectionPool.h"
#include "DatabaseTreeContextHelper.h"
#include "DatabaseTreeEntryServerRoot.h"
#include "DatabaseTreeModel.h"
#include "DatabaseTreeViewController.h"
#include "DatabaseTreeViewControllerDelegate.h"
#include "EventPump.h"
#include "ImportPanelCSVViewController.h"
#include "LogRecorder.h"
#include "ProgressWindowController.h"
#include "SQLiteConnection.h"
#include "SQLiteRowsAsText.h"
#include "ServerDetailsTableCellView.h"
#include "StaticQueryLoader.h"
#include "TableAddedRecorder.h"
#include "TestEngineConnectionDetails.h"
#include "TestEngineCreateTableWindowController.h"
#include "TestEngineDataFolder.h"
#include "TestEngineServerRoot.h"
#include "VTDatabaseClient.h"
#include "VTDatabaseNotificationTable.h"
#include "VTFilePanel.h"
#include "VTImportTableColumnMappingWindowController.h"
#include "VTOutlineView.h"
#include "VTViewColoredBackground.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

using TestSupport::pumpEvents;
using TestSupport::pumpUntil;

namespace {

// One request for a query tab as the tree's owner received it. The loader and the connection are
// reduced to text, so that expected requests can be written as plain values and compared field by
// field.
struct TabRequest
{
    QString query;
    QString description;
    bool execute;
};

// Stands in for the tree's owner and writes down what it is told, in order. The tests read the
// lists afterwards; the calls they do not look at have empty bodies.
class RecordingDelegate : public DatabaseTreeViewControllerDelegate
{
public:
    void selectedConnectionChanged(const std::shared_ptr<DatabaseConnectionDetails>& details) override
    {
        // A cleared selection arrives as null details and gets an entry of its own, so its place
        // between two selections can be checked.
        selections << (details ? details->description() : QStringLiteral("<none>"));
    }
    void openConnectionDialog() override {}
    void addNewQueryTabWithLoader(DatabaseTreeViewController*, const std::shared_ptr<VTQueryLoader>& loader,
                                  const std::shared_ptr<DatabaseConnectionDetails>& details, bool execute) override
    {
        // The text can be read at once from a StaticQueryLoader. Another kind of loader is noted
        // by a placeholder, which makes a comparison with real SQL fail visibly.
        const auto fixed = std::dynamic_pointer_cast<StaticQueryLoader>(loader);
        tabs.push_back({fixed ? fixed->resultQuery() : QStringLiteral("<loader>"), details->description(), execute});
    }
    void alterTableNamed(DatabaseTreeViewController*, const QString&, const QString&,
                         const std::shared_ptr<DatabaseConnectionDetails>&) override
    {
    }
    QStringList selections;
    std::vector<TabRequest> tabs;
};

// A server root whose load the test ends by hand.
class ManualRoot : public DatabaseTreeEntryServerRoot
{
public:
    // Refuses a load while one is running, and also when children are present unless the load is
    // forced. The counter therefore counts loads that started, not requests. The loading flag is
    // set before the delegate is told, so a listener that asks the entry already sees it loading.
    // The load then stays open until finish() is called.
    bool loadEntriesAsync(bool force) override
    {
        if (isLoadingAsync() || (hasChildEntries() && !force))
            return false;
        ++loads;
        setIsLoadingAsync(true);
        delegate()->databaseTreeEntryDidBeginLoading(this);
        return true;
    }
    // Ends the open load with one child for each name. The children are in place and the flag is
    // cleared before the delegate hears of it, so whoever redraws the row then reads the final
    // state. An empty list leaves the root without children, and a later load would start even
    // without force.
    void finish(const QStringList& names)
    {
        Entries children;
        for (const QString& name : names) {
            auto child = std::make_shared<VTDatabaseTreeEntry>();
            child->setDisplayName(name);
            // This needs the root to be owned by a shared pointer already, which
            // createRootDatabaseTreeNode() sees to.
            child->setParent(shared_from_this());
            child->setDelegate(delegate());
            child->setDatabaseConnectionDetails(databaseConnectionDetails());
            children << child;
        }
        setChildEntries(children);
        setIsLoadingAsync(false);
        delegate()->databaseTreeEntryDidFinishLoading(this);
    }
    // The one test that uses this root neither searches nor asks for database names, so both
    // answers are empty.
    std::shared_ptr<DatabaseTreeEntryServerRoot> copyWithSearchResults(const QString&) const override { return nullptr; }
    QStringList allDatabaseNames() const override { return {}; }
    int loads = 0;
};

// Connection details whose root is a ManualRoot. The copy is overridden to keep that class: a copy
// of the base type would lose the override that makes the root. Host and database are carried
// over, and other settings are not.
class ManualDetails : public TestEngineConnectionDetails
{
public:
    std::shared_ptr<DatabaseConnectionDetails> copy() const override
    {
        auto copy = std::make_shared<ManualDetails>();
        copy->setHost(host());
        copy->setDatabase(database());
        return copy;
    }
    std::shared_ptr<DatabaseTreeEntryServerRoot> createRootDatabaseTreeNode() const override
    {
        auto root = std::make_shared<ManualRoot>();
        // The tree asks for the root itself, so the test gets hold of it through this list.
        made.push_back(root);
        return root;
    }
    // Shared by all instances, because the root may come from a copy the test does not hold. It
    // also keeps the roots alive after the tree is gone, so SetUp empties it and index 0 belongs
    // to the running test.
    static inline std::vector<std::shared_ptr<ManualRoot>> made;
};

// Every row of `table` in rowid order, cells as text ("~" for NULL).
QList<QStringList> rowsOf(const QString& path, const QString& table)
{
    // Opens the database file directly, apart from the tree and its engine, so the tests see what
    // really reached the file. A file that cannot be opened gives an empty list, which fails
    // against the non-empty rows the tests expect.
    SQLiteConnection connection(path);
    QList<QStringList> rows;
    if (!connection.openReadOnly())
        return rows;
    rows = TestSupport::rowsAsText(connection, QStringLiteral("SELECT * FROM \"%1\" ORDER BY rowid").arg(table));
    connection.close();
    return rows;
}

// Whether a desktop notification would reach a service instead of the log.
bool notificationServiceRuns()
{
    // The bus interface is asked only once the connection is known to stand. While this returns
    // true, the tests leave out the check of the notice, because it would not be found in the log.
    QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.isConnected()
           && bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.Notifications")).value();
}

// Host and user show up in the description, for example "TestEngine ann@db1:0/shop.db", which
// several tests compare. Each call makes a new object, so a lookup that succeeds with it cannot
// rest on pointer identity.
std::shared_ptr<TestEngineConnectionDetails> engineDetails(const QString& host)
{
    auto details = std::make_shared<TestEngineConnectionDetails>();
    details->setHost(host);
    details->setUsername(QStringLiteral("ann"));
    return details;
}

class WorkspaceTreeTest : public ::testing::Test
{
protected:
    // The delegate is set before a root is added, so no report is missed. The window is sized and
    // shown, since rows need real geometry for clicks and hovering, and its object name lets a
    // test recognise the window handed to the open sheet.
    void SetUp() override
    {
        ManualDetails::made.clear();
        tree = std::make_unique<DatabaseTreeViewController>();
        tree->setDelegate(&delegate);
        window = std::make_unique<QWidget>();
        window->setObjectName(QStringLiteral("workspace"));
        tree->view()->setParent(window.get());
        tree->view()->resize(300, 500);
        window->resize(300, 500);
        window->show();
    }
    void TearDown() override
    {
        // The tree has to go first. Its view is a child of the window, and deleting the window
        // would delete the view while the controller still exists.
        tree.reset();
        window.reset();
    }

    VTOutlineView* outline() const { return tree->outlineView(); }
    // Lists the rows the outline shows at the moment, top to bottom. Entries under a closed row
    // are missing, so the tests read expansion from this list as well as order.
    QStringList rowNames() const
    {
        QStringList names;
        for (int row = 0; row < outline()->numberOfRows(); ++row)
            names << entryAt(row)->displayName();
        return names;
    }
    // Finds the first row of that name, or -1 when no such row is shown. When two servers list the
    // same database, the upper one is found.
    int rowOf(const QString& name) const { return int(rowNames().indexOf(name)); }
    std::shared_ptr<VTDatabaseTreeEntry> entryAt(int row) const
    {
        // The outline works with items and the model maps an item back to its entry, so the tests
        // get the shared pointer the tree itself uses.
        return tree->model()->sharedEntry(outline()->itemAtRow(row));
    }
    void select(const QString& name) { outline()->selectRowIndexes({rowOf(name)}, false); }
    // Runs the search at once instead of waiting for the pause after typing, which has a test of
    // its own.
    void search(const QString& text)
    {
        tree->searchField()->setText(text);
        tree->updateSearchResults();
    }
    // Connects a test-engine server and waits for its databases (and, with one database,
    // for its tables).
    std::shared_ptr<VTDatabaseTreeEntry> connectEngine(const QString& host)
    {
        // The data folder needs at least one database before this is called, because the wait ends
        // only when the root has children. A new root is added at the end, so last() is the one
        // just connected.
        tree->initializeWithConnectionDetails(engineDetails(host));
        const auto root = tree->databaseTreeEntries().last();
        EXPECT_TRUE(pumpUntil([&] { return root->hasChildEntries() && !root->isLoadingAsync(); }));
        // Gives follow-up work time to run after the load, such as the opening of a single
        // database. Tests that depend on its result still wait for the row they need.
        pumpEvents(50);
        return root;
    }
    // A right click at the given viewport point, reduced to the titles of the menu it brings up. A
    // refused menu gives a marker entry, so it cannot be taken for a menu without items.
    QStringList menuTitlesAt(const QPoint& point)
    {
        QContextMenuEvent event(QContextMenuEvent::Mouse, point, outline()->viewport()->mapToGlobal(point));
        QMenu* menu = tree->menuForEvent(&event);
        if (!menu)
            return {QStringLiteral("<no menu>")};
        QStringList titles;
        for (QAction* item : menu->actions())
            titles << item->text();
        return titles;
    }
    // Opens the menu of the named row as a right click at its centre and looks up one item. A
    // plain title finds a top-level item, and "SELECT/Clipboard" finds Clipboard in the submenu
    // SELECT. As the click also selects the row, later commands act on that row's connection. Null
    // means no menu or no such item.
    QAction* menuItem(const QString& row, const QString& title)
    {
        const QRect rect = outline()->visualRect(outline()->itemAtRow(rowOf(row)));
        QContextMenuEvent event(QContextMenuEvent::Mouse, rect.center(), outline()->viewport()->mapToGlobal(rect.center()));
        QMenu* menu = tree->menuForEvent(&event);
        if (!menu)
            return nullptr;
        for (QAction* item : menu->actions()) {
            if (item->text() == title)
                return item;
            if (item->menu())
                for (QAction* sub : item->menu()->actions())
                    if (item->text() + QLatin1Char('/') + sub->text() == title)
                        return sub;
        }
        return nullptr;
    }

    // What the open sheet of an import is asked, and the user's answer to it.
    struct OpenSheet
    {
        QString path;
        // Set as the index of the encoding box. The tests assign CSVImportFile values to it, so
        // the box must list its entries in the same order.
        int encoding = 0;
        bool firstRowContainsColumnNames = true;
        QStringList asked;
        bool offeredOptions = false;
    };
    void answerOpenSheetWith(OpenSheet* sheet)
    {
        // Replaces the file dialog by an immediate answer. The lambda keeps the pointer, so the
        // OpenSheet must live for as long as an import may be started with it.
        tree->setOpenFileChooser([sheet](QWidget* window, const QString& title, const QString& suffix,
                                         QWidget* accessory, std::function<void(const QString&)> done) {
            sheet->asked << title + QLatin1Char('|') + suffix + QLatin1Char('|') + window->objectName();
            // The options are set before the path is handed back, since the import goes on from
            // that call. Without the accessory view offeredOptions stays false, which a test can
            // check.
            if (auto* options = qobject_cast<ImportPanelCSVViewController*>(accessory)) {
                sheet->offeredOptions = true;
                options->exportCSVEncodingComboBox()->setCurrentIndex(sheet->encoding);
                options->csvFirstRowContainsColumnNames()->setChecked(sheet->firstRowContainsColumnNames);
            }
            done(sheet->path);
        });
    }
    // Writes the bytes exactly as given, so a test can also supply text that is not valid UTF-8.
    // An earlier file of that name is replaced, and the file is closed on return, before an import
    // reads it.
    QString writeCSV(const QString& name, const QByteArray& bytes)
    {
        const QString path = csvFolder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        return path;
    }
    // Chooses "Import" > "From CSV" on the row; the helper that runs it.
    DatabaseTreeContextHelper* importFromRow(const QString& row)
    {
        // The helper comes from the entry after the trigger, because the entry keeps the one its
        // menu items point to. Its sheets and progress are then followed through it.
        QAction* item = menuItem(row, QStringLiteral("Import/From CSV"));
        EXPECT_NE(item, nullptr);
        if (!item)
            return nullptr;
        item->trigger();
        return entryAt(rowOf(row))->contextHelper();
    }
    // The mapping sheet of the helper's import, once its tables have arrived.
    VTImportTableColumnMappingWindowController* mappingSheetOf(DatabaseTreeContextHelper* helper)
    {
        // The sheet is looked up again on each turn, as it appears only after the file has been
        // read. Being visible is not enough either: an enabled Import button is the sign that it
        // can be used. If the wait runs out, the last value seen is returned, which is null when
        // no sheet was made.
        VTImportTableColumnMappingWindowController* sheet = nullptr;
        pumpUntil([&] {
            sheet = helper->importTableColumnMappingWindowController();
            return sheet && sheet->isVisible() && sheet->importButton() && sheet->importButton()->isEnabled();
        });
        return sheet;
    }
    // The desktop notice of a finished import, as logged in place of a notification
    // service (none runs on the tests' private bus).
    QString importNotice(const LogRecorder& log)
    {
        // Takes what follows the first "Import successful - " in the log line, for example
        // "Successfully imported 3 records into people". It is empty if no such line arrives in
        // time.
        QString notice;
        pumpUntil([&] {
            const QStringList lines = log.messagesContaining(QStringLiteral("Import successful"));
            notice = lines.isEmpty() ? QString() : lines.first().section(QStringLiteral("Import successful - "), 1);
            return !notice.isEmpty();
        });
        return notice;
    }

    TestEngineDataFolder folder;
    QTemporaryDir csvFolder;
    // Declared before the tree, so it is destroyed after it and the tree's pointer to it stays
    // valid.
    RecordingDelegate delegate;
    std::unique_ptr<QWidget> window;
    std::unique_ptr<DatabaseTreeViewController> tree;
};

} // namespace

TEST_F(WorkspaceTreeTest, AddingARootExpandsItAndLoadsItsDatabasesInTheBackground)
{
    ASSERT_TRUE(folder.makeDatabase(QStringLiteral("shop.db"), QStringLiteral("CREATE TABLE orders(id INTEGER, total REAL);")));
    ASSERT_TRUE(folder.makeDatabase(QStringLiteral("staff.db"), QStringLiteral("CREATE TABLE people(name TEXT);")));
    const auto root = connectEngine(QStringLiteral("db1"));
    EXPECT_EQ(rowNames(), (QStringList{"db1", "shop.db", "staff.db"}));
    EXPECT_TRUE(root->expanded());
    // Adding the root and expanding it could each ask for the databases, but a single load is
    // started.
    EXPECT_EQ(dynamic_cast<TestEngineServerRoot*>(root.get())->loadsStarted(), 1);
    EXPECT_FALSE(tree->firstLoad());

    auto* cell = qobject_cast<ServerDetailsTableCellView*>(tree->cellViewForEntry(root.get()));
    ASSERT_NE(cell, nullptr) << "a server row uses the header cell";
    // The cell writes the host in capitals, while the entry's display name stays "db1", as the row
    // list above shows.
    EXPECT_EQ(cell->serverHostTextField()->text(), QStringLiteral("DB1"));
    EXPECT_EQ(tree->connectionDetailsForRootEntry()->description(), root->databaseConnectionDetails()->description());
    // Equal descriptions with different pointers: whoever changes the returned details does not
    // change the connection of the root.
    EXPECT_NE(tree->connectionDetailsForRootEntry(), root->databaseConnectionDetails()) << "a copy";

    // Expanding a database loads its tables; the tables carry their columns.
    outline()->expand(outline()->itemAtRow(rowOf(QStringLiteral("shop.db"))));
    ASSERT_TRUE(pumpUntil([&] { return rowNames().contains(QStringLiteral("orders")); }));
    outline()->expand(outline()->itemAtRow(rowOf(QStringLiteral("orders"))));
    // No wait is needed after opening orders, because its columns came with the tables. Staff.db
    // stays closed, so people is not listed.
    EXPECT_EQ(rowNames(), (QStringList{"db1", "shop.db", "orders", "id", "total", "staff.db"}));
    // Asked with newly made details, so the server is found by what the details say, not by the
    // object.
    EXPECT_EQ(tree->databasesForConnection(engineDetails(QStringLiteral("db1"))), (QStringList{"shop.db", "staff.db"}));
}

// With one database the tables appear although the test expands nothing. Both servers read the
// same folder, so the second root has the same single database, and a difference between them
// comes from being first in this tree.
TEST_F(WorkspaceTreeTest, TheFirstServerRootWithOneDatabaseOpensItOncePerTree)
{
    ASSERT_TRUE(folder.makeDatabase(QStringLiteral("only.db"), QStringLiteral("CREATE TABLE t(a);")));
    connectEngine(QStringLiteral("first"));
    ASSERT_TRUE(pumpUntil([&] { return rowNames().contains(QStringLiteral("t")); }));
    EXPECT_EQ(rowNames(), (QStringList{"first", "only.db", "t"}));

    connectEngine(QStringLiteral("second"));
    // Something that must not happen cannot be waited for, so the loop just runs long enough for
    // an unwanted opening to show.
    pumpEvents(100);
    EXPECT_EQ(rowNames(), (QStringList{"first", "only.db", "t", "second", "only.db"})) << "the second root's database stays closed";
    EXPECT_EQ(tree->databasesForConnection(engineDetails(QStringLiteral("first"))), (QStringList{"only.db"}));
}

// Uses the root that is loaded by hand, so the time between start and finish lasts as long as the
// test needs and both halves of the condition can be changed separately.
TEST_F(WorkspaceTreeTest, TheSpinnerTurnsOnlyWhileARowIsLoadingAndExpanded)
{
    auto details = std::make_shared<ManualDetails>();
    details->setHost(QStringLiteral("slow"));
    tree->initializeWithConnectionDetails(details);
    // The emptiness check comes first, so index 0 is not read before the tree has made its root.
    ASSERT_TRUE(pumpUntil([&] { return !ManualDetails::made.empty() && ManualDetails::made[0]->loads == 1; }));
    const auto root = ManualDetails::made[0];
    pumpEvents(20);
    EXPECT_TRUE(root->expanded());
    EXPECT_TRUE(DatabaseTreeViewController::isSpinnerShown(tree->cellViewForEntry(root.get())));

    // Collapsing does not end the load. The root is still loading here, so the missing spinner is
    // due to the closed row alone.
    outline()->collapse(outline()->itemAtRow(0));
    EXPECT_FALSE(DatabaseTreeViewController::isSpinnerShown(tree->cellViewForEntry(root.get())))
        << "collapsed while loading";
    outline()->expand(outline()->itemAtRow(0));
    EXPECT_TRUE(DatabaseTreeViewController::isSpinnerShown(tree->cellViewForEntry(root.get())));
    EXPECT_EQ(root->loads, 1) << "expanding again does not start a second load";

    root->finish({QStringLiteral("a"), QStringLiteral("b")});
    ASSERT_TRUE(pumpUntil([&] { return rowNames().size() == 3; }));
    EXPECT_FALSE(DatabaseTreeViewController::isSpinnerShown(tree->cellViewForEntry(root.get())));
    EXPECT_EQ(rowNames(), (QStringList{"slow", "a", "b"}));
    EXPECT_FALSE(tree->firstLoad());

    // Refresh collapses, reloads and, once loaded, opens the row again.
    tree->refreshDatabaseTreeItem(root);
    // The root has children by now, and ManualRoot turns down an unforced load in that state. A
    // count of 2 thus shows that refresh really loads again.
    EXPECT_EQ(root->loads, 2);
    pumpEvents(20);
    EXPECT_TRUE(root->expanded());
    root->finish({QStringLiteral("c")});
    // The new list replaces the old one: a and b are gone and c alone is left under the server.
    ASSERT_TRUE(pumpUntil([&] { return rowNames() == QStringList{"slow", "c"}; }));
}

TEST_F(WorkspaceTreeTest, SearchShowsOnlyMatchingCopiesAndAnEmptyTextRestoresTheTree)
{
    ASSERT_TRUE(folder.makeDatabase(QStringLiteral("shop.db"), QStringLiteral("CREATE TABLE orders(id, total); CREATE TABLE items(sku);")));
    ASSERT_TRUE(folder.makeDatabase(QStringLiteral("staff.db"), QStringLiteral("CREATE TABLE people(name);")));
    const auto root = connectEngine(QStringLiteral("db1"));
    // Both databases are loaded first, so that their tables are there to be searched. Rows move
    // down as tables arrive, so the row number is worked out anew on each look.
    for (const QString& database : {QStringLiteral("shop.db"), QStringLiteral("staff.db")}) {
        outline()->expand(outline()->itemAtRow(rowOf(database)));
        ASSERT_TRUE(pumpUntil([&] { return entryAt(rowOf(database))->hasChildEntries(); }));
    }
    pumpEvents(50);
    outline()->expand(outline()->itemAtRow(rowOf(QStringLiteral("orders"))));
    // Kept to compare with the tree after the search, including the columns under the opened
    // table.
    const QStringList full = rowNames();
    EXPECT_EQ(full, (QStringList{"db1", "shop.db", "items", "orders", "id", "total", "staff.db", "people"}));

    search(QStringLiteral("ORD"));
    EXPECT_TRUE(tree->searchEntries().has_value());
    // Case does not matter: "ORD" finds orders. Its database and server stay as the way to it,
    // while items and the whole of staff.db drop out. The columns of orders are not listed either,
    // although that row was open before.
    EXPECT_EQ(rowNames(), (QStringList{"db1", "shop.db", "orders"}));
    EXPECT_NE(entryAt(0), root) << "the rows are copies";

    search(QStringLiteral("nothing like it"));
    // A search without a hit and no search at all are different states: the first holds an empty
    // list and shows no rows, the second holds no value and shows the real tree.
    ASSERT_TRUE(tree->searchEntries().has_value());
    EXPECT_TRUE(tree->searchEntries()->isEmpty());
    EXPECT_EQ(outline()->numberOfRows(), 0);

    search(QString());
    EXPECT_FALSE(tree->searchEntries().has_value());
    EXPECT_EQ(rowNames(), full) << "every row open before is open again";
}

TEST_F(WorkspaceTreeTest, TypingSearchesOnceAfterAQuietMoment)
{
    ASSERT_TRUE(folder.makeDatabase(QStringLiteral("shop.db"), QStringLiteral("CREATE TABLE orders(id);")));
    connectEngine(QStringLiteral("db1"));
    // Three quick changes with no event loop between them, so a timer has no chance to fire before
    // the check that follows.
    for (const QString& text : {QStringLiteral("s"), QStringLiteral("st"), QStringLiteral("sta")}) {
        tree->searchField()->setText(text);
        tree->controlTextDidChange();
    }
    EXPECT_FALSE(tree->searchEntries().has_value()) << "nothing before the debounce fires";
    ASSERT_TRUE(pumpUntil([&] { return tree->searchEntries().has_value(); }));
    // The empty result tells which text was searched. The "s" alone would have matched shop.db and
    // orders, but "sta" matches nothing here, so the first search to run was for the last text.
    EXPECT_TRUE(tree->searchEntries()->isEmpty());
}

TEST_F(WorkspaceTreeTest, MenusFollowTheRowUnderTheClickAndNoneWhileASheetIsOpen)
{
    ASSERT_TRUE(folder.makeDatabase(QStringLiteral("shop.db")));
    ASSERT_TRUE(folder.makeDatabase(QStringLiteral("staff.db")));
    connectEngine(QStringLiteral("db1"));
    // A point below the last row lies on empty ground of the outline, where the menu of the tree
    // itself is expected rather than that of a row.
    const QRect last = outline()->visualRect(outline()->itemAtRow(outline()->numberOfRows() - 1));
    EXPECT_EQ(menuTitlesAt(QPoint(20, last.bottom() + 40)), QStringList{"Connect"});
    EXPECT_EQ(tree->lastContextMenu()->title(), QStringLiteral("Root"));

    const QRect server = outline()->visualRect(outline()->itemAtRow(0));
    EXPECT_EQ(menuTitlesAt(server.center()), (QStringList{"New query", "Refresh", "Disconnect"}));
    EXPECT_EQ(outline()->selectedRow(), 0) << "the clicked row is selected";

    // Same place as the mouse click before, but asked for from the keyboard: the reason of the
    // event decides, not its position.
    QContextMenuEvent keyboard(QContextMenuEvent::Keyboard, server.center(), outline()->viewport()->mapToGlobal(server.center()));
    EXPECT_EQ(tree->menuForEvent(&keyboard), nullptr);

    // A visible window-modal child of the workspace counts as an open sheet and blocks both menus.
    // Being a local, it is destroyed before TearDown deletes the window, which would otherwise try
    // to delete it as a child.
    QDialog sheet(window.get());
    sheet.setWindowModality(Qt::WindowModal);
    sheet.show();
    EXPECT_EQ(menuTitlesAt(server.center()), QStringList{"<no menu>"});
    EXPECT_EQ(menuTitlesAt(QPoint(20, last.bottom() + 40)), QStringList{"<no menu>"});
}

TEST_F(WorkspaceTreeTest, TheDropDownButtonShowsOnlyOnTheHoveredRow)
{
    ASSERT_TRUE(folder.makeDatabase(QStringLiteral("a.db")));
    ASSERT_TRUE(folder.makeDatabase(QStringLiteral("b.db")));
    const auto root = connectEngine(QStringLiteral("db1"));
    // The button is looked up through the row's present cell on each call, so no pointer to an
    // earlier cell is kept.
    auto button = [&](int row) {
        return tree->cellViewForEntry(entryAt(row).get())->findChild<QAbstractButton*>();
    };
    // Sends a mouse move straight to the viewport, without a button pressed. sendEvent returns
    // after it has been handled, so the buttons can be checked at once.
    auto hover = [&](int row) {
        const QPoint point = outline()->visualRect(outline()->itemAtRow(row)).center();
        QMouseEvent move(QEvent::MouseMove, point, outline()->viewport()->mapToGlobal(point), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(outline()->viewport(), &move);
    };
    for (int row = 0; row < 3; ++row) {
        ASSERT_NE(button(row), nullptr);
        // isVisibleTo looks at hiding between the button and the window, so the result does not
        // depend on whether the window itself is on screen.
        EXPECT_FALSE(button(row)->isVisibleTo(window.get()));
        // The object name of a button is its row number, "0" to "2" here.
        EXPECT_EQ(button(row)->objectName(), QString::number(row));
    }
    hover(1);
    EXPECT_TRUE(button(1)->isVisibleTo(window.get()));
    EXPECT_FALSE(button(0)->isVisibleTo(window.get()));
    // Moving on to row 2 must also hide the button of row 1, so that two are not shown together.
    hover(2);
    EXPECT_FALSE(button(1)->isVisibleTo(window.get()));
    EXPECT_TRUE(button(2)->isVisibleTo(window.get()));

    // The button opens the row's menu and selects the row.
    button(2)->click();
    EXPECT_EQ(outline()->selectedRow(), 2);
    ASSERT_NE(tree->lastContextMenu(), nullptr);
    EXPECT_EQ(tree->lastContextMenu()->actions().first()->text(), QStringLiteral("New query"));
    // The click leaves a real popup open, so it is closed before the fixture is taken down.
    tree->lastContextMenu()->hide();
    (void)root;
}

TEST_F(WorkspaceTreeTest, QueryCommandsHandALoaderToTheOwnerWithTheSelectedConnection)
{
    ASSERT_TRUE(folder.makeDatabase(QStringLiteral("shop.db"), QStringLiteral("CREATE TABLE orders(id);")));
    connectEngine(QStringLiteral("db1"));
    // The single database opens by itself, so its table can be awaited without expanding a row.
    ASSERT_TRUE(pumpUntil([&] { return rowNames().contains(QStringLiteral("orders")); }));

    // Fetching the item also selects the orders row. The two calls on the tree further down name
    // no connection and use that selection.
    QAction* newQuery = menuItem(QStringLiteral("orders"), QStringLiteral("New query"));
    ASSERT_NE(newQuery, nullptr);
    newQuery->trigger();
    QAction* window = menuItem(QStringLiteral("orders"), QStringLiteral("SELECT/New query window"));
    ASSERT_NE(window, nullptr);
    window->trigger();
    tree->executeQueryTab(QStringLiteral("SELECT 2"));
    tree->addAndExecuteQueryTabWithQueryLoader(std::make_shared<StaticQueryLoader>(QStringLiteral("SELECT 3")));

    // User, host, a port of 0 because none was set, and the database of the selected table, not
    // just the server.
    const QString shop = QStringLiteral("TestEngine ann@db1:0/shop.db");
    ASSERT_EQ(delegate.tabs.size(), 4u);
    // The menu commands open a tab without running it, whereas the two execute calls ask for the
    // query to be run. A plain new query arrives with empty text.
    const std::vector<TabRequest> expected = {{"", shop, false},
                                              {"SELECT * FROM \"orders\";", shop, false},
                                              {"SELECT 2", shop, true},
                                              {"SELECT 3", shop, true}};
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(delegate.tabs[i].query, expected[i].query);
        EXPECT_EQ(delegate.tabs[i].description, expected[i].description);
        EXPECT_EQ(delegate.tabs[i].execute, expected[i].execute);
    }

    // The tab count stays at 4, so the request is dropped without reaching the delegate.
    tree->deselectAll();
    tree->addQueryTab(QStringLiteral("SELECT 4"));
    EXPECT_EQ(delegate.tabs.size(), 4u) << "no selected row, no tab";
}

TEST_F(WorkspaceTreeTest, ExportsWriteTheSameTextToTheClipboardAndToAFile)
{
    ASSERT_TRUE(folder.makeDatabase(QStringLiteral("shop.db"), QStringLiteral("CREATE TABLE orders(id);")));
    connectEngine(QStringLiteral("db1"));
    ASSERT_TRUE(pumpUntil([&] { return rowNames().contains(QStringLiteral("orders")); }));
    QTemporaryDir out;
    const QString path = out.filePath(QStringLiteral("query.sql"));
    QStringList revealed;
    // The two callbacks replace the save dialog and the file manager. They refer to locals of this
    // test, so they may be called only while its body runs.
    tree->setSaveFileChooser([&](QWidget*, std::function<void(const QString&)> done) { done(path); });
    tree->setFileRevealer([&](const QString& file) { revealed << file; });

    // The clipboard belongs to the whole application and may hold text from before. Once it is
    // cleared, the first text to appear must come from this export.
    QGuiApplication::clipboard()->clear();
    menuItem(QStringLiteral("orders"), QStringLiteral("SELECT/Clipboard"))->trigger();
    ASSERT_TRUE(pumpUntil([] { return !QGuiApplication::clipboard()->text().isEmpty(); }));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("SELECT * FROM \"orders\";"));

    menuItem(QStringLiteral("orders"), QStringLiteral("SELECT/File"))->trigger();
    // The file is shown to the user after it has been written, so the reveal is the signal that it
    // can be read. The save command itself returns earlier.
    ASSERT_TRUE(pumpUntil([&] { return !revealed.isEmpty(); }));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), QGuiApplication::clipboard()->text());
    EXPECT_EQ(revealed, QStringList{path});

    // A cancelled save writes nothing and shows nothing.
    revealed.clear();
    // An empty path is how the chooser reports a cancelled dialog. Since nothing is expected, the
    // loop runs for a while before the list is checked.
    tree->setSaveFileChooser([&](QWidget*, std::function<void(const QString&)> done) { done(QString()); });
    menuItem(QStringLiteral("orders"), QStringLiteral("SELECT/File"))->trigger();
    pumpEvents(100);
    EXPECT_TRUE(revealed.isEmpty());
}

TEST_F(WorkspaceTreeTest, DragsCarryTheNamesJoinedByCommas)
{
    ASSERT_TRUE(folder.makeDatabase(QStringLiteral("shop.db"), QStringLiteral("CREATE TABLE a(x); CREATE TABLE b(y);")));
    connectEngine(QStringLiteral("db1"));
    ASSERT_TRUE(pumpUntil([&] { return rowNames().contains(QStringLiteral("b")); }));
    // mimeData() hands a new object to its caller, so the test has to own it.
    const std::unique_ptr<QMimeData> data(tree->model()->mimeData(
        {outline()->itemAtRow(rowOf(QStringLiteral("a"))), outline()->itemAtRow(rowOf(QStringLiteral("b")))}));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->text(), QStringLiteral("a,b"));
    // Dragging copies names out of the tree, and no move is offered that could take a row away.
    EXPECT_EQ(tree->model()->supportedDragActions(), Qt::CopyAction);
}

TEST_F(WorkspaceTreeTest, SelectionIsReportedPerConnectionAndAgainAfterAnEmptySelection)
{
    ASSERT_TRUE(folder.makeDatabase(QStringLiteral("a.db")));
    ASSERT_TRUE(folder.makeDatabase(QStringLiteral("b.db")));
    connectEngine(QStringLiteral("db1"));
    select(QStringLiteral("a.db"));
    select(QStringLiteral("a.db"));
    select(QStringLiteral("b.db"));
    tree->deselectAll();
    select(QStringLiteral("b.db"));
    EXPECT_EQ(delegate.selections, (QStringList{"TestEngine ann@db1:0/a.db", "TestEngine ann@db1:0/b.db", "<none>",
                                                "TestEngine ann@db1:0/b.db"}));
    // The flag on the entries follows the selection too: it is set on the chosen row and cleared
    // on the one left earlier.
    EXPECT_TRUE(entryAt(rowOf(QStringLiteral("b.db")))->isSelected());
    EXPECT_FALSE(entryAt(rowOf(QStringLiteral("a.db")))->isSelected());
}

TEST_F(WorkspaceTreeTest, DisconnectOnATableDropsItsServerAndThePoolsClients)
{
    ASSERT_TRUE(folder.makeDatabase(QStringLiteral("shop.db"), QStringLiteral("CREATE TABLE orders(id);")));
    connectEngine(QStringLiteral("one"));
    ASSERT_TRUE(pumpUntil([&] { return rowNames().contains(QStringLiteral("orders")); }));
    // A second server must survive the disconnect. Its database stays closed, because the opening
    // of a single database was used up by the first root, so "orders" names one row.
    connectEngine(QStringLiteral("two"));

    // A run leaves an idle client of the table's connection in the pool.
    const auto table = entryAt(rowOf(QStringLiteral("orders")));
    // Taken before the disconnect, as its description is needed afterwards to ask the pool about
    // the same connection.
    const auto connection = table->databaseConnectionDetails();
    VTError error;
    // Any statement would do: the aim is that the pool opens a client and gets it back idle.
    DatabaseConnectionPool::ExecuteQuery([](const std::shared_ptr<VTDatabaseClient>& client, VTError* e) {
        client->executeNonQuery(QStringLiteral("SELECT 1"), e);
    }, connection, &error);
    ASSERT_FALSE(error.isSet()) << error.localizedDescription().toStdString();
    ASSERT_EQ(DatabaseConnectionPool::idleClientCount(connection->description()), 1);

    tree->deselectAll();
    tree->disconnectFromServer();
    EXPECT_EQ(tree->databaseTreeEntries().size(), 2) << "no selection, nothing happens";

    // Holding the root here keeps it alive after the tree has let go of it, so its children can be
    // inspected below.
    const auto server = tree->databaseTreeEntries().first();
    // The table is selected, not the server, so the disconnect has to find its way up to the root.
    select(QStringLiteral("orders"));
    tree->disconnectFromServer();
    ASSERT_EQ(tree->databaseTreeEntries().size(), 1);
    EXPECT_EQ(tree->databaseTreeEntries().first()->displayName(), QStringLiteral("two"));
    EXPECT_EQ(rowNames().first(), QStringLiteral("two"));
    // The database has lost its link to the root, which shows that the entries were cleaned up and
    // not merely taken off the list.
    EXPECT_EQ(server->childEntries().first()->parent(), nullptr) << "cleaned up";
    // Not 0 but -1, so this is more than an idle client having been taken out: the pool no longer
    // keeps a count for this connection.
    EXPECT_EQ(DatabaseConnectionPool::idleClientCount(connection->description()), -1);
}

TEST_F(WorkspaceTreeTest, ImportingACSVFromATablesMenuAddsItsRowsThroughTheEngine)
{
    ASSERT_TRUE(folder.makeDatabase(QStringLiteral("shop.db"),
                                    QStringLiteral("CREATE TABLE people(name TEXT, age INTEGER); INSERT INTO people VALUES('kept', 1);")));
    connectEngine(QStringLiteral("db1"));
    ASSERT_TRUE(pumpUntil([&] { return rowNames().contains(QStringLiteral("people")); }));
    OpenSheet open;
    // Covers the name row, a "null" in lower case, a comma inside quotes and a line with one field
    // too few.
    open.path = writeCSV(QStringLiteral("people.csv"), "Name,Age\nAnn,30\nBob,null\n\"Lee, Jr\",41\nshort\n");
    answerOpenSheetWith(&open);
    // Created before the import starts, since it has to catch the messages written while the file
    // is read.
    LogRecorder log;

    DatabaseTreeContextHelper* helper = importFromRow(QStringLiteral("people"));
    ASSERT_NE(helper, nullptr);
    EXPECT_EQ(open.asked, QStringList{"Import from CSV|csv|workspace"});
    EXPECT_TRUE(open.offeredOptions) << "the reading options hang under the file list";
    VTImportTableColumnMappingWindowController* sheet = mappingSheetOf(helper);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->parentWidget(), window.get());
    // The menu was opened on a table, so that table is already chosen in the sheet.
    EXPECT_EQ(sheet->tablePopupButton()->currentText(), QStringLiteral("people")) << "the table of the menu";
    // The one-field row is dropped before the sheet counts.
    EXPECT_EQ(sheet->importTextField()->text(), QStringLiteral("Import 3 rows into: "));
    EXPECT_EQ(sheet->importColumns(), (QStringList{"Name", "Age"}));
    // Name and Age in the file meet name and age in the table, so upper and lower case make no
    // difference in the matching.
    EXPECT_EQ(sheet->mappedToColumns(), (VTImportTableColumnMappingWindowController::ColumnMapping{"name", "age"}));
    EXPECT_FALSE(sheet->canMapToColumnIndex());
    // The reader counts 5 rows: the name row, Ann, Bob, Lee and the short one. Without the names
    // and the short row 3 are left, which is the number the sheet and the next message give.
    EXPECT_EQ(log.messagesContaining(QStringLiteral("importFromCSV - CSV file has 5 rows.")).size(), 1);
    EXPECT_EQ(log.messagesContaining(QStringLiteral("Import data called. 3 rows. 2 columns.")).size(), 1);
    EXPECT_TRUE(log.events().contains(QStringLiteral("Import")));
    // The progress window may be gone or merely hidden by now, and either will do.
    ProgressWindowController* progress = helper->progressWindowController();
    EXPECT_TRUE(!progress || !progress->isVisible()) << "the reading's progress sheet has ended";
    EXPECT_EQ(menuTitlesAt(QPoint(20, 5)), QStringList{"<no menu>"}) << "none while the sheet is open";

    sheet->onOK();
    // The sheet closes when the import is done, so the file is not read before that.
    ASSERT_TRUE(pumpUntil([&] { return !sheet->isVisible(); }));
    // The row that was there stays in front and the new ones follow in file order. Bob's null
    // became a real NULL, shown as "~", and "Lee, Jr" stayed one value.
    EXPECT_EQ(rowsOf(folder.path() + QStringLiteral("/shop.db"), QStringLiteral("people")),
              (QList<QStringList>{{"kept", "1"}, {"Ann", "30"}, {"Bob", "~"}, {"Lee, Jr", "41"}}));
    if (!notificationServiceRuns()) {
        EXPECT_EQ(importNotice(log), QStringLiteral("Successfully imported 3 records into people"));
    }
}

TEST_F(WorkspaceTreeTest, ImportingIntoANewTableFromADatabasesMenuAnnouncesTheTable)
{
    // Setting the version makes SQLite write a real database file that still has no tables. With a
    // second database beside it no row opens by itself, and the import starts from the database
    // row.
    ASSERT_TRUE(folder.makeDatabase(QStringLiteral("empty.db"), QStringLiteral("PRAGMA user_version = 1;")));
    ASSERT_TRUE(folder.makeDatabase(QStringLiteral("shop.db")));
    connectEngine(QStringLiteral("db1"));
    OpenSheet open;
    // Two rows of three fields, this time with NULL in capitals, which also ends up as a real
    // NULL.
    open.path = writeCSV(QStringLiteral("plain.csv"), "1,Ann,2.5\n2,NULL,3\n");
    // The first line is data here. With the default it would be taken for column names and one row
    // would be lost.
    open.firstRowContainsColumnNames = false;
    answerOpenSheetWith(&open);
    LogRecorder log;

    DatabaseTreeContextHelper* helper = importFromRow(QStringLiteral("empty.db"));
    ASSERT_NE(helper, nullptr);
    VTImportTableColumnMappingWindowController* sheet = mappingSheetOf(helper);
    ASSERT_NE(sheet, nullptr);
    // Without a name row the columns are made up and matched by position.
    EXPECT_EQ(sheet->importColumns(), (QStringList{"Column0", "Column1", "Column2"}));
    EXPECT_TRUE(sheet->canMapToColumnIndex());
    EXPECT_EQ(sheet->importTextField()->text(), QStringLiteral("Import 2 rows into: "));
    ASSERT_TRUE(sheet->selectedTable());
    EXPECT_TRUE(sheet->selectedTable()->isCreationTable()) << "a database without tables gets a new one";

    // Must exist before OK is pressed to receive the announcement. The reference below looks into
    // the recorder, so it shows the table as soon as it is announced, as long as the recorder
    // lives.
    TableAddedRecorder added;
    const std::optional<VTDatabaseNotificationTable>& announced = added.last();
    sheet->onOK();
    // For a new table OK does not import at once. It first brings up the engine's own window for
    // creating a table, and the cast checks that it is the test engine's.
    auto* creator = qobject_cast<TestEngineCreateTableWindowController*>(sheet->createTableWindowController());
    ASSERT_NE(creator, nullptr);
    // The window object exists before its fields do, so the name field is awaited as well.
    ASSERT_TRUE(pumpUntil([&] { return creator->nameField() && creator->isVisible(); }));
    creator->nameField()->setText(QStringLiteral("imported"));
    creator->onCreate();
    // Creating the table lets the import go on, and the mapping sheet closes at its end, so the
    // wait is on that sheet and not on the creator.
    ASSERT_TRUE(pumpUntil([&] { return !sheet->isVisible(); }));

    ASSERT_TRUE(announced);
    EXPECT_EQ(announced->tableName(), QStringLiteral("imported"));
    EXPECT_EQ(announced->tableSchema(), QStringLiteral("main"));
    ASSERT_TRUE(announced->dbDetails());
    // The announcement names the database the import was started from, not just the server.
    EXPECT_EQ(announced->dbDetails()->description(), QStringLiteral("TestEngine ann@db1:0/empty.db"));
    EXPECT_EQ(rowsOf(folder.path() + QStringLiteral("/empty.db"), QStringLiteral("imported")),
              (QList<QStringList>{{"1", "Ann", "2.5"}, {"2", "~", "3"}}));
    if (!notificationServiceRuns()) {
        EXPECT_EQ(importNotice(log), QStringLiteral("Successfully imported 2 records into imported"))
            << "the notice names the table under its created name";
    }
}

TEST_F(WorkspaceTreeTest, TheOpenSheetOffersCSVFilesWithTheReadingOptions)
{
    ASSERT_TRUE(folder.makeDatabase(QStringLiteral("shop.db"), QStringLiteral("CREATE TABLE people(name TEXT, age INTEGER);")));
    connectEngine(QStringLiteral("db1"));
    ASSERT_TRUE(pumpUntil([&] { return rowNames().contains(QStringLiteral("people")); }));
    const QString path = writeCSV(QStringLiteral("people.csv"), "Ann,30\n");

    // No chooser is installed in this test, so the real file panel opens. The call returns while
    // the panel is still up, which lets the test work it like a user.
    DatabaseTreeContextHelper* helper = importFromRow(QStringLiteral("people"));
    ASSERT_NE(helper, nullptr);
    VTFilePanel* panel = nullptr;
    ASSERT_TRUE(pumpUntil([&] {
        panel = window->findChild<VTFilePanel*>();
        return panel && panel->isVisible();
    }));
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("Import from CSV"));
    EXPECT_EQ(panel->nameFilters(), QStringList{"CSV (*.csv)"});
    EXPECT_EQ(panel->fileMode(), QFileDialog::ExistingFile);
    EXPECT_EQ(panel->windowModality(), Qt::WindowModal);
    auto* options = qobject_cast<ImportPanelCSVViewController*>(panel->accessoryView());
    ASSERT_NE(options, nullptr);
    // The view shown in the panel is the same object the helper holds, so what is ticked there is
    // what the helper finds when it reads the file.
    EXPECT_EQ(options, helper->importPanelCSVViewController());
    EXPECT_TRUE(options->csvFirstRowContainsColumnNames()->isChecked());

    // The box starts ticked, so unticking it is a change that must show in the result. Read with a
    // name row, the one line of this file would leave no data at all.
    options->csvFirstRowContainsColumnNames()->setChecked(false);
    panel->setDirectory(csvFolder.path());
    panel->selectFile(path);
    panel->accept();
    VTImportTableColumnMappingWindowController* sheet = mappingSheetOf(helper);
    ASSERT_NE(sheet, nullptr);
    // The made-up names show that "Ann,30" was read as data. They match no column of the table, so
    // name and age can only have been assigned by position.
    EXPECT_EQ(sheet->importColumns(), (QStringList{"Column0", "Column1"})) << "the options were read";
    EXPECT_EQ(sheet->mappedToColumns(), (VTImportTableColumnMappingWindowController::ColumnMapping{"name", "age"}))
        << "by position";
    sheet->onCancel();
}

// Each case ends in an alert before a mapping sheet is made. All of them run against the same
// table, whose one row is counted again after each failure.
TEST_F(WorkspaceTreeTest, AFileThatCannotBeReadIsAnAlertAndImportsNothing)
{
    ASSERT_TRUE(folder.makeDatabase(QStringLiteral("shop.db"),
                                    QStringLiteral("CREATE TABLE people(name TEXT, age INTEGER); INSERT INTO people VALUES('kept', 1);")));
    connectEngine(QStringLiteral("db1"));
    ASSERT_TRUE(pumpUntil([&] { return rowNames().contains(QStringLiteral("people")); }));
    struct Case
    {
        const char* name;
        // An empty value still writes a file of zero bytes, which is a different case from having
        // no file, and the two give different alerts.
        std::optional<QByteArray> bytes; // none: no file at the path
        int encoding;
        QString alert;                   // the whole text, or its start for the reader's errors
    };
    const QList<Case> cases{
        {"empty file", QByteArray(), CSVImportFile::Automatic, "Unable to parse CSV file."},
        {"only the name row", QByteArray("name,age\n"), CSVImportFile::Automatic, "Invalid data source. No data was found."},
        {"quote left open", QByteArray("name,age\n\"Ann,30\n"), CSVImportFile::Automatic,
         "“case.csv” is not valid CSV: Unexpected end of file inside a quoted field that begins at line 2, column 1."},
        {"text after a closing quote", QByteArray("name,age\n\"Ann\"x,30\n"), CSVImportFile::Automatic,
         "“case.csv” is not valid CSV: Unexpected delimiter. Expected ',' (0x2C), but got 'x' (0x78) at line 2, column 6."},
        {"not UTF-8 when UTF-8 is chosen", QByteArray("name\ncaf\xe9\n"), CSVImportFile::UTF8,
         "The file \"case.csv\" couldn't be opened using text encoding"},
        {"no file", std::nullopt, CSVImportFile::Automatic, "The file \"case.csv\" couldn't be read"},
    };
    const QString database = folder.path() + QStringLiteral("/shop.db");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes what the case before left behind. The last case writes nothing and would
        // otherwise read that file.
        QFile::remove(csvFolder.filePath(QStringLiteral("case.csv")));
        OpenSheet open;
        open.path = c.bytes ? writeCSV(QStringLiteral("case.csv"), *c.bytes) : csvFolder.filePath(QStringLiteral("case.csv"));
        open.encoding = c.encoding;
        // The sheet answer is a local of this turn of the loop and the chooser keeps its address,
        // so the chooser is set again for each case.
        answerOpenSheetWith(&open);

        DatabaseTreeContextHelper* helper = importFromRow(QStringLiteral("people"));
        ASSERT_NE(helper, nullptr);
        QMessageBox* alert = TestSupport::waitForAlert(window.get());
        ASSERT_NE(alert, nullptr);
        // Only the start is compared, because some of the messages go on after the expected text.
        EXPECT_TRUE(alert->text().startsWith(c.alert)) << alert->text().toStdString();
        ProgressWindowController* progress = helper->progressWindowController();
        EXPECT_TRUE(!progress || !progress->isVisible()) << "the progress sheet ends before the alert";
        EXPECT_EQ(helper->importTableColumnMappingWindowController(), nullptr) << "no mapping sheet";
        // The alert has to be closed before the next case, since an open sheet keeps the row menus
        // from appearing and the import could not be started.
        TestSupport::pressAlertButton(alert, QStringLiteral("OK"));
        pumpEvents(20);
        EXPECT_EQ(rowsOf(database, QStringLiteral("people")), (QList<QStringList>{{"kept", "1"}}));
    }
}

TEST_F(WorkspaceTreeTest, TheStyleButtonSwitchesTheTreeAndItsSearchStrip)
{
    QToolButton* button = tree->treeStyleButton();
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isChecked()) << "the tree starts dark";
    EXPECT_TRUE(outline()->isDark());
    // The coloured strip holds the search field while the tree is dark, so the parent of the field
    // tells which of the two styles is in use.
    auto* colored = tree->view()->findChild<VTViewColoredBackground*>();
    ASSERT_NE(colored, nullptr);
    EXPECT_EQ(tree->searchField()->parentWidget(), colored);

    // A click goes the way of a user, switching the button and the tree together. The field must
    // leave the strip, which is hidden in the light style and would hide the field with it.
    button->click();
    pumpEvents(20); // a widget moved into a shown strip appears on the next turn of the loop
    EXPECT_FALSE(outline()->isDark());
    EXPECT_FALSE(colored->isVisibleTo(window.get()));
    EXPECT_NE(tree->searchField()->parentWidget(), colored);
    EXPECT_TRUE(tree->searchField()->isVisibleTo(window.get()));
    EXPECT_EQ(button->parentWidget(), tree->searchField()->parentWidget()) << "the button moves with the field";

    // Calls the slot directly, without the button, so the button has to be brought into step by
    // the tree. The field returns to the strip, which shows that the switch works in both
    // directions.
    tree->onToggleTreeStyle(1);
    EXPECT_TRUE(outline()->isDark());
    EXPECT_TRUE(button->isChecked()) << "the button follows a direct call";
    EXPECT_EQ(tree->searchField()->parentWidget(), colored);
}
