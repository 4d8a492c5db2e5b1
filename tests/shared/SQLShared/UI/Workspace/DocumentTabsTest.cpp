// The workspace window with its tabs, in a test host: where the window opens, the
// connection a new tab gets, tabs filled by the connection sheet, the title line, the Run
// button, and closing the window with and without unsaved changes.

#include "AlertTestSupport.h"
#include "DatabaseConnectionDetails.h"
#include "DatabaseTreeViewController.h"
#include "Document.h"
#include "EventPump.h"
#include "LogRecorder.h"
#include "MainTabViewController.h"
#include "NewConnectionWindowController.h"
#include "RecordingQueryTab.h"
#include "StaticQueryLoader.h"
#include "TabModel.h"
#include "TableDesignerDocument.h"
#include "TabuloAppStateHelper.h"
#include "UrlRecorder.h"
#include "VTAppRatingPrompt.h"
#include "TestEngineConnectionDetails.h"
#include "TestEngineDataFolder.h"
#include "TestEngineTableDesignerViewController.h"
#include "VTTableViewWithKeyEvents.h"
#include "VTUserDefaults.h"
#include "WorkspaceTestHost.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSplitter>
#include <QTextDocument>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>

using TestSupport::alertButtonTitles;
using TestSupport::pressAlertButton;
using TestSupport::pumpEvents;
using TestSupport::pumpUntil;
using TestSupport::waitForAlert;

namespace {

// Forwards to the host's static factory, so a case can build details without going through the
// fixture. The caller still has to hand the result to a tab or to the tree.
std::shared_ptr<DatabaseConnectionDetails> connection(const QString& alias, const QString& database)
{
    return WorkspaceTestHost::engineConnection(alias, database);
}

// Maps a null connection to the text "(none)", so a tab without a connection can be compared like
// any other. A failed check then prints a readable value instead of following a null pointer.
QString databaseOf(const std::shared_ptr<DatabaseConnectionDetails>& details)
{
    return details ? details->database() : QStringLiteral("(none)");
}

// Each case runs on a new fixture with its own folder, host and tab recorder. The user defaults
// and the rating prompt are shared by the whole process, so cases that touch them have to reset
// them.
class DocumentTabsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here makes GoogleTest skip the test body, so no case runs without its
        // database.
        ASSERT_TRUE(folder.makeDatabase(QStringLiteral("people.db")));
        // The saved frame outlives a case. Without this removal, the frame {{40, 50}, {900, 500}}
        // written by the frame case could decide where a later window opens.
        VTUserDefaults::standardUserDefaults().removeObjectForKey(TabuloAppStateHelper::LastWindowFrameKey);
    }
    // Runs before the members are destroyed, so events still queued by a case are delivered while
    // the host and the folder exist.
    void TearDown() override { pumpEvents(20); }

    // A workspace whose first connection sheet came and was cancelled.
    Document* openQuietWorkspace()
    {
        // The ASSERT macros need a function that returns void, so this one only records the
        // failure and returns the pointer. Callers repeat the null check with ASSERT_NE before
        // they use the document.
        Document* document = host.openQuietWorkspace();
        EXPECT_NE(document, nullptr);
        return document;
    }

    // Connects the sheet now open on the workspace to the first saved connection.
    static void connectSheet(Document* document)
    {
        // The sheet may still be on its way, so both its existence and its visibility are waited
        // for. A failed ASSERT leaves only this helper: the calling case goes on to its own
        // checks.
        ASSERT_TRUE(pumpUntil([&] {
            return document->connectionWindowViewController() && document->connectionWindowViewController()->isVisible();
        }));
        NewConnectionWindowController* sheet = document->connectionWindowViewController();
        // The row is selected only after the refresh has ended, so that the list does not change
        // between the selection and the connect.
        ASSERT_TRUE(pumpUntil([&] { return !sheet->isRefreshingServers(); }));
        pumpEvents(100);
        // Counting before connecting lets the helper work on a workspace that already has roots:
        // with 1 root before, the wait ends at 2.
        const qsizetype roots = document->allRootConnections().size();
        sheet->allConnectionsTableView()->selectRow(0);
        sheet->onConnect();
        ASSERT_TRUE(pumpUntil([&] { return document->allRootConnections().size() == roots + 1; }));
    }

    // Adds a root to the tree and waits until it shows.
    static void addRoot(Document* document, const std::shared_ptr<DatabaseConnectionDetails>& details)
    {
        ASSERT_TRUE(WorkspaceTestHost::addRoot(document, details));
    }

    // The label holds rich text. Passing it through a QTextDocument drops the markup, so cases
    // compare the words a user reads and not the tags.
    static QString titleLine(Document* document)
    {
        QTextDocument html;
        html.setHtml(document->documentTitleTextField()->text());
        return html.toPlainText();
    }

    // Expects a tab to be open, since the selected index is passed on unchecked. Cases call it
    // after opening a tab, and a new tab is the selected one.
    static TabViewController* selectedTab(Document* document)
    {
        MainTabViewController* tabs = document->mainTabController();
        return tabs->controllerForTabAtIndex(tabs->selectedIndex());
    }

    // Members are destroyed in reverse order: the tab recorder first, then the host, and the
    // folder last. The database files therefore outlast the host whose windows use them.
    TestEngineDataFolder folder;
    WorkspaceTestHost host;
    RecordingQueryTabs queryTabs;
};

