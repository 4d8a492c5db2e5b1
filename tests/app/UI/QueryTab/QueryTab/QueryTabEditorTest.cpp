// The editor side of the Query tab in a real document window: the text cached per
// database file, the statement marked at the caret, the query history and its popover,
// the favourites menu and sheet, and the split between the editor and the results.
#include "QueryTabTestSupport.h"

#include "VTDispatch.h"
#include "VTFavoriteQuery.h"
#include "VTKeychainStringStore.h"
#include "VTPopover.h"
#include "VTQueryFavoriteDesignerWindowController.h"
#include "VTQueryHistoryViewController.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSplitter>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

// A Query tab that counts its alert sounds.
class BeepCountingQueryTab : public SQLiteQueryViewController
{
public:
    using SQLiteQueryViewController::SQLiteQueryViewController;
    // Starts at zero for a new tab, so a test can compare absolute counts instead of remembering
    // an earlier one.
    int beeps = 0;

protected:
    // The base implementation is not called: an alert just raises the count.
    void beep() override { ++beeps; }
};

// Hands the document a counting tab through its factory method, so the fixture's `tab` can be cast
// to BeepCountingQueryTab once the document is open.
class BeepCountingDocument : public SQLiteDocument
{
protected:
    SQLiteQueryViewController* createQueryViewController() override { return new BeepCountingQueryTab(this); }
};

} // namespace

class QueryTabEditorTest : public QueryTabFixture
{
protected:
    std::unique_ptr<SQLiteDocument> makeDocument() override { return std::make_unique<BeepCountingDocument>(); }

    // The favourites key is removed only if requireKeychain() got far enough to set the flag, so
    // the other tests leave the keychain alone here.
    void TearDown() override
    {
        QueryTabFixture::TearDown();
        if (usesKeychain)
            VTKeychainStringStore().removeItemForKey(VTFavoriteQuery::KeychainKey);
    }

    [[nodiscard]] static VTUserDefaults& defaults() { return VTUserDefaults::standardUserDefaults(); }
    // Reads the stored value, not the editor. The two differ for about two seconds after an edit,
    // so callers wait or ask hasStoredValue() when they need to know whether anything was stored
    // at all.
    [[nodiscard]] QString cachedText() const { return defaults().stringForKey(tab->cachedQueryKey()); }
    [[nodiscard]] QVariantList history() const { return defaults().arrayForKey(tab->historyKeyForCurrentConnection()); }
    // An entry is either a map with the query and its date or, in older lists, a plain string;
    // queryOfEntry() takes both, and the order of the entries is kept.
    [[nodiscard]] static QStringList queries(const QVariantList& entries)
    {
        QStringList list;
        for (const QVariant& entry : entries)
            list << VTQueryHistoryViewController::queryOfEntry(entry);
        return list;
    }

    // Types `text` at the caret as the user does.
    void type(const QString& text) { QTest::keyClicks(editor(), text); }

    // The old document is destroyed before openDocument() opens the file at `path` again. Pointers
    // taken from the old document must not be used afterwards; go through `tab` and editor()
    // again.
    void closeAndReopen()
    {
        doc->close();
        doc.reset();
        openDocument();
    }

    // The order matters. The tests' own keychain service is selected before the removal, so that
    // the removal does not reach the usual one, and the flag is set first so that TearDown()
    // cleans up. Returns false, with nothing changed, where there is no secret service.
    bool requireKeychain()
    {
        if (!TestSupport::secretServiceAvailable())
            return false;
        TestSupport::useOwnKeychainService();
        usesKeychain = true;
        VTKeychainStringStore().removeItemForKey(VTFavoriteQuery::KeychainKey);
        return true;
    }

    // The location has to be tested before mid() uses it, because VTNotFound is a marker and not a
    // position. An empty result stands for "nothing marked".
    [[nodiscard]] QString markedText() const
    {
        const VTRange range = editor()->selectedQueryRange();
        return range.location == VTNotFound ? QString() : editor()->string().mid(range.location, range.length);
    }

    // Widget 1 of the splitter is the results pane; widget 0, above it, holds the editor.
    [[nodiscard]] int resultsHeight() const { return tab->mainSplitView()->widget(1)->height(); }

