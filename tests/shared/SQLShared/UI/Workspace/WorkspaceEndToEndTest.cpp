// The workspace end to end in the test host: connect through the sheet, open a query tab
// on a database from the tree, type and run a statement, see its record, close the tab.
// With TABULO_WORKSPACE_SCREENSHOT set, the window is saved there once the run showed.

#include "AlertTestSupport.h"
#include "DatabaseConnectionDetails.h"
#include "DatabaseTreeModel.h"
#include "DatabaseTreeViewController.h"
#include "Document.h"
#include "EventPump.h"
#include "MainTabViewController.h"
#include "NewConnectionWindowController.h"
#include "QueryTabResultsViewController.h"
#include "QueryTabQueryLoading.h"
#include "QueryTabViewController.h"
#include "TabuloAppStateHelper.h"
#include "TestEngineDataFolder.h"
#include "VTDatabaseTreeEntry.h"
#include "VTNotificationCenter.h"
#include "VTOutlineView.h"
#include "VTQueryStatusLine.h"
#include "VTTableViewWithKeyEvents.h"
#include "VTTextView.h"
#include "VTUserDefaults.h"
#include "WorkspaceTestHost.h"

#include <QAbstractItemModel>
#include <QContextMenuEvent>
#include <QDir>
#include <QMainWindow>
#include <QMenu>
#include <QPixmap>
#include <QRegularExpression>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using TestSupport::pumpEvents;
using TestSupport::pumpUntil;

namespace {

QStringList recoveryFiles()
{
    return QDir(TabuloAppStateHelper::recoverPathBaseDirectory()).entryList(QDir::Files | QDir::Hidden);
}

QStringList rowNames(DatabaseTreeViewController* tree)
{
    QStringList names;
    VTOutlineView* outline = tree->outlineView();
    for (int row = 0; row < outline->numberOfRows(); ++row)
        names << tree->model()->sharedEntry(outline->itemAtRow(row))->displayName();
    return names;
}

// The item titled `title` of the tree's context menu on the row named `row`.
QAction* treeMenuItem(DatabaseTreeViewController* tree, const QString& row, const QString& title)
{
    VTOutlineView* outline = tree->outlineView();
    const QRect rect = outline->visualRect(outline->itemAtRow(int(rowNames(tree).indexOf(row))));
    QContextMenuEvent event(QContextMenuEvent::Mouse, rect.center(), outline->viewport()->mapToGlobal(rect.center()));
    QMenu* menu = tree->menuForEvent(&event);
    if (!menu)
        return nullptr;
    for (QAction* item : menu->actions()) {
        if (item->text() == title)
            return item;
    }
    return nullptr;
}

class WorkspaceEndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.makeDatabase(QStringLiteral("shop.db"), QStringLiteral("CREATE TABLE orders(id);")));
        VTUserDefaults::standardUserDefaults().removeObjectForKey(TabuloAppStateHelper::LastWindowFrameKey);
        host.storeConnection(QStringLiteral("local"), QStringLiteral("shop.db"));
    }
    void TearDown() override { pumpEvents(20); }

    TestEngineDataFolder folder;
    WorkspaceTestHost host;
};

