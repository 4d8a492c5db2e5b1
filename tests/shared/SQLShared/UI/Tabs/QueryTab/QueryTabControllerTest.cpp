// The workspace query tab's controller: execute titles, the divider's limits, collapsing,
// connection changes, highlight requests, button overlaps and clean-up.
#include "QueryTabTestSupport.h"

#include "MainTabViewController.h"
#include "QueryTabRecoveryFile.h"
#include "SQLDocument.h"
#include "TestEngineAutocompleteHelper.h"
#include "VTSyntaxHighlighter.h"
#include "ThreadClock.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSplitter>
#include <QTest>

using QueryTabControllerTest = QueryTabFixture;

// The title is decided in layers: a running query beats a selection, and a selection beats the
// execution style. Each step below adds one layer, and the end shows the style's title coming
// back.
TEST_F(QueryTabControllerTest, ExecuteTitlesFollowStyleSelectionAndRunning)
{
    setText(QStringLiteral("SELECT 1;\nSELECT 2;"));
    EXPECT_EQ(tab->executeButton()->text(), QStringLiteral("Run all"));
    EXPECT_EQ(tab->favoriteAddCurrentMenuItem()->text(), QStringLiteral("Add current query as favorite"));

    // The style lives in a shared instance, and the change is announced with notify() before the
    // title is read again.
    VTPreferencesDelegateHelper::sharedInstance().setQueryExecutionStyle(VTPreferencesDelegateHelper::ExecuteCurrent);
    VTPreferencesDelegateHelper::sharedInstance().notify();
    EXPECT_EQ(tab->executeButton()->text(), QStringLiteral("Run current"));

    // Eight characters cover "SELECT 1" without its semicolon. Any non-empty selection of this
    // kind overrides "Run current", and the favourites entry changes its wording with it.
    editor()->setSelectedRange(VTRange(0, 8));
    EXPECT_EQ(tab->executeButton()->text(), QStringLiteral("Run selected"));
    EXPECT_EQ(tab->favoriteAddCurrentMenuItem()->text(), QStringLiteral("Add selected query as favorite"));

    setText(EndlessQuery);
    // The title is read straight after the call with no event loop in between, so the tab must
    // count as running before onExecute() returns.
    tab->onExecute();
    EXPECT_EQ(tab->executeButton()->text(), QStringLiteral("Cancel"));
    // The same command cancels while a query runs. A run cancelled this way is still reported as
    // finished, so finishedRuns reaches 1, unlike a run ended by cleanup().
    tab->onExecute();
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return finishedRuns == 1; }));
    EXPECT_EQ(tab->executeButton()->text(), QStringLiteral("Run current"));
}

TEST_F(QueryTabControllerTest, SelectionTitleStaysWhileTheCompletionListShows)
{
    // The text is 29 characters long and the caret goes to 29, right behind "SEL", which gives the
    // completion a prefix to work on.
    const QString text = QStringLiteral("SELECT x FROM t WHERE x = SEL");
    setText(text, VTRange(text.size(), 0));
    EXPECT_EQ(tab->executeButton()->text(), QStringLiteral("Run all"));
    editor()->setFocus();
    editor()->complete();
    // The list does not have to be there when complete() returns, so the test runs the event loop
    // until it shows.
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return editor()->isAutocompleteWindowVisible(); }))
        << "the keywords complete SEL";
    // A selection made while the list shows keeps the button's title.
    editor()->setSelectedRange(VTRange(0, 6));
    EXPECT_EQ(tab->executeButton()->text(), QStringLiteral("Run all"));
    // Closing the list without a replacement leaves the text alone. The next selection is 8 long
    // instead of 6, so it is a real change and the title is worked out again.
    editor()->cancelCompletionWithoutDoingAnyReplacements();
    editor()->setSelectedRange(VTRange(0, 8));
    EXPECT_EQ(tab->executeButton()->text(), QStringLiteral("Run selected"));
}

