// Runs of the workspace query tab through the test engine: statements, status line,
// failures, error marks, marks on the tab, cancel, and what the run shares with other tabs.
#include "QueryTabTestSupport.h"

#include "StaticQueryLoader.h"
#include "VTDispatch.h"
#include "VTPowerManagementHelper.h"
#include "VTQueryLoader.h"

#include <QMessageBox>
#include <QRegularExpression>

#include <mutex>

namespace {

// The status line without its time.
bool statusMatches(const QString& status, const QString& prefix)
{
    // The prefix is escaped so that its full stops match only themselves. "Finished with 1
    // record." thus accepts "Finished with 1 record. 0.012 seconds." but not a time with two
    // decimals or any text after it.
    const QRegularExpression expected(QStringLiteral("^") + QRegularExpression::escape(prefix)
                                      + QStringLiteral(" \\d+\\.\\d{3} seconds\\.$"));
    return expected.match(status).hasMatch();
}

} // namespace

using QueryTabRunTest = QueryTabFixture;

TEST_F(QueryTabRunTest, ThreeStatementsGiveTheManyStatementStatusAndTheirGrids)
{
    setText(QStringLiteral("SELECT x FROM t;\nSELECT 1 AS one;\nUPDATE t SET x = x"));
    // Drops the titles recorded so far, so the list compared below holds only those of this run.
    workspace.menuTitles.clear();
    execute();
    EXPECT_FALSE(lastRunFailed);
    EXPECT_TRUE(statusMatches(status(), QStringLiteral("Finished 3 queries with 4 records."))) << status().toStdString();
    EXPECT_FALSE(tab->recordCountTextField()->showsWarning());
    // Only the two SELECT statements get a grid, while the status line counts all three
    // statements.
    EXPECT_EQ(results()->resultTableViews().size(), 2);
    EXPECT_EQ(results()->resultsTabView()->currentIndex(), 0) << "results first";
    EXPECT_EQ(area.events, (QStringList{QStringLiteral("started"), QStringLiteral("finished")}));
    EXPECT_FALSE(model->isProcessing());
    // The menu item changes to cancelling when the run starts and back when it ends, once each.
    EXPECT_EQ(workspace.menuTitles, (QStringList{QStringLiteral("Cancel query"), QStringLiteral("Run query")}));
    EXPECT_TRUE(tab->serverAndDatabasePopupButton()->isEnabled());
    waitUntilExecutable();
    EXPECT_TRUE(tab->historyButton()->isEnabled());
    EXPECT_TRUE(tab->favoriteButton()->isEnabled());

    // One statement with one record: the one-statement form, no plural.
    setText(QStringLiteral("SELECT x FROM t WHERE x = 2"));
    execute();
    EXPECT_TRUE(statusMatches(status(), QStringLiteral("Finished with 1 record."))) << status().toStdString();
}

TEST_F(QueryTabRunTest, ConnectFailureShowsTheRedMessageTheMessagesTabAndTheTabWarning)
{
    // Choosing the connection does not fail by itself; the missing database comes to light when
    // the run asks for a client.
    tab->setDatabaseConnectionDetails(details(QStringLiteral("missing.db")));
    setText(QStringLiteral("SELECT 1"));
    execute();
    ASSERT_TRUE(lastRunFailed);
    const auto sets = records();
    // The failure is delivered as a record set with a message and no rows, so it reaches the
    // Messages tab the way other output does.
    ASSERT_EQ(sets.size(), 1);
    ASSERT_EQ(sets.first()->messages().size(), 1);
    EXPECT_EQ(sets.first()->messages().first().string, QStringLiteral("Unknown database 'missing.db'."));
    EXPECT_EQ(sets.first()->messages().first().foregroundColor, QColor(Qt::red));
    EXPECT_TRUE(messages().contains(QStringLiteral("Unknown database 'missing.db'."))) << messages().toStdString();
    EXPECT_EQ(results()->resultsTabView()->currentIndex(), 1) << "the Messages tab";
    EXPECT_EQ(area.warning, QStringLiteral("Unknown database 'missing.db'."));
    // The warning comes after "finished", so the mark on the tab is not cleared again by the end
    // of the run.
    EXPECT_EQ(area.events, (QStringList{QStringLiteral("started"), QStringLiteral("finished"), QStringLiteral("warning")}));
    EXPECT_TRUE(tab->recordCountTextField()->showsWarning());
    // One statement was handed to the pool, which never got a client for it.
    EXPECT_TRUE(statusMatches(status(), QStringLiteral("Finished with error. 0 records.")))
        << status().toStdString();

    // A following success shows the plain status again.
    waitUntilExecutable();
    // The editor still holds "SELECT 1"; only the connection changes, so the success below is due
    // to that alone.
    tab->setDatabaseConnectionDetails(details(QStringLiteral("shop.db")));
    execute();
    EXPECT_FALSE(lastRunFailed);
    EXPECT_FALSE(tab->recordCountTextField()->showsWarning());
}

