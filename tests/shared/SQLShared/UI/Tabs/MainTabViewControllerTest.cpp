// The workspace's tab area on its own, in a real window: tab keys, selection with
// wrap-around, command routing, closing through the documents, the context menu, busy and
// warning marks, the overflow menu, moving tabs, drops on the bar and its hiding.

#include "AlertTestSupport.h"
#include "EventPump.h"
#include "LogRecorder.h"
#include "MainTabBar.h"
#include "MainTabCountBadge.h"
#include "MainTabViewController.h"
#include "MainTabViewDelegate.h"
#include "RecordingQueryTab.h"
#include "SQLDocument.h"
#include "SQLTable.h"
#include "TabDocumentHost.h"
#include "TabModel.h"
#include "TableDesignerDocument.h"
#include "TestEngineConnectionDetails.h"
#include "TestEngineTableDesignerViewController.h"

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QImage>
#include <QStyle>
#include <QFile>
#include <QMenu>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using TestSupport::pressAlertButton;
using TestSupport::pumpEvents;
using TestSupport::pumpUntil;
using TestSupport::waitForAlert;

namespace {

// The workspace document's side: what the tab area reported, and the window its tab
// documents put their sheets on.
class Workspace : public MainTabViewDelegate, public TabDocumentHost
{
public:
    // The callbacks just append to the lists below, so tests can check the number, order and
    // arguments of the reports. Clear a list before the step under test, because adding tabs also
    // selects them.
    void tabWasSelected(qsizetype index, TabDocument* document) override { selections.append({index, document}); }
    void mainTabViewControllerWantsNewQueryDocument(MainTabViewController*) override { ++newQueryRequests; }
    void tabDidClose(bool tabsRemain, TabDocument* closedDocument) override { closes.append({tabsRemain, closedDocument}); }
    void removeDocumentFromWindow(TabDocument* document) override { removed << document; }
    // Sheets such as the question about unsaved changes go on this window, which is where the
    // tests wait for them.
    QWidget* hostWindowForSheet() const override { return window; }

    QList<QPair<qsizetype, TabDocument*>> selections;
    // The flag tells whether tabs remain after the close, so closing the last tab records false.
    QList<QPair<bool, TabDocument*>> closes;
    QList<TabDocument*> removed;
    int newQueryRequests = 0;
    QWidget* window = nullptr;
};

// Runs the real tab area in a shown window. Query tabs come out as RecordingQueryTab, which notes
// the calls it gets, and designers made for TestEngineConnectionDetails as
// TestEngineTableDesignerViewController, so tests can cast to these and look inside.
class MainTabViewControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.resize(1200, 500);
        // The window owns the tab area but has no layout to size it, so the area is resized by
        // hand here and in the test that narrows the window.
        tabs = new MainTabViewController(&window);
        tabs->resize(1200, 500);
        tabs->setDelegate(&workspace);
        workspace.window = &window;
        window.show();
    }
    // Members are destroyed in reverse order, so workspace goes before window, which still owns
    // the tab area. Clearing the delegate here keeps the area from calling a workspace that no
    // longer exists.
    void TearDown() override
    {
        tabs->setDelegate(nullptr);
        pumpEvents(10);
    }

    // Makes a document without a tab. Its parent document is the workspace, through which the
    // document's removal and its sheets reach the test.
    SQLDocument* queryDocument(const QString& name)
    {
        auto* document = new SQLDocument(&window);
        document->setDisplayName(name);
        document->setParentDocument(&workspace);
        return document;
    }
    TableDesignerDocument* designerDocument(const QString& table)
    {
        auto* document = new TableDesignerDocument(&window);
        document->setDisplayName(table);
        // The designer's table must later report this schema, which shows that the document's
        // values reach the designer.
        document->setSchema(QStringLiteral("main"));
        document->setParentDocument(&workspace);
        return document;
    }
    // Attached as the workspace attaches it: the document keeps its tab.
    TabViewController* addQueryTab(const QString& name)
    {
        SQLDocument* document = queryDocument(name);
        TabViewController* tab = tabs->addTabForSQLDocument(document);
        document->setQueryTabViewController(tab);
        return tab;
    }
    // The connection details decide which designer is made, so they have to be given. With a null
    // pointer no tab would be added.
    TabViewController* addDesignerTab(const QString& table)
    {
        return tabs->addTabForTableDesignerDocument(designerDocument(table), std::make_shared<TestEngineConnectionDetails>());
    }
    // The keys come out in tab order. A key stays with its tab while indexes shift: after the
    // middle one of three tabs closes, the list reads 1, 3.
    QStringList keys() const
    {
        QStringList out;
        for (int index = 0; index < int(tabs->numberOfTabs()); ++index)
            out << tabs->keyForTabAtIndex(index);
        return out;
    }
    // Reads the titles from the tab models, not from the bar, so the mark the bar puts before an
    // edited tab's text does not appear here.
    QStringList titles() const
    {
        QStringList out;
        for (int index = 0; index < int(tabs->numberOfTabs()); ++index)
            out << tabs->controllerForTabAtIndex(index)->tabModel()->title();
        return out;
    }
    // Asks for the menu anew on each call, so an item's enabled state fits the tabs as they are
    // now. The index must be that of an existing tab, because past the last one the menu is null.
    QAction* menuItem(int tabIndex, const QString& title)
    {
        QMenu* menu = tabs->menuForTabAtIndex(tabIndex);
        for (QAction* item : menu->actions())
            if (item->text() == title)
                return item;
        ADD_FAILURE() << "no menu item " << title.toStdString();
        return nullptr;
    }

    // Declared ahead of the window, so it is destroyed after the window and the query tabs the
    // window owns.
    RecordingQueryTabs queryTabs;
    QWidget window;
    MainTabViewController* tabs = nullptr;
    Workspace workspace;
};

