// The new-connection window over the test engine's saved connections: listing across kinds,
// host checks against listeners of the test's own on the loopback, test connects, and the
// kind's dialog for new and edited connections. Hosts are loopback addresses only, so no
// name is ever asked of the network.

#include "AlertTestSupport.h"
#include "ConnectionCollectionViewItem.h"
#include "ConnectionConnectionView.h"
#include "ConnectionIconView.h"
#include "ConnectionModel.h"
#include "DatabaseConnectionDetails.h"
#include "EventPump.h"
#include "LogRecorder.h"
#include "LoopbackPorts.h"
#include "NewConnectionListModel.h"
#include "NewConnectionWindowController.h"
#include "TestEngine.h"
#include "TestEngineConnectionWindowController.h"
#include "TestEngineDataFolder.h"
#include "TestEngineRecentConnection.h"
#include "TestEngineRecentConnectionClass.h"
#include "VTConnectionPasswordRequiredAccessoryViewController.h"
#include "VTSSHTunnelModel.h"
#include "VTSSHTunnelWindowController.h"
#include "VTTableViewWithKeyEvents.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTcpServer>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

using TestSupport::pressAlertButton;
using TestSupport::pumpEvents;
using TestSupport::pumpUntil;
using TestSupport::waitForAlert;

namespace {

// Sends the press straight to the view with sendEvent, so it is handled before this returns,
// whichever widget has the focus. No key release follows.
void pressKey(QWidget* view, int key)
{
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(view, &event);
}

struct RecordSpec
{
    QString alias;
    QString host;
    quint64 port;
    QString database;
    QString password;
    bool remember;
};

// A saved connection to the data folder's database, with a remembered password; the host
// is 127.0.0.1 and the port a refused one unless given.
RecordSpec spec(const QString& alias, const QString& host = {}, quint64 port = 0,
                const QString& database = QStringLiteral("people.db"), const QString& password = QStringLiteral("pw"),
                bool remember = true)
{
    return {alias, host, port, database, password, remember};
}

// A test registers its kinds, stores connections and then opens the sheet, in that order, because
// the toolbar and the rows it checks reflect what was there at opening. A test that wants another
// set deletes the sheet and opens a new one.
class NewConnectionWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here skips the test body, but TearDown still runs, so TearDown must cope
        // with a sheet that was never opened.
        ASSERT_TRUE(folder.makeDatabase(QStringLiteral("people.db")));
        window = std::make_unique<QWidget>();
        window->setWindowTitle(QStringLiteral("Workspace"));
        window->resize(900, 600);
        window->show();
        // A port on which nothing listens, so a host check against it is answered at once with a
        // refusal instead of waiting for a timeout.
        refused = TestSupport::closedLoopbackPort();
    }
    void TearDown() override
    {
        // The sheet goes first, while the window and the kinds it works with are still alive. The
        // QPointer is null if a test has already deleted the sheet, and deleting null does
        // nothing.
        delete sheet.data();
        // Registrations are made through a static call and belong to no sheet, so without this the
        // next test would start with this one's kinds.
        NewConnectionWindowController::registerConnections({});
        second->removeAllRecentConnections();
    }

    // The factory captures a bare pointer. That holds because the fixture's own first and second
    // keep both kinds alive until after TearDown has emptied the registrations. The dialog it
    // makes has no parent yet.
    static NewConnectionWindowRegistrationObject registration(const std::shared_ptr<TestEngineRecentConnectionClass>& kind,
                                                              const QString& name)
    {
        const TestEngineRecentConnectionClass* raw = kind.get();
        return {kind, [raw] { return new TestEngineConnectionWindowController(raw); }, name};
    }
    // A count above 1 registers both kinds and anything else just the first. A later call replaces
    // the earlier set, which the toolbar test relies on when it goes from one kind to two.
    void registerKinds(int count)
    {
        QList<NewConnectionWindowRegistrationObject> kinds{registration(first, QStringLiteral("First kind"))};
        if (count > 1)
            kinds << registration(second, QStringLiteral("Second kind"));
        NewConnectionWindowController::registerConnections(kinds);
    }
    // Fills a new record of the given kind and saves it through that kind. The record is returned
    // so that a test can change it and save it again, or wrap it in a model of its own.
    std::shared_ptr<TestEngineRecentConnection> store(const std::shared_ptr<TestEngineRecentConnectionClass>& kind,
                                                      const RecordSpec& spec)
    {
        auto record = kind->newConnection();
        record->setAlias(spec.alias);
        record->setServerHost(spec.host.isEmpty() ? QStringLiteral("127.0.0.1") : spec.host);
        // Since 0 means "use the refused port", a record with port 0 cannot be made through this
        // helper; such a port comes only from a dialog whose port field was left alone.
        record->setServerPort(spec.port ? spec.port : refused);
        record->setUsername(QStringLiteral("ann"));
        record->setDatabase(spec.database);
        record->setPassword(spec.password);
        record->setRememberPassword(spec.remember);
        kind->UpdateRecentConnection(*record);
        return record;
    }
    // Opens the sheet on the window; its result code lands in `result`.
    void open()
    {
        // Overwrites the fixture's pointer to the sheet, so a test that opens a second one must
        // delete the first beforehand, or TearDown could no longer reach it.
        sheet = new NewConnectionWindowController;
        // The callback writes into the fixture, so `result` keeps its old value until the sheet
        // ends. Tests that open several sheets set it back to -1 themselves.
        sheet->beginSheetModalForWindow(window.get(), [this](qint64 code) { result = code; });
    }
    // Gives false if the refresh does not end in time, and then skips the second wait. Otherwise
    // the extra pumpEvents(150) lets events that are still queued reach the list and the tiles;
    // the comma expression makes that part count as success whatever pumpEvents does.
    bool checksDone()
    {
        return pumpUntil([&] { return !sheet->isRefreshingServers(); }) && (pumpEvents(150), true);
    }
    // Opens the sheet, waits for its host checks and starts a connect to its first row.
    void openAndConnectFirstRow()
    {
        open();
        // A failure here returns from the helper alone, before any connect is started; the calling
        // test goes on with its next statement.
        ASSERT_TRUE(checksDone());
        sheet->allConnectionsTableView()->selectRow(0);
        sheet->onConnect();
    }
    // Reads the model behind the list rather than painted text, so a cell can be checked without
    // being scrolled into view. A role without a value comes back as an empty string.
    QString cell(int row, int column, int role = Qt::DisplayRole)
    {
        return sheet->listModel()->data(sheet->listModel()->index(row, column), role).toString();
    }
    // The names come in the order of the sheet's connections, so comparing the whole list checks
    // the sorting as well as the contents.
    QStringList names()
    {
        QStringList shown;
        for (const auto& model : sheet->connectionsArray())
            shown << model->displayName();
        return shown;
    }

    TestEngineDataFolder folder;
    LogRecorder log;
    std::unique_ptr<QWidget> window;
    // A QPointer because the sheet is deleted by hand in the middle of several tests; it turns
    // null by itself then, which keeps the delete in TearDown harmless.
    QPointer<NewConnectionWindowController> sheet;
    // -1 means that the sheet has not ended. A sheet that ends with connection details reports 1,
    // so both "still open" and "connected" can be told from this one field.
    qint64 result = -1;
    quint16 refused = 0;
    std::shared_ptr<TestEngineRecentConnectionClass> first = TestEngine::recentConnectionKind();
    // A separate instance of the same class as the first kind. Each has its own saved connections,
    // so a test can see which of the two a dialog stored into.
    std::shared_ptr<TestEngineRecentConnectionClass> second = std::make_shared<TestEngineRecentConnectionClass>();
};

} // namespace