TEST_F(QueryTabRunTest, AnErrorOnAMissingTableUnderlinesTheEnginesRangeUntilTheNextEdit)
{
    const QString text = QStringLiteral("SELECT 1;\nSELECT * FROM nosuch;");
    setText(text);
    execute();
    ASSERT_TRUE(lastRunFailed);
    // The first statement's record still counts although the second failed: two queries, one
    // record.
    EXPECT_TRUE(statusMatches(status(), QStringLiteral("Finished 2 queries with error. 1 record."))) << status().toStdString();
    EXPECT_TRUE(area.warning.contains(QStringLiteral("no such table: nosuch"))) << area.warning.toStdString();
    const auto marks = underlines();
    ASSERT_EQ(marks.size(), 1);
    // The range counts from the start of the editor's text. The first line takes 10 characters
    // with its line break and "SELECT * FROM " another 14, so the mark starts at 24. Within its
    // own statement the name would be at 14.
    EXPECT_EQ(marks.first().range, VTRange(text.indexOf(QStringLiteral("nosuch")), 6));
    EXPECT_EQ(marks.first().style, VTTextViewLayoutManager::ErrorUnderlineStyle);

    // One inserted character is enough to clear the mark, since its range may no longer fit the
    // text.
    editor()->insertText(QStringLiteral(" "));
    EXPECT_TRUE(underlines().isEmpty());
}

TEST_F(QueryTabRunTest, ALongRecursiveQueryIsCancelledByASecondPress)
{
    // This query does not end by itself within the test, so the run stays active until it is
    // cancelled.
    setText(EndlessQuery);
    workspace.menuTitles.clear();
    tab->executeButton()->click();
    ASSERT_TRUE(tab->isRunning());
    EXPECT_EQ(tab->executeButton()->text(), QStringLiteral("Cancel"));
    EXPECT_FALSE(tab->serverAndDatabasePopupButton()->isEnabled());
    EXPECT_FALSE(tab->historyButton()->isEnabled());
    EXPECT_FALSE(tab->favoriteButton()->isEnabled());
    EXPECT_TRUE(model->isProcessing());
    // Waits until the run holds a client, so the cancel below meets a run that is at work and not
    // one still queued.
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return tab->runner()->hasClient(); }));
    // The helper's counter is shared by the whole process: it goes up by one for the run and has
    // to be back at 0 in the end.
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return VTPowerManagementHelper::sharedInstance().counter() == 1; }));
    // The progress tick shows the one-statement progress form.
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return status().endsWith(QStringLiteral("seconds.")); }));
    EXPECT_TRUE(status().startsWith(QStringLiteral("0 records."))) << status().toStdString();

    // The same button now cancels. The tab stops counting as running at once, but the work in the
    // background ends later, so the button stays disabled and cannot start a second run in
    // between.
    tab->executeButton()->click();
    EXPECT_FALSE(tab->isRunning());
    EXPECT_FALSE(tab->executeButton()->isEnabled());
    EXPECT_EQ(tab->executeButton()->text(), QStringLiteral("Run all"));
    EXPECT_EQ(workspace.menuTitles, (QStringList{QStringLiteral("Cancel query"), QStringLiteral("Run query")}));
    EXPECT_FALSE(tab->serverAndDatabasePopupButton()->isEnabled()) << "the picker waits for the end step";

    ASSERT_TRUE(TestSupport::pumpUntil([&] { return finishedRuns == 1; }));
    // A cancelled run is reported as failed to listeners, although its status line reads
    // "Cancelled." and shows no warning.
    EXPECT_TRUE(lastRunFailed);
    // A cancel is no error of the statement: no warning sign.
    EXPECT_TRUE(statusMatches(status(), QStringLiteral("Cancelled. 0 records."))) << status().toStdString();
    EXPECT_FALSE(tab->recordCountTextField()->showsWarning());
    EXPECT_TRUE(tab->serverAndDatabasePopupButton()->isEnabled());
    EXPECT_FALSE(tab->runner()->hasClient()) << "the client is let go when the work ends";
    EXPECT_FALSE(model->isProcessing());
    // The button is released separately from the end of the run, so the test waits for it before
    // pressing run again.
    waitUntilExecutable();
    EXPECT_TRUE(TestSupport::pumpUntil([&] { return VTPowerManagementHelper::sharedInstance().counter() == 0; }));

    // The connection is free again.
    setText(QStringLiteral("SELECT count(*) FROM t"));
    execute();
    EXPECT_FALSE(lastRunFailed);
}