TEST_F(DocumentTabsTest, AFrameSavedAtTheOriginIsCentredAndAnyOtherIsKept)
{
    // SetUp removed the saved frame, so this window opens without one and has to fall back to its
    // default size in the middle of the screen.
    Document* centred = host.openWorkspace();
    ASSERT_NE(centred, nullptr);
    const QRect available = centred->window()->screen()->availableGeometry();
    const QPoint offset = centred->window()->geometry().center() - available.center();
    // QRect::center works in whole pixels: a window 1270 wide starting at x 0 spans 0 to 1269 and
    // has its centre at 634, not 634.5. Allowing a total of 2 leaves one pixel of rounding on each
    // axis.
    EXPECT_LE(offset.manhattanLength(), 2);
    EXPECT_EQ(centred->window()->geometry().size(), QSize(1270, 650));
    centred->close();

    // Written after the first window has closed, so nothing stored on closing can replace it. The
    // text gives the position and then the size, which the check below reads as QRect(40, 50, 900,
    // 500).
    VTUserDefaults::standardUserDefaults().setString(QStringLiteral("{{40, 50}, {900, 500}}"),
                                                     TabuloAppStateHelper::LastWindowFrameKey);
    Document* kept = host.openWorkspace();
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->window()->geometry(), QRect(40, 50, 900, 500));
}

TEST_F(DocumentTabsTest, ConnectingGivesTabsWithoutAConnectionTheNewOne)
{
    host.storeConnection(QStringLiteral("people"), QStringLiteral("people.db"));
    Document* document = openQuietWorkspace();
    ASSERT_NE(document, nullptr);
    document->onNewTab();
    ASSERT_EQ(document->mainTabController()->numberOfTabs(), 1);
    // The pointer is kept across the connect on purpose: the checks after it show that this same
    // tab was filled, not that another one was opened.
    TabViewController* tab = selectedTab(document);
    EXPECT_EQ(tab->databaseConnectionDetails(), nullptr);

    document->openConnectionDialog();
    connectSheet(document);
    ASSERT_NE(tab->databaseConnectionDetails(), nullptr);
    EXPECT_EQ(tab->databaseConnectionDetails()->database(), "people.db");
    // This compares pointers, not contents. The tab must hold its own details object, so that a
    // change made through the tab does not reach the root in the tree, although both name
    // people.db.
    EXPECT_NE(tab->databaseConnectionDetails(), document->allRootConnections().first());
    EXPECT_EQ(document->allRootConnections().first()->database(), "people.db");
}