TEST_F(NewConnectionWindowTest, OneKindWithoutConnectionsOpensItsDialogAfterHalfASecond)
{
    registerKinds(1);
    // The clock starts before the sheet opens, so the time read below covers the whole delay. The
    // bound of 480 ms leaves 20 ms of slack under the half second for a timer that fires slightly
    // early.
    QElapsedTimer clock;
    clock.start();
    open();
    pumpEvents(300);
    EXPECT_EQ(sheet->connectionWindow(), nullptr);
    // The dialog must exist and also be visible; the first half of the condition keeps the second
    // from being asked of a null pointer.
    ASSERT_TRUE(pumpUntil([&] { return sheet->connectionWindow() && sheet->connectionWindow()->isVisible(); }));
    EXPECT_GE(clock.elapsed(), 480);
    auto* dialog = qobject_cast<TestEngineConnectionWindowController*>(sheet->connectionWindow());
    ASSERT_NE(dialog, nullptr);

    dialog->aliasField()->setText(QStringLiteral("People"));
    dialog->hostField()->setText(QStringLiteral("127.0.0.1"));
    dialog->userField()->setText(QStringLiteral("ann"));
    dialog->databaseField()->setText(QStringLiteral("people.db"));
    // The click is handled synchronously: saving, ending the dialog and ending the sheet are all
    // over when it returns, so the checks below need no waiting.
    dialog->saveButton()->click();
    EXPECT_EQ(result, 1) << "a dialog that ends with 1 ends the window with its details";
    ASSERT_NE(sheet->databaseConnectionDetails(), nullptr);
    // The port field was never filled in, which is why the description ends its address with port
    // 0.
    EXPECT_EQ(sheet->databaseConnectionDetails()->description(), QStringLiteral("TestEngine ann@127.0.0.1:0/people.db"));
    EXPECT_EQ(first->RecentConnections().size(), 1);
}