TEST_F(QueryTabControllerTest, DividerStops100FromTheTopAnd30AboveTheBottomAndCollapsesThere)
{
    QSplitter* split = tab->mainSplitView();
    // Both limits need room between them: above 300 the lower limit of 100 stays well clear of the
    // upper one at height - 30.
    ASSERT_GT(split->height(), 300);
    // The first argument is the proposed coordinate, the second the divider's index. Only divider
    // 0 is limited: 5 is raised to 100, and with a height of 600 the proposal 9999 is lowered to
    // 570.
    EXPECT_EQ(tab->splitViewConstrainMinCoordinate(5, 0), 100);
    EXPECT_EQ(tab->splitViewConstrainMaxCoordinate(9999, 0), split->height() - 30);
    // Other dividers keep what they are offered.
    EXPECT_EQ(tab->splitViewConstrainMinCoordinate(5, 1), 5);
    EXPECT_EQ(tab->splitViewConstrainMaxCoordinate(9999, 1), 9999);

    // moveDivider() goes through the same limits, so 10 ends at 100. Disclosure state 0 stands for
    // results that are showing, 1 for collapsed ones.
    tab->moveDivider(10);
    EXPECT_EQ(tab->dividerPosition(), 100);
    EXPECT_EQ(results()->resultsDisclosureState(), 0u);
    EXPECT_TRUE(tab->areResultsVisible());

    // A request for the full height is held back by the lower limit, which leaves the results at
    // their collapsed height instead of at nothing.
    tab->moveDivider(split->height());
    EXPECT_EQ(tab->resultsView()->height(), QueryTabViewController::CollapsedResultsHeight);
    EXPECT_EQ(results()->resultsDisclosureState(), 1u) << "collapsed at 30 or less";
    EXPECT_FALSE(tab->areResultsVisible());

    // The results get what lies below the divider and its handle. With a height of 600 and a
    // handle of 5 the divider goes to 564, and 600 - 564 - 5 leaves 31, one pixel more than the
    // collapse limit.
    tab->moveDivider(split->height() - 31 - split->handleWidth());
    EXPECT_EQ(tab->resultsView()->height(), 31);
    EXPECT_EQ(results()->resultsDisclosureState(), 0u);

    // The resize settles: the editor is highlighted again and the menu is told once.
    const int updates = workspace.menuUpdates;
    // The counter was read after the last move, so only an update that arrives later from the
    // event loop can satisfy this.
    EXPECT_TRUE(TestSupport::pumpUntil([&] { return workspace.menuUpdates > updates; }));
}

TEST_F(QueryTabControllerTest, CollapseAndExpandMoveTheDivider)
{
    QSplitter* split = tab->mainSplitView();
    tab->expandResults();
    // Expanding puts the divider at a third of the height, rounded down by the integer division:
    // 700 would give 233. The editor keeps that third and the results take the rest.
    EXPECT_EQ(tab->dividerPosition(), split->height() / 3);
    EXPECT_TRUE(tab->areResultsVisible());
    tab->collapseResults();
    EXPECT_EQ(tab->resultsView()->height(), QueryTabViewController::CollapsedResultsHeight);
    EXPECT_FALSE(tab->areResultsVisible());
    // The toggle starts from the collapsed state left by the call before, so it has to expand.
    tab->toggleResults();
    EXPECT_TRUE(tab->areResultsVisible());
}