TEST_F(DocumentTabsTest, AWindowForAQueryFileOpensItAfterConnectingAndCancellingOpensNothing)
{
    host.storeConnection(QStringLiteral("people"), QStringLiteral("people.db"));
    const QString path = folder.path() + QStringLiteral("/report.sql");
    {
        // The inner scope destroys the QFile, which closes it and flushes the text to disk before
        // a window reads the path.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("SELECT name FROM t;");
    }
    Document* cancelled = openQuietWorkspace();
    ASSERT_NE(cancelled, nullptr);
    // First half: the sheet is opened for the file and cancelled. Waiting for it to be visible
    // makes sure the cancel reaches a sheet that is really up, and the pause after it gives a
    // wrongly opened tab time to appear.
    cancelled->openConnectionDialogWithURL(path);
    ASSERT_TRUE(pumpUntil([&] { return cancelled->connectionWindowViewController()->isVisible(); }));
    cancelled->connectionWindowViewController()->onCancel();
    pumpEvents(100);
    EXPECT_EQ(cancelled->mainTabController()->numberOfTabs(), 0);
    cancelled->close();

    // The window was opened for the file: its first sheet leads to the file's tab.
    Document* document = host.openWorkspace();
    ASSERT_NE(document, nullptr);
    // Type and path have to be set before the first sheet is connected, because that connect is
    // what leads to the file's tab. The helper below waits for the sheet, so there is time to set
    // them here.
    document->setFileType(Document::SQLDocumentType);
    document->setFilePath(path);
    connectSheet(document);
    ASSERT_TRUE(pumpUntil([&] { return document->mainTabController()->numberOfTabs() == 1; }));
    auto* tab = dynamic_cast<RecordingQueryTab*>(selectedTab(document));
    ASSERT_NE(tab, nullptr);
    // The tab gets a numbered title such as "Untitled 3.sql" and not the name report.sql. The \A
    // and \z anchors make the whole title match, with not even a trailing newline allowed.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("\\AUntitled \\d+\\.sql\\z")).match(tab->tabModel()->title()).hasMatch())
        << tab->tabModel()->title().toStdString();
    // The file's text reaches the tab through a loader that already holds it. The flag checked
    // after it shows that opening a file does not run its query; the tab is only given the focus.
    auto loader = std::dynamic_pointer_cast<StaticQueryLoader>(tab->loader);
    ASSERT_NE(loader, nullptr);
    EXPECT_EQ(loader->resultQuery(), "SELECT name FROM t;");
    EXPECT_FALSE(tab->executeOnQueryLoaded);
    EXPECT_TRUE(tab->calls.contains("focusQuery"));
    EXPECT_EQ(databaseOf(tab->databaseConnectionDetails()), "people.db");
}

// Runs each row in a workspace of its own. The rows show that a root in the tree wins over the
// selected tab's connection whether or not the tree is visible, and that the tab's connection is
// used when there is no root.
TEST_F(DocumentTabsTest, TheNewTabRules)
{
    const struct
    {
        const char* name;
        bool treeHidden;
        bool withRoot;
        bool withTab;
        const char* expected;
    } cases[] = {
        {"tree hidden, no root: the selected tab's", true, false, true, "x.db"},
        {"tree hidden, a root: the tree's first root wins", true, true, true, "people.db"},
        {"tree shown, no root: the selected tab's", false, false, true, "x.db"},
        {"tree shown, a root: the tree's first root", false, true, true, "people.db"},
        {"no tab, no root: none", false, false, false, "(none)"},
    };
    for (const auto& c : cases) {
        // Adds the row's name to a failure message. A fatal failure ends the whole case, so the
        // rows after it do not run.
        SCOPED_TRACE(c.name);
        Document* document = openQuietWorkspace();
        ASSERT_NE(document, nullptr);
        if (c.withTab) {
            document->onNewTab();
            // The first tab opens without a root and gets x.db by hand before any root is added.
            // In the second row the tree then holds people.db, and the new tab must take that and
            // not x.db.
            selectedTab(document)->setDatabaseConnectionDetails(connection(QStringLiteral("x"), QStringLiteral("x.db")));
        }
        if (c.withRoot)
            addRoot(document, connection(QStringLiteral("people"), QStringLiteral("people.db")));
        if (c.treeHidden) {
            // Giving the first pane no width hides the tree without a click on its toggle. The
            // assertion after it makes sure the row really tests a hidden tree.
            document->actualSplitView()->setSizes({0, 1200});
            ASSERT_FALSE(document->isSideBarVisible());
        }
        document->onNewTab();
        TabViewController* added = selectedTab(document);
        // The tab under test comes on top of the row's own first tab, hence 2 with one and 1
        // without.
        EXPECT_EQ(document->mainTabController()->numberOfTabs(), c.withTab ? 2 : 1);
        EXPECT_EQ(databaseOf(added->databaseConnectionDetails()), QString::fromLatin1(c.expected));
        // Closing here lets the next row start with no tabs and no roots left over from this one.
        document->close();
        pumpEvents(20);
    }
}

