// The workspace window's commands with real query tabs in a test host: which menu items
// may be used, commands reaching the selected tab, the results toggle, dropped query
// files, the query tabs' questions to their window and recovered tabs.

#include "DatabaseConnectionDetails.h"
#include "DatabaseTreeViewController.h"
#include "Document.h"
#include "EventPump.h"
#include "MainTabViewController.h"
#include "NewConnectionWindowController.h"
#include "QueryTabQueryLoading.h"
#include "QueryTabViewController.h"
#include "SQLDocument.h"
#include "TestSupport.h"
#include "TabModel.h"
#include "TabuloAppStateHelper.h"
#include "TestEngineConnectionDetails.h"
#include "TestEngineDataFolder.h"
#include "TestEngineTableDesignerViewController.h"
#include "VTDocumentController.h"
#include "VTNotificationCenter.h"
#include "VTTextView.h"
#include "VTUserDefaults.h"
#include "WorkspaceTestHost.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

using TestSupport::pumpEvents;
using TestSupport::pumpUntil;

namespace {

// Each test opens a workspace, gives it tabs and calls the window's command methods directly, then
// reads the outcome from the tab controller, the editors or the menu items. SetUp creates the
// database file, and openWorkspaceWithRoot connects the tree to it; tests that need no root take a
// bare workspace from the host. Connections are built by alias and database name through one
// helper, so a tree root and a later tab can be described alike. Text is changed only after
// selectedQueryTab has waited for loading and focus, because both finish after the tab has been
// created.
std::shared_ptr<DatabaseConnectionDetails> hostConnection(const QString& alias, const QString& database)
{
    return WorkspaceTestHost::engineConnection(alias, database);
}

class WorkspaceCommandsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The file has to be in the engine's folder before a test adds a root for it.
        ASSERT_TRUE(folder.makeDatabase(QStringLiteral("people.db")));
        VTUserDefaults::standardUserDefaults().removeObjectForKey(TabuloAppStateHelper::LastWindowFrameKey);
    }
    // Runs while the folder and the host still exist, so events left over from the test can be
    // delivered before the members go.
    void TearDown() override { pumpEvents(20); }

    // A workspace whose first sheet was cancelled, with a root for "people.db" in its tree.
    Document* openWorkspaceWithRoot()
    {
        Document* document = host.openQuietWorkspace();
        EXPECT_NE(document, nullptr);
        if (document) {
            // A failed root is recorded but the document is still returned; callers stop only on a
            // null document.
            EXPECT_TRUE(WorkspaceTestHost::addRoot(document, hostConnection(QStringLiteral("people"), QStringLiteral("people.db"))));
        }
        return document;
    }

    // Looks items up by object name, such as "onExecute", so a changed title does not break the
    // tests. Returns null when no item has the name.
    static QAction* menuItem(Document* document, const QString& name)
    {
        // findChildren searches recursively, so items inside submenus are found as well; the first
        // match wins.
        for (QAction* item : document->menuBar()->findChildren<QAction*>()) {
            if (item->objectName() == name)
                return item;
        }
        return nullptr;
    }

    // Gives null for a tab of another kind, such as a table designer.
    static QueryTabViewController* queryTabAt(Document* document, int index)
    {
        return qobject_cast<QueryTabViewController*>(document->mainTabController()->controllerForTabAtIndex(index));
    }

    // The selected query tab once its opening text is in and its focus has settled.
    static QueryTabViewController* selectedQueryTab(Document* document)
    {
        QueryTabViewController* tab = queryTabAt(document, document->mainTabController()->selectedIndex());
        if (tab) {
            EXPECT_TRUE(pumpUntil([&] { return !tab->queryLoading()->isLoading(); }));
            // The tab takes focus after a delay of its own; waiting 50 beyond it keeps a late
            // focus change from landing in the middle of a test.
            pumpEvents(QueryTabViewController::FocusDelay + 50);
        }
        return tab;
    }

    // A drag that enters the window and is dropped there.
    static bool drop(Document* document, QMimeData* data)
    {
        // The drop is sent only if the window accepted the enter event, as in a real drag. The
        // events do not own the data, so the caller keeps it alive until this returns.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(document->window(), &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent event(QPointF(10, 10), Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(document->window(), &event);
        return event.isAccepted();
    }

    // Declared before the host, so the database files are removed only after the host has been
    // destroyed.
    TestEngineDataFolder folder;
    WorkspaceTestHost host;
};