// First in this program: a process's first tab has key 1 (ctest runs each test in a process
// of its own, and a whole run of the program starts with this test too).
TEST_F(MainTabViewControllerTest, KeysCountAcrossQueryAndDesignerTabsAndAreNeverReused)
{
    addQueryTab(QStringLiteral("Untitled 1.sql"));
    addQueryTab(QStringLiteral("Untitled 2.sql"));
    // The designer takes its key from the same count as the query tabs, so it gets 3 and not a 1
    // of its own.
    auto* designer = qobject_cast<TestEngineTableDesignerViewController*>(addDesignerTab(QStringLiteral("people")));
    ASSERT_NE(designer, nullptr);
    EXPECT_EQ(keys(), (QStringList{"1", "2", "3"}));
    EXPECT_EQ(titles(), (QStringList{"Untitled 1.sql", "Untitled 2.sql", "people"}));
    EXPECT_EQ(designer->initializeCount(), 1);
    ASSERT_NE(designer->table(), nullptr);
    EXPECT_EQ(designer->table()->tableName(), "people");
    EXPECT_EQ(designer->table()->schema(), "main");
    ASSERT_NE(designer->databaseConnectionDetails(), nullptr);
    EXPECT_EQ(designer->delegate(), tabs);
    // Each new tab is selected as it is added.
    EXPECT_EQ(tabs->selectedIndex(), 2);
    EXPECT_EQ(tabs->tabView()->currentWidget(), designer);

    // The middle tab is closed, so a gap is left at key 2 and the designer moves from index 2 to
    // index 1 while keeping key 3.
    tabs->selectTabAtIndex(1);
    TabDocument* second = tabs->currentlySelectedDocument();
    workspace.closes.clear();
    tabs->closeTab();
    EXPECT_EQ(keys(), (QStringList{"1", "3"}));
    EXPECT_FALSE(tabs->tabDictionary().contains("2"));
    EXPECT_EQ(tabs->tabDictionary().size(), 2);
    // The workspace hears of the close once, with the closed document.
    ASSERT_EQ(workspace.closes.size(), 1);
    EXPECT_TRUE(workspace.closes.first().first);
    EXPECT_EQ(workspace.closes.first().second, second);
    EXPECT_TRUE(second->isClosed());
    EXPECT_EQ(workspace.removed, QList<TabDocument*>{second});

    // Two tabs remain, yet the new key is 4: neither the freed 2 nor a number worked out from the
    // count, which would give 3 again.
    addQueryTab(QStringLiteral("Untitled 3.sql"));
    EXPECT_EQ(keys(), (QStringList{"1", "3", "4"}));
}

TEST_F(MainTabViewControllerTest, NextAndPreviousWrapAndAnIndexPastTheLastIsLoggedAndIgnored)
{
    LogRecorder log;
    for (const char* name : {"a.sql", "b.sql", "c.sql"})
        addQueryTab(QString::fromLatin1(name));
    ASSERT_EQ(tabs->selectedIndex(), 2);

    // From index 2 of three tabs, next wraps to 0. From 0, previous wraps to 2, and once more
    // gives 1, a plain step without a wrap.
    tabs->nextTab();
    EXPECT_EQ(tabs->selectedIndex(), 0);
    tabs->previousTab();
    EXPECT_EQ(tabs->selectedIndex(), 2);
    tabs->previousTab();
    EXPECT_EQ(tabs->selectedIndex(), 1);

    workspace.selections.clear();
    // With three tabs the valid indexes are 0 to 2, so 3 is the first one outside. The request and
    // its refusal are logged separately, the selection stays at 1 and the workspace hears nothing.
    tabs->selectTabAtIndex(3);
    EXPECT_EQ(tabs->selectedIndex(), 1);
    EXPECT_TRUE(workspace.selections.isEmpty());
    EXPECT_EQ(log.messagesContaining(QStringLiteral("Want to select tab at index: 3")).size(), 1);
    EXPECT_EQ(log.messagesContaining(QStringLiteral("Index 3 is outside of possible tabs (3).")).size(), 1);

    // A selection tells the workspace the index and document, the tab left behind that it
    // lost the focus and the new one that it has it.
    auto* left = dynamic_cast<RecordingQueryTab*>(tabs->controllerForTabAtIndex(1));
    auto* chosen = dynamic_cast<RecordingQueryTab*>(tabs->controllerForTabAtIndex(0));
    // Adding the tabs and stepping through them has already recorded focus calls, so both lists
    // are emptied to leave just those of the next selection.
    left->calls.clear();
    chosen->calls.clear();
    tabs->selectTabAtIndex(0);
    ASSERT_EQ(workspace.selections.size(), 1);
    EXPECT_EQ(workspace.selections.first().first, 0);
    EXPECT_EQ(workspace.selections.first().second, chosen->document());
    EXPECT_EQ(left->calls, QStringList{"hasLostFocus"});
    EXPECT_EQ(chosen->calls, QStringList{"hasReceivedFocus"});
    EXPECT_EQ(tabs->tabView()->currentWidget(), chosen);
}

