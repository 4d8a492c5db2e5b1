// The query tab's server and database picker over a workspace of test-engine connections:
// the button's title, the rows, which row starts selected, keys and clicks, and the tab
// re-targeted at every choice.

#include "Document.h"
#include "EventPump.h"
#include "QueryTabServerPicker.h"
#include "TestEngineConnectionDetails.h"
#include "VTFocusedTableCellView.h"
#include "VTPopover.h"
#include "VTServerDatabasePickerTableView.h"
#include "VTServerDatabasePickerViewController.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using TestSupport::pumpEvents;
using TestSupport::pumpUntil;

namespace {

using DetailsPointer = std::shared_ptr<DatabaseConnectionDetails>;

// Without the last argument the database is empty, so the details name a server alone and the
// title ends in "No database selected". An empty alias makes the host show in its place.
DetailsPointer makeDetails(const QString& alias, const QString& host, const QString& user, const QString& database = {})
{
    auto details = std::make_shared<TestEngineConnectionDetails>();
    details->setAlias(alias);
    details->setHost(host);
    details->setUsername(user);
    details->setDatabase(database);
    return details;
}

// A workspace window's roots (keyed as the workspace keys them) and one query tab with its
// picker button.
class ServerDatabasePickerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.resize(600, 400);
        auto* layout = new QVBoxLayout(&window);
        button = new QPushButton(&window);
        layout->addWidget(button);
        layout->addStretch();
        window.show();

        // The hooks capture the fixture and read its members when called, so a test may add roots
        // and set the tab's details after the picker has been built.
        QueryTabServerPicker::Hooks hooks;
        hooks.allRootConnections = [this] { return roots; };
        hooks.allAvailableHostsByDBCDescription = [this] { return Document::hostsByDescription(roots); };
        hooks.allAvailableHosts = [this] { return Document::hostsByName(roots); };
        // Noting the database of the details passed in lets a test see whether the list was asked
        // of the server alone. The names are found by description, and a description with no entry
        // yields an empty list.
        hooks.databasesForConnectionDetails = [this](const DatabaseConnectionDetails& details) {
            asked.append(details.database());
            return databases.value(details.description());
        };
        hooks.databaseConnectionDetails = [this] { return tabDetails; };
        // This plays the tab: it takes the new details, then refreshes the button. The refresh is
        // given just the button, so tabDetails has to be set before it.
        hooks.setDatabaseConnectionDetails = [this](const DetailsPointer& details) {
            tabDetails = details;
            picker->updateServerDatabaseDisplay(button);
        };
        picker = std::make_unique<QueryTabServerPicker>(hooks);
    }

    // The picker goes while the window and the members its hooks read still exist. Events left in
    // the queue then run before the window is destroyed.
    void TearDown() override
    {
        picker.reset();
        pumpEvents(10);
    }

    // The names are filed under the root's description as it is now, so finish setting up a root
    // before adding it. A second root with an equal description would replace the first one's
    // names.
    void addRoot(const DetailsPointer& root, const QStringList& names)
    {
        roots.append(root);
        databases.insert(root->description(), names);
    }

    // Puts the tab on a root without going through a choice in the picker. The tab gets a copy, so
    // setting its database leaves the root as it was. The index must be that of a root already
    // added.
    void useRoot(int index, const QString& database)
    {
        tabDetails = roots.at(index)->copy();
        tabDetails->setDatabase(database);
        picker->updateServerDatabaseDisplay(button);
    }

    // The selection is worked out from the tab's details, so call useRoot() first when a row
    // should start selected. After a close, call this again for the new controller.
    VTServerDatabasePickerViewController* open()
    {
        picker->showServerDatabaseSelector(button);
        return picker->serverDatabasePickerViewController();
    }

    // Gives -1 when nothing is selected, so one comparison covers both the row and the empty case.
    static int selectedRow(const QTableView* view)
    {
        const QModelIndexList rows = view->selectionModel()->selectedRows();
        return rows.isEmpty() ? -1 : rows.first().row();
    }

    // The event goes straight to the given widget and is handled before the call returns, so its
    // effect can be checked on the next line. Having the focus is not required of the widget.
    static void press(QWidget* view, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(view, &event);
    }

    // visualRect() is in viewport coordinates, so the click must go to the viewport and not to the
    // view around it.
    static void clickRow(QTableView* view, int row)
    {
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(row, 0)).center());
    }

    QWidget window;
    QPushButton* button = nullptr;
    QList<DetailsPointer> roots;
    QHash<QString, QStringList> databases;
    QStringList asked;
    DetailsPointer tabDetails;
    std::unique_ptr<QueryTabServerPicker> picker;
};

