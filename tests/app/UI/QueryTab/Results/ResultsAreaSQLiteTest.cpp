// The results area over records that the real SQLite client fills on a query queue,
// from a real database file, as a query tab runs them.
#include "DatabaseConnectionPool.h"
#include "HeaderClick.h"
#include "NSStringVeltrano.h"
#include "QueryTabResultsViewController.h"
#include "QueryTabResultsViewControllerDelegate.h"
#include "SQLiteClient.h"
#include "SQLiteConnection.h"
#include "SQLiteDatabaseConnectionDetails.h"
#include "TestSupport.h"
#include "VTDatabaseResultSetHelper.h"
#include "VTDispatchQueue.h"
#include "VTFilterPredicateEditor.h"
#include "VTFilterTableViewController.h"
#include "VTQuerySplitter.h"
#include "VTQueryStatusLine.h"
#include "SQLiteTestDocument.h"
#include "VTResultSetTableModel.h"
#include "VTResultSetViewController.h"
#include "VTResultsTableView.h"
#include "VTTableResources.h"

#include <QApplication>
#include <QBrush>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTableView>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTest>
#include <QTextDocument>
#include <QUrl>

#include <gtest/gtest.h>

#include <atomic>

namespace {

class Owner : public QueryTabResultsViewControllerDelegate
{
public:
    void horizontalRuler(VTHorizontalResizer*, QPointF) override {}
    void collapseResults() override {}
    void expandResults() override {}
    void queryTabResultsViewControllerRequrestsHighlightRange(QueryTabResultsViewController*, VTRange range) override
    {
        // Appending keeps the order of the clicks, so entry i can be compared with statement i.
        highlighted.append(range);
    }
    std::shared_ptr<DatabaseConnectionDetails> databaseConnectionDetails() override { return details; }

    std::shared_ptr<DatabaseConnectionDetails> details;
    QList<VTRange> highlighted;
};

// Fixture that runs SQL against a private copy of the database, so the UPDATE statements cannot
// alter the shared test data. Members are destroyed in reverse order of declaration: the queue
// goes first, and the area goes before the owner it points to as its delegate.
class ResultsAreaSQLiteTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QString path;
        COPY_TEST_DATA(path, QStringLiteral("Chinook_Sqlite.sqlite"), dir);
        db = SQLiteConnection::databaseWithPath(path);
        ASSERT_TRUE(db->open());
        details = std::make_shared<SQLiteDatabaseConnectionDetails>(QUrl::fromLocalFile(path), db);
        // The owner gets its details before it becomes the delegate, so the area cannot ask for
        // them while they are still null.
        owner.details = details;
        area.setDelegate(&owner);
        // The area needs a real size and must be shown, since later tests click header sections
        // and ask which row lies at the bottom of the viewport.
        area.resize(900, 700);
        area.show();
    }

    // The pool is reached through a static call and so outlives the fixture. Emptying it here
    // keeps connections to this test's temporary file from reaching the next test.
    void TearDown() override { DatabaseConnectionPool::removeAllConnections(); }

    // Runs `text` as a query tab does: the statements on a queue of their own, the area
    // ticking on the main thread until the client is done, then the end of the run.
    void run(const QString& text)
    {
        // The statements come from the splitter rather than from the test, so their ranges are
        // real positions in `text`. The message links are later checked against these ranges.
        auto splitter = details->createQuerySplitter();
        splitter->setRequiresFullSplit(true);
        splitter->setProcessingForQueryExecution(true);
        splitter->setQueryToSplit(text);
        queries = splitter->splitQueries();

        // Views of an earlier run are removed before the new helper is attached, which lets one
        // test call run() more than once.
        area.removeAllResultViews();
        area.prepareForNewQuery();
        helper = std::make_shared<VTDatabaseResultSetHelper>();
        area.setResultSetHelper(helper);
        area.startRefreshing();
        // The flag is stored after the client returns and read on the main thread. The atomic
        // store and load also make the client's write to `error` visible once `done` reads true.
        std::atomic<bool> done{false};
        error = VTError();
        queue.async([&] {
            // The client is created inside the queued block, so it is made and used on the query
            // queue rather than on the main thread.
            auto client = details->createNewClient();
            client->executeQueryDetails(queries, helper, {}, &error);
            done = true;
        });
        ASSERT_TRUE(TestSupport::pumpUntil([&] {
            area.refresh();
            return done.load();
        }));
        area.stopRefreshing();
        // Tab 0 holds the result grids and tab 1 the messages. A run without any result set, such
        // as a lone UPDATE, therefore ends on the messages.
        area.selectTab(helper->hasResults() ? 0 : 1);
        area.updateResultDataSet();
        area.updateQueryResultMessage(true);
        // The message text is replaced some time after the update call, so the events are pumped
        // until the placeholder is gone. Reading messages() earlier could return the placeholder.
        ASSERT_TRUE(TestSupport::pumpUntil([&] {
            return area.resultsMessageTextView()->toPlainText() != QStringLiteral("Executing query...");
        }));
    }

    [[nodiscard]] QString messages() const { return area.resultsMessageTextView()->toPlainText(); }

    QTemporaryDir dir;
    std::shared_ptr<SQLiteConnection> db;
    std::shared_ptr<SQLiteDatabaseConnectionDetails> details;
    Owner owner;
    QueryTabResultsViewController area;
    std::shared_ptr<VTDatabaseResultSetHelper> helper;
    QList<VTQueryDetails> queries;
    VTError error;
    VTDispatchQueue queue{QStringLiteral("com.veltrano.tabulo.queryexecution")};
};