TEST_F(MainTabViewControllerTest, WithoutTabsSelectionAndCommandsDoNothing)
{
    LogRecorder log;
    tabs->nextTab();
    tabs->previousTab();
    tabs->selectTabAtIndex(0);
    tabs->closeTab();
    EXPECT_EQ(tabs->currentlySelectedDocument(), nullptr);
    EXPECT_EQ(tabs->databaseConnectionDetailsForSelectedTab(), nullptr);
    // A count of one means the message came from the direct request for index 0. Had next or
    // previous wrapped to 0 with no tabs and asked for it, there would be more.
    EXPECT_EQ(log.messagesContaining(QStringLiteral("Index 0 is outside of possible tabs (0).")).size(), 1);
    EXPECT_EQ(log.messagesContaining(QStringLiteral("No targetTab [closeTab]")).size(), 1);
    EXPECT_EQ(log.messagesContaining(QStringLiteral("No targetTab [databaseConnectionDetailsForSelectedTab]")).size(), 1);

    // No engine, no designer: without a connection nothing makes one, and no tab is added.
    EXPECT_EQ(tabs->addTabForTableDesignerDocument(designerDocument(QStringLiteral("people")), nullptr), nullptr);
    EXPECT_EQ(tabs->numberOfTabs(), 0);
}

TEST_F(MainTabViewControllerTest, CommandsReachTheSelectedQueryTabOnly)
{
    // Pairs each command's name with the call that sends it. The name serves both as the trace and
    // as the text looked for in the log.
    const struct
    {
        const char* name;
        std::function<void(MainTabViewController*)> command;
    } commands[] = {
        {"executeCurrentQuery", [](MainTabViewController* t) { t->executeCurrentQuery(); }},
        {"onCommentUncomment", [](MainTabViewController* t) { t->onCommentUncomment(); }},
        {"onFormatQuery", [](MainTabViewController* t) { t->onFormatQuery(); }},
        {"onUppercaseText", [](MainTabViewController* t) { t->onUppercaseText(); }},
        {"onLowercaseText", [](MainTabViewController* t) { t->onLowercaseText(); }},
    };
    auto* query = dynamic_cast<RecordingQueryTab*>(addQueryTab(QStringLiteral("q.sql")));
    addDesignerTab(QStringLiteral("people"));
    LogRecorder log;
    for (const auto& c : commands) {
        SCOPED_TRACE(c.name);
        // Executing reaches the query tab as onExecute. The other four commands arrive under their
        // own names.
        const QString expected = QString::fromLatin1(c.name) == "executeCurrentQuery" ? QStringLiteral("onExecute")
                                                                                       : QString::fromLatin1(c.name);
        tabs->selectTabAtIndex(1);
        // Cleared after the selection and before the command, because changing tabs itself records
        // a focus call on the query tab.
        query->calls.clear();
        log.clear();
        c.command(tabs);
        EXPECT_TRUE(query->calls.isEmpty());
        EXPECT_EQ(log.messagesContaining(QStringLiteral("No targetTab [%1]: ").arg(QString::fromLatin1(c.name))).size(), 1);

        // Now the query tab is selected and the same command must arrive exactly once. The list is
        // emptied again, since gaining the focus was recorded too.
        tabs->selectTabAtIndex(0);
        query->calls.clear();
        c.command(tabs);
        EXPECT_EQ(query->calls, QStringList{expected});
    }
}

TEST_F(MainTabViewControllerTest, ATabIsTitledWithItsFileOrItsDisplayNameAndOpensWithTheFilesText)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("report.sql"));
    {
        // The inner block closes the file at its end, so the text is on disk before the tab reads
        // it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("SELECT 42;");
    }
    SQLDocument* withFile = queryDocument(QStringLiteral("ignored"));
    // The path must be set before the tab is added, because adding it loads the text. That is why
    // this tab is attached by hand and not through addQueryTab(). The title becomes the file's
    // name without its folder, and the display name is passed over.
    withFile->setFilePath(path);
    auto* fileTab = dynamic_cast<RecordingQueryTab*>(tabs->addTabForSQLDocument(withFile));
    withFile->setQueryTabViewController(fileTab);
    auto* untitledTab = dynamic_cast<RecordingQueryTab*>(addQueryTab(QStringLiteral("Untitled 7.sql")));
    EXPECT_EQ(titles(), (QStringList{"report.sql", "Untitled 7.sql"}));
    EXPECT_EQ(fileTab->currentQuery, "SELECT 42;");
    EXPECT_EQ(fileTab->document(), withFile);
    EXPECT_EQ(fileTab->delegate(), tabs);
    EXPECT_EQ(untitledTab->currentQuery, "");
    EXPECT_EQ(tabs->tabBar()->tabText(0), "report.sql");
    EXPECT_EQ(tabs->tabBar()->tabToolTip(1), "Untitled 7.sql");
}