TEST_F(QueryTabRunTest, TheRunTakesTheEditorWhenRunIsPressed)
{
    const QString text = QStringLiteral("SELECT x AS original FROM t;\nSELECT 2 AS second");
    // Selects the first statement up to the line break, which is the range 0 to 28 with its
    // semicolon.
    setText(text, VTRange(0, text.indexOf(QLatin1Char('\n'))));
    const int before = finishedRuns;
    tab->onExecute();
    // Replaces the text before any events are pumped. If the run read the editor later, it would
    // find "changed" and no selection.
    editor()->setPlainText(QStringLiteral("SELECT 3 AS changed"));
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return finishedRuns > before; }));
    const auto sets = records();
    ASSERT_EQ(sets.size(), 1) << "only the selection ran";
    // The column alias shows which text ran: "original" comes from the selection, "second" from
    // the rest and "changed" from the later edit.
    EXPECT_EQ(sets.first()->columnNames(), QStringList{QStringLiteral("original")});
}

TEST_F(QueryTabRunTest, ALateCancelNeverInterruptsAnotherTabsStatement)
{
    // A first run ends and lets go of its client, which goes back to the pool.
    setText(QStringLiteral("SELECT 1"));
    execute();
    // Without this the cancel further down would still have a client to act on, and the test would
    // not show what it is meant to.
    EXPECT_FALSE(tab->runner()->hasClient());

    // A second tab on the same connection borrows that client for a long statement.
    CountingQueryTab other;
    // The same connection details as the first tab, so the pool can hand over the client that was
    // just returned.
    other.setDatabaseConnectionDetails(details(QStringLiteral("shop.db")));
    other.resize(800, 600);
    other.show();
    int otherFinished = 0;
    bool otherFailed = false;
    QObject::connect(&other, &QueryTabViewController::executionFinished, [&](bool failed) {
        ++otherFinished;
        otherFailed = failed;
    });
    // The count ends by itself after three million rows, yet takes long enough to be still running
    // when the cancel comes.
    other.queryTextView()->setPlainText(
        QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 3000000) "
                       "SELECT count(*) FROM c"));
    other.onExecute();
    // The cancel must come while the second tab holds the client, or there would be no statement
    // it could hit by mistake.
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return other.runner()->hasClient(); }));

    // The first tab's late cancel reaches nothing.
    tab->runner()->cancel();
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return otherFinished == 1; }));
    // A cancel that reached the wrong statement would end the second tab's run as failed.
    EXPECT_FALSE(otherFailed) << other.recordCountTextField()->text().toStdString();
    other.cleanup();
}

TEST_F(QueryTabRunTest, TheRunAdoptsItsConnectionOnlyWhileNoNewerOneWasChosen)
{
    setText(EndlessQuery);
    tab->onExecute();
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return tab->runner()->hasClient(); }));
    // A choice made while the run goes on (the picker itself is disabled; the workspace
    // may still set a connection) is kept when the run ends.
    tab->setDatabaseConnectionDetails(details(QStringLiteral("other.db")));
    tab->onExecute(); // cancel
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return finishedRuns == 1; }));
    // At its end a run hands its own connection to the tab. That step has to be skipped here, or
    // the choice made during the run would be overwritten.
    EXPECT_EQ(tab->dbc()->database(), QStringLiteral("other.db"));
}

TEST_F(QueryTabRunTest, AnEmptyEditorRunsNothing)
{
    // Blank text yields no statements, but the run still goes through its start and end, so it
    // finishes without error and shows a status with zeros.
    setText(QStringLiteral("  \n "));
    execute();
    EXPECT_FALSE(lastRunFailed);
    EXPECT_TRUE(records().isEmpty());
    EXPECT_TRUE(statusMatches(status(), QStringLiteral("Finished 0 queries with 0 records."))) << status().toStdString();
}

