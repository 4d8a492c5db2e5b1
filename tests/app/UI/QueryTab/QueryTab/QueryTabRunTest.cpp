// Runs in the Query tab of a real document window: the statements, their grids and
// messages, the status line, error marks, cancel and what a run does to the document.
#include "QueryTabTestSupport.h"

#include "HeaderClick.h"
#include "VTPowerManagementHelper.h"
#include "VTResultSetTableModel.h"
#include "VTResultSetViewController.h"
#include "VTTextViewCompletionDelegateHelper.h"

#include <QPointer>
#include <QRegularExpression>
#include <QScrollBar>
#include <QUrl>

#include <algorithm>
#include <mutex>

namespace {

QString rangeHref(VTRange range)
{
    return QStringLiteral("vtrange:%1,%2").arg(range.location).arg(range.length);
}

} // namespace

using QueryTabRunTest = QueryTabFixture;

TEST_F(QueryTabRunTest, SelectUpdateSelectGivesTwoGridsAndMessagesInOrderWithLineLinks)
{
    const QString text = QStringLiteral("SELECT 1 AS a;\nUPDATE t SET x=1;\n\nSELECT * FROM t");
    setText(text);
    execute();
    EXPECT_FALSE(lastRunFailed);

    const QList<QTableView*> grids = area()->resultTableViews();
    ASSERT_EQ(grids.size(), 2);
    EXPECT_EQ(grids[0]->model()->rowCount(), 1);
    EXPECT_EQ(grids[0]->model()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("a"));
    EXPECT_EQ(grids[1]->model()->rowCount(), InitialRows);
    EXPECT_EQ(area()->resultsTabView()->currentIndex(), 0) << "results shown first";

    // One block per statement, in order, each with the link to its line.
    const QStringList lines = messages().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << messages().toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("1 result. (Line 1)"));
    EXPECT_EQ(lines[1], QStringLiteral("3 rows affected. (Line 2)"));
    EXPECT_EQ(lines[2], QStringLiteral("3 results. (Line 4)"));

    // A link selects its statement in the editor, which takes the focus.
    const QList<Link> links = messageLinks();
    ASSERT_EQ(links.size(), 3);
    EXPECT_EQ(links[1].text, QStringLiteral("Line 2"));
    const VTRange update = records().at(1)->queryTextRange();
    EXPECT_EQ(links[1].href, rangeHref(update));
    EXPECT_TRUE(text.mid(update.location, update.length).contains(QStringLiteral("UPDATE t SET x=1;")));
    tab->executeButton()->setFocus();
    emit area()->resultsMessageTextView()->anchorClicked(QUrl(links[1].href));
    EXPECT_EQ(editor()->selectedRange(), update);
    EXPECT_TRUE(TestSupport::pumpUntil([&] { return editor()->hasFocus(); }));

    // The UPDATE changed the database: the document is edited.
    EXPECT_TRUE(doc->isDocumentEdited());
    EXPECT_EQ(scalar(QStringLiteral("SELECT sum(x) FROM t")).toLongLong(), InitialRows);
}

// A second run hides the first run's grids at once; they are gone once the second run's
// grid has shown, and only its grid is in the results.
TEST_F(QueryTabRunTest, TheGridsOfTheRunBeforeGoOnceTheNewGridHasShown)
{
    setText(QStringLiteral("SELECT 1 AS a; SELECT 2 AS b"));
    execute();
    QList<QPointer<QTableView>> before;
    for (QTableView* grid : area()->resultTableViews())
        before.append(grid);
    ASSERT_EQ(before.size(), 2);

    setText(QStringLiteral("SELECT * FROM t"));
    execute();
    const QList<QTableView*> after = area()->resultTableViews();
    ASSERT_EQ(after.size(), 1);
    EXPECT_EQ(after.first()->model()->rowCount(), InitialRows);
    for (const QPointer<QTableView>& grid : before)
        EXPECT_TRUE(grid.isNull() || !grid->isVisible());
    EXPECT_TRUE(TestSupport::pumpUntil([&] {
        return std::all_of(before.cbegin(), before.cend(), [](const QPointer<QTableView>& grid) { return grid.isNull(); });
    })) << "the earlier grids were kept";
}