TEST_F(MainTabViewControllerTest, TheContextMenuOffersItsItemsAndCloseOtherTabsNeedsAnotherTab)
{
    addQueryTab(QStringLiteral("only.sql"));
    QMenu* menu = tabs->menuForTabAtIndex(0);
    ASSERT_NE(menu, nullptr);
    QStringList items;
    // A separator has no text of its own to compare, so it is written as a dash to check its place
    // in the order.
    for (QAction* item : menu->actions())
        items << (item->isSeparator() ? QStringLiteral("-") : item->text());
    EXPECT_EQ(items, (QStringList{"New query tab", "-", "Close tab", "Close other tabs", "Close all tabs"}));
    EXPECT_FALSE(menuItem(0, "Close other tabs")->isEnabled());
    EXPECT_TRUE(menuItem(0, "Close tab")->isEnabled());
    // One tab means index 0 alone is valid, so index 1 gets no menu.
    EXPECT_EQ(tabs->menuForTabAtIndex(1), nullptr);

    menuItem(0, "New query tab")->trigger();
    EXPECT_EQ(workspace.newQueryRequests, 1);

    addQueryTab(QStringLiteral("second.sql"));
    // The menu is fetched again after the second tab was added, and the item that was disabled
    // with one tab is now enabled.
    EXPECT_TRUE(menuItem(0, "Close other tabs")->isEnabled());
    // "Close tab" closes the menu's tab, not the selected one.
    ASSERT_EQ(tabs->selectedIndex(), 1);
    menuItem(0, "Close tab")->trigger();
    EXPECT_EQ(titles(), QStringList{"second.sql"});
}

TEST_F(MainTabViewControllerTest, CloseOtherTabsClosesTheUneditedAtOnceWhileTheEditedOneAsks)
{
    addQueryTab(QStringLiteral("kept.sql"));
    TabViewController* edited = addQueryTab(QStringLiteral("edited.sql"));
    addDesignerTab(QStringLiteral("people"));
    // Marks the document as changed, which shows in three places: the count of unsaved documents,
    // the tab's model and the bullet in the bar's text.
    edited->document()->updateChangeCount(VTDocument::ChangeDone);
    EXPECT_EQ(tabs->numberOfUnsavedDocuments(), 1);
    EXPECT_TRUE(edited->tabModel()->isEdited());
    EXPECT_TRUE(tabs->tabBar()->tabText(1).startsWith(QStringLiteral("\u2022 ")));

    menuItem(0, "Close other tabs")->trigger();
    // The designer closed at once; the edited tab waits for its answer.
    EXPECT_EQ(titles(), (QStringList{"kept.sql", "edited.sql"}));
    QMessageBox* question = waitForAlert(&window);
    ASSERT_NE(question, nullptr);
    EXPECT_TRUE(question->text().contains(QStringLiteral("edited.sql")));
    // Cancelling keeps the edited tab, and the designer that has already closed does not come
    // back.
    pressAlertButton(question, QStringLiteral("Cancel"));
    pumpEvents(20);
    EXPECT_EQ(titles(), (QStringList{"kept.sql", "edited.sql"}));

    // The command comes from the edited tab's menu but covers that tab too: kept.sql closes at
    // once and edited.sql asks again.
    menuItem(1, "Close all tabs")->trigger();
    EXPECT_EQ(titles(), QStringList{"edited.sql"});
    question = waitForAlert(&window);
    ASSERT_NE(question, nullptr);
    // The label has a typographic apostrophe, written as an escape, and the text passed here must
    // match the button's.
    pressAlertButton(question, QStringLiteral("Don\u2019t Save"));
    ASSERT_TRUE(pumpUntil([&] { return tabs->numberOfTabs() == 0; }));
    ASSERT_FALSE(workspace.closes.isEmpty());
    EXPECT_FALSE(workspace.closes.last().first);
    // The three are the designer, kept.sql and edited.sql. The cancelled attempt adds none.
    EXPECT_EQ(workspace.closes.size(), 3);
}

TEST_F(MainTabViewControllerTest, ClosingAQueryTabCleansItUpAndClosesItsDocumentOnce)
{
    auto* query = dynamic_cast<RecordingQueryTab*>(addQueryTab(QStringLiteral("q.sql")));
    // The counter is shared, so keeping a copy of the pointer lets the test read it after the tab
    // is deleted.
    const std::shared_ptr<int> cleanups = query->cleanups;
    QPointer<TabDocument> document = query->document();
    int closedSignals = 0;
    QObject::connect(document, &VTDocument::closed, [&] { ++closedSignals; });
    // The close button closes it; asking again afterwards finds nothing to close.
    emit tabs->tabBar()->tabCloseRequested(0);
    // By now the tab is gone, so a second cleanup or a second closed signal would show in the
    // counts below.
    tabs->closeAllTabs(nullptr);
    EXPECT_EQ(tabs->numberOfTabs(), 0);
    EXPECT_EQ(*cleanups, 1);
    EXPECT_EQ(closedSignals, 1);
    EXPECT_EQ(workspace.closes.size(), 1);
    EXPECT_EQ(qobject_cast<SQLDocument*>(document)->queryTabViewController(), nullptr); // it forgot its tab
    ASSERT_TRUE(pumpUntil([&] {
        // Deferred deletions are not carried out by ordinary event processing at this loop level,
        // so they are sent explicitly. Without this the wait for the tab's deletion could run out.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return queryTabs.made.first().isNull();
    }));
}

