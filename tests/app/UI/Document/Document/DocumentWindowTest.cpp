/*
 * Opens a document and its window on a copy of a sample database, then checks what the window
 * shows and what the document asks of its tree and tabs. A document subclass overrides the factory
 * methods to supply recording views, which append an entry per overridden call to one log kept in
 * the document, so the order of calls across different views can be compared. The fixture opens
 * that document before each of its tests; a test drains the log, acts, and compares what was
 * added. The two launch tests at the end use the plain document, set it up and tear it down
 * themselves, and check when views are made relative to the first paint and the schema load. Work
 * the document puts off is awaited by pumping events.
 */
#include "ApplicationPreferences.h"
#include "DocumentTestSupport.h"
#include "DocumentWindowFixture.h"
#include "SQLiteDataViewController.h"
#include "SQLiteDatabaseTreeViewController.h"
#include "SQLiteDocumentWindow.h"
#include "SQLiteForeignKeysViewController.h"
#include "SQLiteIndexDesignerViewController.h"
#include "SQLiteQueryViewController.h"
#include "SQLiteStuctureViewController.h"
#include "SQLiteTable.h"
#include "SQLiteTableColumn.h"
#include "SQLiteTableColumnDesignerViewController.h"
#include "SQLiteTableDetailsTabViewController.h"
#include "SQLiteTriggersViewController.h"
#include "SourceListItem.h"
#include "TestSupport.h"
#include "VTTextView.h"
#include "VTDispatch.h"

#include <QAction>
#include <QLayout>
#include <QMenu>
#include <QPixmap>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>
#include <QThreadPool>

#include <gtest/gtest.h>

using namespace DocumentTestSupport;