TEST_F(QueryTabControllerTest, SameDetailsTwiceRebuildTheHighlighterWithoutASecondNamesRequest)
{
    // The helper is one shared instance, so requests made before this point would otherwise be
    // counted too.
    TestEngineAutocompleteHelper::sharedInstance().resetRequestCount();
    tab->setDatabaseConnectionDetails(details(QStringLiteral("other.db")));
    EXPECT_EQ(TestEngineAutocompleteHelper::sharedInstance().requestCount(), 1);
    // Kept only to compare addresses. It must not be dereferenced after the next connection
    // change, which puts another highlighter in its place.
    const VTSyntaxHighlighter* first = editor()->syntaxHighlighter();
    ASSERT_NE(first, nullptr);

    tab->setDatabaseConnectionDetails(details(QStringLiteral("other.db")));
    EXPECT_NE(editor()->syntaxHighlighter(), first) << "a new highlighter";
    EXPECT_EQ(TestEngineAutocompleteHelper::sharedInstance().requestCount(), 1) << "no second request";
    EXPECT_EQ(tab->dbc()->database(), QStringLiteral("other.db"));
    EXPECT_EQ(tab->serverAndDatabasePopupButton()->text(), QStringLiteral("local - other.db"));

    // A different database does need its own names, so the count goes from 1 to 2.
    tab->setDatabaseConnectionDetails(details(QStringLiteral("shop.db")));
    EXPECT_EQ(TestEngineAutocompleteHelper::sharedInstance().requestCount(), 2);
}

TEST_F(QueryTabControllerTest, HighlightRequestSelectsTheRangeAndANotFoundRangeBeeps)
{
    setText(QStringLiteral("SELECT 1;\nSELECT x FROM t;"));
    // The focus is moved away from the editor first; otherwise the focus check below would hold
    // without the request doing anything.
    tab->executeButton()->setFocus();
    // "SELECT 1;" and the line break take 10 characters, so (10, 16) is exactly the second
    // statement, "SELECT x FROM t;".
    tab->queryTabResultsViewControllerRequrestsHighlightRange(results(), VTRange(10, 16));
    EXPECT_EQ(editor()->selectedRange(), VTRange(10, 16));
    EXPECT_TRUE(TestSupport::pumpUntil([&] { return editor()->hasFocus(); }));
    EXPECT_EQ(tab->beeps, 0);

    // A location of VTNotFound must be caught before it reaches the editor: the tab beeps once and
    // leaves the selection alone.
    tab->queryTabResultsViewControllerRequrestsHighlightRange(results(), VTRange(VTNotFound, 0));
    EXPECT_EQ(tab->beeps, 1);
    EXPECT_EQ(editor()->selectedRange(), VTRange(10, 16)) << "the selection stays";

    // Links: a range is handled, anything else is not the tab's.
    EXPECT_TRUE(tab->textViewClickedOnLink(QVariant::fromValue(VTRange(0, 6))));
    EXPECT_EQ(editor()->selectedRange(), VTRange(0, 6));
    EXPECT_FALSE(tab->textViewClickedOnLink(QStringLiteral("https://example.org")));
}

namespace {

// One pair of button frames with the expected answer. The name also becomes the last part of the
// test's name, so it has to be unique and made of letters and digits.
struct OverlapCase
{
    const char* name;
    QRect frame;
    QRect other;
    bool overlaps;
    // GoogleTest finds this function through the argument's type and prints the case by its name
    // instead of dumping its bytes.
    friend void PrintTo(const OverlapCase& c, std::ostream* os) { *os << c.name; }
};

class ButtonOverlapTest : public ::testing::TestWithParam<OverlapCase>
{};

} // namespace

TEST_P(ButtonOverlapTest, FramesOverlapAsRectanglesIntersect)
{
    const OverlapCase& c = GetParam();
    // The check is static and works on plain rectangles, so these cases need neither a tab nor a
    // window.
    EXPECT_EQ(QueryTabViewController::framesOverlap(c.frame, c.other), c.overlaps);
}

// A QRect of width 50 at x = 0 covers pixels 0 to 49. "Touching" starts at 50 and shares none,
// while "Overlapping" compares 10 to 59 with 40 to 89 and shares 40 to 59.
INSTANTIATE_TEST_SUITE_P(
    Cases, ButtonOverlapTest,
    ::testing::Values(OverlapCase{"Apart", QRect(0, 0, 50, 20), QRect(60, 0, 50, 20), false},
                      OverlapCase{"Touching", QRect(0, 0, 50, 20), QRect(50, 0, 50, 20), false},
                      OverlapCase{"Overlapping", QRect(10, 0, 50, 20), QRect(40, 0, 50, 20), true},
                      // The intersection starts at x = 0: it still counts.
                      OverlapCase{"OverlapAtXZero", QRect(0, 0, 50, 20), QRect(0, 0, 80, 20), true},
                      OverlapCase{"Contained", QRect(20, 2, 10, 10), QRect(0, 0, 80, 20), true}),
    [](const ::testing::TestParamInfo<OverlapCase>& info) { return std::string(info.param.name); });