TEST_F(MainTabViewControllerTest, StartingAProcessClearsTheWarningAndShowsTheBusyMark)
{
    TabViewController* tab = addQueryTab(QStringLiteral("q.sql"));
    TabModel* model = tab->tabModel().get();
    // The warning has to show on both the model and the bar, so both icons are checked before and
    // after the process starts.
    tabs->tabSetWarning(model, QStringLiteral("no such table: t"));
    EXPECT_FALSE(model->icon().isNull());
    EXPECT_FALSE(tabs->tabBar()->tabIcon(0).isNull());

    tabs->tabStartedProcess(model);
    EXPECT_TRUE(model->icon().isNull());
    EXPECT_TRUE(tabs->tabBar()->tabIcon(0).isNull());
    EXPECT_TRUE(model->isProcessing());
    // The spinner is looked up by its object name, as the bar gives no direct access to it.
    EXPECT_NE(tabs->tabBar()->findChild<QWidget*>(QStringLiteral("tabProcessingIndicator")), nullptr);

    tabs->tabFinishedProcess(model);
    EXPECT_FALSE(model->isProcessing());
    // The spinner is removed by a deferred deletion, so it may still be found just after the
    // process ends.
    ASSERT_TRUE(pumpUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return tabs->tabBar()->findChild<QWidget*>(QStringLiteral("tabProcessingIndicator")) == nullptr;
    }));

    // An empty warning followed by a clear must leave no icon behind.
    tabs->tabSetWarning(model, QString());
    tabs->tabClearWarning(model);
    EXPECT_TRUE(model->icon().isNull());
}

TEST_F(MainTabViewControllerTest, TabsThatDoNotFitScrollAndTheOverflowMenuSelectsAny)
{
    // At 500 wide one tab fits, but four cannot: at the minimum of 160 they need 640. The overflow
    // button must therefore be hidden at first and appear once the others are added.
    window.resize(500, 400);
    tabs->resize(500, 400);
    addQueryTab(QStringLiteral("one.sql"));
    pumpEvents(10);
    EXPECT_FALSE(tabs->overflowButton()->isVisible());
    EXPECT_TRUE(tabs->tabBar()->usesScrollButtons());
    for (const char* name : {"two.sql", "three.sql", "four.sql"})
        addQueryTab(QString::fromLatin1(name));
    ASSERT_TRUE(pumpUntil([&] { return tabs->overflowButton()->isVisible(); }));

    // The menu is filled when it is about to show, so the signal is sent by hand to fill it
    // without opening it.
    emit tabs->overflowMenu()->aboutToShow();
    QStringList listed;
    for (QAction* item : tabs->overflowMenu()->actions())
        listed << item->text();
    EXPECT_EQ(listed, (QStringList{"one.sql", "two.sql", "three.sql", "four.sql"}));
    // The tab added last is the selected one, so the fourth entry carries the check mark.
    EXPECT_TRUE(tabs->overflowMenu()->actions().at(3)->isChecked());
    tabs->overflowMenu()->actions().at(1)->trigger();
    EXPECT_EQ(tabs->selectedIndex(), 1);

    // Each tab is between 160 and 280 points wide.
    const int width = tabs->tabBar()->tabRect(0).width();
    // The bounds are compared through the bar's constants, so a change of the limits does not
    // break the test.
    EXPECT_GE(width, MainTabBar::MinimumTabWidth);
    EXPECT_LE(width, MainTabBar::MaximumTabWidth);
}

TEST_F(MainTabViewControllerTest, TabsWithoutAConnectionGetTheNewOne)
{
    TabViewController* without = addQueryTab(QStringLiteral("a.sql"));
    TabViewController* with = addQueryTab(QStringLiteral("b.sql"));
    auto existing = std::make_shared<TestEngineConnectionDetails>();
    existing->setDatabase(QStringLiteral("existing.db"));
    with->setDatabaseConnectionDetails(existing);
    auto given = std::make_shared<TestEngineConnectionDetails>();
    given->setDatabase(QStringLiteral("given.db"));
    // Gives the connection to a.sql, which has none, and passes over b.sql, which already has one.
    tabs->dealWithAnyTabsThatDoNotHaveConnectionsYet(given);
    ASSERT_NE(without->databaseConnectionDetails(), nullptr);
    EXPECT_EQ(without->databaseConnectionDetails()->database(), "given.db");
    // Comparing shared pointers compares identity, so equal contents in a separate object pass. A
    // later change to one tab's details then does not touch the given ones.
    EXPECT_NE(without->databaseConnectionDetails(), given); // a copy
    EXPECT_EQ(with->databaseConnectionDetails()->database(), "existing.db");
    tabs->selectTabAtIndex(0);
    EXPECT_EQ(tabs->databaseConnectionDetailsForSelectedTab()->database(), "given.db");
}