    // Drags the results area's grip so that the results pane is `height` high.
    void dragResultsTo(int height)
    {
        QSplitter* split = tab->mainSplitView();
        // The grip's y is counted from the top, so the wanted height is taken off the bottom. With
        // a splitter 400 high and a handle of 5, a pane of 29 needs y = 400 - 5 - 29 = 366. The
        // point is then mapped to the window before it is passed on.
        const QPoint inSplit(0, split->height() - split->handleWidth() - height);
        tab->horizontalRuler(nullptr, split->mapTo(split->window(), inSplit));
    }

    bool usesKeychain = false;
};

// ---------------------------------------------------------------------------------
// Cached text

TEST_F(QueryTabEditorTest, TheTextTypedIntoAFileComesBackWhenTheFileIsOpenedAgain)
{
    ASSERT_TRUE(editor()->string().isEmpty());
    editor()->setFocus();
    type(QStringLiteral("SELECT x FROM t; -- kept"));
    // Typing is stored with a delay, so the text has to arrive in the defaults before the document
    // is closed.
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return cachedText() == QStringLiteral("SELECT x FROM t; -- kept"); }));

    // Another file keeps a text of its own.
    const QString otherPath = dir.filePath(QStringLiteral("other.db"));
    ASSERT_TRUE(QueryTabTestSupport::makeDatabase(otherPath, 1));
    // openDocument() goes by `path`, which is about to name the other file, so the first path is
    // set aside for the return.
    const QString firstPath = path;
    doc->close();
    doc.reset();
    path = otherPath;
    openDocument();
    EXPECT_TRUE(editor()->string().isEmpty());
    // Stored at once, without the typing delay. If both files shared one key, this text would
    // replace the first file's and show up when that file is opened again.
    tab->updateCachedQuery(QStringLiteral("SELECT 'other'"));

    doc->close();
    doc.reset();
    path = firstPath;
    openDocument();
    EXPECT_EQ(editor()->string(), QStringLiteral("SELECT x FROM t; -- kept"));
    EXPECT_FALSE(doc->isDocumentEdited()) << "typing and restoring SQL never edits the document";
    // A second round without any typing shows that restoring a text does not lose it.
    closeAndReopen();
    EXPECT_EQ(editor()->string(), QStringLiteral("SELECT x FROM t; -- kept"));
}

TEST_F(QueryTabEditorTest, TextsUpTo49999CharactersAreCachedLongerOnesLeaveTheEarlierText)
{
    // The order of the rows counts: 49,999 is the last length accepted, so both refused lengths
    // after it must still find a text of 49,999 characters in the defaults.
    const struct
    {
        qsizetype length;
        bool cached;
    } cases[] = {{10, true}, {49'999, true}, {50'000, false}, {120'000, false}};
    tab->updateCachedQuery(QStringLiteral("earlier"));
    for (const auto& c : cases) {
        const QString text(c.length, QLatin1Char(c.cached ? 'a' : 'b'));
        tab->updateCachedQuery(text);
        EXPECT_EQ(cachedText() == text, c.cached) << c.length;
        if (!c.cached) {
            EXPECT_EQ(cachedText().size(), 49'999) << "the last text short enough stays";
        }
    }
}

TEST_F(QueryTabEditorTest, TwoEditsOneAndAHalfSecondsApartAreStoredOnceTwoSecondsAfterTheSecond)
{
    // Nothing of this file is cached yet (opening restored the empty text).
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return defaults().hasStoredValue(tab->cachedQueryKey()); }));
    // The store that follows opening has to be over before the key is removed. Were it still
    // pending, it could land during the measurement and be taken for the store of an edit.
    defaults().removeObjectForKey(tab->cachedQueryKey());

    QElapsedTimer clock;
    editor()->setFocus();
    type(QStringLiteral("SELECT 1"));
    clock.start();
    TestSupport::pumpEvents(1500);
    type(QStringLiteral(";"));
    // Read after the key click has been handled, so the tab's own timer may have started slightly
    // earlier. That is why the lower limit below is 1950 ms and not 2000.
    const qint64 secondEdit = clock.elapsed();
    // A timer of the same two seconds, started with the second edit, shows how late the event
    // loop runs (a loaded machine, a sanitizer's slowdown): the store comes with it.
    QObject reference;
    // -1 means that the reference timer has not fired. `reference` is the timer's context object:
    // if an assertion leaves the test early, its destruction cancels the timer, and the lambda
    // cannot write to locals that are gone.
    qint64 referenceAfter = -1;
    QTimer::singleShot(2000, Qt::PreciseTimer, &reference, [&] { referenceAfter = clock.elapsed() - secondEdit; });
    // This ends about 3.0 s after the first edit and 1.5 s after the second. A timer that the
    // second edit did not restart would have stored at 2.0 s, so the key must still be absent
    // here.
    TestSupport::pumpEvents(1500);
    EXPECT_FALSE(defaults().hasStoredValue(tab->cachedQueryKey())) << "the first edit was never stored";
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return defaults().hasStoredValue(tab->cachedQueryKey()); }));
    const qint64 storedAfter = clock.elapsed() - secondEdit;
    EXPECT_EQ(cachedText(), QStringLiteral("SELECT 1;"));
    EXPECT_GE(storedAfter, 1950);
    // The two timers can fire in either order, so the reference may still be due when the store
    // has been seen.
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return referenceAfter >= 0; }));
    // The limit moves with the event loop: a reference at 2000 ms allows a store before 2600, one
    // held up until 5000 ms allows it before 5600.
    EXPECT_LT(storedAfter, referenceAfter + 600) << "the reference timer came after " << referenceAfter << " ms";
}