TEST_F(WorkspaceCommandsTest, TheValidationTable)
{
    Document* document = openWorkspaceWithRoot();
    ASSERT_NE(document, nullptr);
    // These items have no rule of their own: their answer has to equal the enabled state of the
    // toolbar's Run button, which the loop below checks.
    const QStringList followRun = {"onExecute", "onFormatQuery", "onCommentUncomment", "onHistory",
                                   "onServerDatabaseSelector"};
    // Checked first so that a renamed item stops the test here with its name, instead of a null
    // item reaching validateMenuItem.
    for (const QString& name : followRun + QStringList{"onSelectNextTab", "onSelectPreviousTab", "onUppercaseText",
                                                       "onLowercaseText", "printDocument", "onConnect", "onNewTab"})
        ASSERT_NE(menuItem(document, name), nullptr) << name.toStdString();

    // No tab: nothing to run, no tab to switch to, no text to change.
    EXPECT_FALSE(document->validateMenuItem(menuItem(document, "onExecute")));
    EXPECT_FALSE(document->validateMenuItem(menuItem(document, "onSelectNextTab")));
    EXPECT_FALSE(document->validateMenuItem(menuItem(document, "onUppercaseText")));
    EXPECT_FALSE(document->validateMenuItem(menuItem(document, "printDocument")));
    EXPECT_TRUE(document->validateMenuItem(menuItem(document, "onConnect")));
    EXPECT_TRUE(document->validateMenuItem(menuItem(document, "onNewTab")));

    document->onNewTab();
    // Switching needs two tabs, so the first tab enables the text and print items but not these.
    EXPECT_FALSE(document->validateMenuItem(menuItem(document, "onSelectNextTab"))) << "one tab";
    EXPECT_FALSE(document->validateMenuItem(menuItem(document, "onSelectPreviousTab"))) << "one tab";
    EXPECT_TRUE(document->validateMenuItem(menuItem(document, "onUppercaseText")));
    EXPECT_TRUE(document->validateMenuItem(menuItem(document, "onLowercaseText")));
    EXPECT_TRUE(document->validateMenuItem(menuItem(document, "printDocument")));

    // The run-related items follow the toolbar's Run button, whatever enables it.
    for (const bool enabled : {true, false, true}) {
        // The button is set directly, without a change of tab or connection, which proves that
        // validation reads the button itself. The second true shows that the items also come back
        // after being off.
        document->executeQueryButton()->setEnabled(enabled);
        for (const QString& name : followRun)
            EXPECT_EQ(document->validateMenuItem(menuItem(document, name)), enabled) << name.toStdString();
    }

    // Opens a table designer as the second and selected tab, which gives the cases below two tabs
    // but no query editor.
    document->alterTableNamed(document->databaseTreeViewController(), QStringLiteral("people"), QStringLiteral("main"),
                              hostConnection(QStringLiteral("people"), QStringLiteral("people.db")));
    ASSERT_NE(qobject_cast<TestEngineTableDesignerViewController*>(
                  document->mainTabController()->controllerForTabAtIndex(document->mainTabController()->selectedIndex())),
              nullptr);
    EXPECT_TRUE(document->validateMenuItem(menuItem(document, "onSelectNextTab"))) << "two tabs";
    EXPECT_TRUE(document->validateMenuItem(menuItem(document, "onSelectPreviousTab")));
    EXPECT_FALSE(document->validateMenuItem(menuItem(document, "onUppercaseText"))) << "a designer is selected";
    EXPECT_FALSE(document->validateMenuItem(menuItem(document, "onLowercaseText")));
    // The loop above left the Run button enabled, so a false answer here means that selecting the
    // designer switched it off.
    EXPECT_FALSE(document->validateMenuItem(menuItem(document, "onExecute"))) << "Run is off on a designer";

    // Titles are compared ignoring case; any other item is always enabled.
    QAction byTitle(QStringLiteral("SELECT NEXT TAB"));
    // An action built here has no object name, so only its title can match. With two tabs open
    // "SELECT NEXT TAB" is enabled, while "comment/uncomment" follows the disabled Run button.
    EXPECT_TRUE(document->validateMenuItem(&byTitle));
    QAction comment(QStringLiteral("comment/uncomment"));
    EXPECT_FALSE(document->validateMenuItem(&comment));
    QAction other(QStringLiteral("Anything"));
    EXPECT_TRUE(document->validateMenuItem(&other));

    // Opening a menu validates its items.
    document->validateMenuItems();
    // The earlier checks read return values; these two show that validateMenuItems puts the
    // answers on the items themselves.
    EXPECT_FALSE(menuItem(document, "onExecute")->isEnabled());
    EXPECT_TRUE(menuItem(document, "onSelectNextTab")->isEnabled());
}