TEST_F(MainTabViewControllerTest, TheAppearanceActionsChangeTheSelectedTab)
{
    TabViewController* tab = addQueryTab(QStringLiteral("q.sql"));
    TabModel* model = tab->tabModel().get();
    // These calls name no tab and act on the selected one, which is the tab just added.
    tabs->setTabLabel(QStringLiteral("renamed"));
    EXPECT_EQ(tabs->tabBar()->tabText(0), "renamed");
    tabs->setIconNamed(QStringLiteral("Warning"));
    EXPECT_EQ(model->iconName(), "Warning");
    EXPECT_FALSE(model->icon().isNull());
    // "None" is kept as the icon's name but gives an empty picture, so the name and the icon are
    // checked apart.
    tabs->setIconNamed(QStringLiteral("None"));
    EXPECT_EQ(model->iconName(), "None");
    EXPECT_TRUE(model->icon().isNull());
    tabs->hasCloseButtonAction(false);
    EXPECT_FALSE(model->hasCloseButton());
    tabs->isEditedAction(true);
    EXPECT_TRUE(model->isEdited());
    tabs->setObjectCountColor(Qt::red);
    EXPECT_EQ(model->objectCountColor(), QColor(Qt::red));
}

TEST_F(MainTabViewControllerTest, TheCountBadgeIsDrawnInItsColourAndMakesWayForTheBusyMark)
{
    TabViewController* tab = addQueryTab(QStringLiteral("q.sql"));
    TabModel* model = tab->tabModel().get();
    // The badge sits on the side the style does not use for the close button: with the close
    // button on the left it is on the right, and the other way round. The style hint is an int,
    // hence the cast.
    const auto badgeSide = static_cast<QTabBar::ButtonPosition>(
        tabs->tabBar()->style()->styleHint(QStyle::SH_TabBar_CloseButtonPosition, nullptr, tabs->tabBar()))
                                   == QTabBar::LeftSide
                               ? QTabBar::RightSide
                               : QTabBar::LeftSide;
    // Looks the badge up anew on each call, because the bar takes it away and puts it back. The
    // cast gives null both when the place is empty and when another widget, such as the spinner,
    // holds it.
    const auto badge = [&] { return qobject_cast<MainTabCountBadge*>(tabs->tabBar()->tabButton(0, badgeSide)); };
    EXPECT_EQ(badge(), nullptr) << "no count, no badge";

    // Any count above zero used here brings the badge up, and it follows the model without a call
    // to the bar.
    model->setObjectCount(3);
    model->setObjectCountColor(QColor(200, 0, 0));
    ASSERT_NE(badge(), nullptr);
    EXPECT_EQ(badge()->count(), 3);
    EXPECT_EQ(badge()->fillColor(), QColor(200, 0, 0));
    EXPECT_EQ(badge()->textColor(), QColor(Qt::white));
    EXPECT_EQ(badge()->accessibleName(), QStringLiteral("3 items"));
    EXPECT_EQ(tabs->tabBar()->tabText(0), QStringLiteral("q.sql")) << "the count is the badge's, not the title's";
    // The pill is painted in the badge's colour.
    const QImage picture = badge()->grab().toImage();
    // The point is 2 pixels in from the left at half height, inside the pill but ahead of the
    // centred figure. Comparing rgb() leaves alpha out.
    EXPECT_EQ(picture.pixelColor(2, picture.height() / 2).rgb(), QColor(200, 0, 0).rgb());
    model->setObjectCountColor(QColor(Qt::yellow));
    EXPECT_EQ(badge()->textColor(), QColor(Qt::black)) << "dark figures on a light colour";

    // Busy, the tab shows its spinner in the badge's place; the badge comes back after.
    model->setIsProcessing(true);
    EXPECT_EQ(badge(), nullptr);
    // The place is taken although badge() is null, so the widget there is not a badge.
    EXPECT_NE(tabs->tabBar()->tabButton(0, badgeSide), nullptr);
    model->setIsProcessing(false);
    ASSERT_NE(badge(), nullptr);
    EXPECT_EQ(badge()->count(), 3);
    // Going back to zero removes the badge altogether and does not show a 0.
    model->setObjectCount(0);
    EXPECT_EQ(badge(), nullptr);
}

TEST_F(MainTabViewControllerTest, AMovedTabLogsAndStillShowsItsOwnContent)
{
    LogRecorder log;
    TabViewController* a = addQueryTab(QStringLiteral("a.sql"));
    TabViewController* b = addQueryTab(QStringLiteral("b.sql"));
    TabViewController* c = addDesignerTab(QStringLiteral("people"));
    // Moving index 0 to 2 shifts the other two down by one: a, b, people becomes b, people, a.
    tabs->tabBar()->moveTab(0, 2);
    EXPECT_EQ(titles(), (QStringList{"b.sql", "people", "a.sql"}));
    EXPECT_EQ(log.messagesContaining(QStringLiteral("tab view did move tab view item a.sql to index:2")).size(), 1);
    EXPECT_EQ(tabs->tabBar()->tabToolTip(2), "a.sql");

    // Each index now selects the tab that sits there, with its own content.
    const TabViewController* expected[] = {b, c, a};
    // The order visits all three places and comes back to 2, so a tab whose content was still tied
    // to its old index would show up.
    for (int index : {2, 0, 1, 2}) {
        SCOPED_TRACE(index);
        workspace.selections.clear();
        tabs->selectTabAtIndex(index);
        EXPECT_EQ(tabs->tabView()->currentWidget(), expected[index]);
        EXPECT_EQ(tabs->currentlySelectedDocument(), expected[index]->document());
        // Selecting the tab that is already current may report nothing, so the document is checked
        // when there is a report.
        if (!workspace.selections.isEmpty()) {
            EXPECT_EQ(workspace.selections.last().second, expected[index]->document());
        }
    }
    // After the move index 1 holds the designer, which was added at index 2, so closing it must
    // leave the two query tabs.
    tabs->selectTabAtIndex(1);
    tabs->closeTab();
    EXPECT_EQ(titles(), (QStringList{"b.sql", "a.sql"}));
}