// ---------------------------------------------------------------------------------
// The statement at the caret

TEST_F(QueryTabEditorTest, TheStatementAtTheCaretIsMarkedOnlyWithTheCurrentStatementStyle)
{
    VTPreferencesDelegateHelper& switches = VTPreferencesDelegateHelper::sharedInstance();
    const QString text = QStringLiteral("SELECT 1;\nSELECT x FROM t;\n\nUPDATE t SET x = 2");
    switches.setQueryExecutionStyle(VTPreferencesDelegateHelper::ExecuteAll);
    setText(text);
    editor()->setSelectedRange(VTRange(text.indexOf(QStringLiteral("x FROM")), 0));
    EXPECT_EQ(editor()->selectedQueryRange().location, VTNotFound) << "style 0 marks nothing";

    switches.setQueryExecutionStyle(VTPreferencesDelegateHelper::ExecuteCurrent);
    EXPECT_EQ(editor()->selectedQueryRange().location, VTNotFound) << "until the selection changes";
    // One character further than before, so that the selection really changes; the new style takes
    // effect with that change.
    editor()->setSelectedRange(VTRange(text.indexOf(QStringLiteral("x FROM")) + 1, 0));
    EXPECT_TRUE(markedText().startsWith(QStringLiteral("SELECT x FROM t"))) << markedText().toStdString();
    // The caret stands behind the last character, and the last statement has no semicolon to end
    // it.
    editor()->setSelectedRange(VTRange(text.size(), 0));
    EXPECT_TRUE(markedText().startsWith(QStringLiteral("UPDATE t"))) << "end of text: the last statement";
    editor()->setSelectedRange(VTRange(2, 0));
    EXPECT_TRUE(markedText().startsWith(QStringLiteral("SELECT 1")));

    // An edit re-splits around itself, and the mark follows what is typed.
    editor()->setFocus();
    editor()->setSelectedRange(VTRange(text.indexOf(QStringLiteral(" FROM t;")), 0));
    type(QStringLiteral(", x + 1 AS y"));
    EXPECT_TRUE(markedText().startsWith(QStringLiteral("SELECT x, x + 1 AS y FROM t"))) << markedText().toStdString();
    // lastEditedRange() holds the edited place until the whole text has been split again, and its
    // return to VTNotFound is the sign to wait for. The mark must be right both before and after
    // that.
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return editor()->lastEditedRange().location == VTNotFound; }))
        << "the whole text is split again shortly after the edit";
    EXPECT_TRUE(markedText().startsWith(QStringLiteral("SELECT x, x + 1 AS y FROM t")));
    // Still three statements: the typed column, comma included, stayed inside the second one.
    EXPECT_EQ(tab->currentQueryMetadata().size(), 3);

    // Back to style 0: the mark goes at the next selection change; an empty text has none.
    switches.setQueryExecutionStyle(VTPreferencesDelegateHelper::ExecuteAll);
    editor()->setSelectedRange(VTRange(1, 0));
    EXPECT_EQ(editor()->selectedQueryRange().location, VTNotFound);
    switches.setQueryExecutionStyle(VTPreferencesDelegateHelper::ExecuteCurrent);
    // The current-statement style is on again here, so the missing mark comes from the empty text
    // and not from the style.
    setText(QString());
    EXPECT_EQ(editor()->selectedQueryRange().location, VTNotFound);
}