TEST_F(QueryTabRunTest, OneLineScriptLinksEveryStatementToLineOne)
{
    setText(QStringLiteral("SELECT 1 AS a; UPDATE t SET x=1; SELECT * FROM t"));
    execute();
    EXPECT_EQ(area()->resultTableViews().size(), 2);
    EXPECT_EQ(messages(), QStringLiteral("1 result. (Line 1)\n3 rows affected. (Line 1)\n3 results. (Line 1)"));
    const QList<Link> links = messageLinks();
    ASSERT_EQ(links.size(), 3);
    // Each link reaches its own statement, not the first one on the line.
    emit area()->resultsMessageTextView()->anchorClicked(QUrl(links[2].href));
    EXPECT_EQ(editor()->textCursor().selectedText().trimmed(), QStringLiteral("SELECT * FROM t"));
}

struct StatusCase
{
    const char* name;
    const char* text;
    QString pattern; // the status without its time
    bool warning;
    friend void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.name; }
};

class QueryTabStatusTest : public QueryTabFixture, public ::testing::WithParamInterface<StatusCase>
{};

TEST_P(QueryTabStatusTest, StatusLineTellsStatementsRecordsAndError)
{
    const StatusCase& c = GetParam();
    setText(QString::fromUtf8(c.text));
    execute();
    const QRegularExpression expected(QStringLiteral("^") + QRegularExpression::escape(c.pattern)
                                      + QStringLiteral(" \\d+\\.\\d{3} seconds\\.$"));
    EXPECT_TRUE(expected.match(status()).hasMatch()) << status().toStdString();
    EXPECT_EQ(tab->recordCountTextField()->showsWarning(), c.warning);
    EXPECT_EQ(lastRunFailed, c.warning);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, QueryTabStatusTest,
    ::testing::Values(StatusCase{"OneStatementOneRecord", "SELECT x FROM t WHERE x = 2", "Finished with 1 record.", false},
                      StatusCase{"OneStatementFailing", "SELEC 1", "Finished with error. 0 records.", true},
                      StatusCase{"ThreeStatements", "SELECT 1; SELECT x FROM t; UPDATE t SET x = x",
                                 "Finished 3 queries with 4 records.", false},
                      StatusCase{"SecondOfTwoFailing", "SELECT x FROM t; SELECT nosuch FROM t",
                                 "Finished 2 queries with error. 3 records.", true},
                      StatusCase{"SecondOfFourFailing", "SELECT x FROM t; SELECT nosuch FROM t; SELECT 1; SELECT 2",
                                 "Finished 2 queries with error. 3 records.", true},
                      StatusCase{"EmptyEditor", "  \n  ", "Finished 0 queries with 0 records.", false}),
    [](const ::testing::TestParamInfo<StatusCase>& info) { return std::string(info.param.name); });

TEST_F(QueryTabRunTest, FailingStatementIsRedAndItsErrorPositionIsUnderlinedUntilTheNextEdit)
{
    const QString text = QStringLiteral("SELECT 1;\nSELEC 1");
    setText(text);
    execute();
    ASSERT_TRUE(lastRunFailed);
    const auto sets = records();
    ASSERT_EQ(sets.size(), 2);
    const auto failedMessages = sets.at(1)->messages();
    ASSERT_FALSE(failedMessages.isEmpty());
    EXPECT_EQ(failedMessages.first().foregroundColor, QColor(Qt::red));
    EXPECT_TRUE(messages().contains(QStringLiteral("syntax error"))) << messages().toStdString();
    EXPECT_EQ(area()->resultsTabView()->currentIndex(), 0) << "the first statement has a grid";

    const auto marks = underlines();
    ASSERT_EQ(marks.size(), 1);
    EXPECT_EQ(marks.first().range, VTRange(text.indexOf(QStringLiteral("SELEC 1")), 5));
    EXPECT_EQ(marks.first().style, VTTextViewLayoutManager::ErrorUnderlineStyle);

    // The marks stay while the editor is only recoloured, and go with the next edit.
    editor()->highlight();
    TestSupport::pumpEvents(50);
    EXPECT_EQ(underlines().size(), 1);
    editor()->insertText(QStringLiteral(" "));
    EXPECT_TRUE(underlines().isEmpty());
}