TEST_F(DocumentTabsTest, HostMapsKeepTheFirstRootOfEachAlias)
{
    Document* document = openQuietWorkspace();
    ASSERT_NE(document, nullptr);
    addRoot(document, connection(QStringLiteral("prod"), QStringLiteral("people.db")));
    auto second = connection(QStringLiteral("prod"), QStringLiteral("other.db"));
    // The second root shares only the alias; its user and database differ. The map by alias
    // therefore keeps one entry, the first root with people.db, while the map by description keeps
    // both.
    second->setUsername(QStringLiteral("bob"));
    document->databaseTreeViewController()->initializeWithConnectionDetails(second);
    ASSERT_TRUE(pumpUntil([&] { return document->allRootConnections().size() == 2; }));
    const auto hosts = document->allAvailableHosts();
    EXPECT_EQ(hosts.keys(), QStringList{"prod"});
    EXPECT_EQ(hosts.value("prod")->database(), "people.db");
    EXPECT_EQ(document->allAvailableHostsByDBCDescription().size(), 2);
}

TEST_F(DocumentTabsTest, TheTitleLineNamesTheSelectedTabAndTheRunButtonFollowsIt)
{
    Document* document = openQuietWorkspace();
    ASSERT_NE(document, nullptr);
    addRoot(document, connection(QStringLiteral("people"), QStringLiteral("people.db")));
    // The long dash separates the application's name from the tab's title, so its absence means
    // that no tab is named.
    EXPECT_FALSE(titleLine(document).contains(QStringLiteral("\u2014")));
    EXPECT_FALSE(document->executeQueryButton()->isEnabled());

    document->onNewTab();
    const QString queryTitle = document->mainTabController()->currentlySelectedDocument()->tabTitle();
    ASSERT_TRUE(queryTitle.startsWith(QStringLiteral("Untitled ")));
    // The title line is waited for because it may change only after events are processed. The Run
    // button is checked without pumping again.
    ASSERT_TRUE(pumpUntil([&] { return titleLine(document).endsWith(QStringLiteral(" \u2014 ") + queryTitle); }));
    EXPECT_TRUE(titleLine(document).contains(QApplication::applicationDisplayName()));
    EXPECT_TRUE(document->executeQueryButton()->isEnabled());
    EXPECT_EQ(document->windowControllerDocument(), document->mainTabController()->currentlySelectedDocument());

    // Stands for the tree asking to alter a table. The new tab must be the designer of this
    // engine, carry the table's name as its title and have its own connection to people.db.
    document->alterTableNamed(document->databaseTreeViewController(), QStringLiteral("people"), QStringLiteral("main"),
                              connection(QStringLiteral("people"), QStringLiteral("people.db")));
    auto* designer = qobject_cast<TestEngineTableDesignerViewController*>(selectedTab(document));
    ASSERT_NE(designer, nullptr);
    EXPECT_EQ(designer->tabModel()->title(), "people");
    EXPECT_EQ(databaseOf(designer->databaseConnectionDetails()), "people.db");
    auto* designerDocument = qobject_cast<TableDesignerDocument*>(designer->document());
    ASSERT_NE(designerDocument, nullptr);
    EXPECT_EQ(designerDocument->schema(), "main");
    // The document and its view controller must point at each other, and the designer must have
    // been initialised exactly once, not again when its tab was selected.
    EXPECT_EQ(designerDocument->viewController(), designer);
    EXPECT_EQ(designer->initializeCount(), 1);
    ASSERT_TRUE(pumpUntil([&] { return titleLine(document).endsWith(QStringLiteral(" \u2014 people")); }));
    EXPECT_FALSE(document->executeQueryButton()->isEnabled());

    // Closing the designer leaves the query tab selected, and Run follows it.
    document->onCloseTab();
    EXPECT_EQ(document->mainTabController()->numberOfTabs(), 1);
    EXPECT_TRUE(document->executeQueryButton()->isEnabled());
    ASSERT_TRUE(pumpUntil([&] { return titleLine(document).endsWith(QStringLiteral(" \u2014 ") + queryTitle); }));

    // Closing the last tab empties the workspace but keeps the window: no selected document, no
    // dash in the title and Run disabled.
    document->onCloseTab();
    EXPECT_EQ(document->mainTabController()->numberOfTabs(), 0);
    EXPECT_FALSE(document->executeQueryButton()->isEnabled());
    EXPECT_EQ(document->windowControllerDocument(), nullptr);
    ASSERT_TRUE(pumpUntil([&] { return !titleLine(document).contains(QStringLiteral("\u2014")); }));
    EXPECT_FALSE(document->isClosed());

    // Close Tab with no tab open closes the window.
    document->onCloseTab();
    EXPECT_TRUE(document->isClosed());
}