namespace {

// The tree and tabs of the window are built elsewhere; these stand-ins record what the
// document asks of them.
using CallLog = QStringList;

// A missing table becomes the word "null", so clearing a tab leaves an entry of its own, such as
// "schema setTable null", that a test can compare.
QString tableName(const std::shared_ptr<SQLiteTable>& table)
{
    return table ? table->name() : QStringLiteral("null");
}

// These overrides record and stop there: the base class is not called, so the tree neither reloads
// nor moves its selection through them. Tests that need a selection call the document's selection
// handler themselves.
class RecordingTree : public SQLiteDatabaseTreeViewController
{
public:
    RecordingTree(CallLog& log, QObject* parent) : SQLiteDatabaseTreeViewController(parent), m_log(log) {}
    void reloadData() override { m_log << QStringLiteral("tree reloadData"); }
    void storeScrollPosition() override { m_log << QStringLiteral("tree storeScrollPosition"); }
    void restoreScrollPosition() override { m_log << QStringLiteral("tree restoreScrollPosition"); }
    void storeSelection() override { m_log << QStringLiteral("tree storeSelection"); }
    void restoreSelection() override { m_log << QStringLiteral("tree restoreSelection"); }
    void deselectAll() override { m_log << QStringLiteral("tree deselectAll"); }

private:
    // A reference to the document's log, not a copy, so entries of the tree and the tabs
    // interleave in the order the calls were made.
    CallLog& m_log;
};

// The setters record and then go on to the base class, because tests read the document and table
// back from the controller. The two reload methods end at the log. Recording comes before the base
// call, so anything the base call triggers is logged after its cause.
class RecordingSchemaTab : public SQLiteTableDetailsTabViewController
{
public:
    RecordingSchemaTab(CallLog& log, QObject* parent) : SQLiteTableDetailsTabViewController(parent), m_log(log) {}
    void setDocument(SQLiteDocument* document) override
    {
        m_log << QStringLiteral("schema setDocument");
        SQLiteTableDetailsTabViewController::setDocument(document);
    }
    void setTable(const std::shared_ptr<SQLiteTable>& table) override
    {
        m_log << QStringLiteral("schema setTable ") + tableName(table);
        SQLiteTableDetailsTabViewController::setTable(table);
    }
    void reloadData() override { m_log << QStringLiteral("schema reloadData"); }
    void restoredFromVersions() override { m_log << QStringLiteral("schema restoredFromVersions"); }

private:
    CallLog& m_log;
};

// Here reloadData and setRequiresUpdate also go on to the base class, so the controller's own
// handling of a pending update still runs; reloadColumns is the one override that only records.
class RecordingDataTab : public SQLiteDataViewController
{
public:
    RecordingDataTab(CallLog& log, QObject* parent) : SQLiteDataViewController(parent), m_log(log) {}
    using SQLiteDataViewController::reloadData;
    void setDocument(SQLiteDocument* document) override
    {
        m_log << QStringLiteral("data setDocument");
        SQLiteDataViewController::setDocument(document);
    }
    void setTable(const std::shared_ptr<SQLiteTable>& table) override
    {
        m_log << QStringLiteral("data setTable ") + tableName(table);
        SQLiteDataViewController::setTable(table);
    }
    void setRequiresUpdate(bool requiresUpdate) override
    {
        // The flag is written as a digit: true gives "data setRequiresUpdate 1". The expected
        // lists below rely on that form.
        m_log << QStringLiteral("data setRequiresUpdate %1").arg(requiresUpdate);
        SQLiteDataViewController::setRequiresUpdate(requiresUpdate);
    }
    void reloadColumns() override { m_log << QStringLiteral("data reloadColumns"); }
    // Declaring this overload would hide any other reloadData of the base class from callers of
    // this type; the using declaration above keeps them reachable.
    void reloadData(bool reloadTable) override
    {
        m_log << QStringLiteral("data reloadData %1").arg(reloadTable);
        SQLiteDataViewController::reloadData(reloadTable);
    }

private:
    CallLog& m_log;
};

// The commands end at the log, so a test can trigger Execute without running any SQL or changing
// the editor. Handing over the document still does the real work.
class RecordingQueryTab : public SQLiteQueryViewController
{
public:
    RecordingQueryTab(CallLog& log, QObject* parent) : SQLiteQueryViewController(parent), m_log(log) {}
    void setDocument(SQLiteDocument* document) override
    {
        m_log << QStringLiteral("query setDocument");
        SQLiteQueryViewController::setDocument(document);
    }
    void focusQuery() override { m_log << QStringLiteral("query focusQuery"); }
    void onExecute() override { m_log << QStringLiteral("query onExecute"); }
    void onCommentUncomment() override { m_log << QStringLiteral("query onCommentUncomment"); }
    void onFormatQuery() override { m_log << QStringLiteral("query onFormatQuery"); }
    void onHistory() override { m_log << QStringLiteral("query onHistory"); }
    void onToggleResults() override { m_log << QStringLiteral("query onToggleResults"); }

private:
    CallLog& m_log;
};

// The document and table reach the base class, but a reload is just an entry in the log.
class RecordingStructureTab : public SQLiteStuctureViewController
{
public:
    RecordingStructureTab(CallLog& log, QObject* parent) : SQLiteStuctureViewController(parent), m_log(log) {}
    void setDocument(SQLiteDocument* document) override
    {
        m_log << QStringLiteral("structure setDocument");
        SQLiteStuctureViewController::setDocument(document);
    }
    void setTable(const std::shared_ptr<SQLiteTable>& table) override
    {
        m_log << QStringLiteral("structure setTable ") + tableName(table);
        SQLiteStuctureViewController::setTable(table);
    }
    void reloadData() override { m_log << QStringLiteral("structure reloadData"); }

private:
    CallLog& m_log;
};

// Each factory passes the document as the parent, so QObject ownership ties the views to its
// lifetime. The views bind to the log when they are made, so the factories must run after the
// document is constructed; a virtual call from the base constructor would not reach these
// overrides in any case.
class RecordingDocument : public SQLiteDocument
{
public:
    CallLog log;

protected:
    SQLiteDatabaseTreeViewController* createDatabaseTreeViewController() override { return new RecordingTree(log, this); }
    SQLiteTableDetailsTabViewController* createTableTabViewController() override
    {
        return new RecordingSchemaTab(log, this);
    }
    SQLiteDataViewController* createDataViewController() override { return new RecordingDataTab(log, this); }
    SQLiteQueryViewController* createQueryViewController() override { return new RecordingQueryTab(log, this); }
    SQLiteStuctureViewController* createStructureViewController() override
    {
        return new RecordingStructureTab(log, this);
    }
};

class DocumentWindowTest : public DocumentWindowFixture<RecordingDocument>
{
protected:
    // The base set-up comes first, then the copy, whose location ends up in path, then the
    // opening. A failed ASSERT here makes gtest skip the test body, so the tests may use window
    // without checking it.
    void SetUp() override
    {
        DocumentWindowFixture::SetUp();
        COPY_TEST_DATA(path, QStringLiteral("Chinook_Sqlite.sqlite"), dir);
        openInWindow(path);
        window = doc->documentWindow();
        ASSERT_NE(window, nullptr);
    }

    // The log from here on.
    CallLog takeLog()
    {
        // Copies before clearing, so each call returns just the entries added since the previous
        // one. Calling it and ignoring the result is how tests discard earlier entries.
        CallLog log = doc->log;
        doc->log.clear();
        return log;
    }