TEST_F(NewConnectionWindowTest, ToolbarIsAPlainButtonForOneKindAndAPullDownForTwo)
{
    registerKinds(1);
    // With a connection stored, this is not the empty list for which a lone kind opens its dialog
    // by itself.
    store(first, spec(QStringLiteral("a")));
    open();
    EXPECT_TRUE(sheet->toolbar()->actions().contains(sheet->newServerToolbarItem()));
    EXPECT_FALSE(sheet->toolbar()->actions().contains(sheet->newServerPopupToolbarItem()));
    delete sheet.data();

    registerKinds(2);
    open();
    EXPECT_FALSE(sheet->toolbar()->actions().contains(sheet->newServerToolbarItem()));
    EXPECT_TRUE(sheet->toolbar()->actions().contains(sheet->newServerPopupToolbarItem()));
    QStringList kinds;
    const QList<QAction*> items = sheet->newServerPopupButton()->menu()->actions();
    // Item 0 of the pull-down's menu is not a kind, so the names are read from 1 on. For the same
    // reason items.at(2) below is the second kind.
    for (qsizetype i = 1; i < items.size(); ++i)
        kinds << items.at(i)->text();
    EXPECT_EQ(kinds, (QStringList{QStringLiteral("First kind"), QStringLiteral("Second kind")}));

    // Waits beyond the half second after which a lone empty kind would have opened its dialog.
    pumpEvents(700);
    EXPECT_EQ(sheet->connectionWindow(), nullptr) << "with two kinds no dialog opens by itself";
    items.at(2)->trigger();
    ASSERT_NE(sheet->connectionWindow(), nullptr);
    auto* dialog = qobject_cast<TestEngineConnectionWindowController*>(sheet->connectionWindow());
    ASSERT_NE(dialog, nullptr);
    dialog->hostField()->setText(QStringLiteral("127.0.0.1"));
    dialog->saveButton()->click();
    EXPECT_EQ(second->RecentConnections().size(), 1) << "the pulled-down kind's dialog stored it";
}

TEST_F(NewConnectionWindowTest, RowsSortAcrossKindsAndTheSummaryCountsThem)
{
    registerKinds(2);
    open();
    EXPECT_EQ(sheet->serversTextField()->text(), QStringLiteral("0 servers."));
    delete sheet.data();

    store(first, spec(QStringLiteral("beta")));
    open();
    EXPECT_EQ(sheet->serversTextField()->text(), QStringLiteral("1 server."));
    delete sheet.data();

    store(second, spec(QStringLiteral("Alpha")));
    // No alias here, so the row is named by its host and port instead, and sorts by that text.
    store(first, spec(QString(), QStringLiteral("127.0.0.2")));
    store(second, spec(QStringLiteral("gamma")));
    store(first, spec(QStringLiteral("ALPHA2")));
    open();
    // Names compare without regard to case, and rows of the two kinds mix. "Alpha" comes before
    // "ALPHA2" because it is the shorter of two names that otherwise match; a comparison by
    // character code would turn them round, as "L" comes before "l".
    EXPECT_EQ(names(), (QStringList{QStringLiteral("127.0.0.2:%1").arg(refused), QStringLiteral("Alpha"),
                                    QStringLiteral("ALPHA2"), QStringLiteral("beta"), QStringLiteral("gamma")}));
    EXPECT_EQ(sheet->serversTextField()->text(), QStringLiteral("5 servers."));
    // Row 1 is "Alpha" of the second kind. The alias stands over the host, and the port is left
    // out of this cell.
    EXPECT_EQ(cell(1, NewConnectionListModel::Host), QStringLiteral("Alpha\n127.0.0.1"));
    EXPECT_EQ(cell(1, NewConnectionListModel::Details), QStringLiteral("Username: ann\nPassword specified: YES"));
}

