/*
 * Drives a results area through whole query runs and checks its grids, message text, layout and
 * calls to its owner. Most tests call beginRun, feed records to the shared helper with add, then
 * call finishRun, which updates the grids before it asks for the closing messages. Message text
 * reaches the view later than the call that requests it, so the tests pump the event loop before
 * they read it. The layout rule and the status line are checked from tables of cases, without a
 * run.
 */
#include "ResultsTestSupport.h"
#include "TestSupport.h"
#include "VTHorizontalResizer.h"
#include "VTLineNumberRuler.h"
#include "VTQueryStatusLine.h"
#include "VTResultSetTableModel.h"

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabBar>
#include <QTableView>
#include <QTextBrowser>
#include <QToolButton>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace ResultsTestSupport;

namespace {

// Member order matters: the area holds a pointer to owner, and members are destroyed in reverse,
// so owner has to be declared first to outlive the area.
class ResultsAreaTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The area is really shown at a fixed size because the layout and click tests read heights
        // and text positions from live widgets. A failed wait here keeps the test body from
        // running.
        area.setDelegate(&owner);
        area.resize(700, 600);
        area.show();
        ASSERT_TRUE(TestSupport::pumpUntil([&] { return area.isVisible(); }));
    }

    // A run as the owner starts it.
    void beginRun()
    {
        // Old views go first, then the area resets its text to the placeholder, then it gets a new
        // helper. The new helper starts without records, so nothing from an earlier run is in its
        // list.
        area.removeAllResultViews();
        area.prepareForNewQuery();
        helper = std::make_shared<VTDatabaseResultSetHelper>();
        area.setResultSetHelper(helper);
        QCoreApplication::processEvents();
    }

    void add(const std::shared_ptr<VTDatabaseResultSet>& record)
    {
        helper->addResultSet(record);
        // The helper's total is raised once per row, as an engine would do it: a record with 3
        // rows adds 3. A record whose rows pointer is null adds nothing.
        if (const auto rows = record->rows())
            for (qsizetype i = 0; i < rows->size(); ++i)
                helper->incrementTotalResultCount();
    }

    // The end of a run as the owner finishes it; waits for the Messages text.
    void finishRun()
    {
        // Grids are brought up to date before the closing messages are asked for. The wait ends at
        // the first change of the text, so call this only where the closing update has something
        // to show. ASSERT_TRUE returns from this helper alone; the calling test goes on after a
        // failure.
        area.updateResultDataSet();
        const QString before = messagesText(area);
        area.updateQueryResultMessage(true);
        ASSERT_TRUE(TestSupport::pumpUntil([&] { return messagesText(area) != before; }));
    }

    // Runs one message update and waits until it is shown.
    void updateMessages(bool completed)
    {
        // A single pass over the event queue, not a wait for a change, so this also suits tests
        // that expect the text to stay as it was.
        area.updateQueryResultMessage(completed);
        QCoreApplication::processEvents();
    }

    // The index counts grids, not records: after SELECT, UPDATE, SELECT the second SELECT is grid
    // 1. The result is null if the view's model has another type.
    [[nodiscard]] VTResultSetTableModel* modelAt(int grid) const
    {
        return qobject_cast<VTResultSetTableModel*>(area.resultTableViews().at(grid)->model());
    }

    RecordingOwner owner;
    QueryTabResultsViewController area;
    std::shared_ptr<VTDatabaseResultSetHelper> helper;
};