TEST_F(WorkspaceEndToEndTest, ConnectOpenAQueryOnADatabaseRunItAndCloseTheTab)
{
    const QStringList earlierRecoveryFiles = recoveryFiles();
    const auto newRecoveryFiles = [&] {
        QStringList made = recoveryFiles();
        for (const QString& file : earlierRecoveryFiles)
            made.removeAll(file);
        return made;
    };

    // Open a workspace and pick the saved connection on its first sheet.
    Document* document = host.openWorkspaceWithSheet();
    ASSERT_NE(document, nullptr);
    NewConnectionWindowController* sheet = document->connectionWindowViewController();
    ASSERT_TRUE(pumpUntil([&] { return !sheet->isRefreshingServers(); }));
    pumpEvents(100);
    sheet->allConnectionsTableView()->selectRow(0);
    sheet->onConnect();
    ASSERT_TRUE(pumpUntil([&] { return document->allRootConnections().size() == 1; }));

    // A root appears and loads its databases.
    DatabaseTreeViewController* tree = document->databaseTreeViewController();
    ASSERT_TRUE(pumpUntil([&] { return rowNames(tree).contains(QStringLiteral("shop.db")); }))
        << rowNames(tree).join(QLatin1Char(',')).toStdString();
    // The picker asks for a server's databases without naming one.
    const auto server = document->allRootConnections().first()->copy();
    server->setDatabase(QString());
    EXPECT_EQ(document->databasesForConnectionDetails(server), QStringList{QStringLiteral("shop.db")});

    // "New query" on the database opens a query tab on it.
    QAction* newQuery = treeMenuItem(tree, QStringLiteral("shop.db"), QStringLiteral("New query"));
    ASSERT_NE(newQuery, nullptr);
    newQuery->trigger();
    MainTabViewController* tabs = document->mainTabController();
    ASSERT_EQ(tabs->numberOfTabs(), 1);
    auto* tab = qobject_cast<QueryTabViewController*>(tabs->controllerForTabAtIndex(tabs->selectedIndex()));
    ASSERT_NE(tab, nullptr);
    ASSERT_NE(tab->databaseConnectionDetails(), nullptr);
    EXPECT_EQ(tab->databaseConnectionDetails()->database(), QStringLiteral("shop.db"));
    EXPECT_TRUE(document->executeQueryButton()->isEnabled());
    ASSERT_TRUE(pumpUntil([&] { return tab->serverAndDatabasePopupButton()->text() == QStringLiteral("local - shop.db"); }))
        << tab->serverAndDatabasePopupButton()->text().toStdString();

    // Type and run from the window's toolbar.
    QStringList menuTitles;
    auto token = VTNotificationCenter::defaultCenter().addObserver(
        Document::ApplicationMenuSetQueryTitleNotification, [&](const VTNotification& notification) {
            menuTitles << notification.userInfo.value(Document::QueryTitleKey).toString();
        });
    bool finished = false;
    QObject::connect(tab, &QueryTabViewController::executionFinished, [&] { finished = true; });
    // The tab takes its opening text from its loader before the user types.
    ASSERT_TRUE(pumpUntil([&] { return !tab->queryLoading()->isLoading(); }));
    pumpEvents(QueryTabViewController::FocusDelay + 50);
    tab->queryTextView()->setFocus();
    QTest::keyClicks(tab->queryTextView(), QStringLiteral("select 1"));
    EXPECT_EQ(tab->currentQuery(), QStringLiteral("select 1"));
    document->executeQueryButton()->click();
    ASSERT_TRUE(pumpUntil([&] { return finished; }));
    ASSERT_TRUE(pumpUntil([&] { return tab->recordCountTextField()->text().startsWith(QStringLiteral("Finished")); }));
    VTNotificationCenter::defaultCenter().removeObserver(token);
    const QRegularExpression status(QStringLiteral("^Finished with 1 record\\. \\d+\\.\\d{3} seconds\\.$"));
    EXPECT_TRUE(status.match(tab->recordCountTextField()->text()).hasMatch())
        << tab->recordCountTextField()->text().toStdString();
    EXPECT_EQ(menuTitles, (QStringList{QStringLiteral("Cancel query"), QStringLiteral("Run query")}));
    EXPECT_EQ(tab->currentQuery(), QStringLiteral("select 1"));

    // The grid shows the record.
    QTableView* grid = nullptr;
    ASSERT_TRUE(pumpUntil([&] {
        const QList<QTableView*> grids = tab->queryTabResultsViewController()->resultTableViews();
        grid = grids.isEmpty() ? nullptr : grids.first();
        return grid && grid->model() && grid->model()->rowCount() == 1;
    }));
    EXPECT_EQ(grid->model()->data(grid->model()->index(0, 0)).toString(), QStringLiteral("1"));

    if (const QByteArray shot = qgetenv("TABULO_WORKSPACE_SCREENSHOT"); !shot.isEmpty()) {
        pumpEvents(500);
        document->window()->grab().save(QString::fromLocal8Bit(shot));
    }

    // The typed text left a recovery file; closing the tab removes it.
    ASSERT_TRUE(pumpUntil([&] { return !newRecoveryFiles().isEmpty(); })) << "no recovery file";
    // The typed text was never saved: closing asks first.
    document->onCloseTab();
    QMessageBox* question = TestSupport::waitForAlert(document->window());
    ASSERT_NE(question, nullptr);
    TestSupport::pressAlertButton(question, QStringLiteral("Don’t Save"));
    EXPECT_EQ(tabs->numberOfTabs(), 0);
    EXPECT_TRUE(pumpUntil([&] { return newRecoveryFiles().isEmpty(); }))
        << newRecoveryFiles().join(QLatin1Char(',')).toStdString();
}

} // namespace