TEST_F(NewConnectionWindowTest, HostChecksShowOnlineWithTheAddressOrTheErrorOffline)
{
    QTcpServer listener;
    // No port is given, so the system picks a free one. The listener never has to accept: the
    // system completes the handshake for a listening socket, which is enough for a host check.
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
    registerKinds(1);
    // The aliases begin with "a" and "b" to fix the order: the reachable host is row 0 and the
    // refused one row 1, in the list and in the grid alike.
    store(first, spec(QStringLiteral("a online"), QStringLiteral("127.0.0.1"), listener.serverPort()));
    store(first, spec(QStringLiteral("b refused")));
    open();
    // Before any result is in, on the main thread: searching.
    EXPECT_EQ(cell(0, NewConnectionListModel::Status), QStringLiteral("Searching"));
    EXPECT_EQ(cell(0, NewConnectionListModel::Status, NewConnectionListModel::ImageNameRole),
              QStringLiteral("ConnectionWindowStatusUnknown"));
    ASSERT_TRUE(checksDone());

    EXPECT_EQ(cell(0, NewConnectionListModel::Status), QStringLiteral("Online\n127.0.0.1"));
    EXPECT_EQ(cell(0, NewConnectionListModel::Status, NewConnectionListModel::ImageNameRole),
              QStringLiteral("ConnectionWindowStatusOnline"));
    // The offline row carries the whole error as its status text, with the host and port that were
    // tried, while the tile below has just dashes for it.
    EXPECT_EQ(cell(1, NewConnectionListModel::Status),
              QStringLiteral("Failed to connect to '127.0.0.1' on port %1. Connection refused.").arg(refused));
    EXPECT_EQ(cell(1, NewConnectionListModel::Status, NewConnectionListModel::ImageNameRole),
              QStringLiteral("ConnectionWindowStatusOffline"));

    // The tiles are filled from the same checks as the list, so the same two results are read
    // again here through the grid's items.
    ConnectionConnectionView* grid = sheet->allConnectionsCollectionView();
    ASSERT_EQ(grid->content().size(), 2);
    ConnectionIconView* online = grid->itemAtIndex(0)->view();
    ConnectionIconView* offline = grid->itemAtIndex(1)->view();
    EXPECT_EQ(online->ipTextField()->text(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(online->statusImageView()->property("imageName").toString(), QStringLiteral("ConnectionWindowStatusOnline"));
    EXPECT_EQ(online->nameTextField()->text(), QStringLiteral("a online"));
    EXPECT_EQ(offline->ipTextField()->text(), QStringLiteral("--"));
    EXPECT_EQ(offline->statusImageView()->property("imageName").toString(),
              QStringLiteral("ConnectionWindowStatusOffline"));
    EXPECT_EQ(online->imageView()->pixmap().size(), online->imageView()->size()) << "the kind's icon fills the view";
}

TEST_F(NewConnectionWindowTest, ATileWithoutAResultShowsUnknownAndDashes)
{
    registerKinds(1);
    // The model is made by hand and shown in a grid without a sheet, so no host check ever runs
    // for it.
    auto model = std::make_shared<ConnectionModel>(store(first, spec(QStringLiteral("x"))));
    ConnectionConnectionView grid;
    grid.setContent({model});
    ConnectionIconView* tile = grid.itemAtIndex(0)->view();
    EXPECT_EQ(tile->ipTextField()->text(), QStringLiteral("--"));
    EXPECT_EQ(tile->statusImageView()->property("imageName").toString(), QStringLiteral("ConnectionWindowStatusUnknown"));

    // The edit button of a tile no longer in the content posts nothing.
    int posted = 0;
    // The centre is shared and the observer counts into a local variable, so it has to be removed
    // before the test ends; otherwise a later post would write to a variable that is gone.
    const auto token = VTNotificationCenter::defaultCenter().addObserver(
        ConnectionCollectionViewItem::EditButtonClickedNotificationName, [&](const VTNotification&) { ++posted; });
    grid.setEnabled(true);
    pumpEvents(5);
    ConnectionCollectionViewItem* item = grid.itemAtIndex(0);
    item->clickedConfiguration();
    EXPECT_EQ(posted, 1);
    // The stale item wraps the same saved connection in a new model. It still posts nothing, so
    // what counts is whether this very model is in the content, not whether its connection is.
    auto stale = grid.newItemForRepresentedObject(std::make_shared<ConnectionModel>(model->recentConnection()));
    stale->clickedConfiguration();
    EXPECT_EQ(posted, 1);
    // The item was made on request and never placed in the content, so the test deletes it itself.
    delete stale;
    VTNotificationCenter::defaultCenter().removeObserver(token);

    // A selected tile shows the selection colour behind it (not the list's base colour).
    grid.resize(300, 200);
    grid.show();
    grid.setSelectionIndexes({0});
    pumpEvents(20);
    EXPECT_TRUE(item->isSelected());
    // A point 3 pixels in from the tile's left and bottom edges, where the background shows rather
    // than the icon or the texts, translated into the coordinates of the grid that is grabbed.
    const QPoint corner = item->mapTo(&grid, QPoint(3, ConnectionConnectionView::TileHeight - 3));
    EXPECT_EQ(grid.grab().toImage().pixelColor(corner), QApplication::palette(item).color(QPalette::Highlight));
    grid.setSelectionIndexes({});
    EXPECT_FALSE(item->isSelected());
}

TEST_F(NewConnectionWindowTest, ReturnTwiceStartsOneConnectThatEndsTheSheet)
{
    registerKinds(1);
    store(first, spec(QStringLiteral("people")));
    open();
    ASSERT_TRUE(checksDone());
    sheet->allConnectionsTableView()->selectRow(0);
    // Both presses are delivered before the event loop turns again, so the second one meets a
    // connect that has only just begun. It must be ignored, which the single log message below
    // confirms.
    pressKey(sheet->allConnectionsTableView(), Qt::Key_Return);
    pressKey(sheet->allConnectionsTableView(), Qt::Key_Return);
    EXPECT_EQ(sheet->serversTextField()->text(), QStringLiteral("Connecting to server. Please wait."));
    // List and grid are both switched off for the length of the connect, so the selection cannot
    // change under it.
    EXPECT_FALSE(sheet->allConnectionsTableView()->isEnabled());
    EXPECT_FALSE(sheet->allConnectionsCollectionView()->enabled());
    // The connect succeeds although nothing listens on the stored port. The test engine's connect
    // and the sheet's host check are separate, so an offline row can still be connected to.
    ASSERT_TRUE(pumpUntil([&] { return result == 1; }));
    EXPECT_EQ(log.messagesContaining(QStringLiteral("TestEngine connecting to")).size(), 1);
    ASSERT_NE(sheet->databaseConnectionDetails(), nullptr);
    EXPECT_EQ(sheet->databaseConnectionDetails()->description(),
              QStringLiteral("TestEngine ann@127.0.0.1:%1/people.db").arg(refused));
}

TEST_F(NewConnectionWindowTest, AFailedConnectKeepsTheSheetOpenAndExplainsItself)
{
    struct Case
    {
        const char* name;
        QString database;
        QString shown;
    };
    // In the second case the text after "fail:" comes back as the error. What is shown is that
    // message with a full stop and a question about the kind of server added.
    const Case cases[] = {
        {"missing database", QStringLiteral("absent.db"), QStringLiteral("Unknown database 'absent.db'.")},
        {"datastream", QStringLiteral("fail:Datastream processing out of sync"),
         QStringLiteral("Datastream processing out of sync. (Is this a Microsoft SQL Server?)")},
    };
    registerKinds(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Leaves the new record as the only one, so that row 0 is the connection of this case.
        first->removeAllRecentConnections();
        store(first, spec(QStringLiteral("x"), QString(), 0, c.database));
        openAndConnectFirstRow();
        QMessageBox* alert = waitForAlert(sheet);
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->text(), c.shown);
        // A failed connect must not end the sheet: there is no result code and there are no
        // details, and the controls that were switched off for the attempt work again.
        EXPECT_EQ(result, -1);
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_EQ(sheet->databaseConnectionDetails(), nullptr);
        EXPECT_TRUE(sheet->allConnectionsTableView()->isEnabled());
        EXPECT_TRUE(sheet->connectButton()->isEnabled());
        pressAlertButton(alert, QStringLiteral("OK"));
        delete sheet.data();
    }
}

TEST_F(NewConnectionWindowTest, APasswordIsAskedForAndStoredOnlyWithTheBox)
{
    registerKinds(1);
    for (const bool remember : {false, true}) {
        SCOPED_TRACE(remember);
        first->removeAllRecentConnections();
        // The previous pass left 1 here. Without the reset the wait for a result of 1 would
        // succeed at once, before this pass had connected.
        result = -1;
        // An empty password that is not marked as remembered is the combination that makes the
        // sheet ask. The last part of this test stores the same empty password with the mark and
        // is not asked.
        store(first, spec(QStringLiteral("x"), QString(), 0, QStringLiteral("people.db"), QString(), false));
        openAndConnectFirstRow();
        QMessageBox* alert = waitForAlert(sheet);
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->text(), QStringLiteral("Password required."));
        EXPECT_EQ(alert->informativeText(), QStringLiteral("You must enter a password for '127.0.0.1:%1'.").arg(refused));
        auto* accessory = alert->findChild<VTConnectionPasswordRequiredAccessoryViewController*>();
        ASSERT_NE(accessory, nullptr);
        accessory->passwordTextField()->setText(QStringLiteral("typed"));
        accessory->rememberPasswordButton()->setChecked(remember);
        pressAlertButton(alert, QStringLiteral("Accept"));
        ASSERT_TRUE(pumpUntil([&] { return result == 1; }));
        // The typed password reaches the details in both passes. The box decides only what is
        // saved: without it the record keeps its empty password and its mark stays off.
        EXPECT_EQ(sheet->databaseConnectionDetails()->password(), QStringLiteral("typed"));
        const auto stored = first->RecentConnections();
        ASSERT_EQ(stored.size(), 1);
        EXPECT_EQ(stored[0]->password(), remember ? QStringLiteral("typed") : QString());
        EXPECT_EQ(stored[0]->rememberPassword(), remember);
        delete sheet.data();
    }

    // A stored empty password that is remembered connects without asking.
    first->removeAllRecentConnections();
    result = -1;
    store(first, spec(QStringLiteral("x"), QString(), 0, QStringLiteral("people.db"), QString(), true));
    openAndConnectFirstRow();
    ASSERT_TRUE(pumpUntil([&] { return result == 1; }));
}