// ---------------------------------------------------------------------------------
// History

TEST_F(QueryTabEditorTest, ARunIsRecordedTrimmedAtTheFrontWithoutEarlierCaseVariants)
{
    setText(QStringLiteral("  SELECT x FROM t  \n"));
    execute();
    // A run has to be over before the next execute(), otherwise the tab may not be ready to start
    // another.
    waitUntilExecutable();
    setText(QStringLiteral("SELECT 1"));
    execute();
    waitUntilExecutable();
    setText(QStringLiteral("select X from T   "));
    execute();
    // Three runs leave two entries. The third text equals the first apart from case and outer
    // blanks, so the first is dropped and the newest spelling goes to the front.
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return history().size() == 2; }));
    EXPECT_EQ(queries(history()), (QStringList{"select X from T", "SELECT 1"}));
    const QVariantMap newest = history().first().toMap();
    EXPECT_LE(newest.value(QStringLiteral("date")).toDateTime().secsTo(QDateTime::currentDateTimeUtc()), 5);

    // Only the statements that run are recorded: the selection, from its first statement
    // to its last.
    waitUntilExecutable();
    const QString text = QStringLiteral("SELECT 1;\nSELECT 2;\nSELECT 3;");
    // "SELECT 1;" and its line break take 10 characters, so the selection starts at 10 and is 9 +
    // 1 + 9 = 19 long. It covers the last two statements, which are recorded together as one
    // entry.
    setText(text, VTRange(text.indexOf(QStringLiteral("SELECT 2")), QStringLiteral("SELECT 2;\nSELECT 3;").size()));
    execute();
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return history().size() == 3; }));
    EXPECT_EQ(queries(history()).first(), QStringLiteral("SELECT 2;\nSELECT 3;"));
}

TEST_F(QueryTabEditorTest, TheHistoryKeepsAHundredEntriesAndOldPlainStringsOfOtherTexts)
{
    // An older list with plain strings.
    defaults().setObject(QVariantList{QStringLiteral("SELECT 'old'"), QStringLiteral("SELECT 0")},
                         tab->historyKeyForCurrentConnection());
    // The same text is already there as a plain string. It must be recognised in that form too and
    // moved to the front instead of being listed twice.
    tab->addQueryToHistory(QStringLiteral("SELECT 0"));
    EXPECT_EQ(queries(history()), (QStringList{"SELECT 0", "SELECT 'old'"}));
    EXPECT_EQ(history().at(1).typeId(), QMetaType::QString) << "older entries keep their form";
    tab->addQueryToHistory(QStringLiteral(" \n\t "));
    EXPECT_EQ(history().size(), 2) << "an empty text records nothing";

    // With the two entries already present this makes 103 texts for 100 places. The three oldest
    // go: SELECT 'old', SELECT 0 and SELECT 1, which leaves SELECT 2 at the end.
    for (int i = 1; i <= 101; ++i)
        tab->addQueryToHistory(QStringLiteral("SELECT %1").arg(i));
    const QStringList all = queries(history());
    ASSERT_EQ(all.size(), 100);
    EXPECT_EQ(all.first(), QStringLiteral("SELECT 101"));
    EXPECT_EQ(all.last(), QStringLiteral("SELECT 2"));
    EXPECT_FALSE(all.contains(QStringLiteral("SELECT 'old'")));
}