TEST_F(ResultsAreaTest, SelectUpdateSelectGiveTwoGridsAndMessageBlocksInOrder)
{
    beginRun();
    EXPECT_EQ(messagesText(area), QStringLiteral("Executing query..."));
    add(selectRecord(3, 0, VTRange(0, 10)));
    add(updateRecord(QStringLiteral("3 rows affected."), 2, VTRange(12, 20)));
    add(selectRecord(20, 4, VTRange(34, 10)));
    finishRun();

    const QList<QTableView*> grids = area.resultTableViews();
    ASSERT_EQ(grids.size(), 2) << "the UPDATE gets messages only";
    EXPECT_EQ(area.resultsSplitView()->count(), 2);
    EXPECT_EQ(grids[0]->model()->rowCount(), 3);
    EXPECT_EQ(grids[1]->model()->rowCount(), 20);
    EXPECT_EQ(grids[0]->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("name"));
    EXPECT_EQ(grids[1]->model()->index(19, 1).data().toString(), QStringLiteral("row 19"));
    // Two grids use the legacy scrollers; a run with a single small grid is expected to use
    // overlay ones.
    EXPECT_EQ(area.scrollerStyle(), QueryTabResultsViewController::ScrollerStyle::Legacy);

    EXPECT_EQ(messagesText(area), QStringLiteral("3 results. (Line 1)\n3 rows affected. (Line 3)\n20 results. (Line 5)"));
    const QList<QPair<QString, QString>> links = messageLinks(area);
    ASSERT_EQ(links.size(), 3);
    // The href holds the location and length of the statement, so the range (0, 10) becomes
    // vtrange:0,10.
    EXPECT_EQ(links[0], qMakePair(QStringLiteral("Line 1"), QStringLiteral("vtrange:0,10")));
    EXPECT_EQ(links[1], qMakePair(QStringLiteral("Line 3"), QStringLiteral("vtrange:12,20")));
    EXPECT_EQ(links[2], qMakePair(QStringLiteral("Line 5"), QStringLiteral("vtrange:34,10")));
    // Every record is logged as processed once its block is built, including the UPDATE that has
    // no grid.
    EXPECT_EQ(area.processedResultLogHolder().size(), 3);
}

TEST_F(ResultsAreaTest, ClickingALineLinkAsksTheOwnerToSelectItsStatement)
{
    beginRun();
    add(updateRecord(QStringLiteral("1 row affected."), 0, VTRange(0, 9)));
    add(updateRecord(QStringLiteral("1 row affected."), 4, VTRange(40, 17)));
    finishRun();

    // A real click on the second link, where the text view draws it.
    QTextBrowser* view = area.resultsMessageTextView();
    // The Messages tab has to be in front and laid out before cursorRect gives a point that
    // matches what is drawn.
    area.selectTab(1);
    QCoreApplication::processEvents();
    QTextCursor cursor = view->document()->find(QStringLiteral("Line 5"));
    ASSERT_FALSE(cursor.isNull());
    // Two characters into the link keeps the point off its left edge, where a hit could fall on
    // the bracket before it.
    cursor.setPosition(cursor.selectionStart() + 2);
    const QPoint point = view->cursorRect(cursor).center();
    // cursorRect works in viewport coordinates and a scroll area takes its mouse input there, so
    // both events go to the viewport. They share one point, since a press and release apart would
    // be a drag and not a click on the link.
    QMouseEvent press(QEvent::MouseButtonPress, point, view->viewport()->mapToGlobal(point), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, point, view->viewport()->mapToGlobal(point), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &press);
    QApplication::sendEvent(view->viewport(), &release);
    ASSERT_EQ(owner.highlighted.size(), 1);
    EXPECT_EQ(owner.highlighted[0], VTRange(40, 17));

    // Only range links are the area's; anything else is left to the text view.
    EXPECT_FALSE(area.textViewClickedOnLink(QVariant(QStringLiteral("https://example.org"))));
    EXPECT_TRUE(area.textViewClickedOnLink(QVariant::fromValue(VTRange(1, 2))));
    // One range came from the click and one from the direct call; the web address added none.
    EXPECT_EQ(owner.highlighted.size(), 2);
}