TEST_F(NewConnectionWindowTest, TheDetailsKeepTheHostAndPortAsTypedAfterAConnect)
{
    registerKinds(1);
    auto record = store(first, spec(QStringLiteral("x"), QStringLiteral("localhost"), 5000));
    // The parameters name a local end that differs from the typed host and port. If the connect
    // wrote an address of its own into the details, localhost and 5000 below would no longer
    // match.
    record->setConnectionSessionParameters(
        {{TestEngine::LocalEndPreference, QStringLiteral("127.0.0.1:40000")},
         {TestEngineRecentConnection::DatabaseParameter, QStringLiteral("people.db")}});
    // The record was changed after store() had saved it, so it is saved again before the sheet
    // reads the connections.
    first->UpdateRecentConnection(*record);
    openAndConnectFirstRow();
    ASSERT_TRUE(pumpUntil([&] { return result == 1; }));
    EXPECT_EQ(sheet->databaseConnectionDetails()->host(), QStringLiteral("localhost"));
    EXPECT_EQ(sheet->databaseConnectionDetails()->port(), 5000u);
}

TEST_F(NewConnectionWindowTest, EditEndedWithOneSelectsTheConnectionAgainAndConnects)
{
    registerKinds(1);
    store(first, spec(QStringLiteral("a")));
    store(first, spec(QStringLiteral("b")));
    open();
    ASSERT_TRUE(checksDone());
    sheet->allConnectionsTableView()->selectRow(1);
    sheet->onEditConnection();
    auto* dialog = qobject_cast<TestEngineConnectionWindowController*>(sheet->connectionWindow());
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->aliasField()->text(), QStringLiteral("b"));
    // The new name begins with a digit and therefore sorts before "a", which moves the edited
    // connection from row 1 to row 0. A selection kept by row number would now be on the wrong
    // connection.
    dialog->aliasField()->setText(QStringLiteral("0 first now"));
    dialog->saveButton()->click();
    // The rows were rebuilt (the edited one sorts first now) and it was selected again by id.
    EXPECT_EQ(names().value(0), QStringLiteral("0 first now"));
    EXPECT_EQ(sheet->allConnectionsTableView()->selectedRow(), 0);
    EXPECT_EQ(sheet->allConnectionsCollectionView()->selectedRow(), 0);
    // Saving an edit goes straight on to a connect without a press of the connect button, and to
    // just one. The count of two records afterwards shows that the edit replaced its record
    // instead of adding another.
    ASSERT_TRUE(pumpUntil([&] { return result == 1; }));
    EXPECT_EQ(log.messagesContaining(QStringLiteral("TestEngine connecting to")).size(), 1);
    EXPECT_EQ(first->RecentConnections().size(), 2);
}

