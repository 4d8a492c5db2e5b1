/*
 * Gives each test a shown query tab over a fresh three-row database, plus short ways to drive and
 * read it. SetUp writes the database file first, then wires the tab to its model and the two
 * recorders, and only then hands it connection details. Runs end asynchronously, so execute()
 * presses Run and pumps events until the counter fed by executionFinished moves. What the tab
 * reports ends up in the recorders, and what it shows is read back through the small accessors.
 */
#pragma once
// A workspace query tab in a real window, on a real SQLite file that the test engine opens,
// with a tab area and a workspace window that record what the tab tells them.

#include "DatabaseConnectionPool.h"
#include "EventPump.h"
#include "QueryTabResultsViewController.h"
#include "QueryTabViewController.h"
#include "QueryTabViewControllerDelegate.h"
#include "SQLiteTestFiles.h"
#include "TabModel.h"
#include "TabProtocol.h"
#include "TestEngine.h"
#include "TestEngineConnectionDetails.h"
#include "VTDatabaseResultSet.h"
#include "VTDatabaseResultSetHelper.h"
#include "VTPreferencesDelegateHelper.h"
#include "VTQueryStatusLine.h"
#include "VTTextView.h"
#include "VTTextViewLayoutManager.h"

#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

// The tab area's side: the marks the tab asks for, in order.
class RecordingTabArea : public TabProtocol
{
public:
    // The flag goes onto the model the tab passed in, so the model's processing state follows the
    // same marks as the event list.
    void tabStartedProcess(TabModel* tab) override
    {
        events << QStringLiteral("started");
        tab->setIsProcessing(true);
    }
    void tabFinishedProcess(TabModel* tab) override
    {
        events << QStringLiteral("finished");
        tab->setIsProcessing(false);
    }
    // The text is kept apart from the marks, so a test can check their order and the last message
    // separately; a later warning overwrites an earlier one.
    void tabSetWarning(TabModel*, const QString& errorMessage) override
    {
        events << QStringLiteral("warning");
        warning = errorMessage;
    }
    // Adds no event: a clear shows only as an empty warning text.
    void tabClearWarning(TabModel*) override { warning.clear(); }

    QStringList events;
    QString warning;
};

// The workspace window's side: the execute item's titles and the roots of the picker.
class RecordingWorkspace : public QueryTabViewControllerDelegate
{
public:
    QList<DetailsPointer> allRootConnections() const override { return roots; }
    QHash<QString, DetailsPointer> allAvailableHosts() const override { return {}; }
    QHash<QString, DetailsPointer> allAvailableHostsByDBCDescription() const override { return {}; }
    QStringList databasesForConnectionDetails(const DetailsPointer&) const override { return {}; }
    void requestMainMenuUpdate(QObject*) override { ++menuUpdates; }
    // Only the query text is kept; no tab is opened and the connection details are dropped.
    void openQueryInNewTab(const QString& query, const DetailsPointer&) override { newTabs << query; }
    void queryTabViewControllerModifyExecuteMenuString(QueryTabViewController*, const QString& title) override
    {
        menuTitles << title;
    }

    QList<DetailsPointer> roots;
    QStringList menuTitles;
    QStringList newTabs;
    int menuUpdates = 0;
};

// A tab whose alert sound is counted instead of played.
class CountingQueryTab : public QueryTabViewController
{
public:
    int beeps = 0;

protected:
    void beep() override { ++beeps; }
};

// Each test gets its own folder, database and tab. The execution style and the connection pool are
// shared by the whole process, so TearDown resets them.
class QueryTabFixture : public ::testing::Test
{
protected:
    // Must match the rows the script in SetUp inserts: (1), (2), (3) makes 3.
    static constexpr int InitialRows = 3;