TEST_F(WorkspaceCommandsTest, CommandsReachTheSelectedTab)
{
    Document* document = openWorkspaceWithRoot();
    ASSERT_NE(document, nullptr);
    document->onNewTab();
    document->onNewTab();
    document->onNewTab();
    MainTabViewController* tabs = document->mainTabController();
    // A new tab is selected as it opens, so after three of them the zero-based index is 2.
    ASSERT_EQ(tabs->selectedIndex(), 2);

    // With three tabs, next goes from 2 to 0 and previous goes from 0 back to 2.
    document->onSelectNextTab();
    EXPECT_EQ(tabs->selectedIndex(), 0) << "wraps round";
    document->onSelectPreviousTab();
    EXPECT_EQ(tabs->selectedIndex(), 2);
    document->globalSwitchToSpecificTabEvent(QVariant(1));
    EXPECT_EQ(tabs->selectedIndex(), 1);
    // A QVariant would convert the string "0" to the number 0, so the command has to check the
    // type and not just convert. Tab 1 staying selected shows that it does.
    document->globalSwitchToSpecificTabEvent(QVariant(QStringLiteral("0")));
    EXPECT_EQ(tabs->selectedIndex(), 1) << "not a number";
    // The valid indexes are 0 to 2, so 3 is one past the end and has to leave the selection alone.
    document->globalSwitchToSpecificTabEvent(QVariant(3));
    EXPECT_EQ(tabs->selectedIndex(), 1) << "past the last tab";
    document->globalSwitchToSpecificTabEvent(QVariant(2.0));
    EXPECT_EQ(tabs->selectedIndex(), 2) << "any kind of number";

    // The text commands change the selected tab's editor.
    QueryTabViewController* tab = selectedQueryTab(document);
    ASSERT_NE(tab, nullptr);
    tab->queryTextView()->setPlainText(QStringLiteral("select a"));
    // Replacing the text drops the selection, and the case commands work on selected text.
    tab->queryTextView()->selectAll();
    document->onUppercaseText();
    EXPECT_EQ(tab->queryTextView()->toPlainText(), QStringLiteral("SELECT A"));
    tab->queryTextView()->selectAll();
    document->onLowercaseText();
    EXPECT_EQ(tab->queryTextView()->toPlainText(), QStringLiteral("select a"));
    // Tab 0 was given no text, so it would show a command that reached the wrong editor.
    EXPECT_TRUE(queryTabAt(document, 0)->queryTextView()->toPlainText().isEmpty()) << "other tabs stay";
}

TEST_F(WorkspaceCommandsTest, QueryTabsAskTheirWindowAndShowItsConnectionOnTheirButton)
{
    Document* document = openWorkspaceWithRoot();
    ASSERT_NE(document, nullptr);
    document->onNewTab();
    QueryTabViewController* tab = selectedQueryTab(document);
    ASSERT_NE(tab, nullptr);
    // The document implements the delegate interface, and a pointer to a base class may hold
    // another address than the object itself; the cast makes the two comparable.
    EXPECT_EQ(tab->serverDelegate(), static_cast<QueryTabViewControllerDelegate*>(document));
    // The button shows the alias and the database joined by " - ". Its text may be set after the
    // tab has loaded, so the test waits for it.
    ASSERT_TRUE(pumpUntil([&] { return tab->serverAndDatabasePopupButton()->text() == QStringLiteral("people - people.db"); }))
        << tab->serverAndDatabasePopupButton()->text().toStdString();

    QStringList titles;
    // The observer writes to a local list by reference, so it has to be removed before the test
    // ends.
    auto token = VTNotificationCenter::defaultCenter().addObserver(
        Document::ApplicationMenuSetQueryTitleNotification, [&](const VTNotification& notification) {
            titles << notification.userInfo.value(Document::QueryTitleKey).toString();
        });
    // No events are pumped before the observer is removed, so the notification has to be posted
    // during this call.
    document->queryTabViewControllerModifyExecuteMenuString(tab, QueryTabViewController::CancelQueryMenuTitle);
    VTNotificationCenter::defaultCenter().removeObserver(token);
    EXPECT_EQ(titles, QStringList{QStringLiteral("Cancel query")});

    // The history's request for a new tab opens one with the query, not run.
    document->openQueryInNewTab(QStringLiteral("select 7"), hostConnection(QStringLiteral("people"), QStringLiteral("people.db")));
    EXPECT_EQ(document->mainTabController()->numberOfTabs(), 2);
    QueryTabViewController* opened = selectedQueryTab(document);
    ASSERT_NE(opened, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return opened->currentQuery() == QStringLiteral("select 7"); }));
    // The query was put into the new tab but must not have been started.
    EXPECT_FALSE(opened->isRunning());
}