    // Builds an item like one the tree would hand over: the table model as data for a table, the
    // column model for a column. For example, ("Album", "Title") gives an item titled "Title" that
    // carries the column. An unknown table is reported but does not stop the test; with a column
    // name given, the item is then left without data.
    std::shared_ptr<SourceListItem> itemFor(const QString& table, const QString& column = QString())
    {
        const std::shared_ptr<SQLiteTable> model = doc->tableFromTableName(table);
        EXPECT_NE(model, nullptr) << table.toStdString();
        auto item = SourceListItem::itemWithTitle(column.isEmpty() ? table : column, column.isEmpty() ? table : column);
        if (column.isEmpty())
            item->setData(model);
        else if (model)
            item->setData(model->getColumnByName(column));
        return item;
    }

    // Holds the copied database. As a member it outlives the test body and TearDown, and the
    // directory is removed when the fixture object is destroyed.
    QTemporaryDir dir;
    QString path;
    // Taken from the document in SetUp and not deleted here.
    SQLiteDocumentWindow* window = nullptr;
};

} // namespace

// The log is not drained in this test, so it still holds everything from the opening in SetUp.
TEST_F(DocumentWindowTest, OpensOnTheSchemaTabWithFourTabsAndTheToolbar)
{
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->windowTitle().startsWith(QStringLiteral("Chinook_Sqlite.sqlite")));
    EXPECT_EQ(window->tabView()->count(), 4);
    // The tabs behind the first are not built before they first come to the front.
    EXPECT_TRUE(doc->tableTabViewController()->isViewLoaded());
    // isViewLoaded asks without making the view, whereas view() would make it. These checks
    // therefore have to stay ahead of the code below that fetches views.
    EXPECT_FALSE(doc->dataViewController()->isViewLoaded());
    EXPECT_EQ(window->tabPage(SQLiteDocumentWindow::QueryTab)->layout()->count(), 0);
    QStringList titles;
    for (QAction* item : window->tabToolbarItems()) {
        titles << item->text();
        EXPECT_TRUE(item->isCheckable());
        EXPECT_TRUE(window->toolbar()->actions().contains(item));
    }
    EXPECT_EQ(titles, (QStringList{"Schema", "Data", "Query", "Structure"}));
    EXPECT_TRUE(window->toolbar()->actions().contains(window->executeToolbarItem()));

    // The opening ends with the first schema load on the Schema tab.
    EXPECT_EQ(window->selectedItemIdentifier(), window->schemaToolbarItem()->objectName());
    EXPECT_EQ(doc->visibleTabIndex(), 0);
    EXPECT_EQ(window->tabView()->currentIndex(), 0);
    EXPECT_FALSE(window->executeToolbarItem()->isEnabled());
    EXPECT_EQ(doc->tableAndViewNames().size(), 11);
    EXPECT_EQ(doc->databaseTreeViewController()->tables().size(), 11);
    EXPECT_TRUE(doc->databaseTreeViewController()->views().isEmpty());
    EXPECT_TRUE(doc->log.contains(QStringLiteral("tree deselectAll")));
    // The tabs hear of the document when the window is made and again after the load.
    const CallLog setDocuments = doc->log.filter(QStringLiteral("setDocument"));
    // The filter keeps log order, so entries 0 to 3 are the first round and 4 to 7 the second. The
    // two rounds visit the tabs in different orders, and both orders are fixed here. Entries after
    // the eighth are not looked at.
    EXPECT_EQ(setDocuments.mid(0, 4), (QStringList{"data setDocument", "structure setDocument", "schema setDocument",
                                                   "query setDocument"}));
    EXPECT_EQ(setDocuments.mid(4, 4), (QStringList{"schema setDocument", "query setDocument", "data setDocument",
                                                   "structure setDocument"}));

    // Each view is in its tab's page: made when its tab comes to the front, or sooner when
    // asked for.
    EXPECT_EQ(doc->structureViewController()->view()->parentWidget(), window->tabView()->widget(3));
    const QList<SQLiteDocumentViewController*> tabs{doc->tableTabViewController(), doc->dataViewController(),
                                                    doc->queryViewController(), doc->structureViewController()};
    for (int tab = 0; tab < int(tabs.size()); ++tab) {
        window->tabView()->setCurrentIndex(tab);
        // This has to come before the calls to view(), which would make a missing view and hide
        // the failure. It stops the test for the same reason.
        ASSERT_TRUE(tabs.at(tab)->isViewLoaded()) << tab;
        EXPECT_EQ(tabs.at(tab)->view()->parentWidget(), window->tabView()->widget(tab)) << tab;
        EXPECT_TRUE(tabs.at(tab)->view()->isVisible()) << tab;
    }
}