TEST_F(QueryTabRunTest, ARunWithoutGridsShowsTheMessagesTab)
{
    setText(QStringLiteral("UPDATE t SET x = x + 1"));
    execute();
    EXPECT_TRUE(area()->resultTableViews().isEmpty());
    EXPECT_EQ(area()->resultsTabView()->currentIndex(), 1);
    EXPECT_EQ(messages(), QStringLiteral("3 rows affected. (Line 1)"));
}

// A run that fails after statements that changed the database still counts those
// changes: the document is edited (so that saving keeps them) and knows the new schema.
TEST_F(QueryTabRunTest, ChangesBeforeAFailingStatementMarkTheDocumentAndReloadTheSchema)
{
    QApplication::setActiveWindow(doc->documentWindow());
    editor()->setFocus();
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return editor()->hasFocus(); }));
    ASSERT_TRUE(doc->isQueryFirstResponder());
    int loads = 0;
    QObject::connect(doc.get(), &SQLiteDocument::schemaLoaded, [&loads] { ++loads; });

    setText(QStringLiteral("CREATE TABLE added(y);\nUPDATE t SET x = 7;\nSELECT nosuch FROM t;"));
    execute();
    ASSERT_TRUE(lastRunFailed);
    EXPECT_TRUE(doc->isDocumentEdited());
    EXPECT_GE(loads, 1);
    EXPECT_NE(doc->tableFromTableName(QStringLiteral("added")), nullptr);
    // The editor's completions and colours know the new table.
    EXPECT_EQ(editor()->completionDelegate(), tab->completionHelper());
    EXPECT_TRUE(tab->completionHelper()->tableNames().contains(QStringLiteral("added")));
    EXPECT_EQ(scalar(QStringLiteral("SELECT sum(x) FROM t")).toLongLong(), 7 * InitialRows);
}

TEST_F(QueryTabRunTest, DmlFromTheFocusedEditorMarksTheDocumentAndSelectsDoNot)
{
    QApplication::setActiveWindow(doc->documentWindow());
    editor()->setFocus();
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return editor()->hasFocus(); }));

    setText(QStringLiteral("SELECT * FROM t; SELECT count(*) FROM t"));
    execute();
    EXPECT_FALSE(doc->isDocumentEdited());

    waitUntilExecutable();
    setText(QStringLiteral("INSERT INTO t VALUES (10)"));
    execute();
    EXPECT_TRUE(doc->isDocumentEdited());
    EXPECT_TRUE(editor()->hasFocus());
}