TEST_F(QueryTabEditorTest, TheHistoryPopoverRestoresInsertsAndRunsEntries)
{
    tab->addQueryToHistory(QStringLiteral("SELECT x FROM t WHERE x = 3"));
    tab->addQueryToHistory(QStringLiteral("SELECT 42 AS answer"));
    setText(QStringLiteral("SELECT 'typed'"));

    tab->historyButton()->click();
    // A QPointer becomes null when the popover is deleted, so the later check can accept a popover
    // that is hidden as well as one that is gone.
    QPointer<VTPopover> popover = tab->historyPopover();
    VTQueryHistoryViewController* history = tab->queryHistoryViewController();
    ASSERT_FALSE(popover.isNull());
    ASSERT_NE(history, nullptr);
    EXPECT_TRUE(popover->isVisible());
    // The popover opens on the newest entry, so number 1 is SELECT 42, the one added last.
    EXPECT_EQ(history->queryIndexTextField()->text(), QStringLiteral("Query 1 of 2."));
    // The wording follows the editor's selection: nothing is selected here, while the second
    // popover is opened over a selection and offers to replace it.
    EXPECT_EQ(history->insertOrReplaceMenuItem()->text(), QStringLiteral("Insert at cursor"));
    for (QAction* item : history->queryHistoryMenu()->actions())
        EXPECT_NE(item->objectName(), QStringLiteral("onRestoreInNewTab")) << "the tab opens no new tabs";

    history->onRestoreHistory();
    EXPECT_EQ(editor()->string(), QStringLiteral("SELECT 42 AS answer"));
    EXPECT_EQ(editor()->selectedRange(), VTRange(0, editor()->textLength()));
    EXPECT_FALSE(popover->isVisible());

    // Insert-or-replace takes the place of the selection.
    setText(QStringLiteral("SELECT 1; SELECT 2;"), VTRange(10, 9));
    tab->onHistory();
    ASSERT_NE(tab->queryHistoryViewController(), history) << "a new popover each time";
    EXPECT_TRUE(popover.isNull() || !popover->isVisible());
    history = tab->queryHistoryViewController();
    EXPECT_EQ(history->insertOrReplaceMenuItem()->text(), QStringLiteral("Replace selected text"));
    // Steps from the newest entry to the older one, SELECT x. It then takes the place of the 9
    // characters from position 10, which are the second statement, and "SELECT 1; " in front of
    // them stays.
    history->onNextButton();
    history->onInsertOrReplace();
    EXPECT_EQ(editor()->string(), QStringLiteral("SELECT 1; SELECT x FROM t WHERE x = 3"));
    EXPECT_EQ(editor()->selectedRange(), VTRange(0, editor()->textLength()));

    // Restore and execute runs the entry.
    tab->onHistoryButton();
    // Runs are counted from here, so that an earlier one cannot satisfy the wait below.
    const int before = finishedRuns;
    tab->queryHistoryViewController()->onRestoreAndExecuteHistory();
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return finishedRuns > before; }));
    EXPECT_EQ(editor()->string(), QStringLiteral("SELECT 42 AS answer"));
    ASSERT_EQ(area()->resultTableViews().size(), 1);
}

TEST_F(QueryTabEditorTest, AnEmptyHistoryShowsItsTextAndRestoresNothing)
{
    // Gives the calls below something to lose: with no entry to take, neither may clear or change
    // the text.
    setText(QStringLiteral("SELECT 'stays'"));
    tab->onHistoryButton();
    VTQueryHistoryViewController* history = tab->queryHistoryViewController();
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(history->queryIndexTextField()->text(), QStringLiteral("No history for this connection."));
    history->onRestoreHistory();
    history->onInsertOrReplace();
    EXPECT_EQ(editor()->string(), QStringLiteral("SELECT 'stays'"));
}

// ---------------------------------------------------------------------------------
// Favourites