TEST_F(ResultsAreaTest, BlocksCarryServerMessagesEngineColoursAndTheLineLink)
{
    auto record = std::make_shared<VTDatabaseResultSet>();
    // The padding and the newline must be trimmed from the first notice, and server messages come
    // before the engine's own messages in the block.
    record->setServerMessages({QStringLiteral("  notice one \n"), QStringLiteral("notice two")});
    record->setMessages({VTAttributedString::error(QStringLiteral("no such table: x"))});
    record->setCalculatedLineNumber(3);
    record->setQueryTextRange(VTRange(5, 6));
    record->setFinished(true);
    // This record has neither a line number nor a range, so its text must end without a line link.
    auto unplaced = std::make_shared<VTDatabaseResultSet>();
    unplaced->setMessages({VTAttributedString::plain(QStringLiteral("done"))});
    unplaced->setFinished(true);

    // Both an input and an output: ids already in the list are skipped, and the ids of the records
    // just built are appended.
    QList<quint64> processed;
    const VTMutableAttributedString text =
        QueryTabResultsViewController::messagesText(VTDatabaseResultSetHelper::ResultSets{record, unplaced}, processed);
    EXPECT_EQ(text.string(), QStringLiteral("notice one\r\nnotice two\r\nno such table: x (Line 4)\r\ndone\r\n"));
    // The link text is six characters long, so offsets link to link + 5 carry the range, while
    // link - 1 and link + 6 are the brackets around it.
    const qsizetype link = text.string().indexOf(QStringLiteral("Line 4"));
    EXPECT_FALSE(QueryTabResultsViewController::linkAt(text, link - 1).isValid()) << "the space and '(' are not linked";
    EXPECT_EQ(QueryTabResultsViewController::linkAt(text, link).value<VTRange>(), VTRange(5, 6));
    EXPECT_EQ(QueryTabResultsViewController::linkAt(text, link + 5).value<VTRange>(), VTRange(5, 6));
    EXPECT_FALSE(QueryTabResultsViewController::linkAt(text, link + 6).isValid()) << "nor the ')'";
    EXPECT_EQ(text.attributesAtIndex(text.string().indexOf(QStringLiteral("no such"))).foreground().color(),
              QColor(Qt::red));
    EXPECT_EQ(processed, (QList<quint64>{record->resultSetId(), unplaced->resultSetId()}));

    // Built once: a second pass over the same records adds nothing.
    EXPECT_TRUE(QueryTabResultsViewController::messagesText({record, unplaced}, processed).string().isEmpty());
}

TEST_F(ResultsAreaTest, ErrorRecordShowsRedInTheMessages)
{
    beginRun();
    add(selectRecord(2, 0, VTRange(0, 8)));
    // The empty summary is only a filler; the next statement replaces the whole message list with
    // the error.
    auto failed = updateRecord(QString(), 1, VTRange(10, 8));
    failed->setMessages({VTAttributedString::error(QStringLiteral("near \"SELEC\": syntax error"))});
    add(failed);
    finishRun();
    EXPECT_EQ(messageColorAt(area, QStringLiteral("syntax error")), QColor(Qt::red));
    // The line suffix is appended after the engine's text and must not inherit its red.
    EXPECT_NE(messageColorAt(area, QStringLiteral(" (Line 2")), QColor(Qt::red)) << "the engine's colour ends with its line";
    EXPECT_EQ(messageColorAt(area, QStringLiteral("2 results.")), QColor(Qt::black));
}

TEST_F(ResultsAreaTest, MessagesWaitForTheFirstUnfinishedRecord)
{
    beginRun();
    auto first = updateRecord(QStringLiteral("first"), 0, VTRange(0, 1));
    auto second = updateRecord(QStringLiteral("second"), 1, VTRange(2, 1), false);
    auto third = updateRecord(QStringLiteral("third"), 2, VTRange(4, 1));
    add(first);
    add(second);
    add(third);
    // The third record is finished but stays hidden behind the second, because blocks are shown
    // strictly in the order of the records.
    updateMessages(false);
    EXPECT_EQ(messagesText(area), QStringLiteral("first (Line 1)"));

    second->setFinished(true);
    updateMessages(false);
    // Finishing the second record releases both held blocks in one update, and the first block is
    // not repeated.
    EXPECT_EQ(messagesText(area), QStringLiteral("first (Line 1)\nsecond (Line 2)\nthird (Line 3)"));
}