// Cancel interrupts the running statement; Execute then stays disabled until a moment
// after the cancelled run has ended, and commands in that time start nothing.
TEST_F(QueryTabRunTest, CancelInterruptsALongStatementAndExecuteComesBackAfterTheRunEnded)
{
    setText(EndlessQuery);
    tab->onExecute();
    ASSERT_TRUE(tab->isRunning());
    EXPECT_EQ(tab->executeButton()->text(), QStringLiteral("Cancel"));
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return VTPowerManagementHelper::sharedInstance().counter() == 1; }))
        << "the display is kept awake while the query runs";
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return !records().isEmpty(); }));

    const int before = finishedRuns;
    tab->onExecute(); // Execute while running cancels
    EXPECT_FALSE(tab->isRunning());
    EXPECT_FALSE(tab->executeButton()->isEnabled());
    EXPECT_EQ(tab->executeButton()->text(), QStringLiteral("Execute"));
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return finishedRuns > before; }));
    EXPECT_TRUE(lastRunFailed);
    EXPECT_FALSE(tab->recordCountTextField()->showsWarning());
    EXPECT_TRUE(status().startsWith(QStringLiteral("Cancelled. 0 records."))) << status().toStdString();

    // Still disabled right after the end: Execute does nothing.
    const auto helper = tab->resultSetHelper();
    EXPECT_FALSE(tab->executeButton()->isEnabled());
    tab->onExecute();
    EXPECT_FALSE(tab->isRunning());
    EXPECT_EQ(tab->resultSetHelper(), helper);
    waitUntilExecutable();
    EXPECT_TRUE(TestSupport::pumpUntil([&] { return VTPowerManagementHelper::sharedInstance().counter() == 0; }));

    // The connection is free again.
    setText(QStringLiteral("SELECT count(*) FROM t"));
    execute();
    EXPECT_FALSE(lastRunFailed);
}

TEST_F(QueryTabRunTest, ProgressCountsTheStatementsAndTicksNeverOverlap)
{
    setText(QStringLiteral("SELECT 1;\n") + EndlessQuery + QStringLiteral(";\nSELECT 3;"));
    tab->onExecute();
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return status().startsWith(QStringLiteral("Executing query 2 of 3.")); }))
        << status().toStdString();
    EXPECT_EQ(tab->totalQueriesToExecute(), 3u);
    EXPECT_EQ(tab->currentQueryIndex(), 2u);

    // A tick whose messages are still being built makes the next tick skip.
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return !tab->isTickInProgress(); }));
    tab->resultSetHelper()->incrementMessagesCount(1);
    tab->updateResults();
    EXPECT_TRUE(tab->isTickInProgress());
    const QString progress = status();
    tab->updateResults(); // skipped
    EXPECT_TRUE(tab->isTickInProgress());
    EXPECT_TRUE(TestSupport::pumpUntil([&] { return !tab->isTickInProgress(); }));
    EXPECT_EQ(messages().count(QStringLiteral("(Line 1)")), 1) << "the first statement's block once";

    tab->cancelExecution();
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return finishedRuns == 1; }));
    // The run stopped in the second statement: the third never ran.
    EXPECT_TRUE(status().startsWith(QStringLiteral("Cancelled at query 2 of 3. 1 record."))) << status().toStdString();
    Q_UNUSED(progress);
}

// What a run executes is taken from the editor when Execute is pressed; the editor may
// change at once without changing the run, and widgets change on the main thread only.
TEST_F(QueryTabRunTest, TheRunTakesItsStatementsWhenItStartsAndTouchesNoWidgetFromItsQueue)
{
    static std::mutex mutex;
    static QStringList threadWarnings;
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
        if (text.contains(QStringLiteral("thread"), Qt::CaseInsensitive)) {
            std::lock_guard lock(mutex);
            threadWarnings << text;
        }
    });
    const QString text = QStringLiteral("SELECT x AS original FROM t;\nUPDATE t SET x = x;\nSELEC 2");
    setText(text);
    const int before = finishedRuns;
    tab->onExecute();
    editor()->setPlainText(QStringLiteral("SELECT 2 AS changed"));
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return finishedRuns > before; }));
    TestSupport::pumpEvents(400);
    qInstallMessageHandler(previous);

    const auto sets = records();
    ASSERT_EQ(sets.size(), 3);
    EXPECT_EQ(sets.at(0)->columnNames(), QStringList{QStringLiteral("original")});
    // Its error position belongs to a text no longer in the editor: nothing is marked.
    EXPECT_TRUE(underlines().isEmpty());
    std::lock_guard lock(mutex);
    EXPECT_TRUE(threadWarnings.isEmpty()) << threadWarnings.join(QLatin1Char('\n')).toStdString();
}