TEST_F(DocumentWindowTest, TabCommandsSelectTheirItemPageAndExecuteState)
{
    struct Case
    {
        const char* name;
        // A pointer to a member function, so one loop can run the different commands on the same
        // document.
        void (SQLiteDocument::*command)();
        QAction* item;
        int index;
        bool executeEnabled;
        // The complete log expected from the command; an empty list means the command must ask
        // nothing of the tree or tabs that they record.
        CallLog calls;
    };
    // Each row starts from the tab the previous one left, and the first from Schema, where the
    // opening ends. The tab index therefore goes 0, 2, 3, 1, 0 and each command makes a real
    // switch. Reordering the rows could turn one into a command for the tab already in front.
    const QList<Case> cases{
        {"query", &SQLiteDocument::onQuery, window->queryToolbarItem(), 2, true, {"query focusQuery"}},
        {"structure", &SQLiteDocument::onStructure, window->structureToolbarItem(), 3, false, {"structure reloadData"}},
        {"data", &SQLiteDocument::onData, window->dataToolbarItem(), 1, false, {}},
        {"schema", &SQLiteDocument::onSchema, window->schemaToolbarItem(), 0, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        takeLog();
        (doc->*c.command)();
        EXPECT_EQ(window->selectedItemIdentifier(), c.item->objectName());
        EXPECT_EQ(window->tabView()->currentIndex(), c.index);
        EXPECT_EQ(doc->visibleTabIndex(), c.index);
        EXPECT_EQ(window->executeToolbarItem()->isEnabled(), c.executeEnabled);
        EXPECT_EQ(takeLog(), c.calls);
    }

    // The toolbar items run the same commands.
    window->queryToolbarItem()->trigger();
    EXPECT_EQ(window->tabView()->currentIndex(), 2);
    EXPECT_EQ(takeLog(), QStringList{"query focusQuery"});
}

TEST_F(DocumentWindowTest, QueryCommandsGoToTheQueryTab)
{
    // The Query tab must be in front first: Execute is disabled on the other tabs, and a disabled
    // QAction ignores trigger(). The switch itself logs "query focusQuery", which the next line
    // discards.
    doc->onQuery();
    takeLog();
    doc->onExecute();
    doc->onCommentUncomment();
    doc->onFormatQuery();
    doc->onHistory();
    window->executeToolbarItem()->trigger();
    window->menuItem(QStringLiteral("onExecute"))->trigger();
    // The first four entries come from the direct calls. The last two come from the toolbar item
    // and the menu item, which must both end in the same command.
    EXPECT_EQ(takeLog(), (QStringList{"query onExecute", "query onCommentUncomment", "query onFormatQuery",
                                      "query onHistory", "query onExecute", "query onExecute"}));

    // A quick series of results toggles toggles once.
    doc->onHideShowResults();
    doc->onHideShowResults();
    doc->onHideShowResults();
    // The toggle does not run inside the calls but later, from the event loop, so nothing is
    // logged yet.
    EXPECT_TRUE(takeLog().isEmpty());
    ASSERT_TRUE(pumpUntil([this] { return doc->log.contains(QStringLiteral("query onToggleResults")); }));
    // Pumps on after the first toggle, so that a second or third one would have time to appear.
    // Three calls must still leave exactly one entry.
    TestSupport::pumpEvents(600);
    EXPECT_EQ(takeLog(), QStringList{"query onToggleResults"});
}

TEST_F(DocumentWindowTest, MenuItemsFollowTheVisibleTab)
{
    QAction* execute = window->menuItem(QStringLiteral("onExecute"));
    QAction* comment = window->menuItem(QStringLiteral("onCommentUncomment"));
    QAction* format = window->menuItem(QStringLiteral("onFormatQuery"));
    QAction* history = window->menuItem(QStringLiteral("onHistory"));
    QAction* schema = window->menuItem(QStringLiteral("onSchema"));
    QAction* query = window->menuItem(QStringLiteral("onQuery"));
    QAction* save = window->menuItem(QStringLiteral("saveDocument"));
    QAction* reload = window->menuItem(QStringLiteral("onReloadDatabase"));
    for (QAction* item : {execute, comment, format, history, schema, query, save, reload})
        ASSERT_NE(item, nullptr);
    EXPECT_EQ(execute->text(), QStringLiteral("Execute Query"));
    EXPECT_EQ(comment->text(), QStringLiteral("Comment / Uncomment SQL"));

    doc->onSchema();
    for (QAction* item : {execute, comment, format, history}) {
        // The call returns whether the item may be used, and the line after it checks that the
        // action itself agrees. For the tab items it is also expected to set the check mark.
        EXPECT_FALSE(doc->validateMenuItem(item)) << item->text().toStdString();
        EXPECT_FALSE(item->isEnabled()) << item->text().toStdString();
    }
    EXPECT_TRUE(doc->validateMenuItem(schema));
    EXPECT_TRUE(schema->isChecked());
    EXPECT_FALSE(query->isChecked());
    EXPECT_TRUE(save->isEnabled());
    EXPECT_TRUE(reload->isEnabled());

    // No item is validated by hand after this switch, so changing tabs has to refresh the enabled
    // states and check marks by itself.
    doc->onQuery();
    for (QAction* item : {execute, comment, format, history})
        EXPECT_TRUE(item->isEnabled()) << item->text().toStdString();
    EXPECT_FALSE(schema->isChecked());
    EXPECT_TRUE(query->isChecked());

    // The comment item is known by its title in any case; the tab items by their titles.
    doc->onData();
    // This action and the next are made from a title alone, without an object name, so the title
    // is what they can be recognised by.
    QAction lowerCaseComment(QStringLiteral("comment / uncomment sql"));
    QAction dataTitle(QStringLiteral("Data"));
    EXPECT_FALSE(doc->validateMenuItem(&lowerCaseComment));
    EXPECT_TRUE(doc->validateMenuItem(&dataTitle));
    EXPECT_TRUE(dataTitle.isChecked());
    // Opening a menu validates it again.
    execute->setEnabled(true);
    // Execute was just forced on while the Data tab is in front, so a fresh validation is needed
    // to turn it off again. Emitting the signal does what opening the menu would, and index 2 has
    // to remain a menu whose opening validates Execute.
    emit window->menus().at(2)->aboutToShow();
    EXPECT_FALSE(execute->isEnabled());
}

TEST_F(DocumentWindowTest, TheTreeSelectionReachesTheTabs)
{
    doc->onSchema();
    takeLog();
    // A column selects its table; the Data tab, not in front, only notes the update.
    doc->databaseTreeViewSelectedItemChanged(doc->databaseTreeViewController(), itemFor("Album", "Title"));
    // The order is part of the check: each tab gets its table before it is told to reload or to
    // note an update.
    EXPECT_EQ(takeLog(), (QStringList{"schema setTable Album", "schema reloadData", "data setTable Album",
                                      "structure setTable Album", "data setRequiresUpdate 1", "structure reloadData"}));
    EXPECT_EQ(tableName(doc->tableTabViewController()->table()), QStringLiteral("Album"));

    // Another column of the same table reloads nothing but the structure.
    doc->databaseTreeViewSelectedItemChanged(doc->databaseTreeViewController(), itemFor("Album", "AlbumId"));
    // Now the table itself rather than one of its columns. It is still Album, so no setTable is
    // logged; the two selections together give two structure reloads.
    doc->databaseTreeViewSelectedItemChanged(doc->databaseTreeViewController(), itemFor("Album"));
    EXPECT_EQ(takeLog(), (QStringList{"structure reloadData", "structure reloadData"}));

    // The rows are read once, when the Data tab comes to the front.
    doc->onData();
    // The update noted when Album was selected is carried out on arrival, columns before rows.
    // That uses it up, so leaving for Schema and coming back logs nothing.
    EXPECT_EQ(takeLog(), (QStringList{"data reloadColumns", "data reloadData 1"}));
    doc->onSchema();
    doc->onData();
    EXPECT_TRUE(takeLog().isEmpty());

    // With the Data tab in front a new table is read at once.
    doc->databaseTreeViewSelectedItemChanged(doc->databaseTreeViewController(), itemFor("Artist"));
    // Compared with the Album case, "data reloadData 1" stands where "data setRequiresUpdate 1"
    // stood, and the rest of the sequence is the same.
    EXPECT_EQ(takeLog(), (QStringList{"schema setTable Artist", "schema reloadData", "data setTable Artist",
                                      "structure setTable Artist", "data reloadData 1", "structure reloadData"}));

    // A section header (no data) shows no table; no selection clears the tabs.
    doc->databaseTreeViewSelectedItemChanged(doc->databaseTreeViewController(),
                                             SourceListItem::itemWithTitle(QStringLiteral("Tables"), QStringLiteral("Tables")));
    EXPECT_EQ(takeLog(), (QStringList{"schema setTable null", "schema reloadData", "data setTable null",
                                      "structure setTable null", "data reloadData 1", "structure reloadData"}));
    doc->databaseTreeViewSelectedItemChanged(doc->databaseTreeViewController(), nullptr);
    // Unlike the header, a null item ends after the tables are cleared: neither Data nor Structure
    // reloads. The setters are called again even though the tables were already null from the step
    // before.
    EXPECT_EQ(takeLog(), (QStringList{"schema setTable null", "schema reloadData", "data setTable null",
                                      "structure setTable null"}));
}

TEST_F(DocumentWindowTest, TheTreePaneIsNeverNarrowerThanOneHundredPoints)
{
    // The arguments are the proposed position and the divider index. The minimum applies to
    // divider 0, where 40 becomes 100; divider 1 keeps its 40.
    EXPECT_EQ(doc->splitViewConstrainMinCoordinate(40.0, 0), 100.0);
    EXPECT_EQ(doc->splitViewConstrainMinCoordinate(40.0, 1), 40.0);
    window->splitView()->setSizes({20, 1000});
    EXPECT_GE(window->splitView()->sizes().at(0), 100);
    // A size of 0 is a case of its own, because QSplitter collapses a collapsible pane for it
    // instead of applying the minimum width. The tree pane must keep its 100 here too.
    window->splitView()->setSizes({0, 1000});
    EXPECT_GE(window->splitView()->sizes().at(0), 100);
}

TEST_F(DocumentWindowTest, TheActionMenuHidesWhileBrowsingVersions)
{
    // isHidden reports whether the button itself was hidden, whatever the state of its parents, so
    // the answer does not depend on the window being on screen.
    EXPECT_FALSE(window->menuPopupButton()->isHidden());
    // With nothing selected in the tree only a new table can be made.
    EXPECT_TRUE(window->newTableMenuItem()->isEnabled());
    EXPECT_FALSE(window->renameTableMenuItem()->isEnabled());
    EXPECT_FALSE(window->deleteTableMenuItem()->isEnabled());
    ASSERT_NE(window->generalSegment(0), nullptr);
    EXPECT_TRUE(window->generalSegment(0)->isEnabled());
    doc->windowWillEnterVersionBrowser();
    EXPECT_TRUE(window->menuPopupButton()->isHidden());
    doc->windowDidExitVersionBrowser();
    EXPECT_FALSE(window->menuPopupButton()->isHidden());
}

TEST_F(DocumentWindowTest, ReloadWaitsForARunningStatementWithoutHoldingTheMainThread)
{
    // Remembered because a finished reload switches the document to a new copy and removes this
    // one, which is checked at the end.
    const QString oldCopy = doc->tempDatabasePath();
    // Another program adds a table to the user's file.
    {
        // The inner block ends this second connection before the reload starts, and the explicit
        // close makes sure the new table is in the file by then.
        auto other = SQLiteConnection::databaseWithPath(path);
        ASSERT_TRUE(other->open());
        ASSERT_TRUE(other->executeUpdate(QStringLiteral("CREATE TABLE FromOutside (x)")));
        other->close();
    }
    // A statement holds the connection.
    ASSERT_TRUE(doc->database()->tryClaimExecution());
    // Later checks compare against this count, so it does not matter how many loads the opening
    // needed.
    const int loadsBefore = loads;
    // The claim on the connection is held by this very thread and released further down. If this
    // call waited for it in place, the test would hang; it has to return and leave the waiting to
    // later.
    doc->reloadDatabase();
    EXPECT_TRUE(doc->isReloading());
    // A second request while one waits is ignored.
    doc->reloadDatabase();
    TestSupport::pumpEvents(300);
    EXPECT_EQ(loads, loadsBefore);
    EXPECT_EQ(doc->tableFromTableName(QStringLiteral("FromOutside")), nullptr);

    // Releases the claim taken above, which is what the pending reload is waiting for.
    doc->database()->setIsExecutingStatement(false);
    ASSERT_TRUE(pumpUntil([this] { return !doc->isReloading(); }));
    // Exactly one more load: the second request was dropped, not queued behind the first.
    EXPECT_EQ(loads, loadsBefore + 1);
    EXPECT_NE(doc->tableFromTableName(QStringLiteral("FromOutside")), nullptr);
    EXPECT_NE(doc->tempDatabasePath(), oldCopy);
    EXPECT_FALSE(QFileInfo::exists(oldCopy));
    EXPECT_TRUE(doc->log.contains(QStringLiteral("tree restoreSelection")));
}

TEST_F(DocumentWindowTest, AReloadWaitingForTheDatabaseGivesUpWhenTheDocumentCloses)
{
    // A shared pointer of the test's own keeps the connection alive past the closing of the
    // document, so the claim can still be released afterwards.
    const std::shared_ptr<SQLiteConnection> database = doc->database();
    ASSERT_TRUE(database->tryClaimExecution());
    doc->reloadDatabase();
    EXPECT_TRUE(doc->isReloading());
    const int loadsBefore = loads;
    // Closing must come before the release, so that the reload is still waiting when the document
    // goes away.
    doc->close();
    database->setIsExecutingStatement(false);
    // With the claim released, a reload that had not given up would now be free to run; this gives
    // it time to show itself in the load count.
    TestSupport::pumpEvents(1500);
    EXPECT_EQ(loads, loadsBefore);
}

TEST_F(DocumentWindowTest, UnsavedChangesKeptByTheUserKeepTheReloadFromReplacingTheCopy)
{
    const QString copy = doc->tempDatabasePath();
    // Marks the document as edited. Without unsaved changes there would be nothing to keep, and
    // the question awaited below is about those changes.
    doc->updateChangeCount(VTDocument::ChangeDone);
    doc->reloadDatabase();
    QMessageBox* question = nullptr;
    // The assignment inside the condition is intended: it stores the alert for the button press
    // below and ends the wait once it is not null.
    ASSERT_TRUE(pumpUntil([&] { return (question = visibleAlert(QStringLiteral("The database was changed by another program."))); }));
    pressButton(question, QStringLiteral("Keep My Changes"));
    // Declining ends the reload altogether. The working copy stays the same file and the document
    // still counts as edited.
    EXPECT_FALSE(doc->isReloading());
    EXPECT_EQ(doc->tempDatabasePath(), copy);
    EXPECT_TRUE(doc->isDocumentEdited());
}

TEST_F(DocumentWindowTest, PreferenceChangesReloadTheSchemaAndMoveTheExecuteShortcut)
{
    ApplicationPreferences& preferences = ApplicationPreferences::sharedInstance();
    // The preferences are one shared object, so the old key and mask are saved here and put back
    // at the end; otherwise the change would carry over into later tests.
    const QString key = preferences.queryMenuKeyEquivalent();
    const quint64 mask = preferences.queryMenuKeyEquivalentMask();
    preferences.setQueryMenuKeyEquivalent(QStringLiteral("r"));
    preferences.setQueryMenuKeyEquivalentMask(quint64(Qt::ControlModifier | Qt::AltModifier));
    const int loadsBefore = loads;
    preferences.updateAndNotify();
    // Checked without pumping events, so the reload has to happen inside updateAndNotify. Two
    // changed settings and one notification give one load.
    EXPECT_EQ(loads, loadsBefore + 1);
    // The key and the modifiers are stored apart and joined for the menu: "r" with Control and Alt
    // becomes Ctrl+Alt+R.
    EXPECT_EQ(window->menuItem(QStringLiteral("onExecute"))->shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_R));

    // The checks above are EXPECTs, which do not leave the test, so this restoring runs even when
    // one fails. The second notification also brings the old shortcut back to the open window.
    preferences.setQueryMenuKeyEquivalent(key);
    preferences.setQueryMenuKeyEquivalentMask(mask);
    preferences.updateAndNotify();
}