TEST_F(WorkspaceCommandsTest, TheResultsSegmentTogglesTheSelectedQueryTabsResults)
{
    Document* document = openWorkspaceWithRoot();
    ASSERT_NE(document, nullptr);
    document->onNewTab();
    QueryTabViewController* tab = selectedQueryTab(document);
    ASSERT_NE(tab, nullptr);
    EXPECT_TRUE(document->sidebarSegment(1)->isEnabled()) << "a query tab is selected";
    // The starting state is not assumed; later checks compare with this value, so the test holds
    // whether results begin shown or hidden.
    const bool before = tab->areResultsVisible();

    // Two clicks within a quarter second toggle once.
    document->sidebarSegment(1)->click();
    pumpEvents(50);
    document->sidebarSegment(1)->click();
    ASSERT_TRUE(pumpUntil([&] { return tab->areResultsVisible() != before; }));
    // The first change may come from either click. Waiting on gives a second toggle time to undo
    // it, so the check that follows would notice two toggles.
    pumpEvents(500);
    EXPECT_NE(tab->areResultsVisible(), before);

    // The command has to bring the results back to the state they had before the clicks.
    document->onHideShowResults();
    ASSERT_TRUE(pumpUntil([&] { return tab->areResultsVisible() == before; }));

    // This was the only tab, so the segment loses the query tab it acts on.
    document->onCloseTab();
    EXPECT_FALSE(document->sidebarSegment(1)->isEnabled()) << "no query tab left";
}

TEST_F(WorkspaceCommandsTest, DroppedQueryFilesOpenInDropOrderWithTheSelectedTabsConnection)
{
    Document* document = host.openQuietWorkspace();
    ASSERT_NE(document, nullptr);
    // No root in the tree: the dropped tabs' connection comes from the selected tab.
    document->onNewTab();
    QueryTabViewController* first = selectedQueryTab(document);
    ASSERT_NE(first, nullptr);
    // This is the only connection in the window, so finding it on the dropped tabs shows that it
    // was taken from the selected tab.
    first->setDatabaseConnectionDetails(hostConnection(QStringLiteral("people"), QStringLiteral("people.db")));

    // Deliberately not alphabetical: sorting the files would give a, b, c and fail the title
    // checks below.
    const QStringList names = {"c.sql", "a.sql", "b.sql"};
    QList<QUrl> urls;
    for (const QString& name : names) {
        const QString path = QDir(folder.path()).filePath(name);
        // Each file holds its own name, so a tab showing another file's text is noticed.
        ASSERT_TRUE(TestSupport::writeFile(path, "select '" + name.toUtf8() + "'"));
        urls << QUrl::fromLocalFile(path);
    }
    QMimeData files;
    files.setUrls(urls);
    EXPECT_TRUE(drop(document, &files));

    MainTabViewController* tabs = document->mainTabController();
    // One tab was there before the drop and three files were dropped.
    ASSERT_EQ(tabs->numberOfTabs(), 4);
    // Tab 0 is the one opened by hand, so the tab at index 1 belongs to names.at(0), and so on.
    for (int index = 1; index <= 3; ++index) {
        SCOPED_TRACE(index);
        QueryTabViewController* tab = queryTabAt(document, index);
        ASSERT_NE(tab, nullptr);
        const QString name = names.at(index - 1);
        EXPECT_EQ(tab->tabModel()->title(), name);
        // The title is there at once, but the file's text may follow later.
        ASSERT_TRUE(pumpUntil([&] { return tab->currentQuery() == QStringLiteral("select '%1'").arg(name); }));
        ASSERT_NE(tab->databaseConnectionDetails(), nullptr);
        EXPECT_EQ(tab->databaseConnectionDetails()->database(), QStringLiteral("people.db"));
    }
    EXPECT_EQ(tabs->selectedIndex(), 3) << "the last dropped file is selected";

    // A drop without file names opens nothing.
    QMimeData text;
    // Plain text offers no URLs, so even text that looks like a query opens no tab.
    text.setText(QStringLiteral("select 1"));
    EXPECT_FALSE(drop(document, &text));
    EXPECT_FALSE(document->performDragOperation(nullptr));
    EXPECT_EQ(tabs->numberOfTabs(), 4);
}

