// The workspace window in a test host: the connection sheet after load, the title line,
// the tree toggle with its remembered width, drags and the host's menu notifications.

#include "DatabaseConnectionDetails.h"
#include "Document.h"
#include "EventPump.h"
#include "NewConnectionWindowController.h"
#include "TestEngineConnectionDetails.h"
#include "TestEngineDataFolder.h"
#include "VTNotificationCenter.h"
#include "VTTableViewWithKeyEvents.h"
#include "WorkspaceTestHost.h"
#include "ThreadClock.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QMainWindow>
#include <QMimeData>
#include <QSplitter>
#include <QTextDocument>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

using TestSupport::pumpEvents;
using TestSupport::pumpUntil;

namespace {

// Gives each case a folder with two databases and a host of its own. Two files are needed because
// the connect case checks the whole list of databases, not just the connected one.
class DocumentWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.makeDatabase(QStringLiteral("people.db")));
        ASSERT_TRUE(folder.makeDatabase(QStringLiteral("other.db")));
    }
    void TearDown() override { pumpEvents(20); }

    // Opens a workspace and waits for its first connection sheet.
    Document* openWithSheet()
    {
        // Records a missing document without stopping, as a function with a return value cannot
        // use ASSERT. Callers check for null themselves.
        Document* document = host.openWorkspaceWithSheet();
        EXPECT_NE(document, nullptr);
        return document;
    }

    // The tree is the first pane of the splitter, and a width of 0 means it is hidden.
    static int treeWidth(Document* document) { return document->actualSplitView()->sizes().first(); }

    static void clickTreeSegment(Document* document) { document->sidebarSegment(0)->click(); }

    // Offers both copy and move, and returns true only if the window accepts the drag and settles
    // on copy. sendEvent delivers the event before it returns, so it can live on the stack and be
    // read straight after.
    static bool dragEntered(Document* document, QMimeData* data)
    {
        QDragEnterEvent event(QPoint(10, 10), Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(document->window(), &event);
        return event.isAccepted() && event.dropAction() == Qt::CopyAction;
    }

    // Declared before the host and so destroyed after it, which keeps the database files in place
    // until the windows are gone.
    TestEngineDataFolder folder;
    WorkspaceTestHost host;
};

TEST_F(DocumentWindowTest, TheConnectionSheetOpensSixTenthsOfASecondAfterLoad)
{
    // Two clocks serve two limits. Elapsed time, started before the load, proves that the sheet
    // does not come early; the thread's own time, read after the load, proves that it does not
    // come much too late.
    QElapsedTimer clock;
    clock.start();
    const TestSupport::ThreadClock ownClock;
    Document* document = host.openWorkspace();
    ASSERT_NE(document, nullptr);
    // The sheet's delay starts while the workspace loads; on a busy machine the load itself
    // can take a while, so the upper bound counts from its end, in the window thread's own
    // time (waits for a processor left out).
    const qint64 loaded = ownClock.ownMs();
    EXPECT_EQ(document->connectionWindowViewController(), nullptr);
    ASSERT_TRUE(pumpUntil([&] { return document->connectionWindowViewController() != nullptr; }));
    // The limit of 590 leaves 10 ms below the 600 ms delay for timer inaccuracy. The upper limit
    // of 1200 ms is twice the delay.
    EXPECT_GE(clock.elapsed(), 590);
    EXPECT_LE(ownClock.ownMs(), loaded + 1200);
    EXPECT_TRUE(pumpUntil([&] { return document->connectionWindowViewController()->isVisible(); }));
    EXPECT_EQ(document->connectionWindowViewController()->parentWidget(), document->window());
    EXPECT_FALSE(document->canOpenConnectDialog());

    // While a sheet is open the Connect command opens no second one.
    NewConnectionWindowController* first = document->connectionWindowViewController();
    // The sheet is still up, so the command must leave the same controller in place. Comparing
    // pointers would also catch a sheet that was replaced.
    document->onConnect();
    EXPECT_EQ(document->connectionWindowViewController(), first);
}