TEST_F(MainTabViewControllerTest, DraggingATabAlongTheBarDropsItThereAndNeverMakesAWindow)
{
    addQueryTab(QStringLiteral("a.sql"));
    addQueryTab(QStringLiteral("b.sql"));
    addQueryTab(QStringLiteral("c.sql"));
    pumpEvents(10);
    // Counted before the drag and compared afterwards: a tab torn off into a window of its own
    // would raise the number.
    const qsizetype windows = QApplication::topLevelWidgets().size();
    LogRecorder log;
    MainTabBar* bar = tabs->tabBar();
    int moves = 0;
    // Connected after the tab area, so its report is already in the log.
    QObject::connect(bar, &QTabBar::tabMoved, bar, [&](int, int to) {
        ++moves;
        // Guards the call to last() below, which needs a list that is not empty. It leaves this
        // lambda alone and not the whole test.
        ASSERT_FALSE(log.messages().isEmpty());
        EXPECT_EQ(log.messages().last(), QStringLiteral("tab view did move tab view item %1 to index:%2")
                                             .arg(bar->tabToolTip(to))
                                             .arg(to));
    });
    const QPoint start = bar->tabRect(0).center();
    // Far past the bar's last tab and below the bar, as if pulled out of the window.
    const QPoint end(bar->tabRect(2).right() + 400, bar->height() + 200);
    // Sends mouse events straight to the bar, with the position in its own coordinates and on the
    // screen. The buttons argument tells which are held, so the release passes none.
    auto send = [&](QEvent::Type type, const QPoint& at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, bar->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(bar, &event);
    };
    send(QEvent::MouseButtonPress, start, Qt::LeftButton);
    // Ten even steps make the pointer travel as in a real drag, and the last one lands exactly on
    // the end point.
    for (int step = 1; step <= 10; ++step)
        send(QEvent::MouseMove, start + (end - start) * step / 10, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, end, Qt::NoButton);
    // Events the release leaves in the queue may still have work to do, so the final order is
    // waited for.
    ASSERT_TRUE(pumpUntil([&] { return titles() == QStringList{"b.sql", "c.sql", "a.sql"}; }));
    EXPECT_EQ(log.messagesContaining(QStringLiteral("didDropTabViewItem: a.sql inTabBarView: tabBar")).size(), 1);
    // The bar reports the dragged tab's moves, or its neighbours' shifts, as it sees fit;
    // either way each report names the tab that sits at the reported index.
    EXPECT_GE(moves, 1);
    // One logged line for each signal, whether the bar reports a single move from 0 to 2 or two
    // shifts of the neighbours.
    EXPECT_EQ(log.messagesContaining(QStringLiteral("tab view did move tab view item ")).size(), moves);
    EXPECT_EQ(tabs->numberOfTabs(), 3);
    EXPECT_EQ(QApplication::topLevelWidgets().size(), windows);
    EXPECT_EQ(tabs->tabView()->currentWidget(), tabs->controllerForTabAtIndex(2));

    // A click is not a drag: nothing is dropped.
    log.clear();
    // Press and release happen at one point, so the bar must treat them as a click and select tab
    // 1.
    const QPoint click = bar->tabRect(1).center();
    send(QEvent::MouseButtonPress, click, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, click, Qt::NoButton);
    EXPECT_TRUE(log.messagesContaining(QStringLiteral("didDropTabViewItem")).isEmpty());
    EXPECT_EQ(tabs->selectedIndex(), 1);
}