// The window shows before any tab's view is made, though the document was handed to every
// tab: the Schema tab's view comes on the turn after the window's first paint, the others
// when their tab first comes to the front, with the preferences and the document in force.
TEST(DocumentWindowLaunch, TheWindowPaintsBeforeAnyTabIsMade)
{
    QTemporaryDir dir;
    QString path;
    COPY_TEST_DATA(path, QStringLiteral("Chinook_Sqlite.sqlite"), dir);
    VTUserDefaults::standardUserDefaults().setBool(true, QStringLiteral("DoNotAskForFileAssociation"));
    ApplicationPreferences& preferences = ApplicationPreferences::sharedInstance();
    const bool lineNumbers = preferences.showLineNumbers();
    // Set before any tab has a view. The Structure view made near the end must come up with line
    // numbers, which shows that the setting is applied when a view is made.
    preferences.setShowLineNumbers(true);

    auto* doc = new SQLiteDocument;
    // Just the path is set and nothing is read here, so the database is loaded after the window is
    // shown.
    doc->setFilePath(path);
    int loads = 0;
    // Connected before the window is made so that no load is missed. The lambda refers to a local
    // variable, so the document must be deleted before this function returns.
    QObject::connect(doc, &SQLiteDocument::schemaLoaded, [&loads] { ++loads; });
    doc->makeWindowControllers();
    SQLiteDocumentWindow* window = doc->documentWindow();
    ASSERT_NE(window, nullptr);
    // (The document's accessor of the Query tab makes its view: its page tells instead.)
    const QList<SQLiteDocumentViewController*> tabs{doc->tableTabViewController(), doc->dataViewController(),
                                                    doc->structureViewController()};
    for (SQLiteDocumentViewController* tab : tabs) {
        // The controllers already know their document although their views do not exist; a view
        // made later has to pick it up from there.
        EXPECT_EQ(tab->document(), doc);
        EXPECT_FALSE(tab->isViewLoaded()) << tab->metaObject()->className();
    }
    EXPECT_EQ(window->tabPage(SQLiteDocumentWindow::QueryTab)->layout()->count(), 0);
    // Starts as true, the value that fails the check below, so a missing firstPainted signal
    // cannot pass unnoticed.
    bool schemaTabAtPaint = true;
    int paints = 0;
    QObject::connect(window, &SQLiteDocumentWindow::firstPainted, [&] {
        ++paints;
        schemaTabAtPaint = doc->tableTabViewController()->isViewLoaded();
    });
    doc->showWindows();
    // The load and the making of the Schema view may come in different turns of the event loop, so
    // the wait ends when both have happened.
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return loads > 0 && doc->tableTabViewController()->isViewLoaded(); }));
    EXPECT_EQ(paints, 1);
    EXPECT_FALSE(schemaTabAtPaint);
    QWidget* schemaView = doc->tableTabViewController()->view();
    EXPECT_EQ(schemaView->parentWidget(), window->tabPage(SQLiteDocumentWindow::SchemaTab));
    EXPECT_TRUE(schemaView->isVisible());
    EXPECT_FALSE(doc->structureViewController()->isViewLoaded());

    // The lists of the Schema tab, made with it, serve the document too.
    SQLiteTableDetailsTabViewController* details = doc->tableTabViewController();
    EXPECT_EQ(details->tableDesignerViewController()->document(), doc);
    EXPECT_EQ(details->tableIndexDesignerViewController()->document(), doc);
    EXPECT_EQ(details->tableForeignKeyViewController()->document(), doc);
    EXPECT_EQ(details->tableTriggersViewController()->document(), doc);

    window->tabView()->setCurrentIndex(SQLiteDocumentWindow::StructureTab);
    // No events are pumped in between: switching to the tab has to make its view at once.
    ASSERT_TRUE(doc->structureViewController()->isViewLoaded());
    EXPECT_TRUE(doc->structureViewController()->structureTextView()->areLineNumbersShown());

    preferences.setShowLineNumbers(lineNumbers);
    doc->close();
    delete doc;
    // Waits for work still running on the pool's threads, so that it is over before the temporary
    // directory is removed at the end of the scope.
    VTDispatch::pool().waitForDone();
    VTUserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("DoNotAskForFileAssociation"));
}