// A large result reaches the grid whole, so that its scroll bar covers every row, read
// from the record's own rows: the model copies nothing.
TEST_F(QueryTabRunTest, ALargeResultReachesTheGridWholeWithoutACopy)
{
    constexpr int Rows = 200000;
    setText(QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < %1) "
                           "SELECT x, 'row ' || x FROM c")
                .arg(Rows));
    execute();
    const QList<QTableView*> grids = area()->resultTableViews();
    ASSERT_EQ(grids.size(), 1);
    auto* model = qobject_cast<VTResultSetTableModel*>(grids.first()->model());
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->availableRowCount(), Rows);
    EXPECT_EQ(model->rowCount(), Rows);
    EXPECT_EQ(model->rowSnapshot().get(), records().first()->rows().get());

    grids.first()->scrollToBottom();
    TestSupport::pumpEvents(50);
    EXPECT_EQ(grids.first()->rowAt(grids.first()->viewport()->height() - 1), Rows - 1);
    EXPECT_EQ(model->data(model->index(Rows - 1, 1)).toString(), QStringLiteral("row %1").arg(Rows));
    EXPECT_TRUE(status().startsWith(QStringLiteral("Finished with %1 records.").arg(Rows))) << status().toStdString();
}

// A result whose rows after the first 120 each count to about 30,000 before they come:
// its first screen is in the grid while the rest is still read, the grid scrolls, finds
// and sorts what is there meanwhile, and at the end it holds every row, still sorted as
// the user asked.
TEST_F(QueryTabRunTest, TheFirstScreenShowsWhileTheLaterRowsAreStillReadAndTheGridStaysUsable)
{
    constexpr int Rows = 300;
    setText(QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < %1) "
                           "SELECT x, CASE WHEN x <= 120 THEN 0 ELSE (WITH RECURSIVE w(i) AS (SELECT 1 UNION ALL "
                           "SELECT i + 1 FROM w WHERE i < 30000 + x) SELECT count(*) FROM w) END AS work FROM c")
                .arg(Rows));
    const int before = finishedRuns;
    tab->onExecute();
    const auto firstModel = [this]() -> VTResultSetTableModel* {
        const QList<QTableView*> grids = area()->resultTableViews();
        return grids.isEmpty() ? nullptr : qobject_cast<VTResultSetTableModel*>(grids.first()->model());
    };
    ASSERT_TRUE(TestSupport::pumpUntil([&] {
        return (firstModel() && firstModel()->rowCount() >= 100) || finishedRuns > before;
    }));
    ASSERT_EQ(finishedRuns, before) << "the first rows came only with the last";
    VTResultSetTableModel* model = firstModel();
    EXPECT_TRUE(tab->isRunning());
    EXPECT_FALSE(records().first()->isFinished());
    EXPECT_LT(model->rowCount(), Rows);
    EXPECT_EQ(model->data(model->index(0, 0)).toString(), QStringLiteral("1"));

    QTableView* grid = area()->resultTableViews().first();
    grid->scrollToBottom();
    QApplication::processEvents();
    EXPECT_GT(grid->verticalScrollBar()->value(), 0);
    EXPECT_TRUE(area()->resultSetViewControllers().first()->searchForString(QStringLiteral("42"), true));
    // Twice: descending, over the rows read so far.
    TestSupport::clickHeaderSection(grid->horizontalHeader(), 0);
    TestSupport::clickHeaderSection(grid->horizontalHeader(), 0);
    ASSERT_TRUE(model->isSorted());
    EXPECT_EQ(model->sortOrder(), Qt::DescendingOrder);
    const qint64 top = model->value(0, 0).toLongLong();
    EXPECT_GE(top, 100);
    EXPECT_LT(top, Rows);

    ASSERT_TRUE(TestSupport::pumpUntil([&] { return finishedRuns > before; }, 120000));
    EXPECT_FALSE(lastRunFailed);
    TestSupport::pumpEvents(50);
    ASSERT_EQ(firstModel(), model);
    EXPECT_EQ(model->rowCount(), Rows);
    EXPECT_EQ(model->value(0, 0).toLongLong(), Rows);
    EXPECT_EQ(model->value(Rows - 1, 0).toLongLong(), 1);
    EXPECT_TRUE(status().startsWith(QStringLiteral("Finished with %1 records.").arg(Rows))) << status().toStdString();
}