TEST_F(ResultsAreaTest, RunWithoutFinishedRecordsEndsWithCommandCompleted)
{
    beginRun();
    // An unfinished record gives no block even at the end of the run, so its text must not appear
    // and the placeholder is kept instead of being replaced.
    add(updateRecord(QStringLiteral("never"), 0, VTRange(0, 1), false));
    finishRun();
    EXPECT_EQ(messagesText(area), QStringLiteral("Executing query...\nCommand completed successfully."));

    // Without a list at all the final call only completes; a tick's call does nothing.
    QueryTabResultsViewController bare;
    bare.prepareForNewQuery();
    bare.updateQueryResultMessage(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(messagesText(bare), QStringLiteral("Executing query..."));
    bare.updateQueryResultMessage(true);
    QCoreApplication::processEvents();
    // With no helper the closing text is appended straight to the placeholder, whereas the run
    // above, which has one, puts it on a new line.
    EXPECT_EQ(messagesText(bare), QStringLiteral("Executing query...Command completed successfully."));
}

TEST_F(ResultsAreaTest, MessagesOfAnEarlierRunNeverReachTheNextOne)
{
    beginRun();
    add(updateRecord(QStringLiteral("old run"), 0, VTRange(0, 1)));
    area.updateQueryResultMessage(false); // built now, shown later
    // beginRun pumps the event queue after it has reset the area, so text still on its way from
    // the first run arrives during the second and has to be dropped.
    beginRun();
    add(updateRecord(QStringLiteral("new run"), 0, VTRange(0, 1)));
    finishRun();
    EXPECT_EQ(messagesText(area), QStringLiteral("new run (Line 1)"));
}

// The layout rule, from the wanted heights of the grids (later ones carry the divider).
TEST(ResultsLayoutRule, SharesSpareHeightAmongUnsizedGrids)
{
    struct Case
    {
        const char* name;
        // One entry per grid from top to bottom; each entry after the first already includes the
        // divider height d.
        QList<double> wanted;
        double available;
        QList<double> heights;
        // The height of the whole stack: the available height if the grids fit, otherwise the sum
        // of the wanted heights, as 150 + 155 + 155 = 460 in an area of 300. Without grids it is
        // 0.
        double documentHeight;
    };
    const double d = 5;
    // A wanted height of 150 without its divider marks a grid as unsized. Two of them in 601 get
    // 300 each and the odd unit is dropped; next to a natural grid of 96 in an area of 500, one
    // unsized grid gets 500 - 96 = 404.
    const QList<Case> cases = {
        {"no grid", {}, 400, {}, 0},
        {"one small grid is not stretched", {96}, 400, {96}, 400},
        {"two unsized grids split the area evenly", {150, 150 + d}, 600, {300, 300}, 600},
        {"the remainder of an uneven split is dropped", {150, 150 + d}, 601, {300, 300}, 601},
        {"a natural grid keeps its height, the unsized one takes the rest", {96, 150 + d}, 500, {96, 404}, 500},
        {"fractions are cut before matching 150", {150.9, 96 + d}, 500, {398, 101}, 500},
        {"a grid of 151 is not unsized", {151}, 400, {151}, 400},
        {"stack taller than the area keeps its heights", {150, 150 + d, 150 + d}, 300, {150, 155, 155}, 460},
        {"exactly the area's height is not taller", {150, 150 + d}, 305, {150, 155}, 305},
    };
    for (const Case& c : cases) {
        // No case expects -1, so a call that fails to write the output cannot pass by accident.
        double documentHeight = -1;
        const QList<double> heights = QueryTabResultsViewController::sharedHeights(c.wanted, c.available, d, &documentHeight);
        EXPECT_EQ(heights, c.heights) << c.name;
        EXPECT_EQ(documentHeight, c.documentHeight) << c.name;
    }
}

TEST_F(ResultsAreaTest, OneSmallGridKeepsItsNaturalHeightWithOverlayScrollers)
{
    beginRun();
    add(selectRecord(3, 0, VTRange(0, 1)));
    finishRun();
    ASSERT_EQ(area.resultTableViews().size(), 1);
    EXPECT_EQ(area.scrollerStyle(), QueryTabResultsViewController::ScrollerStyle::Overlay);
    const QTableView* grid = area.resultTableViews()[0];
    // Its wanted height is its natural one, which is not stretched; as the only view of
    // the stack it fills the area all the same.
    EXPECT_GT(grid->height(), 0);
    // A splitter gives its full height to a sole pane, so this one size equals the height of the
    // scroll area.
    EXPECT_EQ(area.resultsSplitView()->sizes(), QList<int>{area.resultsTableScrollView()->height()});
    EXPECT_EQ(area.resultsSplitView()->height(), area.resultsTableScrollView()->height());
}

TEST_F(ResultsAreaTest, TwoLargeGridsShareTheAreaAndGrowingDoesNotLayOutAgain)
{
    beginRun();
    add(selectRecord(20, 0, VTRange(0, 1)));
    auto second = selectRecord(20, 1, VTRange(2, 1));
    add(second);
    area.updateResultDataSet();
    const int handle = area.resultsSplitView()->handleWidth();
    const int available = area.resultsTableScrollView()->height();
    // The splitter's sizes leave out the handle, so the second grid's size is what remains after
    // the first half and the handle are taken off.
    const int each = available / 2;
    EXPECT_EQ(area.resultsSplitView()->sizes(), (QList<int>{each, available - each - handle}));
    EXPECT_EQ(area.resultsSplitView()->height(), available);

    // More rows in a grid do not move the dividers; only a new grid does.
    area.resultsSplitView()->setSizes({100, available - 100 - handle});
    // Read back instead of assuming the requested values, since a splitter may adjust them to the
    // minimum sizes of its panes.
    const QList<int> dragged = area.resultsSplitView()->sizes();
    second->setRows(numberedRows(40));
    // Raising the total tells the area that there is something new, so the update below does real
    // work and still has to leave the dividers alone.
    helper->incrementTotalResultCount();
    area.updateResultDataSet();
    EXPECT_EQ(area.resultsSplitView()->sizes(), dragged);
    // A record without columns adds messages but no grid, so it must not cause a new layout
    // either.
    add(updateRecord(QStringLiteral("no grid"), 2, VTRange(4, 1)));
    area.updateResultDataSet();
    EXPECT_EQ(area.resultsSplitView()->sizes(), dragged);
    add(selectRecord(1, 3, VTRange(6, 1)));
    area.updateResultDataSet();
    EXPECT_NE(area.resultsSplitView()->sizes(), dragged);
}

TEST_F(ResultsAreaTest, LaterTicksPickUpRecordsStillFilling)
{
    beginRun();
    area.startRefreshing();
    EXPECT_TRUE(area.isRefreshing());
    add(selectRecord(3, 0, VTRange(0, 1)));
    auto filling = selectRecord(0, 1, VTRange(2, 1), false); // columns known, no rows yet
    add(filling);
    area.refresh();
    ASSERT_EQ(area.resultTableViews().size(), 2);
    // The pointer is kept across the later ticks, so the checks below also rely on the area
    // updating this model in place and not replacing it.
    VTResultSetTableModel* model = modelAt(1);
    EXPECT_EQ(model->rowCount(), 0);
    // Unfinished, so it gets the unsized height and shares the area with nobody else.
    const int available = area.resultsTableScrollView()->height();
    const QTableView* first = area.resultTableViews()[0];
    // The natural height is the header, 15 extra, and the default section height plus 2 for each
    // row. With a header of 25 and sections of 30, three rows give 25 + 15 + 3 * 32 = 136.
    const int natural =
        first->horizontalHeader()->sizeHint().height() + 15 + 3 * (first->verticalHeader()->defaultSectionSize() + 2);
    EXPECT_EQ(area.resultsSplitView()->sizes(),
              (QList<int>{natural, available - natural - area.resultsSplitView()->handleWidth()}));

    // The engine publishes rows: the next tick shows them.
    filling->setRows(numberedRows(12));
    // The record was empty when it was added, so add counted no rows for it; the twelve new ones
    // are counted here.
    for (int i = 0; i < 12; ++i)
        helper->incrementTotalResultCount();
    area.refresh();
    EXPECT_EQ(model->rowCount(), 12);

    // Rows replaced without a new count: a grid scrolled to its end still follows them.
    filling->setRows(numberedRows(15));
    area.refresh();
    EXPECT_EQ(model->rowCount(), 15);

    // Finished: the end of the run latches the grid; later changes are not shown.
    filling->setRows(numberedRows(16));
    // The last rows are set before the record is marked finished, and the update that follows must
    // still show them: 16 rows, not 15.
    filling->setFinished(true);
    area.stopRefreshing();
    area.updateResultDataSet();
    EXPECT_EQ(model->rowCount(), 16);
    // The grid is latched by now, so neither an update nor a location check may bring in the 30
    // rows.
    filling->setRows(numberedRows(30));
    area.updateResultDataSet();
    area.updateResultSetLocationsIfNeeded();
    EXPECT_EQ(model->rowCount(), 16);
}

TEST_F(ResultsAreaTest, ATickWaitsForThePreviousTicksMessages)
{
    beginRun();
    add(updateRecord(QStringLiteral("first"), 0, VTRange(0, 1)));
    // add counts rows but not messages, so the message count is raised by hand to give the tick a
    // reason to build text.
    helper->incrementMessagesCount(1);
    area.refresh(); // builds the messages off the main thread
    add(selectRecord(2, 1, VTRange(2, 1)));
    helper->incrementMessagesCount(1);
    area.refresh(); // the first tick is not done until its text is shown
    // The second tick is skipped as a whole: even the grid for the SELECT already in the helper
    // must not appear yet.
    EXPECT_TRUE(area.resultTableViews().isEmpty());
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return messagesText(area).startsWith(QStringLiteral("first (Line 1)")); }));
    // A skipped tick is not made up for later, so the refresh is repeated inside the wait until
    // one of them is accepted.
    ASSERT_TRUE(TestSupport::pumpUntil([&] {
        area.refresh();
        return area.resultTableViews().size() == 1;
    }));
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return messagesText(area).contains(QStringLiteral("2 results.")); }));
}