TEST_F(QueryTabEditorTest, TheFavouritesMenuHoldsFourFixedItemsAndOnePerFavourite)
{
    // Has to come first: favourites are kept in the keychain, and the call also empties the list,
    // so the counts below start from no favourites.
    STOP_WITHOUT_SECRET_SERVICE(requireKeychain());
    QMenu* menu = tab->favoriteQueryMenu();
    // The signal is emitted directly, which fills the menu as opening it would without showing it
    // on screen.
    emit menu->aboutToShow();
    EXPECT_EQ(menu->actions().size(), 4);
    EXPECT_FALSE(tab->favoriteSeperatorMenuItem()->isVisible());

    VTFavoriteQuery::saveFavorites({VTFavoriteQuery(QStringLiteral("Rows"), QStringLiteral("SELECT * FROM t")),
                                    VTFavoriteQuery(QStringLiteral("Count"), QStringLiteral("SELECT count(*) FROM t")),
                                    VTFavoriteQuery(QStringLiteral("Nothing"), QString())});
    emit menu->aboutToShow(); // the menu reads the list as it opens
    // The favourites follow the four fixed items in list order: Rows at 4, Count at 5, Nothing at
    // 6. The last has no SQL and still gets an item.
    ASSERT_EQ(menu->actions().size(), 4 + 3);
    EXPECT_TRUE(tab->favoriteSeperatorMenuItem()->isVisible());
    EXPECT_EQ(menu->actions().at(5)->text(), QStringLiteral("Count"));
    tab->updateFavoritesMenu();
    EXPECT_EQ(menu->actions().size(), 4 + 3) << "rebuilt, not appended";

    // A favourite replaces the text as one undoable change.
    setText(QStringLiteral("SELECT 'before'"));
    menu->actions().at(5)->trigger();
    EXPECT_EQ(editor()->string(), QStringLiteral("SELECT count(*) FROM t"));
    EXPECT_EQ(editor()->selectedRange(), VTRange(0, editor()->textLength()));
    // A single undo must bring back the whole earlier text; a replacement recorded as a removal
    // and an insertion would need two.
    editor()->undo();
    EXPECT_EQ(editor()->string(), QStringLiteral("SELECT 'before'"));

    // Deleting one in the sheet and accepting leaves four plus two.
    tab->onEditFavorites();
    VTQueryFavoriteDesignerWindowController* sheet = tab->favoriteDesignerWindowController();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    // The remove button works on the selected row, so a row is chosen first. Row 0 is Rows.
    sheet->selectRow(0);
    sheet->favoriteSegmentedControl()->button(VTQueryFavoriteDesignerWindowController::RemoveSegment)->click();
    sheet->onOK();
    EXPECT_EQ(menu->actions().size(), 4 + 2);
    EXPECT_EQ(VTFavoriteQuery::allFavorites().size(), 2);
    // Cancelling changes nothing.
    tab->onEditFavorites();
    // The sheet is fetched anew after onEditFavorites() instead of reusing the pointer to the
    // accepted one.
    sheet = tab->favoriteDesignerWindowController();
    sheet->selectRow(0);
    sheet->favoriteSegmentedControl()->button(VTQueryFavoriteDesignerWindowController::RemoveSegment)->click();
    // The removal happened in the sheet's own list; the stored favourites and the menu change when
    // the sheet is accepted, so both still count two here.
    sheet->onCancel();
    EXPECT_EQ(menu->actions().size(), 4 + 2);
    EXPECT_EQ(VTFavoriteQuery::allFavorites().size(), 2);
}