TEST_F(QueryTabRunTest, WithoutAConnectionRunAsksForOne)
{
    tab->setDatabaseConnectionDetails(nullptr);
    EXPECT_EQ(tab->serverAndDatabasePopupButton()->text(), QStringLiteral("Not connected"));
    setText(QStringLiteral("SELECT 1"));
    // Calls onExecute directly: no run starts, so there is no end to wait for.
    tab->onExecute();
    EXPECT_FALSE(tab->isRunning());
    QMessageBox* alert = nullptr;
    // The alert appears through the event loop and belongs to the tab's window, so it is searched
    // for again on each round until it is visible.
    ASSERT_TRUE(TestSupport::pumpUntil([&] {
        alert = tab->window()->findChild<QMessageBox*>();
        return alert && alert->isVisible();
    }));
    EXPECT_EQ(alert->text(), QStringLiteral("No connection selected"));
    EXPECT_EQ(alert->informativeText(), QStringLiteral("In order to execute a query, you must first select a connection."));
    alert->close();
    EXPECT_TRUE(area.events.isEmpty());
}

TEST_F(QueryTabRunTest, RunsAreRecordedInTheConnectionsHistoryButALoadAndRunIsNot)
{
    // Other tests ran on the same connection: only the newest entries count here.
    const auto newest = [&] {
        const QVariantList entries = tab->history().history();
        // An empty history gives an empty string, so the wait below simply goes on until the entry
        // arrives.
        return entries.isEmpty() ? QString() : entries.first().toMap().value(QStringLiteral("query")).toString();
    };
    // The spaces around the text are trimmed before storing, while the SQL comment inside it stays
    // and makes the entry easy to recognise.
    setText(QStringLiteral("  SELECT x FROM t -- recorded  "));
    execute();
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return newest() == QStringLiteral("SELECT x FROM t -- recorded"); }));
    EXPECT_EQ(tab->history().historyKeyForCurrentConnection(),
              QStringLiteral("HistoryQueries-") + details(QStringLiteral("shop.db"))->description());
    // Taken as a starting point, since the number of entries depends on which tests ran before.
    const qsizetype entries = tab->history().history().size();
    waitUntilExecutable();

    // Loaded and run at once: the text runs, but is not the user's and is not recorded.
    const int before = finishedRuns;
    // The flag asks for a run right after loading, so finishedRuns goes up without a press of the
    // button.
    tab->setQueryLoader(std::make_shared<StaticQueryLoader>(QStringLiteral("SELECT 42 AS loaded")), true);
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return finishedRuns > before; }));
    EXPECT_EQ(tab->currentQuery(), QStringLiteral("SELECT 42 AS loaded"));
    EXPECT_FALSE(editor()->isReadOnly());
    EXPECT_FALSE(model->isProcessing());
    // Leaves time for an entry that might be recorded late, so the two checks below do not pass
    // too early.
    TestSupport::pumpEvents(50);
    EXPECT_EQ(newest(), QStringLiteral("SELECT x FROM t -- recorded"));
    EXPECT_EQ(tab->history().history().size(), entries);
}

TEST_F(QueryTabRunTest, AFailedLoadGivesTheEditorBackAndEndsTheBusyMark)
{
    class FailingLoader : public VTQueryLoader
    {
    public:
        void beginLoadingQuery(const std::shared_ptr<DatabaseConnectionDetails>&) override
        {
            // The captured pointer keeps the loader alive until the worker has run; this works
            // only because the loader is created through make_shared.
            auto self = std::static_pointer_cast<FailingLoader>(shared_from_this());
            VTDispatch::global([self] { self->fail(); });
        }
        void fail() { reportFailure(VTError(QStringLiteral("TestLoader"), 1, QStringLiteral("gone"))); }
    };
    // No run is requested, so the busy mark seen below belongs to the load alone.
    tab->setQueryLoader(std::make_shared<FailingLoader>(), false);
    EXPECT_TRUE(editor()->isReadOnly());
    EXPECT_TRUE(model->isProcessing());
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return !model->isProcessing(); }));
    EXPECT_FALSE(editor()->isReadOnly());
    // A failed load ends like any other work, with no "warning" event, so the tab gets no warning
    // mark from it.
    EXPECT_EQ(area.events, (QStringList{QStringLiteral("started"), QStringLiteral("finished")}));
}