// The engine fills records on its own thread while the area ticks on the main thread:
// every record reaches the screen, in order, and nothing but the main thread touches
// a widget (the area asserts it, and Qt warns of cross-thread widget use).
TEST_F(ResultsAreaTest, RecordsFilledOnAnotherThreadReachTheScreenInOrder)
{
    // Static because a message handler is a plain function pointer and its lambda cannot capture;
    // atomic because Qt calls it on whichever thread logs. It is reset below since a static keeps
    // its count if the test is repeated in one process.
    static std::atomic<int> threadWarnings{0};
    threadWarnings = 0;
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& message) {
        if (message.contains(QStringLiteral("thread"), Qt::CaseInsensitive))
            ++threadWarnings;
    });
    beginRun();
    constexpr int Statements = 40;
    std::atomic<bool> done{false};
    std::thread engine([&] {
        for (int s = 0; s < Statements; ++s) {
            auto record = std::make_shared<VTDatabaseResultSet>();
            record->setCalculatedLineNumber(s);
            record->setQueryTextRange(VTRange(s * 10, 9));
            // The record is published while still empty, so ticks on the main thread can meet it
            // in each stage of being filled.
            helper->addResultSet(record);
            // Even statements get columns and 50 rows, which makes 20 grids out of 40 statements;
            // odd ones give messages only.
            if (s % 2 == 0) {
                record->setColumnNames(QStringList{QStringLiteral("n"), QStringLiteral("name")});
                VTDatabaseResultSet::Rows rows;
                for (int r = 0; r < 50; ++r) {
                    rows.append(QVariantList{qint64(r), QStringLiteral("row %1").arg(r)});
                    helper->incrementTotalResultCount();
                }
                // The total has already been raised by now, so a tick may see the new count before
                // the rows themselves are there.
                record->setRows(std::move(rows));
            }
            record->setMessages({VTAttributedString::plain(QStringLiteral("statement %1").arg(s))});
            // Finished is set after the rows and the message: a reader that sees the flag takes
            // the record as complete and builds its block from what is there.
            record->setFinished(true);
            helper->incrementMessagesCount(1);
        }
        done = true;
    });
    // Messages are also asked for from a background thread, as a query tab's tick does.
    std::thread ticker([&] {
        while (!done) {
            area.updateQueryResultMessage(false);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    while (!done) {
        area.refresh();
        TestSupport::pumpEvents(1);
    }
    // Both threads must have ended before the closing update, so that every record is finished and
    // no other thread still uses the helper or the area.
    engine.join();
    ticker.join();
    finishRun();
    // finishRun returns at the first change of the text, which may come from an earlier update, so
    // the last statement's block is waited for as well.
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return messagesText(area).contains(QStringLiteral("statement 39")); }));
    qInstallMessageHandler(previous);

    EXPECT_EQ(area.resultTableViews().size(), Statements / 2);
    for (QTableView* grid : area.resultTableViews())
        EXPECT_EQ(grid->model()->rowCount(), 50);
    const QStringList lines = messagesText(area).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), Statements);
    for (int s = 0; s < Statements; ++s)
        EXPECT_EQ(lines[s], QStringLiteral("statement %1 (Line %2)").arg(s).arg(s + 1));
    EXPECT_EQ(threadWarnings.load(), 0);
}