TEST_F(NewConnectionWindowTest, RemoveAsksFirst)
{
    registerKinds(1);
    store(first, spec(QStringLiteral("a")));
    open();
    ASSERT_TRUE(checksDone());
    sheet->allConnectionsTableView()->selectRow(0);
    // The order matters: Cancel has to leave the record in place for the second pass, where Remove
    // takes it away. Both passes start from the same selected row.
    for (const QString& button : {QStringLiteral("Cancel"), QStringLiteral("Remove")}) {
        pressKey(sheet->allConnectionsTableView(), Qt::Key_Delete);
        QMessageBox* alert = waitForAlert(sheet);
        ASSERT_NE(alert, nullptr);
        // The question names the connection by host and port, although it has the alias "a".
        EXPECT_EQ(alert->text(), QStringLiteral("Remove '127.0.0.1:%1'?").arg(refused));
        pressAlertButton(alert, button);
        pumpEvents(20);
        EXPECT_EQ(first->RecentConnections().size(), button == QLatin1String("Cancel") ? 1 : 0);
    }
    // Removing starts a refresh, so the test waits for the empty list and for the end of that
    // refresh before it reads the summary.
    ASSERT_TRUE(pumpUntil([&] { return sheet->connectionsArray().isEmpty() && !sheet->isRefreshingServers(); }));
    EXPECT_EQ(sheet->serversTextField()->text(), QStringLiteral("0 servers."));
    EXPECT_FALSE(sheet->editButton()->isEnabled());
}