// Follows three statements from the file to the grids, the message lines, the links back into the
// editor text and the status line.
TEST_F(ResultsAreaSQLiteTest, SelectUpdateSelectFromARealFile)
{
    const QString text = QStringLiteral("SELECT ArtistId, Name FROM Artist ORDER BY ArtistId LIMIT 3;\n"
                                        "UPDATE Track SET Composer = Composer WHERE AlbumId = 1;\n"
                                        "\n"
                                        "SELECT TrackId, Name, Composer, UnitPrice FROM Track ORDER BY TrackId;");
    run(text);
    ASSERT_FALSE(error.isSet()) << error.localizedDescription().toStdString();
    ASSERT_EQ(queries.size(), 3);

    // The UPDATE has a record but no grid. Grid 1 therefore belongs to record 2, which is why the
    // helper is asked for at(2) further down.
    const QList<QTableView*> grids = area.resultTableViews();
    ASSERT_EQ(grids.size(), 2);
    EXPECT_EQ(grids[0]->model()->rowCount(), 3);
    EXPECT_EQ(grids[0]->model()->index(0, 1).data().toString(), QStringLiteral("AC/DC"));
    EXPECT_EQ(grids[0]->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Name"));
    EXPECT_EQ(area.resultsTabView()->currentIndex(), 0);

    // All 3,503 tracks reach the view at once, over the record's own rows.
    auto* tracks = qobject_cast<VTResultSetTableModel*>(grids[1]->model());
    ASSERT_NE(tracks, nullptr);
    EXPECT_EQ(tracks->availableRowCount(), 3503);
    EXPECT_EQ(tracks->rowCount(), 3503);
    // Comparing the pointers proves that the model shares the record's row storage instead of
    // holding a copy of equal rows.
    EXPECT_EQ(tracks->rowSnapshot().get(), helper->resultSets()->at(2)->rows().get());
    EXPECT_EQ(tracks->index(0, 1).data().toString(), QStringLiteral("For Those About To Rock (We Salute You)"));
    EXPECT_EQ(tracks->index(62, 2).data().toString(), QStringLiteral("NULL")); // track 63 has no composer
    grids[1]->scrollToBottom();
    TestSupport::pumpEvents(50);
    // Rows count from 0, so the last of 3503 tracks is row 3502. Its presence at the lowest
    // viewport pixel shows that the scroll range covers the whole result.
    EXPECT_EQ(grids[1]->rowAt(grids[1]->viewport()->height() - 1), 3502);

    const QStringList lines = messages().split(QLatin1Char('\n'));
    const auto sets = *helper->resultSets();
    ASSERT_EQ(lines.size(), 3);
    // The calculated line number counts from 0 while the message counts from 1, hence the added 1
    // in each expected text.
    EXPECT_EQ(lines[0], QStringLiteral("3 results. (Line %1)").arg(sets[0]->calculatedLineNumber() + 1));
    EXPECT_EQ(lines[1], QStringLiteral("10 rows affected. (Line %1)").arg(sets[1]->calculatedLineNumber() + 1));
    EXPECT_EQ(lines[2], QStringLiteral("3503 results. (Line %1)").arg(sets[2]->calculatedLineNumber() + 1));

    // Each link names its own statement's place in the editor text.
    QList<QString> hrefs;
    // Links are character formats inside the text, so every fragment of every block is visited and
    // the anchors are collected in reading order.
    for (QTextBlock block = area.resultsMessageTextView()->document()->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isAnchor())
                hrefs.append(it.fragment().charFormat().anchorHref());
    ASSERT_EQ(hrefs.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const VTRange range = queries[i].queryRange();
        EXPECT_EQ(hrefs[i], QStringLiteral("vtrange:%1,%2").arg(range.location).arg(range.length));
        // The signal is emitted directly, which tests the handling of the link without needing its
        // position on screen.
        emit area.resultsMessageTextView()->anchorClicked(QUrl(hrefs[i]));
        ASSERT_EQ(owner.highlighted.size(), i + 1);
        // Cutting the reported range out of the full text must give back the statement itself. An
        // offset error, for example from the blank line before the third statement, would show
        // here.
        EXPECT_EQ(text.mid(owner.highlighted[i].location, owner.highlighted[i].length), queries[i].targetQuery());
    }

    VTQueryStatusLine status;
    // The total counts fetched records: 3 + 0 + 3503 = 3506. The 10 rows touched by the UPDATE are
    // not part of it.
    status.showFinished(quint64(queries.size()), helper->totalResultCount(), Veltrano::stringFromSeconds(0.25, true),
                        error.isSet());
    EXPECT_EQ(status.text(), QStringLiteral("Finished 3 queries with 3506 records. 0.250 seconds."));
    EXPECT_FALSE(status.showsWarning());
}

// A failing second statement must not take away the grid of the first, and a later good run must
// leave no trace of the failure.
TEST_F(ResultsAreaSQLiteTest, AFailingStatementShowsRedOnTheMessagesTab)
{
    run(QStringLiteral("SELECT 1;\nSELEC 2;"));
    ASSERT_TRUE(error.isSet());
    EXPECT_EQ(area.resultTableViews().size(), 1);
    const QTextCursor found = area.resultsMessageTextView()->document()->find(QStringLiteral("syntax error"));
    ASSERT_FALSE(found.isNull());
    QTextCursor at(area.resultsMessageTextView()->document());
    // A cursor reports the format of the character before it. At selectionStart() it would
    // describe the text ahead of the match, so it moves one further to read the first matched
    // character.
    at.setPosition(found.selectionStart() + 1);
    EXPECT_EQ(at.charFormat().foreground().color(), QColor(Qt::red));

    VTQueryStatusLine status;
    status.showFinished(quint64(queries.size()), helper->totalResultCount(), QStringLiteral("1 seconds"), true);
    EXPECT_EQ(status.text(), QStringLiteral("Finished 2 queries with error. 1 record. 1 seconds."));
    EXPECT_TRUE(status.showsWarning());

    // This second run on the same area shows that the old grid is cleared: the list of grids is
    // empty although the first run left one.
    run(QStringLiteral("UPDATE Artist SET Name = Name WHERE ArtistId = 1;"));
    EXPECT_TRUE(area.resultTableViews().isEmpty());
    EXPECT_EQ(area.resultsTabView()->currentIndex(), 1) << "no columns: the Messages tab comes forward";
    EXPECT_TRUE(messages().startsWith(QStringLiteral("1 row affected. (Line ")));
}

// The key column decides whether a grid can be edited. The first result contains AlbumId and the
// second leaves it out, with the same table behind both.
TEST_F(ResultsAreaSQLiteTest, KeysFoundBySQLiteColourTheKeyAndMakeTheGridEditable)
{
    // The document is local to the test while the details belong to the fixture, so the details
    // must let go of it before the test ends.
    TestDocument document(*db);
    details->setDelegate(&document);
    run(QStringLiteral("SELECT * FROM Album ORDER BY AlbumId LIMIT 5;\nSELECT Title, ArtistId FROM Album LIMIT 5;"));
    const QList<VTResultSetViewController*> grids = area.resultSetViewControllers();
    ASSERT_EQ(grids.size(), 2);
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return !grids[0]->primaryKeyColumnIndexes().isEmpty(); }));
    // Key columns are reported as result column indexes in string form, so "0" stands for AlbumId,
    // the first column of SELECT *.
    EXPECT_EQ(grids[0]->primaryKeyColumnIndexes(), QStringList{QStringLiteral("0")});
    EXPECT_EQ(grids[0]->targetTableName(), QStringLiteral("Album"));
    VTResultSetTableModel* albums = grids[0]->model();
    EXPECT_TRUE(albums->flags(albums->index(0, 1)) & Qt::ItemIsEditable);
    EXPECT_EQ(albums->index(0, 0).data(Qt::ForegroundRole).value<QBrush>().color(), VTTableResources::primaryKeyColor());
    EXPECT_FALSE(albums->index(0, 1).data(Qt::ForegroundRole).isValid());

    // Without AlbumId the second result cannot name its rows: read-only, no key colour.
    TestSupport::pumpEvents(300);
    // A missing key cannot be waited for with a condition. The fixed pause before this check gives
    // a late key lookup time to arrive and fail the test.
    EXPECT_TRUE(grids[1]->primaryKeyColumnIndexes().isEmpty());
    VTResultSetTableModel* titles = grids[1]->model();
    EXPECT_FALSE(titles->flags(titles->index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_FALSE(titles->index(0, 1).data(Qt::ForegroundRole).isValid());
    // The result views are removed and the delegate is cleared while the document is still alive.
    area.removeAllResultsViewHolder();
    details->setDelegate(nullptr);
}

// Sorting must cover the full result and compare numbers, not just the rows on screen.
TEST_F(ResultsAreaSQLiteTest, TwoGridsOfARealFileSortByAHeaderClick)
{
    run(QStringLiteral("SELECT * FROM Track;\nSELECT * FROM Album"));
    const QList<VTResultSetViewController*> grids = area.resultSetViewControllers();
    ASSERT_EQ(grids.size(), 2);
    VTResultSetTableModel* tracks = grids[0]->model();
    EXPECT_EQ(tracks->availableRowCount(), 3503);
    EXPECT_EQ(grids[1]->model()->availableRowCount(), 347);
    EXPECT_TRUE(grids[0]->areColumnsSized());
    for (int column = 0; column < tracks->columnCount(); ++column)
        EXPECT_LE(grids[0]->resultsTableView()->columnWidth(column), VTResultSetViewController::MaxColumnWidth);

    // A click on the Milliseconds header sorts every track, shortest first.
    const int milliseconds = int(tracks->columnNames().indexOf(QStringLiteral("Milliseconds")));
    // indexOf gives -1 for an unknown name, which would make the header click and the value
    // lookups below meaningless.
    ASSERT_GE(milliseconds, 0);
    TestSupport::clickHeaderSection(grids[0]->resultsTableView()->horizontalHeader(), milliseconds);
    ASSERT_TRUE(tracks->isSorted());
    EXPECT_EQ(tracks->value(0, milliseconds).toLongLong(), 1071);
    EXPECT_EQ(tracks->value(3502, milliseconds).toLongLong(), 5286953);
    // Starting at 0 is below the smallest value, 1071, so the first comparison holds. After that
    // each row is compared with the one before it, and equal lengths are allowed.
    qint64 previous = 0;
    for (qsizetype row = 0; row < tracks->availableRowCount(); ++row) {
        const qint64 value = tracks->value(row, milliseconds).toLongLong();
        ASSERT_LE(previous, value) << row;
        previous = value;
    }
}

// Filter, sort and clear act on the same model: the filter must survive sorting, and the sort
// order must survive clearing the filter.
TEST_F(ResultsAreaSQLiteTest, TheFilterBarNarrowsARealResultAndClearBringsItBack)
{
    run(QStringLiteral("SELECT TrackId, Name, Composer, Milliseconds, UnitPrice FROM Track"));
    const QList<VTResultSetViewController*> grids = area.resultSetViewControllers();
    ASSERT_EQ(grids.size(), 1);
    VTResultSetViewController* grid = grids[0];
    VTResultSetTableModel* tracks = grid->model();
    ASSERT_EQ(tracks->availableRowCount(), 3503);
    grid->hostFilterBar();
    VTFilterTableViewController* bar = grid->filterController();
    ASSERT_FALSE(bar->isHidden());
    // SQLite's integers, texts (some NULL) and reals.
    EXPECT_EQ(bar->columnTypes(), (QList<int>{8, 1, 1, 8, 9}));

    // The same rows as "Milliseconds > 2000000 AND Name LIKE '%THE%'" selects from the file.
    VTFilterPredicateEditor* editor = bar->predicateEditor();
    // The condition rows are addressed from 1 here, and row 2 exists only after addRow(), so the
    // first condition is filled in before the second is added.
    ASSERT_TRUE(editor->selectColumn(1, QStringLiteral("Milliseconds")));
    ASSERT_TRUE(editor->selectOperator(1, QStringLiteral("is greater than")));
    editor->setValueText(1, QStringLiteral("2000000"));
    editor->addRow();
    ASSERT_TRUE(editor->selectColumn(2, QStringLiteral("Name")));
    ASSERT_TRUE(editor->selectOperator(2, QStringLiteral("contains")));
    editor->setValueText(2, QStringLiteral("THE"));
    QTest::mouseClick(bar->applyButton(), Qt::LeftButton);
    EXPECT_EQ(tracks->availableRowCount(), 56);
    const int milliseconds = 3;
    TestSupport::clickHeaderSection(grid->resultsTableView()->horizontalHeader(), milliseconds);
    // The first click sorts ascending and the second turns the order round, so the longest
    // matching track comes to row 0.
    TestSupport::clickHeaderSection(grid->resultsTableView()->horizontalHeader(), milliseconds);
    EXPECT_EQ(tracks->availableRowCount(), 56);
    EXPECT_EQ(tracks->value(0, 0).toLongLong(), 3242);
    EXPECT_EQ(tracks->value(0, milliseconds).toLongLong(), 2956998);
    // The count of 56 alone could hide wrong rows, so both conditions are checked on each
    // remaining row. The name is compared without regard to case, as the LIKE above would do for
    // these letters.
    for (qsizetype row = 0; row < tracks->availableRowCount(); ++row) {
        ASSERT_GT(tracks->value(row, milliseconds).toLongLong(), 2000000) << row;
        ASSERT_TRUE(tracks->value(row, 1).toString().contains(QStringLiteral("the"), Qt::CaseInsensitive)) << row;
    }

    QTest::mouseClick(bar->clearButton(), Qt::LeftButton);
    EXPECT_EQ(tracks->availableRowCount(), 3503);
    EXPECT_EQ(tracks->value(3502, milliseconds).toLongLong(), 1071) << "still sorted, longest first";
}

} // namespace