TEST(ServerDatabasePickerTitle, FollowsTheConnection)
{
    struct Case
    {
        const char* name;
        DetailsPointer details;
        QString title;
    };
    // The alias wins over the host, and the database follows the dash. The empty pointer in the
    // last case reaches the function as nullptr.
    const Case cases[] = {
        {"alias and database", makeDetails("prod", "db1", "ann", "sales"), "prod - sales"},
        {"host without database", makeDetails("", "db1", "ann"), "db1 - No database selected"},
        {"alias without database", makeDetails("prod", "db1", "ann"), "prod - No database selected"},
        {"no connection", nullptr, "Not connected"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QueryTabServerPicker::serverDatabaseDisplay(c.details.get()), c.title) << c.name;
}

TEST(ServerDatabasePickerEntry, RowsCountTheirDatabases)
{
    const auto details = makeDetails("", "db1", "ann", "sales");
    struct Case
    {
        QStringList names;
        QString text;
    };
    // One name alone takes the singular; none and two both take the plural.
    const Case cases[] = {{{}, "0 databases"}, {{"a"}, "1 database"}, {{"a", "b"}, "2 databases"}};
    for (const Case& c : cases) {
        const VTServerPickerEntry entry = VTServerPickerEntry::entryForConnection(*details, c.names);
        EXPECT_EQ(entry.serverDetails, c.text);
        EXPECT_EQ(entry.serverDisplay, "db1");
        EXPECT_EQ(entry.serverName, "db1");
        EXPECT_EQ(entry.dbcDescription, details->description());
        EXPECT_FALSE(entry.serverImage.isNull());
    }
}

TEST_F(ServerDatabasePickerTest, OpensOnTheTabsConnectionWithItsRowsAndDatabases)
{
    // The names are given out of order on purpose: "sales" comes first here but must end up on row
    // 2, after "Archive" and "billing".
    addRoot(makeDetails("prod", "db1", "ann"), {"sales", "Archive", "billing"});
    addRoot(makeDetails("", "db2", "bob"), {});
    useRoot(0, "sales");
    EXPECT_EQ(button->text(), "prod - sales");

    VTServerDatabasePickerViewController* view = open();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(picker->serverDatabasePopover()->isVisible());
    ASSERT_EQ(view->allServers().size(), 2);
    EXPECT_EQ(view->numberOfRowsInTableView(view->serverTableView()), 2);
    // The databases are asked of the server alone and shown sorted ignoring case.
    EXPECT_TRUE(asked.contains(QString()));
    // The tab's own details carry "sales", so finding it here would mean the list had been asked
    // with the tab's database still set.
    EXPECT_FALSE(asked.contains(QStringLiteral("sales")));
    EXPECT_EQ(view->allDatabasesForServer(), (QStringList{"Archive", "billing", "sales"}));
    EXPECT_EQ(selectedRow(view->serverTableView()), 0);
    EXPECT_EQ(selectedRow(view->databasesTableView()), 2);

    // The row's texts and picture live in a widget set on the index, not in the model's data, so
    // they are read from that widget.
    auto* firstRow = qobject_cast<VTFocusedTableCellView*>(
        view->serverTableView()->indexWidget(view->serverTableView()->model()->index(0, 0)));
    ASSERT_NE(firstRow, nullptr);
    EXPECT_EQ(firstRow->textField()->text(), "prod");
    EXPECT_EQ(firstRow->detailsTextField()->text(), "3 databases");
    EXPECT_FALSE(firstRow->imageView()->pixmap().isNull());
    auto* secondRow = qobject_cast<VTFocusedTableCellView*>(
        view->serverTableView()->indexWidget(view->serverTableView()->model()->index(1, 0)));
    ASSERT_NE(secondRow, nullptr);
    EXPECT_EQ(secondRow->textField()->text(), "db2");
    EXPECT_EQ(secondRow->detailsTextField()->text(), "0 databases");
}

TEST_F(ServerDatabasePickerTest, PreselectsTheTabsOwnConnectionOfTwoOnOneHost)
{
    addRoot(makeDetails("first", "db1", "ann"), {"a"});
    addRoot(makeDetails("second", "db1", "bob"), {"b"});
    // Both roots share the host "db1", so the host cannot tell them apart. The tab on "first" must
    // give row 0, and the tab on "second" row 1.
    useRoot(0, "a");
    VTServerDatabasePickerViewController* view = open();
    EXPECT_EQ(selectedRow(view->serverTableView()), 0);
    EXPECT_EQ(selectedRow(view->databasesTableView()), 0);
    // Closing first makes the next open() work out its selection afresh from the changed tab.
    picker->closeServerDatabasePicker(view);

    useRoot(1, QString());
    view = open();
    EXPECT_EQ(selectedRow(view->serverTableView()), 1);
    EXPECT_EQ(selectedRow(view->databasesTableView()), -1);
}

TEST_F(ServerDatabasePickerTest, WithoutAConnectionNothingIsSelected)
{
    addRoot(makeDetails("prod", "db1", "ann"), {"a"});
    // useRoot() has not been called, so the tab has no details: the server is empty, the database
    // null, and the one root in the list stays unselected.
    EXPECT_EQ(picker->currentSelectedServer(), "");
    EXPECT_TRUE(picker->currentSelectedDatabase().isNull());
    VTServerDatabasePickerViewController* view = open();
    EXPECT_EQ(selectedRow(view->serverTableView()), -1);
    EXPECT_TRUE(view->allDatabasesForServer().isEmpty());
}

TEST_F(ServerDatabasePickerTest, ArrowsMoveTheFocusAndShiftKeepsTheTablesOwnKeys)
{
    addRoot(makeDetails("prod", "db1", "ann"), {"a", "b"});
    useRoot(0, "a");
    VTServerDatabasePickerViewController* view = open();
    // The focus arrives through the event loop, so it is waited for before the first key is sent.
    ASSERT_TRUE(pumpUntil([&] { return view->databasesTableView()->hasFocus(); }));

    press(view->databasesTableView(), Qt::Key_Left);
    EXPECT_TRUE(view->serverTableView()->hasFocus());
    press(view->serverTableView(), Qt::Key_Left); // no list further left: the table's own
    EXPECT_TRUE(view->serverTableView()->hasFocus());
    press(view->serverTableView(), Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_TRUE(view->serverTableView()->hasFocus());
    press(view->serverTableView(), Qt::Key_Right);
    EXPECT_TRUE(view->databasesTableView()->hasFocus());
    // Down moves from "a" to "b", and the tab follows at once while the popover stays open. A
    // click on a database closes it as well.
    press(view->databasesTableView(), Qt::Key_Down);
    EXPECT_EQ(tabDetails->database(), "b");
    EXPECT_EQ(button->text(), "prod - b");
    EXPECT_TRUE(picker->serverDatabasePopover()->isVisible());
}

TEST_F(ServerDatabasePickerTest, SpaceOrReturnCloses)
{
    addRoot(makeDetails("prod", "db1", "ann"), {"a"});
    useRoot(0, "a");
    for (int key : {Qt::Key_Space, Qt::Key_Return}) {
        VTServerDatabasePickerViewController* view = open();
        press(view->databasesTableView(), key);
        EXPECT_EQ(picker->serverDatabasePopover(), nullptr) << key;
        // Lets what the close left in the queue run before the next round opens the picker again.
        pumpEvents(10);
    }
    EXPECT_EQ(button->text(), "prod - a");
}

TEST_F(ServerDatabasePickerTest, ClickingADatabaseRetargetsAndCloses)
{
    addRoot(makeDetails("prod", "db1", "ann"), {"a"});
    addRoot(makeDetails("", "db2", "bob"), {"x", "y"});
    useRoot(0, "a");
    VTServerDatabasePickerViewController* view = open();

    // A server alone: the tab is on that server without a database, the picker stays.
    clickRow(view->serverTableView(), 1);
    EXPECT_EQ(button->text(), "db2 - No database selected");
    EXPECT_EQ(tabDetails->description(), roots.at(1)->description());
    EXPECT_EQ(view->allDatabasesForServer(), (QStringList{"x", "y"}));
    EXPECT_NE(picker->serverDatabasePopover(), nullptr);

    clickRow(view->databasesTableView(), 1);
    EXPECT_EQ(button->text(), "db2 - y");
    EXPECT_EQ(picker->serverDatabasePopover(), nullptr);
    EXPECT_EQ(roots.at(1)->database(), QString()); // the root itself is never changed
}

TEST_F(ServerDatabasePickerTest, AnUnknownDescriptionOrNoServerLeavesTheTabUnconnected)
{
    addRoot(makeDetails("prod", "db1", "ann"), {"a"});
    useRoot(0, "a");
    // The description matches no root, so the tab loses its connection even though a database "a"
    // exists on the root it was using.
    picker->changeServerByDescription(QStringLiteral("TestEngine nobody@nowhere:1/"), QStringLiteral("a"));
    EXPECT_EQ(tabDetails, nullptr);
    EXPECT_EQ(button->text(), "Not connected");

    useRoot(0, "a");
    VTServerDatabasePickerViewController* view = open();
    // Clearing the selection by code, without a click, must still reach the picker and leave the
    // tab with no server.
    view->serverTableView()->clearSelection();
    EXPECT_EQ(tabDetails, nullptr);
    EXPECT_EQ(button->text(), "Not connected");
    EXPECT_TRUE(view->allDatabasesForServer().isEmpty());
}

TEST_F(ServerDatabasePickerTest, ServersAreTheSortedHostNames)
{
    // Two roots on different hosts share the alias "zeta", which must be listed once. The second
    // root has no alias and is listed by its host, "Alpha", ahead of "zeta" although it was added
    // later.
    addRoot(makeDetails("zeta", "db1", "ann"), {});
    addRoot(makeDetails("", "Alpha", "bob"), {});
    addRoot(makeDetails("zeta", "db3", "cid"), {});
    EXPECT_EQ(picker->allServers(), (QStringList{"Alpha", "zeta"}));
}

} // namespace