TEST_F(NewConnectionWindowTest, ListAndGridSelectionsMirrorEachOther)
{
    registerKinds(1);
    store(first, spec(QStringLiteral("a")));
    store(first, spec(QStringLiteral("b")));
    open();
    ASSERT_TRUE(checksDone());
    VTTableViewWithKeyEvents* list = sheet->allConnectionsTableView();
    ConnectionConnectionView* grid = sheet->allConnectionsCollectionView();
    EXPECT_FALSE(sheet->connectButton()->isEnabled());

    // Each step changes one side only and reads the other: selecting, moving and clearing must
    // carry over in both directions. The buttons follow the selection and are off without one.
    list->selectRow(1);
    EXPECT_EQ(grid->selectedRow(), 1);
    EXPECT_TRUE(sheet->connectButton()->isEnabled());
    grid->setSelectionIndexes({0});
    EXPECT_EQ(list->selectedRow(), 0);
    grid->setSelectionIndexes({});
    EXPECT_EQ(list->selectedRow(), -1);
    EXPECT_FALSE(sheet->editButton()->isEnabled());
    grid->setSelectionIndexes({1});
    list->clearSelection();
    EXPECT_EQ(grid->selectedRow(), -1);

    // A refresh keeps the grid's selection.
    grid->setSelectionIndexes({1});
    sheet->onRefresh();
    ASSERT_TRUE(checksDone());
    EXPECT_EQ(grid->selectedRow(), 1);

    // The grid page's selection drives the commands; a tile's edit button edits its row.
    sheet->onListStyleSegmentedControl(1);
    EXPECT_EQ(sheet->listTabView()->currentIndex(), 1);
    // The grid's selection is on tile 1 at this point. Clicking tile 0's edit button moves the
    // selection there first, so the dialog opens with the clicked tile's connection and not the
    // selected one's.
    grid->itemAtIndex(0)->view()->editButton()->click();
    EXPECT_EQ(grid->selectedRow(), 0);
    auto* dialog = qobject_cast<TestEngineConnectionWindowController*>(sheet->connectionWindow());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->aliasField()->text(), QStringLiteral("a"));
    dialog->cancelButton()->click();
    EXPECT_EQ(result, -1) << "an edit that ends with 0 connects nothing";
}