TEST_F(ResultsAreaTest, DisclosureTogglesAskTheOwnerToCollapseAndExpand)
{
    EXPECT_TRUE(area.areResultsVisible());
    // Each call flips the state and tells the owner: 0 means shown and 1 collapsed, so two calls
    // log collapse and then expand, and the click logs a second collapse.
    area.onToggleResults(nullptr);
    EXPECT_EQ(area.resultsDisclosureState(), 1u);
    EXPECT_FALSE(area.areResultsVisible());
    area.onToggleResults(nullptr);
    EXPECT_TRUE(area.areResultsVisible());
    area.resultsDisclosureButton()->click(); // the button flips itself
    EXPECT_EQ(owner.calls, (QStringList{QStringLiteral("collapse"), QStringLiteral("expand"), QStringLiteral("collapse")}));
    // Setting the state directly is how the area follows its pane; telling the owner here would
    // send the change back to where it came from.
    area.setResultsDisclosureState(0);
    EXPECT_TRUE(area.areResultsVisible());
    EXPECT_EQ(owner.calls.size(), 3) << "following the pane tells nobody";
}

TEST_F(ResultsAreaTest, TabsSwitchBetweenResultsAndMessages)
{
    ASSERT_EQ(area.tabBar()->count(), 2);
    EXPECT_EQ(area.tabBar()->tabToolTip(0), QStringLiteral("Results"));
    EXPECT_EQ(area.tabBar()->tabToolTip(1), QStringLiteral("Messages"));
    EXPECT_FALSE(area.tabBar()->tabIcon(0).isNull());
    // The link between the tab bar and the pages is checked both ways: selectTab must move both,
    // and a change of the bar must move the page.
    area.selectTab(1);
    EXPECT_EQ(area.resultsTabView()->currentIndex(), 1);
    EXPECT_EQ(area.tabBar()->currentIndex(), 1);
    area.tabBar()->setCurrentIndex(0);
    EXPECT_EQ(area.resultsTabView()->currentIndex(), 0);
    EXPECT_TRUE(area.resultsTableScrollView()->isHidden()) << "hidden until a run starts";
    beginRun();
    EXPECT_FALSE(area.resultsTableScrollView()->isHidden());
}