TEST_F(DocumentTabsTest, TheWindowsEditedMarkFollowsTheSelectedTab)
{
    Document* document = openQuietWorkspace();
    ASSERT_NE(document, nullptr);
    document->onNewTab();
    document->onNewTab();
    TabDocument* second = document->mainTabController()->currentlySelectedDocument();
    // Only the second tab is changed. Selecting the first must clear the window's mark and
    // selecting the second must bring it back, so the mark shows the selected tab's state and not
    // that of all tabs together.
    second->updateChangeCount(VTDocument::ChangeDone);
    EXPECT_TRUE(document->window()->isWindowModified());
    document->mainTabController()->selectTabAtIndex(0);
    EXPECT_FALSE(document->window()->isWindowModified());
    document->mainTabController()->selectTabAtIndex(1);
    EXPECT_TRUE(document->window()->isWindowModified());
}

TEST_F(DocumentTabsTest, UnsavedChangesAskBeforeTheWindowClosesAndDiscardingClosesEveryTab)
{
    Document* document = openQuietWorkspace();
    ASSERT_NE(document, nullptr);
    document->onNewTab();
    document->onNewTab();
    MainTabViewController* tabs = document->mainTabController();
    // QPointer turns null when its object is deleted. The last check relies on that to prove that
    // the tab documents are really gone and not merely closed.
    QList<QPointer<TabDocument>> tabDocuments{tabs->controllerForTabAtIndex(0)->document(),
                                              tabs->controllerForTabAtIndex(1)->document()};
    int closes = 0;
    for (const auto& tabDocument : tabDocuments)
        QObject::connect(tabDocument, &VTDocument::closed, [&] { ++closes; });
    // The changed tab is the first one, while the second is selected. The question must therefore
    // come from looking at the tabs in the background too.
    tabDocuments.first()->updateChangeCount(VTDocument::ChangeDone);

    QPointer<QMainWindow> window = document->window();
    // The first attempt goes through the window itself, the second through the document's close
    // command. Both must lead to the same question.
    window->close();
    QMessageBox* alert = waitForAlert(window);
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), "Unsaved changes");
    EXPECT_EQ(alert->informativeText(), "There are current unsaved changes. Would you still like to close this window?");
    EXPECT_EQ(alertButtonTitles(alert), (QStringList{"Cancel", "Discard changes"}));
    EXPECT_EQ(alert->defaultButton()->text(), "Cancel");
    pressAlertButton(alert, QStringLiteral("Cancel"));
    // Pumping after Cancel gives a close that was wrongly started time to show. Tabs, window and
    // the count of closed signals must all be as before.
    pumpEvents(50);
    EXPECT_EQ(tabs->numberOfTabs(), 2);
    EXPECT_FALSE(document->isClosed());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(closes, 0);

    document->onCloseWindow();
    alert = waitForAlert(window);
    ASSERT_NE(alert, nullptr);
    pressAlertButton(alert, QStringLiteral("Discard changes"));
    ASSERT_TRUE(pumpUntil([&] { return document->isClosed(); }));
    // Every tab's document closed through its own close, once: each query tab cleaned up.
    EXPECT_EQ(closes, 2);
    // The recorder keeps one counter for each query tab. A value of 1 in both means that no
    // clean-up was missed and none ran twice.
    ASSERT_EQ(queryTabs.cleanups.size(), 2);
    EXPECT_EQ(*queryTabs.cleanups.at(0), 1);
    EXPECT_EQ(*queryTabs.cleanups.at(1), 1);
    EXPECT_TRUE(pumpUntil([&] {
        // Outside a running event loop, processing events does not carry out deleteLater. The
        // deferred deletions are therefore sent by hand on each pass until the pointers turn null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return !window && !tabDocuments.at(0) && !tabDocuments.at(1);
    }));
}