TEST_F(MainTabViewControllerTest, FilesAndTextDroppedOnATabAreTakenAndOtherDataIsRefused)
{
    QTemporaryDir folder;
    // The file is not created. The drop carries its address alone, and the test checks just what
    // is logged.
    const QString path = folder.filePath(QStringLiteral("dropped.sql"));
    addQueryTab(QStringLiteral("a.sql"));
    addQueryTab(QStringLiteral("b.sql"));
    MainTabBar* bar = tabs->tabBar();
    const QPoint overB = bar->tabRect(1).center();
    // Five pixels in from the bar's right end. The check below makes sure no tab lies there, which
    // two tabs of at most 280 leave room for in an area 1200 wide.
    const QPoint pastTheTabs(bar->width() - 5, overB.y());
    ASSERT_LT(bar->tabAt(pastTheTabs), 0);

    // The last field is the text the log must carry. Of two dropped files the first is named, by
    // its local path, while a web address is logged whole.
    const struct
    {
        const char* name;
        std::function<void(QMimeData&)> fill;
        bool taken;
        QString logged;
    } cases[] = {
        {"file", [&](QMimeData& m) { m.setUrls({QUrl::fromLocalFile(path), QUrl::fromLocalFile("/tmp/x.sql")}); }, true,
         path},
        {"web address", [](QMimeData& m) { m.setUrls({QUrl("https://example.org/q.sql")}); }, true,
         QStringLiteral("https://example.org/q.sql")},
        {"text", [](QMimeData& m) { m.setText(QStringLiteral("SELECT 1;")); }, true, QStringLiteral("SELECT 1;")},
        {"image", [](QMimeData& m) { m.setData(QStringLiteral("image/png"), QByteArray("\x89PNG")); }, false, {}},
        {"nothing", [](QMimeData&) {}, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new recorder for each case, so the messages compared below come from this case alone.
        LogRecorder log;
        // The events keep a pointer to this data, so it has to outlive all those made in this
        // round.
        QMimeData data;
        c.fill(data);
        const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction;
        // Enter, move and drop are sent in the order of a real drag, and each one carries its own
        // acceptance, so each is checked.
        QDragEnterEvent enter(overB, offered, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(bar, &enter);
        EXPECT_EQ(enter.isAccepted(), c.taken);
        QDragMoveEvent move(overB, offered, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(bar, &move);
        EXPECT_EQ(move.isAccepted(), c.taken);
        QDropEvent drop(overB, offered, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(bar, &drop);
        EXPECT_EQ(drop.isAccepted(), c.taken);
        if (c.taken) {
            // Both copy and move are offered, and the bar has to settle on move.
            EXPECT_EQ(drop.dropAction(), Qt::MoveAction);
            EXPECT_EQ(log.messages(), QStringList{QStringLiteral("acceptedDraggingInfo: %1 onTabViewItem: b.sql").arg(c.logged)});
        } else {
            EXPECT_TRUE(log.messagesContaining(QStringLiteral("acceptedDraggingInfo")).isEmpty());
        }

        // Past the last tab there is no tab to take it.
        QDragMoveEvent beside(pastTheTabs, offered, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(bar, &beside);
        EXPECT_FALSE(beside.isAccepted());
        QDropEvent besideDrop(pastTheTabs, offered, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(bar, &besideDrop);
        EXPECT_FALSE(besideDrop.isAccepted());
        // Checked again after the attempts past the last tab: the count must still be the one line
        // from the drop on b.sql, or none for refused data.
        EXPECT_EQ(log.messagesContaining(QStringLiteral("acceptedDraggingInfo")).size(), c.taken ? 1 : 0);
    }
    // The drops are logged but open no tab and change no title.
    EXPECT_EQ(titles(), (QStringList{"a.sql", "b.sql"}));
}

TEST_F(MainTabViewControllerTest, HidingAndShowingTheBarAreLoggedButNotTheWindowsOwn)
{
    addQueryTab(QStringLiteral("a.sql"));
    LogRecorder log;
    // The second call finds the bar already hidden and must add no line. The same holds for the
    // two calls to show it.
    tabs->tabBar()->hide();
    tabs->tabBar()->hide();
    EXPECT_EQ(log.messages(), QStringList{"tabBarViewDidHide: tabBar"});
    tabs->tabBar()->show();
    tabs->tabBar()->show();
    EXPECT_EQ(log.messages(), (QStringList{"tabBarViewDidHide: tabBar", "tabBarViewDidUnhide: tabBar"}));
    EXPECT_TRUE(tabs->tabBar()->isVisible());

    log.clear();
    // Hiding the window hides the bar along with it, though nobody asked that of the bar itself,
    // so the log has to stay silent.
    window.hide();
    window.show();
    EXPECT_TRUE(log.messagesContaining(QStringLiteral("tabBarView")).isEmpty());
    // A new tab area shown with its window for the first time says nothing either.
    QWidget other;
    // The new area belongs to the other window and is deleted with it when the test ends.
    new MainTabViewController(&other);
    other.show();
    pumpEvents(5);
    EXPECT_TRUE(log.messagesContaining(QStringLiteral("tabBarView")).isEmpty());
}

TEST_F(MainTabViewControllerTest, TheBarCountsItsTabsAsItemsForAccessibility)
{
    // Only 1 takes the singular; 21 is there to show that a last digit of 1 is not enough.
    const struct
    {
        qsizetype count;
        const char* word;
    } cases[] = {{0, "items"}, {1, "item"}, {2, "items"}, {21, "items"}};
    for (const auto& c : cases)
        EXPECT_EQ(MainTabViewController::accessibilityWordForObjectCount(c.count), c.word) << c.count;

    // The description is set before any tab exists and must then follow the tabs as they are added
    // and closed: 0, 1, 2 and back to 1.
    EXPECT_EQ(tabs->tabBar()->accessibleDescription(), "0 items");
    addQueryTab(QStringLiteral("a.sql"));
    EXPECT_EQ(tabs->tabBar()->accessibleDescription(), "1 item");
    addQueryTab(QStringLiteral("b.sql"));
    EXPECT_EQ(tabs->tabBar()->accessibleDescription(), "2 items");
    tabs->closeTab();
    EXPECT_EQ(tabs->tabBar()->accessibleDescription(), "1 item");
}

} // namespace