TEST_F(ResultsAreaTest, MessagesHaveLineNumbersAndCloseDetachesTheOwner)
{
    beginRun();
    add(updateRecord(QStringLiteral("a"), 0, VTRange(0, 1)));
    add(updateRecord(QStringLiteral("b"), 1, VTRange(2, 1)));
    finishRun();
    area.selectTab(1);
    QCoreApplication::processEvents();
    // The first value of each pair is the line number, and the second must grow from one line to
    // the next down the view.
    const auto numbers = area.resultMessageLineNumberView()->visibleLineNumbers();
    ASSERT_EQ(numbers.size(), 2);
    EXPECT_EQ(numbers[0].first, 1);
    EXPECT_EQ(numbers[1].first, 2);
    EXPECT_LT(numbers[0].second, numbers[1].second);

    EXPECT_EQ(area.resultsHorizontalResizer()->dragDelegate(), &owner);
    // Views are removed first, then their holders, and close comes last; after it the area must
    // hold no delegate and no helper.
    area.removeAllResultViews();
    area.removeAllResultsViewHolder();
    area.close();
    EXPECT_EQ(area.delegate(), nullptr);
    EXPECT_EQ(area.resultsHorizontalResizer()->dragDelegate(), nullptr);
    EXPECT_EQ(area.tabBar()->count(), 0);
    EXPECT_EQ(area.resultSetHelper(), nullptr);
    // The owner is detached, so a late toggle has nobody to tell. Nothing was toggled earlier in
    // this test, which is why the call log must be empty.
    area.onToggleResults(nullptr);
    EXPECT_TRUE(owner.calls.isEmpty());
}

} // namespace