TEST_F(WorkspaceCommandsTest, RecoveryFilesReopenAsRecoveredQueryTabsAndAreDeleted)
{
    const QString recovery = TabuloAppStateHelper::recoverPathBaseDirectory();
    ASSERT_FALSE(recovery.isEmpty());
    // The first name has to gain the prefix "Recovered - ". The second already carries it, as
    // after an earlier recovery, and must not get it twice.
    const QList<QPair<QString, QString>> cases = {{"Untitled 2.sql", "select 2"},
                                                  {"Recovered - Untitled 3.sql", "select 3"}};
    QStringList paths;
    for (int index = 0; index < cases.size(); ++index) {
        const QString path = QDir(recovery).filePath(QStringLiteral("recovered-test-%1.json").arg(index));
        // A recovery file is a JSON object that holds the tab's name and its text.
        QJsonObject object{{"tabName", cases.at(index).first}, {"fileContents", cases.at(index).second}};
        ASSERT_TRUE(TestSupport::writeFile(path, QJsonDocument(object).toJson()));
        paths << path;
    }

    // No workspace has been opened in this test, so the host has to provide the window for the
    // recovered documents.
    host.restoreUIState();

    // The host attached the recovered documents to a workspace it opened for them.
    Document* workspace = nullptr;
    QList<SQLDocument*> recovered;
    // The controller's list mixes workspaces with query documents; the cast picks out the
    // workspace.
    for (VTDocument* open : VTDocumentController::sharedDocumentController().documents()) {
        if (auto* candidate = qobject_cast<Document*>(open))
            workspace = candidate;
    }
    ASSERT_NE(workspace, nullptr);
    MainTabViewController* tabs = workspace->mainTabController();
    ASSERT_EQ(tabs->numberOfTabs(), 2);
    QStringList names;
    QStringList texts;
    for (int index = 0; index < 2; ++index) {
        QueryTabViewController* tab = queryTabAt(workspace, index);
        ASSERT_NE(tab, nullptr);
        names << tab->document()->displayName();
        ASSERT_TRUE(pumpUntil([&] { return !tab->currentQuery().isEmpty(); }));
        texts << tab->currentQuery();
    }
    // Both lists are sorted because the order in which the files are reopened is not part of this
    // test.
    names.sort();
    texts.sort();
    EXPECT_EQ(names, (QStringList{"Recovered - Untitled 2.sql", "Recovered - Untitled 3.sql"}));
    EXPECT_EQ(texts, (QStringList{"select 2", "select 3"}));
    // A file left behind would bring the same tab back at the next start.
    for (const QString& path : paths)
        EXPECT_FALSE(QFile::exists(path)) << path.toStdString();
}

TEST_F(WorkspaceCommandsTest, ClosingTheWindowAsksTheHostToUpdateItsMenuForNoWindow)
{
    Document* document = host.openQuietWorkspace();
    ASSERT_NE(document, nullptr);
    // The notification's objects are kept as plain addresses; they are compared and not
    // dereferenced.
    QList<const void*> objects;
    auto token = VTNotificationCenter::defaultCenter().addObserver(
        Document::ApplicationMenuNeedsUpdateNotification,
        [&](const VTNotification& notification) { objects << notification.object; });
    document->window()->close();
    VTNotificationCenter::defaultCenter().removeObserver(token);
    // The document can still be asked after its window has closed, so closing does not delete it
    // on the spot.
    EXPECT_TRUE(document->isClosed());
    // A null object stands for "no window". Other updates may be posted during the close, so the
    // list only has to contain it.
    EXPECT_TRUE(objects.contains(nullptr));
}

} // namespace