TEST_F(QueryTabControllerTest, NarrowingTheTabHidesOverlappedButtonsAndWideningShowsThem)
{
    // Titles recorded while the fixture was set up are dropped, so the list compared below holds
    // only what hasReceivedFocus() sends.
    workspace.menuTitles.clear();
    tab->hasReceivedFocus();
    EXPECT_EQ(workspace.menuTitles, QStringList{QStringLiteral("Run query")});
    EXPECT_TRUE(tab->historyButton()->isVisible());
    EXPECT_TRUE(tab->favoriteButton()->isVisible());

    // Wide enough for the server and execute buttons but for only half of the history button. With
    // widths of 150, 80 and 60 that is 150 + 80 + 30 + 20 = 280.
    const int needed = tab->serverAndDatabasePopupButton()->sizeHint().width()
                       + tab->executeButton()->sizeHint().width() + tab->historyButton()->sizeHint().width() / 2 + 20;
    tab->resize(needed, 700);
    // Visibility is worked out again once the resize has been handled, so it is waited for and not
    // read at once.
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return !tab->favoriteButton()->isVisible(); }));
    EXPECT_FALSE(tab->historyButton()->isVisible());
    EXPECT_TRUE(tab->serverAndDatabasePopupButton()->isVisible());

    // A long title pushes the server button against the bar's left edge, under Run.
    tab->setDatabaseConnectionDetails(details(QStringLiteral("a_database_with_a_very_long_name_indeed.db")));
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return !tab->serverAndDatabasePopupButton()->isVisible(); }))
        << "the server button under the execute button";
    // A hidden button keeps its geometry, which is why its position can still be checked here.
    EXPECT_EQ(tab->serverAndDatabasePopupButton()->geometry().x(), 0);

    // The short title has to come back as well as the width, because the server button's size
    // follows its text.
    tab->setDatabaseConnectionDetails(details(QStringLiteral("shop.db")));
    tab->resize(1000, 700);
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return tab->historyButton()->isVisible(); }));
    EXPECT_TRUE(tab->favoriteButton()->isVisible());
    EXPECT_TRUE(tab->serverAndDatabasePopupButton()->isVisible());
}

TEST_F(QueryTabControllerTest, FocusQueryGivesTheEditorTheFocusAfterAMoment)
{
    tab->executeButton()->setFocus();
    tab->focusQuery();
    // The focus is handed over later from the event loop, so right after the call the editor must
    // not have it yet.
    EXPECT_FALSE(tab->isQueryFirstResponder());
    EXPECT_TRUE(TestSupport::pumpUntil([&] { return tab->isQueryFirstResponder(); }));
    workspace.menuTitles.clear();
    tab->hasLostFocus();
    EXPECT_EQ(workspace.menuTitles, QStringList{QStringLiteral("Run query")});
}

TEST_F(QueryTabControllerTest, EditorActionsForwardToTheEditor)
{
    setText(QStringLiteral("select x from t"), VTRange(0, 6));
    tab->onUppercaseText();
    EXPECT_EQ(tab->currentQuery(), QStringLiteral("SELECT x from t"));
    // The word is selected again so that the result does not depend on the selection the uppercase
    // command left behind.
    editor()->setSelectedRange(VTRange(0, 6));
    tab->onLowercaseText();
    EXPECT_EQ(tab->currentSQL(), QStringLiteral("select x from t"));
    // With an empty selection the command works from the caret, here on the only line.
    editor()->setSelectedRange(VTRange(0, 0));
    tab->onCommentUncomment();
    EXPECT_TRUE(tab->currentQuery().startsWith(QStringLiteral("--"))) << tab->currentQuery().toStdString();
}