TEST_F(QueryTabRunTest, WithoutADocumentExecuteAsksForAConnection)
{
    SQLiteQueryViewController lonely;
    lonely.view()->resize(600, 400);
    lonely.view()->show();
    lonely.onExecute();
    QMessageBox* alert = nullptr;
    ASSERT_TRUE(TestSupport::pumpUntil([&] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(widget);
                box && box->isVisible() && box->text() == QStringLiteral("No connection selected"))
                alert = box;
        return alert != nullptr;
    }));
    EXPECT_EQ(alert->informativeText(), QStringLiteral("In order to execute a query, you must first select a connection."));
    EXPECT_FALSE(lonely.isRunning());
    alert->done(0);
}

TEST_F(QueryTabRunTest, ClosingTheDocumentStopsARunningStatementFirst)
{
    setText(EndlessQuery);
    tab->onExecute();
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return !records().isEmpty(); }));
    const auto database = doc->database();
    doc->close();
    EXPECT_FALSE(database->isOpen());
    EXPECT_TRUE(TestSupport::pumpUntil([&] { return VTPowerManagementHelper::sharedInstance().counter() == 0; }));
}

// The results pane starts closed; the first run opens it to two thirds of the tab, and
// the disclosure button closes and opens it again.
TEST_F(QueryTabRunTest, TheFirstRunOpensTheClosedResultsPane)
{
    QSplitter* split = tab->mainSplitView();
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return !tab->areResultsVisible(); }));
    const int closedHeight = split->sizes().at(1);
    EXPECT_LE(closedHeight, 40);

    setText(QStringLiteral("SELECT x FROM t"));
    execute();
    EXPECT_TRUE(tab->areResultsVisible());
    EXPECT_NEAR(split->sizes().at(0), split->height() / 3, split->handleWidth() + 1);
    ASSERT_EQ(area()->resultTableViews().size(), 1);
    EXPECT_EQ(area()->resultTableViews().first()->model()->rowCount(), InitialRows);

    area()->onToggleResults(nullptr);
    EXPECT_FALSE(tab->areResultsVisible());
    EXPECT_EQ(split->sizes().at(1), closedHeight);
    area()->onToggleResults(nullptr);
    EXPECT_TRUE(tab->areResultsVisible());
    EXPECT_GT(split->sizes().at(1), split->sizes().at(0));
}

// Nothing waits on a clock between the end of a run and its records on screen, also
// when the run had to open the results pane first: the grid has its rows when the run
// ends, and the messages follow through the event queue alone.
TEST_F(QueryTabRunTest, ARunThatOpensThePaneShowsItsRecordsTheMomentItEnds)
{
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return !tab->areResultsVisible(); }));
    setText(QStringLiteral("SELECT x FROM t"));
    qsizetype gridsAtEnd = -1;
    int rowsAtEnd = -1;
    const QMetaObject::Connection connection =
        QObject::connect(tab, &SQLiteQueryViewController::executionFinished, [&] {
            const QList<QTableView*> views = area()->resultTableViews();
            gridsAtEnd = views.size();
            rowsAtEnd = views.isEmpty() ? -1 : views.first()->model()->rowCount();
        });
    tab->onExecute();
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return finishedRuns == 1; }));
    QObject::disconnect(connection);
    EXPECT_TRUE(tab->areResultsVisible());
    EXPECT_EQ(gridsAtEnd, 1);
    EXPECT_EQ(rowsAtEnd, InitialRows);
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(messages().startsWith(QStringLiteral("3 results."))) << messages().toStdString();
}