    void SetUp() override
    {
        // A failed assertion here skips the test body, but TearDown still runs, possibly with no
        // tab made yet.
        ASSERT_TRUE(dir.isValid());
        // Set before any details are used, because they name the database only as "shop.db",
        // without a folder.
        TestEngine::setDataFolder(dir.path());
        ASSERT_TRUE(SQLiteTestFiles::runScript(dir.filePath(QStringLiteral("shop.db")),
                                               QStringLiteral("CREATE TABLE t(x); INSERT INTO t VALUES (1), (2), (3);")));
        tab = std::make_unique<CountingQueryTab>();
        tab->setTabModel(model);
        tab->setDelegate(&area);
        tab->setServerDelegate(&workspace);
        tab->setDatabaseConnectionDetails(details(QStringLiteral("shop.db")));
        // The lambda holds this fixture, so the tab must not outlive it; TearDown destroys the tab
        // first.
        QObject::connect(tab.get(), &QueryTabViewController::executionFinished, [this](bool failed) {
            ++finishedRuns;
            lastRunFailed = failed;
        });
        tab->resize(1000, 700);
        tab->show();
        TestSupport::pumpEvents(20);
    }

    void TearDown() override
    {
        VTPreferencesDelegateHelper::sharedInstance().setQueryExecutionStyle(VTPreferencesDelegateHelper::ExecuteAll);
        // The tab goes before the pool is emptied, so no connection is removed while the tab still
        // exists.
        tab.reset();
        DatabaseConnectionPool::removeAllConnections();
        TestSupport::pumpEvents(10);
    }

    [[nodiscard]] static std::shared_ptr<TestEngineConnectionDetails> details(const QString& database)
    {
        auto made = std::make_shared<TestEngineConnectionDetails>();
        made->setAlias(QStringLiteral("local"));
        made->setHost(QStringLiteral("127.0.0.1"));
        made->setUsername(QStringLiteral("tester"));
        made->setDatabase(database);
        return made;
    }

    [[nodiscard]] VTTextView* editor() const { return tab->queryTextView(); }
    [[nodiscard]] QueryTabResultsViewController* results() const { return tab->queryTabResultsViewController(); }
    [[nodiscard]] QString status() const { return tab->recordCountTextField()->text(); }
    [[nodiscard]] QString messages() const { return results()->resultsMessageTextView()->toPlainText(); }
    [[nodiscard]] QList<VTTextViewLayoutManager::TemporaryUnderline> underlines() const
    {
        return editor()->layoutManager()->temporaryUnderlines();
    }
    // Gives an empty list both when there is no helper and when the helper has no list, so callers
    // can check the size directly.
    [[nodiscard]] QList<std::shared_ptr<VTDatabaseResultSet>> records() const
    {
        const auto helper = tab->resultSetHelper();
        const auto sets = helper ? helper->resultSets() : nullptr;
        return sets ? *sets : QList<std::shared_ptr<VTDatabaseResultSet>>();
    }

    void setText(const QString& text, VTRange selection = VTRange(0, 0))
    {
        editor()->setPlainText(text);
        editor()->setSelectedRange(selection);
    }

    // Presses Run and waits for the end step and the last refresh of the results.
    void execute()
    {
        // Read before Run is pressed, so a run that ends inside onExecute() is still noticed.
        const int before = finishedRuns;
        tab->onExecute();
        // A failed assertion leaves only execute(); the calling test carries on after it.
        ASSERT_TRUE(TestSupport::pumpUntil([&] { return finishedRuns > before; }));
        ASSERT_TRUE(TestSupport::pumpUntil([&] { return messages() != QueryTabResultsViewController::ExecutingQueryText; }));
        TestSupport::pumpEvents(50);
    }

    // Waits until Run, history and favourites are back after a run.
    void waitUntilExecutable()
    {
        ASSERT_TRUE(TestSupport::pumpUntil([&] {
            return tab->executeButton()->isEnabled() && tab->historyButton()->isEnabled()
                   && tab->favoriteButton()->isEnabled();
        }));
    }

    // Members are destroyed in reverse order: the tab is declared after the folder, model and
    // recorders it uses, so it goes before them.
    QTemporaryDir dir;
    std::shared_ptr<TabModel> model = std::make_shared<TabModel>();
    RecordingTabArea area;
    RecordingWorkspace workspace;
    std::unique_ptr<CountingQueryTab> tab;
    int finishedRuns = 0;
    bool lastRunFailed = false;
};

// A statement that runs until it is interrupted.
inline const QString EndlessQuery =
    QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT count(*) FROM c");