TEST_F(QueryTabEditorTest, AddingTheCurrentQueryOffersTheStatementsARunWouldExecute)
{
    STOP_WITHOUT_SECRET_SERVICE(requireKeychain());
    const QString text = QStringLiteral("SELECT 1;\nSELECT x FROM t;\nSELECT 3;");
    setText(text, VTRange(text.indexOf(QStringLiteral("SELECT x")), QStringLiteral("SELECT x FROM t;").size()));
    EXPECT_EQ(tab->favoriteAddCurrentMenuItem()->text(), QStringLiteral("Add selected query as favorite"));
    tab->favoriteAddCurrentMenuItem()->trigger();
    VTQueryFavoriteDesignerWindowController* sheet = tab->favoriteDesignerWindowController();
    ASSERT_NE(sheet, nullptr);
    // The list was emptied at the start, so the one favourite in the sheet is the offered query
    // itself.
    ASSERT_EQ(sheet->favorites().size(), 1);
    EXPECT_EQ(sheet->favorites().first().favoriteQuerySQL(), QStringLiteral("SELECT x FROM t;"));
    EXPECT_EQ(sheet->favoriteNameTextField()->text(), QStringLiteral("New Favorite Query"));
    sheet->favoriteNameTextField()->setText(QStringLiteral("Rows of t"));
    sheet->onOK();
    ASSERT_EQ(tab->favoriteQueryMenu()->actions().size(), 5);
    EXPECT_EQ(tab->favoriteQueryMenu()->actions().at(4)->text(), QStringLiteral("Rows of t"));

    // The statement at the caret, without the line break before it.
    VTPreferencesDelegateHelper::sharedInstance().setQueryExecutionStyle(VTPreferencesDelegateHelper::ExecuteCurrent);
    setText(text, VTRange(text.indexOf(QStringLiteral("3;")), 0));
    tab->onAddCurrentAsFavorites();
    sheet = tab->favoriteDesignerWindowController();
    ASSERT_NE(sheet, nullptr);
    // The new favourite goes behind "Rows of t", which was saved above, hence last() and not
    // first().
    EXPECT_EQ(sheet->favorites().last().favoriteQuerySQL(), QStringLiteral("SELECT 3;"));
    sheet->onCancel();

    // Nothing to take: no sheet.
    setText(QStringLiteral("  \n "));
    EXPECT_EQ(tab->favoriteAddCurrentMenuItem()->text(), QStringLiteral("Add current query as favorite"));
    // The cancelled sheet may or may not have been deleted by now. The QPointer covers both cases,
    // null included, so the comparison below shows just whether another sheet was made.
    const QPointer<VTQueryFavoriteDesignerWindowController> last = tab->favoriteDesignerWindowController();
    tab->onAddCurrentAsFavorites();
    EXPECT_TRUE(tab->favoriteDesignerWindowController() == last) << "no new sheet";
    EXPECT_TRUE(last.isNull() || !last->isVisible());
}

// ---------------------------------------------------------------------------------
// Layout

TEST_F(QueryTabEditorTest, ThePaneCountsAsCollapsedAt29PointsOrLess)
{
    // Starts from an open pane, state 0, so that the first drag has a state to change.
    tab->expandResults();
    EXPECT_EQ(area()->resultsDisclosureState(), 0u);
    // The heights lie in turn on either side of the limit, so each drag must flip the state: 0 to
    // 1, 0, 1 and 0 again. 29 and 30 are the two values next to the limit.
    for (const auto& [height, state] : {std::pair{29, 1u}, std::pair{200, 0u}, std::pair{10, 1u}, std::pair{30, 0u}}) {
        dragResultsTo(height);
        EXPECT_EQ(area()->resultsDisclosureState(), state) << height << " (pane " << resultsHeight() << ")";
    }
    EXPECT_GE(resultsHeight(), SQLiteQueryViewController::CollapsedResultsHeight);
}

TEST_F(QueryTabEditorTest, HideShowResultsTogglesThePane)
{
    tab->expandResults();
    // Kept to compare with after the pane has been hidden and shown. It must be well above the
    // collapsed height, or hiding would hardly change anything.
    const int open = resultsHeight();
    ASSERT_GT(open, 100);
    doc->doToggleResults();
    EXPECT_EQ(area()->resultsDisclosureState(), 1u);
    EXPECT_LE(resultsHeight(), SQLiteQueryViewController::CollapsedResultsHeight + 1);
    doc->doToggleResults();
    EXPECT_EQ(area()->resultsDisclosureState(), 0u);
    EXPECT_NEAR(resultsHeight(), open, 5);
}

TEST_F(QueryTabEditorTest, DraggingTheDividerKeepsTheEditorAndTheResultsInSight)
{
    QSplitter* split = tab->mainSplitView();
    // The first argument is the proposed position, the second the divider's index. For divider 0 a
    // proposal of 3 is raised to the minimum of 100; the maximum leaves 61 at the bottom, so a
    // parent 500 high gives 439.
    EXPECT_EQ(tab->splitViewConstrainMinCoordinate(3, 0), 100);
    EXPECT_EQ(tab->splitViewConstrainMaxCoordinate(3, 0), split->parentWidget()->height() - 61);
    EXPECT_EQ(tab->splitViewConstrainMinCoordinate(3, 1), 3) << "other dividers keep the proposed value";
    EXPECT_EQ(tab->splitViewConstrainMaxCoordinate(3, 1), 3);

    // Qt counts a handle for every widget, and handle 0 at the top edge is always hidden. The
    // divider that the tab's methods call 0 is therefore handle 1.
    QSplitterHandle* handle = split->handle(1);
    // `toY` is in the splitter's coordinates, while the mouse events need the handle's. The handle
    // may move with the mouse, so the position is mapped again for the release; the earlier one
    // would point elsewhere.
    const auto drag = [&](int toY) {
        const QPoint from = handle->rect().center();
        QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(handle, handle->mapFrom(split, QPoint(from.x(), toY)));
        QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, handle->mapFrom(split, QPoint(from.x(), toY)));
    };
    tab->expandResults();
    // Both drags aim beyond the limits: 20 is above the editor's minimum of 100, and the later one
    // stops 5 short of the bottom, where 61 must remain.
    drag(20);
    EXPECT_GE(split->sizes().at(0), 100);
    drag(split->height() - 5);
    // The 61 includes the divider itself, so the handle's width is added to the pane's height; one
    // unit is allowed for rounding.
    EXPECT_GE(resultsHeight() + split->handleWidth(), 61 - 1);
}