namespace {

TEST(QueryStatusLine, FinishedAndProgressFormats)
{
    struct Case
    {
        const char* name;
        quint64 statements;
        quint64 records;
        bool error;
        QString text;
    };
    // The time arrives already formatted, without a full stop; the status line adds that itself.
    const QString t = QStringLiteral("1.250 seconds");
    // A single statement leaves out the query count, while zero and three include it. Only a count
    // of exactly 1 uses the singular record, so 0 gives 0 records.
    const QList<Case> cases = {
        {"one statement", 1, 3, false, QStringLiteral("Finished with 3 records. 1.250 seconds.")},
        {"one statement, one record", 1, 1, false, QStringLiteral("Finished with 1 record. 1.250 seconds.")},
        {"one failing statement", 1, 0, true, QStringLiteral("Finished with error. 0 records. 1.250 seconds.")},
        {"three statements", 3, 1, false, QStringLiteral("Finished 3 queries with 1 record. 1.250 seconds.")},
        {"no statement at all", 0, 0, false, QStringLiteral("Finished 0 queries with 0 records. 1.250 seconds.")},
        {"three statements, one failing", 3, 7, true,
         QStringLiteral("Finished 3 queries with error. 7 records. 1.250 seconds.")},
    };
    // One widget serves all the cases, so a case without an error that follows a failing one also
    // proves that the warning icon is cleared again.
    VTQueryStatusLine line;
    for (const Case& c : cases) {
        EXPECT_EQ(VTQueryStatusLine::finishedText(c.statements, c.records, t, c.error), c.text) << c.name;
        line.showFinished(c.statements, c.records, t, c.error);
        EXPECT_EQ(line.text(), c.text) << c.name;
        EXPECT_EQ(line.showsWarning(), c.error) << c.name << ": the warning icon shows only on error";
    }
    // The arguments are the number of statements, the current one, the records so far and the
    // time. With a single statement the position is left out.
    EXPECT_EQ(VTQueryStatusLine::progressText(1, 1, 1, QStringLiteral("2 seconds")), QStringLiteral("1 record. 2 seconds."));
    EXPECT_EQ(VTQueryStatusLine::progressText(3, 2, 40, QStringLiteral("2 seconds")),
              QStringLiteral("Executing query 2 of 3. 40 records. 2 seconds."));
    // The last case above ended with an error, so progress has to take the warning icon away.
    line.showProgress(3, 2, 40, QStringLiteral("2 seconds"));
    EXPECT_FALSE(line.showsWarning());
}

} // namespace

namespace {

TEST_F(ResultsAreaTest, TicksThatFindNothingNewLeaveTheTextAlone)
{
    beginRun();
    // The message is there from the start, but the record is unfinished, so two updates in a row
    // must leave the placeholder untouched, neither cleared nor repeated.
    auto running = updateRecord(QStringLiteral("done"), 0, VTRange(0, 1), false);
    add(running);
    updateMessages(false);
    updateMessages(false);
    EXPECT_EQ(messagesText(area), QStringLiteral("Executing query..."));
    running->setFinished(true);
    updateMessages(false);
    EXPECT_EQ(messagesText(area), QStringLiteral("done (Line 1)"));
}

} // namespace