TEST_F(DocumentWindowTest, CancellingTheSheetOpensNothingAndConnectingHandsOverTheDetails)
{
    host.storeConnection(QStringLiteral("people"), QStringLiteral("people.db"));
    Document* document = openWithSheet();
    ASSERT_NE(document, nullptr);
    document->connectionWindowViewController()->onCancel();
    // A new sheet can only be opened once the cancelled one has let go, so this is waited for
    // before the next dialog is asked for.
    ASSERT_TRUE(pumpUntil([&] { return document->canOpenConnectDialog(); }));

    std::shared_ptr<DatabaseConnectionDetails> handed;
    int calls = 0;
    document->openConnectionDialogWithBlock([&](const std::shared_ptr<DatabaseConnectionDetails>& details) {
        handed = details;
        ++calls;
    });
    NewConnectionWindowController* sheet = document->connectionWindowViewController();
    ASSERT_TRUE(pumpUntil([&] { return !sheet->isRefreshingServers(); }));
    sheet->onCancel();
    pumpEvents(50);
    // A cancelled sheet must drop its block without calling it. The count stays at 0 here, which
    // lets the later wait for 1 prove that only the second block ran.
    EXPECT_EQ(calls, 0);

    document->openConnectionDialogWithBlock([&](const std::shared_ptr<DatabaseConnectionDetails>& details) {
        handed = details;
        ++calls;
    });
    // Fetched again because the cancelled sheet is finished with; the old pointer must not be used
    // for the new dialog.
    sheet = document->connectionWindowViewController();
    ASSERT_TRUE(pumpUntil([&] { return !sheet->isRefreshingServers(); }));
    pumpEvents(100);
    sheet->allConnectionsTableView()->selectRow(0);
    sheet->onConnect();
    ASSERT_TRUE(pumpUntil([&] { return calls == 1; }));
    ASSERT_NE(handed, nullptr);
    EXPECT_EQ(handed->database(), "people.db");
    EXPECT_EQ(handed->alias(), "people");
    EXPECT_NE(handed, sheet->databaseConnectionDetails()); // a copy of the sheet's

    // The connection became a root of the tree, which loads its databases.
    const auto roots = document->allRootConnections();
    ASSERT_EQ(roots.size(), 1);
    EXPECT_EQ(roots.first()->description(), handed->description());
    // The databases are asked for by server, so the database name is cleared. This is done on a
    // copy, since clearing it on the root itself would change the connection held by the tree.
    const auto server = roots.first()->copy();
    server->setDatabase(QString());
    ASSERT_TRUE(pumpUntil([&] { return !document->databasesForConnectionDetails(server).isEmpty(); }));
    EXPECT_EQ(document->databasesForConnectionDetails(server), (QStringList{"other.db", "people.db"}));
    EXPECT_EQ(document->allAvailableHosts().keys(), (QStringList{"people"}));
    // The map must return the very root held by the tree, not an equal copy.
    EXPECT_EQ(document->allAvailableHostsByDBCDescription().value(handed->description()), roots.first());
}

TEST_F(DocumentWindowTest, TheTitleLineNamesTheApplication)
{
    Document* document = host.openWorkspace();
    ASSERT_TRUE(pumpUntil([&] { return !document->documentTitleTextField()->text().isEmpty(); }));
    QTextDocument html;
    html.setHtml(document->documentTitleTextField()->text());
    EXPECT_TRUE(html.toPlainText().contains(QApplication::applicationDisplayName()));
    EXPECT_TRUE(document->miscTextView()->text().isEmpty());
    // Equal minimum and maximum sizes fix the item at 250 by 32, whatever room the toolbar has.
    EXPECT_EQ(document->customSpaceToolbarItem()->minimumSize(), QSize(250, 32));
    EXPECT_EQ(document->customSpaceToolbarItem()->maximumSize(), QSize(250, 32));
}

TEST_F(DocumentWindowTest, TwoTreeClicksWithinAQuarterSecondToggleOnceAndALaterOneRestoresTheWidth)
{
    Document* document = host.openWorkspace();
    document->actualSplitView()->setSizes({300, 900});
    // The splitter may adjust the sizes it is given, so the real width is read back and used for
    // the comparisons instead of 300.
    const int before = treeWidth(document);
    ASSERT_GT(before, 30);
    EXPECT_TRUE(document->isSideBarVisible());
    clickTreeSegment(document);
    // The second click comes about 100 ms after the first, well inside the quarter second, and
    // must be ignored.
    pumpEvents(100);
    clickTreeSegment(document);
    ASSERT_TRUE(pumpUntil([&] { return treeWidth(document) == 0; }));
    // Waits longer than the quarter second, so a second toggle that was merely delayed would show
    // up as a tree that is open again.
    pumpEvents(500);
    EXPECT_EQ(treeWidth(document), 0); // toggled once, not back again
    EXPECT_FALSE(document->isSideBarVisible());
    EXPECT_EQ(document->treeViewSplitPosition(), before);

    clickTreeSegment(document);
    ASSERT_TRUE(pumpUntil([&] { return treeWidth(document) == before; }));
    EXPECT_TRUE(document->isSideBarVisible());
}