TEST_F(QueryTabEditorTest, ALinkWithoutAStatementOnlyBeeps)
{
    auto* counting = dynamic_cast<BeepCountingQueryTab*>(tab);
    ASSERT_NE(counting, nullptr);
    setText(QStringLiteral("SELECT 1;\nSELECT 2;"), VTRange(3, 0));
    // A location of VTNotFound stands for a link that has no statement. The caret at 3 must stay
    // where it was.
    tab->queryTabResultsViewControllerRequrestsHighlightRange(area(), VTRange(VTNotFound, 0));
    EXPECT_EQ(counting->beeps, 1);
    EXPECT_EQ(editor()->selectedRange(), VTRange(3, 0));
    // A real range, the 9 characters of "SELECT 2;" from position 10, is selected, and the count
    // stays at one.
    tab->queryTabResultsViewControllerRequrestsHighlightRange(area(), VTRange(10, 9));
    EXPECT_EQ(counting->beeps, 1);
    EXPECT_EQ(editor()->selectedRange(), VTRange(10, 9));
}

TEST_F(QueryTabEditorTest, ANarrowTabHidesTheFavouritesAndHistoryButtonsUntilThereIsRoomAgain)
{
    QWidget* bar = tab->executeButton()->parentWidget();
    ASSERT_TRUE(tab->favoriteButton()->isVisible());
    // Built from the size hints, which do not depend on how wide the bar is at the moment.
    const int natural = tab->historyButton()->sizeHint().width() + tab->favoriteButton()->sizeHint().width()
                        + tab->executeButton()->sizeHint().width()
                        + tab->serverAndDatabasePopupButton()->sizeHint().width();
    bar->resize(natural / 2, bar->height());
    // Called directly, so the result does not hang on when a resize event is delivered.
    tab->updateButtonVisbility();
    // isHidden() tells whether the button itself was hidden, whatever the state of the widgets
    // around it.
    EXPECT_TRUE(tab->favoriteButton()->isHidden());
    EXPECT_TRUE(tab->historyButton()->isHidden());
    // The extra 200 leave room for margins and spacing, which the sum of the hints does not
    // contain.
    bar->resize(natural + 200, bar->height());
    tab->updateButtonVisbility();
    EXPECT_FALSE(tab->favoriteButton()->isHidden());
    EXPECT_FALSE(tab->historyButton()->isHidden());
}

TEST_F(QueryTabEditorTest, TextSetFromAnotherThreadArrivesOnTheMainThreadAsOneUndoableChange)
{
    setText(QStringLiteral("SELECT 'typed'"));
    // The lambda runs on another thread and uses the fixture, so the test has to wait for its
    // effect. Pumping events is also what lets the text reach the main thread.
    VTDispatch::global([this] { tab->setCurrentQuery(QStringLiteral("SELECT 'from a queue'")); });
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return tab->currentQuery() == QStringLiteral("SELECT 'from a queue'"); }));
    EXPECT_EQ(tab->currentSQL(), tab->currentQuery());
    editor()->undo();
    EXPECT_EQ(editor()->string(), QStringLiteral("SELECT 'typed'"));
    // No text counts as the empty text.
    tab->doSetCurrentQuery(QString());
    // A null QString must clear the editor instead of leaving the earlier text in place.
    EXPECT_TRUE(editor()->string().isEmpty());
}