TEST_F(QueryTabControllerTest, CleanupCancelsARunningQueryWithoutWaitingForIt)
{
    setText(EndlessQuery);
    tab->onExecute();
    // Waits until the runner holds a client, so that cleanup() meets a query that has got its
    // connection and not one still queued.
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return tab->runner()->hasClient(); }));

    // The window thread's own time: blocked on the engine it would count, waiting for a
    // processor on a busy machine it does not.
    const TestSupport::ThreadClock clock;
    tab->cleanup();
    EXPECT_LT(clock.ownMs(), 200) << "the GUI thread does not wait for the engine";
    EXPECT_TRUE(tab->isCleanedUp());
    // The statement was interrupted: the queue gets idle on its own.
    EXPECT_TRUE(TestSupport::pumpUntil([&] { return !tab->runner()->hasWork(); }));
    EXPECT_EQ(finishedRuns, 0) << "a cleaned-up tab shows nothing more";
    tab->cleanup(); // twice is harmless
}

TEST_F(QueryTabControllerTest, DestroyingATabWithARunningQueryDoesNotBlock)
{
    setText(EndlessQuery);
    tab->onExecute();
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return tab->runner()->hasClient(); }));
    const TestSupport::ThreadClock clock;
    // Here the destructor alone has to end the query. The tab is gone afterwards, so the rest of
    // the test asks only the connection pool.
    tab.reset();
    EXPECT_LT(clock.ownMs(), 200);
    // The pool gets its client back once the interrupted statement returns.
    const QString description = details(QStringLiteral("shop.db"))->description();
    // The pool is looked up by the description of the connection details, and exactly one idle
    // client shows that the connection was returned.
    EXPECT_TRUE(TestSupport::pumpUntil([&] { return DatabaseConnectionPool::idleClientCount(description) == 1; }));
}

TEST(SQLDocumentQueryTabTest, TheTabAreaMakesAQueryTabWithTheDocumentsText)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("report.sql"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The byte e9 followed by a quote is not valid UTF-8, so the accented letter checked below
    // appears only if the file is read as Latin-1.
    file.write("SELECT 'caf\xe9';"); // Latin-1
    file.close();

    QWidget window;
    window.resize(900, 600);
    auto* tabs = new MainTabViewController(&window);
    tabs->resize(900, 600);
    window.show();
    // Declared after the window, so it is destroyed first, while the tab area and its tab still
    // exist.
    SQLDocument document;
    document.setFilePath(path);
    auto* tab = qobject_cast<QueryTabViewController*>(tabs->addTabForSQLDocument(&document));
    ASSERT_NE(tab, nullptr) << "the tab area makes query tabs";
    // The link has to be made in both directions: the tab already knows its document, and without
    // this call the document's commands would have no tab to reach.
    document.setQueryTabViewController(tab);
    EXPECT_EQ(tab->document(), &document);
    EXPECT_TRUE(TestSupport::pumpUntil([&] { return tab->currentQuery() == QStringLiteral("SELECT 'caf\u00e9';"); }));

    // The document's commands reach its tab.
    tab->collapseResults();
    EXPECT_FALSE(document.areResultsVisible());
    document.toggleResults();
    EXPECT_TRUE(document.areResultsVisible());
    // Closing the document cleans its tab up.
    document.close();
    EXPECT_TRUE(tab->isCleanedUp());
}

TEST_F(QueryTabControllerTest, CleanupDeletesTheRecoveryFile)
{
    model->setTitle(QStringLiteral("Untitled 1.sql"));
    setText(QStringLiteral("SELECT 'kept on disk'"));
    tab->recoveryFile()->saveTabState();
    const QString path = tab->recoveryFile()->pathForRecoveryFile();
    ASSERT_FALSE(path.isEmpty());
    // The file must be there before the clean-up, or its absence afterwards would prove nothing.
    ASSERT_TRUE(QFile::exists(path));
    tab->cleanup();
    EXPECT_FALSE(QFile::exists(path));
}