TEST_F(NewConnectionWindowTest, ADoubleClickOnATileConnectsUnlessTheGridIsBusy)
{
    registerKinds(1);
    store(first, spec(QStringLiteral("a")));
    open();
    ASSERT_TRUE(checksDone());
    sheet->onListStyleSegmentedControl(1);
    pumpEvents(20);
    ConnectionIconView* tile = sheet->allConnectionsCollectionView()->itemAtIndex(0)->view();
    ASSERT_TRUE(tile->isEnabled());
    // The event is built by hand and sent to the tile itself, so the test does not depend on where
    // the real pointer is.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(20, 20), tile->mapToGlobal(QPointF(20, 20)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tile, &press);
    EXPECT_EQ(sheet->allConnectionsCollectionView()->selectedRow(), 0) << "a click selects without connecting";
    pumpEvents(50);
    EXPECT_TRUE(log.messagesContaining(QStringLiteral("TestEngine connecting to")).isEmpty());

    // The grid is switched off, not the tile. The pause gives the change time to reach the tile
    // before its state is read.
    sheet->allConnectionsCollectionView()->setEnabled(false);
    pumpEvents(10);
    EXPECT_FALSE(tile->isEnabled());
    QMouseEvent twice(QEvent::MouseButtonDblClick, QPointF(20, 20), tile->mapToGlobal(QPointF(20, 20)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tile, &twice);
    pumpEvents(100);
    EXPECT_EQ(result, -1) << "a switched-off tile takes no clicks";

    sheet->allConnectionsCollectionView()->setEnabled(true);
    pumpEvents(10);
    // The very same event that had no effect on the disabled tile now connects, so the enabled
    // state is the only difference between the two attempts.
    QApplication::sendEvent(tile, &twice);
    ASSERT_TRUE(pumpUntil([&] { return result == 1; }));
}

TEST_F(NewConnectionWindowTest, ARowChosenBeforeTheFirstResultsStaysChosen)
{
    registerKinds(1);
    store(first, spec(QStringLiteral("a")));
    store(first, spec(QStringLiteral("b")));
    open();
    // At once, before any host check has answered: the tiles are there already.
    EXPECT_EQ(sheet->allConnectionsCollectionView()->content().size(), 2);
    // Selecting before the checks answer is the point here: when the results arrive and the tiles
    // are reloaded, the grid's passing changes must not be mirrored back into the list and clear
    // row 1.
    sheet->allConnectionsTableView()->selectRow(1);
    EXPECT_EQ(sheet->allConnectionsCollectionView()->selectedRow(), 1);
    ASSERT_TRUE(checksDone());
    EXPECT_EQ(sheet->allConnectionsTableView()->selectedRow(), 1) << "the tiles' reload leaves the list alone";
    EXPECT_EQ(sheet->allConnectionsCollectionView()->selectedRow(), 1);
}

TEST_F(NewConnectionWindowTest, TheTestEnginesDialogKeepsTheTunnelSettingsOfItsSheet)
{
    // The dialog is used without a new-connection window around it. It lives on the stack and is
    // gone before the fixture's window, on which it is shown as a sheet.
    TestEngineConnectionWindowController dialog(first.get());
    dialog.resize(400, 300);
    dialog.beginSheetModalForWindow(window.get(), {});
    dialog.sshButton()->click();
    // The tunnel sheet is a child of the dialog, so it can be found from there once the button has
    // opened it.
    auto* tunnelSheet = dialog.findChild<VTSSHTunnelWindowController*>();
    ASSERT_NE(tunnelSheet, nullptr);
    ASSERT_TRUE(tunnelSheet->isVisible());
    tunnelSheet->sshHostTextField()->setText(QStringLiteral("127.0.0.1"));
    tunnelSheet->sshPortTextField()->setText(QStringLiteral("2222"));
    tunnelSheet->sshUsernameTextField()->setText(QStringLiteral("bob"));
    tunnelSheet->onAccept();
    // Accepting the tunnel sheet only hands its settings to the dialog. They reach the saved
    // record with the dialog's own save below, and the dialog's connection details as well.
    ASSERT_NE(dialog.sshTunnelModel(), nullptr);
    dialog.hostField()->setText(QStringLiteral("127.0.0.1"));
    dialog.saveButton()->click();
    const auto stored = first->RecentConnections();
    ASSERT_EQ(stored.size(), 1);
    ASSERT_NE(stored[0]->sshTunnelDetails(), nullptr);
    EXPECT_EQ(stored[0]->sshTunnelDetails()->sshHost(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(stored[0]->sshTunnelDetails()->sshPort(), 2222);
    EXPECT_EQ(dialog.databaseConnectionDetails()->sshTunnelModel()->sshUsername(), QStringLiteral("bob"));
}