TEST_F(DocumentTabsTest, WithNothingUnsavedTheWindowClosesAtOnceWithItsTabs)
{
    // Created before the workspace, so that the messages written during the close are recorded.
    LogRecorder log;
    Document* document = openQuietWorkspace();
    ASSERT_NE(document, nullptr);
    document->onNewTab();
    document->onNewTab();
    QPointer<QMainWindow> window = document->window();
    window->close();
    // Checked directly after close, with no events pumped between: without unsaved changes the
    // window must close within the call itself and ask nothing.
    EXPECT_TRUE(document->isClosed());
    ASSERT_EQ(queryTabs.cleanups.size(), 2);
    EXPECT_EQ(*queryTabs.cleanups.at(0), 1);
    EXPECT_EQ(*queryTabs.cleanups.at(1), 1);
    // The tabs are listed in the log before they close.
    const QStringList messages = log.messages();
    EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                            [](const QString& line) { return line.startsWith(QStringLiteral("TabViewItem: ")); }),
              2);
    // The line with a count of 0 must appear exactly once, so the closing document has to be taken
    // off the list before the count is logged.
    EXPECT_EQ(log.messagesContaining(QStringLiteral("There are 0 documents open.")).size(), 1);
    EXPECT_TRUE(pumpUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return !window;
    }));
}

} // namespace

namespace {

// A host that gives the rating prompt an address.
class RatingsAddress
{
public:
    // Forgets an earlier rating before setting the address, because the prompt stays silent for a
    // version that is already rated.
    explicit RatingsAddress(const QUrl& url)
    {
        VTUserDefaults::standardUserDefaults().removeObjectForKey(VTAppRatingPrompt::RatedVersionKey);
        VTAppRatingPrompt::sharedInstance().setRatingsURL(url);
    }
    // Puts the shared prompt back to having no address and no rated version, so that later cases
    // do not see a rating line they did not ask for.
    ~RatingsAddress()
    {
        VTAppRatingPrompt::sharedInstance().setRatingsURL(QUrl());
        VTUserDefaults::standardUserDefaults().removeObjectForKey(VTAppRatingPrompt::RatedVersionKey);
    }
    // Records the https addresses that are opened, so the case can check which one the link led
    // to.
    UrlRecorder urls{{QStringLiteral("https")}};
};

// Strips the link markup from the label, as the fixture does for the title line, so that the
// visible sentence can be compared.
QString plainText(const QLabel* label)
{
    QTextDocument html;
    html.setHtml(label->text());
    return html.toPlainText();
}

} // namespace

TEST_F(DocumentTabsTest, WithoutARatingsAddressNoRatingLineShows)
{
    VTAppRatingPrompt::sharedInstance().setRatingsURL(QUrl());
    Document* document = openQuietWorkspace();
    ASSERT_NE(document, nullptr);
    // An empty label right after opening would prove little. The pause gives a rating line time to
    // show before the check.
    pumpEvents(50);
    EXPECT_TRUE(document->miscTextView()->text().isEmpty());
}

TEST_F(DocumentTabsTest, TheRatingLineShowsWithNoTabOpenAndFollowingItRatesThisVersion)
{
    LogRecorder log;
    const QUrl address(QStringLiteral("https://ratings.example/tabulo"));
    // Set before the window opens, so the address is there when the workspace decides whether to
    // show the line. It stays in force until the case ends.
    RatingsAddress ratings(address);
    Document* document = openQuietWorkspace();
    ASSERT_NE(document, nullptr);
    QLabel* line = document->miscTextView();
    const QString expected = QStringLiteral("Enjoying %1? Please consider rating it!").arg(QApplication::applicationDisplayName());
    ASSERT_TRUE(pumpUntil([&] { return plainText(line) == expected; })) << plainText(line).toStdString();
    // The address is looked for in the raw text, since the plain text used above no longer
    // contains the link.
    EXPECT_TRUE(line->text().contains(QStringLiteral("href=\"%1\"").arg(address.toString())));

    // A tab takes the line away; closing the last one brings it back.
    document->onNewTab();
    ASSERT_TRUE(pumpUntil([&] { return line->text().isEmpty(); }));
    document->onCloseTab();
    ASSERT_TRUE(pumpUntil([&] { return plainText(line) == expected; }));

    // Following the link notes it, opens the address, and this version is rated.
    emit line->linkActivated(address.toString());
    EXPECT_EQ(log.events().filter(QStringLiteral("Rate")).size(), 1);
    EXPECT_EQ(ratings.urls.opened, QList<QUrl>{address});
    EXPECT_FALSE(VTAppRatingPrompt::sharedInstance().shouldPromptNow());
    ASSERT_TRUE(pumpUntil([&] { return line->text().isEmpty(); }));
}