TEST_F(DocumentWindowTest, ATreeDraggedShutComesBackAtADefaultWidth)
{
    Document* document = host.openWorkspace();
    // Sets the width to 0 without using the toggle, so no width was remembered on hiding. The
    // click must then fall back to the default width and not restore 0.
    document->actualSplitView()->setSizes({0, 1200});
    ASSERT_EQ(treeWidth(document), 0);
    clickTreeSegment(document);
    ASSERT_TRUE(pumpUntil([&] { return treeWidth(document) == Document::DefaultTreeWidth; }));
}

TEST_F(DocumentWindowTest, OnlyDragsWithFilesAreTaken)
{
    Document* document = host.openWorkspace();
    QMimeData text;
    text.setText(QStringLiteral("select 1"));
    // Plain text must be refused even when it holds SQL; only the drag with a local file address
    // is accepted.
    EXPECT_FALSE(dragEntered(document, &text));
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(folder.path() + QStringLiteral("/a.sql"))});
    EXPECT_TRUE(dragEntered(document, &files));
}

TEST_F(DocumentWindowTest, TheSegmentsShowTheTreeStateAndResultsNeedAQueryTab)
{
    Document* document = host.openWorkspace();
    EXPECT_TRUE(document->sidebarSegment(0)->isEnabled());
    // The second segment belongs to the results, and with no query tab open there are none to show
    // or hide.
    EXPECT_FALSE(document->sidebarSegment(1)->isEnabled());
    EXPECT_FALSE(document->sidebarSegment(0)->icon().isNull());
}

TEST_F(DocumentWindowTest, BecomingMainAsksTheHostToUpdateItsMenu)
{
    Document* document = host.openWorkspace();
    int posted = 0;
    const void* object = nullptr;
    auto token = VTNotificationCenter::defaultCenter().addObserver(
        Document::ApplicationMenuNeedsUpdateNotification, [&](const VTNotification& notification) {
            ++posted;
            object = notification.object;
        });
    // Another window is made active first, so that activating the workspace is a real change and
    // sends its activation event.
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    pumpEvents(20);
    QApplication::setActiveWindow(document->window());
    // Accepts one or more notifications, since activation may post several. The sender has to be
    // the workspace's window.
    ASSERT_TRUE(pumpUntil([&] { return posted > 0; }));
    EXPECT_EQ(object, document->window());
    // The observer refers to local variables of this case, so it must be removed before they go
    // out of scope.
    VTNotificationCenter::defaultCenter().removeObserver(token);
}

} // namespace

namespace {

// Builds details with only an alias, a host and a user, which is enough for the two maps and needs
// no database file.
std::shared_ptr<DatabaseConnectionDetails> root(const QString& alias, const QString& host, const QString& user)
{
    auto details = std::make_shared<TestEngineConnectionDetails>();
    details->setAlias(alias);
    details->setHost(host);
    details->setUsername(user);
    return details;
}

// Calls the two static map functions directly on a list, so the rules for keys and duplicates are
// checked without a window or a tree.
TEST(WorkspaceHostMaps, TheFirstRootOfAKeyStays)
{
    const auto prodAnn = root("prod", "db1", "ann");
    const auto prodBob = root("prod", "db2", "bob");
    const auto bare = root("", "db3", "cid");
    const auto prodAnnAgain = root("other", "db1", "ann");
    // With the alias changed, this root matches the first one in alias, host and user but is a
    // separate object. Pointer comparisons can then tell which of the two was kept.
    prodAnnAgain->setAlias("prod");
    const QList<std::shared_ptr<DatabaseConnectionDetails>> roots{prodAnn, prodBob, bare, prodAnnAgain};

    const auto byName = Document::hostsByName(roots);
    // Four roots give two names: three share "prod", where the first stays, and the one with an
    // empty alias is listed under its host, db3.
    EXPECT_EQ(byName.size(), 2);
    EXPECT_EQ(byName.value("prod"), prodAnn);
    EXPECT_EQ(byName.value("db3"), bare);

    const auto byDescription = Document::hostsByDescription(roots);
    // Here the two "prod" roots with different hosts and users stay apart, and only the repeated
    // one falls away: 4 roots, 3 entries.
    EXPECT_EQ(byDescription.size(), 3);
    EXPECT_EQ(byDescription.value(prodAnn->description()), prodAnn);
    EXPECT_EQ(byDescription.value(prodBob->description()), prodBob);
}

} // namespace