// A file copied while its window was built is read as soon as the window has painted,
// before the Schema tab's view (which waits for that paint too) is made; the view follows.
TEST(DocumentWindowLaunch, AFileCopiedBeforeItsWindowIsReadBeforeTheSchemaTabIsMade)
{
    QTemporaryDir dir;
    QString path;
    COPY_TEST_DATA(path, QStringLiteral("Chinook_Sqlite.sqlite"), dir);
    VTUserDefaults::standardUserDefaults().setBool(true, QStringLiteral("DoNotAskForFileAssociation"));

    auto* doc = new SQLiteDocument;
    VTError error;
    // As the document controller opens a file: read (copied on a thread), then the window.
    ASSERT_TRUE(doc->readFromURL(path, QString(), &error)) << error.localizedDescription().toStdString();
    int loads = 0;
    // This flag and the next start with the values that fail the checks below, so they pass only
    // if the load handler has set them.
    bool paintedAtLoad = false;
    bool schemaTabAtLoad = true;
    QObject::connect(doc, &SQLiteDocument::schemaLoaded, [&] {
        ++loads;
        paintedAtLoad = doc->documentWindow()->hasPainted();
        schemaTabAtLoad = doc->tableTabViewController()->isViewLoaded();
    });
    doc->makeWindowControllers();
    // Comes after the window is made, so the copying started by readFromURL can overlap the
    // building of the window. Its outcome, including any error, is collected here.
    ASSERT_TRUE(doc->finishReading(&error)) << error.localizedDescription().toStdString();
    doc->showWindows();
    // The window paints before the queued opening goes on, as it does where the platform
    // exposes it first (here it is painted by hand: the order of the platform's expose and
    // the queued work is not the test's to choose).
    QPixmap painted(doc->documentWindow()->size());
    // Rendering into a pixmap paints the window within this call, without a turn of the event
    // loop, so the queued work cannot get in ahead of the paint.
    doc->documentWindow()->render(&painted);
    ASSERT_TRUE(doc->documentWindow()->hasPainted());
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return loads > 0 && doc->tableTabViewController()->isViewLoaded(); }));
    // A single load also means that the two flags describe that load and were not overwritten by a
    // later one.
    EXPECT_EQ(loads, 1);
    EXPECT_TRUE(paintedAtLoad);
    EXPECT_FALSE(schemaTabAtLoad);
    EXPECT_EQ(doc->tableFromTableName(QStringLiteral("Album"))->name(), QStringLiteral("Album"));

    doc->close();
    delete doc;
    // As in the test above, the pool has to be idle before the temporary directory goes.
    VTDispatch::pool().waitForDone();
    VTUserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("DoNotAskForFileAssociation"));
}
