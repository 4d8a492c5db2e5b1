// The query history popover's content: what it shows of each entry, browsing, the search
// that ignores case and accents, what it hands its delegate and its action menu.
#include "QueryHistoryDelegate.h"
#include "TestSupport.h"
#include "VTQueryHistoryView.h"
#include "VTQueryHistoryViewController.h"
#include "VTTextView.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Writes each call into one list as a prefix and the query, so a single comparison checks which
// calls came, in what order and with what text. Closing the popover is recorded as well, as
// "close" without a query.
class RecordingDelegate : public QueryHistoryDelegate
{
public:
    // By default the delegate takes insert or replace but no new tab. Both answers are fixed at
    // construction, so a test that needs others builds its own delegate and passes it to make().
    RecordingDelegate(bool newTab = false, bool insertOrReplace = true)
        : m_newTab(newTab)
        , m_insertOrReplace(insertOrReplace)
    {
    }

    void queryHistoryViewControllerRestoreQuery(VTQueryHistoryViewController*, const QString& query) override
    {
        calls << QStringLiteral("restore:") + query;
    }
    void queryHistoryViewControllerRestoreAndExecuteQuery(VTQueryHistoryViewController*, const QString& query) override
    {
        calls << QStringLiteral("execute:") + query;
    }
    void queryHistoryViewControllerInsertOrReplace(VTQueryHistoryViewController*, const QString& query) override
    {
        calls << QStringLiteral("insert:") + query;
    }
    void queryHistoryViewControllerClosePopover(VTQueryHistoryViewController*) override { calls << QStringLiteral("close"); }
    bool respondsToRestoreQueryInNewTab() const override { return m_newTab; }
    void queryHistoryViewControllerRestoreQueryInNewTab(VTQueryHistoryViewController*, const QString& query) override
    {
        calls << QStringLiteral("tab:") + query;
    }
    bool respondsToInsertOrReplace() const override { return m_insertOrReplace; }

    QStringList calls;

private:
    bool m_newTab;
    bool m_insertOrReplace;
};

// Builds the dictionary form of a history entry, with a query and a date. The other form the tests
// use is a plain string, which has no date and so no header.
QVariantMap entry(const QString& query, const QDateTime& date)
{
    return {{QStringLiteral("query"), query}, {QStringLiteral("date"), date}};
}

// 5 January 2024, 15:04:05 local time, stored as the writers store it (UTC).
QDateTime sampleDate()
{
    // The time is built as local time and then converted to UTC. Formatting turns it back into
    // local time, so 15:04:05 is expected whatever the zone of the machine.
    return QDateTime(QDate(2024, 1, 5), QTime(15, 4, 5)).toUTC();
}

class QueryHistoryTest : public ::testing::Test
{
protected:
    // The expected texts, such as "Friday, January 5, 2024" and the PM in the time, depend on the
    // default locale, so it is set before a test makes a controller.
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }

    // A controller set up as the query tab sets it up, its view loaded.
    std::unique_ptr<VTQueryHistoryViewController> make(const QVariantList& history, RecordingDelegate* delegate = nullptr)
    {
        auto controller = std::make_unique<VTQueryHistoryViewController>();
        // Falls back to the fixture's recorder when no delegate is given. The controller gets a
        // plain pointer, so a delegate passed in should outlive it.
        controller->setQueryHistoryDelegate(delegate ? delegate : &recorder);
        controller->setInsertReplaceMenuTitle(QStringLiteral("Insert at cursor"));
        controller->setKeywords({QStringLiteral("SELECT")}, {QStringLiteral("count")}, SQLMetadataTokenizerOptions());
        controller->setQueryHistoryArray(history);
        // Called last, so that the view loads with the delegate, menu title, keywords and history
        // already in place.
        controller->view();
        return controller;
    }

    struct Buttons
    {
        bool first, previous, next, last;
        // The defaulted comparison lets one EXPECT_EQ check the four button states together.
        bool operator==(const Buttons&) const = default;
    };
    static Buttons buttons(const VTQueryHistoryViewController& c)
    {
        // The order is first, previous, next, last, as in the struct. {false, false, true, true}
        // therefore means the first entry of several is shown.
        return {c.firstQueryButton()->isEnabled(), c.previousQueryButton()->isEnabled(), c.nextQueryButton()->isEnabled(),
                c.lastQueryButton()->isEnabled()};
    }

    static QVariantList threeEntries()
    {
        // The dates are all equal, so position alone tells the entries apart: SELECT 3 is at index
        // 0 and shown as query 1, SELECT 1 is at index 2 and shown as query 3.
        return {entry(QStringLiteral("SELECT 3"), sampleDate()), entry(QStringLiteral("SELECT 2"), sampleDate()),
                entry(QStringLiteral("SELECT 1"), sampleDate())};
    }

    // GoogleTest builds a new fixture for each test, so the recorded calls start empty. As a
    // member it also outlives the controllers, which are local to the test bodies.
    RecordingDelegate recorder;
};

} // namespace

TEST_F(QueryHistoryTest, ADictionaryEntryShowsItsHeaderAndHandsOverTheStatementAlone)
{
    auto c = make({entry(QStringLiteral("SELECT *\nFROM t"), sampleDate())});
    // The header is put together with the controller's own formatters; the checks further down
    // compare those formatters with fixed texts.
    const QString header = QStringLiteral("/* Query executed on ") + VTQueryHistoryViewController::formattedDate(sampleDate())
                           + QStringLiteral(" at ") + VTQueryHistoryViewController::formattedTime(sampleDate())
                           + QStringLiteral(" */");
    EXPECT_EQ(c->queryTextView()->string(), header + QStringLiteral("\n") + QStringLiteral("SELECT *\nFROM t"))
        << "the text view keeps CR LF as one line break";
    // The display text joins header and statement with CR LF, while the text view above gives back
    // a single line feed.
    EXPECT_EQ(VTQueryHistoryViewController::displayTextForEntry(entry(QStringLiteral("SELECT 1"), sampleDate())),
              header + QStringLiteral("\r\nSELECT 1"));
    // The long date of the user's language, the time with seconds and no zone.
    EXPECT_EQ(VTQueryHistoryViewController::formattedDate(sampleDate()), QStringLiteral("Friday, January 5, 2024"));
    // Hour 15 becomes 3 PM. The anchors at both ends leave no room for a zone name after the time.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^3:04:05\\sPM$"))
                    .match(VTQueryHistoryViewController::formattedTime(sampleDate()))
                    .hasMatch())
        << VTQueryHistoryViewController::formattedTime(sampleDate()).toStdString();

    c->onRestoreHistory();
    // The statement comes back with its own line break and without the header, and the popover is
    // closed after the query has been handed over.
    EXPECT_EQ(recorder.calls, (QStringList{"restore:SELECT *\nFROM t", "close"}));
}

TEST_F(QueryHistoryTest, APlainStringEntryIsShownAndHandedOverUnchanged)
{
    auto c = make({QStringLiteral("SELECT 'old form'"), entry(QStringLiteral("SELECT 1"), sampleDate())});
    // The full text is compared, which shows that no header is put before a plain string.
    EXPECT_EQ(c->queryTextView()->string(), QStringLiteral("SELECT 'old form'"));
    c->onRestoreAndExecuteHistory();
    c->onInsertOrReplace();
    // Each action adds two calls, the query first and the close second, so two actions give four
    // entries.
    EXPECT_EQ(recorder.calls, (QStringList{"execute:SELECT 'old form'", "close", "insert:SELECT 'old form'", "close"}));
}

TEST_F(QueryHistoryTest, BrowsingMovesTheIndexWithinTheListAndSetsTheButtons)
{
    auto c = make(threeEntries());
    EXPECT_EQ(c->queryIndexTextField()->text(), QStringLiteral("Query 1 of 3."));
    EXPECT_EQ(buttons(*c), (Buttons{false, false, true, true}));
    // Compares only the end, because the header stands before the statement in the text view.
    EXPECT_TRUE(c->queryTextView()->string().endsWith(QStringLiteral("SELECT 3")));

    c->onPreviousButton(); // stays at the first
    // The index counts from 0 while the label counts from 1, so index 0 goes with "Query 1 of 3."
    EXPECT_EQ(c->currentQueryIndex(), 0);
    c->onNextButton();
    EXPECT_EQ(c->queryIndexTextField()->text(), QStringLiteral("Query 2 of 3."));
    EXPECT_EQ(buttons(*c), (Buttons{true, true, true, true}));
    c->onLastButton();
    EXPECT_EQ(c->queryIndexTextField()->text(), QStringLiteral("Query 3 of 3."));
    EXPECT_EQ(buttons(*c), (Buttons{true, true, false, false}));
    c->onNextButton(); // stays at the last
    EXPECT_EQ(c->currentQueryIndex(), 2);
    // Index 2 is the last of the three entries, SELECT 1. The restored query follows the index and
    // carries no header.
    EXPECT_EQ(c->queryForRestore(), QStringLiteral("SELECT 1"));
    c->onFirstButton();
    EXPECT_EQ(c->queryForRestore(), QStringLiteral("SELECT 3"));
    EXPECT_EQ(buttons(*c), (Buttons{false, false, true, true}));
}

TEST_F(QueryHistoryTest, OneEntryDisablesEveryButtonAndNoEntryRestoresNothing)
{
    auto one = make({entry(QStringLiteral("SELECT 1"), sampleDate())});
    EXPECT_EQ(one->queryIndexTextField()->text(), QStringLiteral("Query 1 of 1."));
    EXPECT_EQ(buttons(*one), (Buttons{false, false, false, false}));

    auto none = make({});
    EXPECT_EQ(none->queryIndexTextField()->text(), QStringLiteral("No history for this connection."));
    EXPECT_EQ(buttons(*none), (Buttons{false, false, false, false}));
    EXPECT_TRUE(none->queryTextView()->string().isEmpty());
    none->onNextButton();
    none->onLastButton();
    none->onPreviousButton();
    // The index stays 0 with an empty list, where no entry 0 exists. An index of 0 therefore
    // doesn't prove that there is a query to read.
    EXPECT_EQ(none->currentQueryIndex(), 0);
    none->onRestoreHistory();
    none->onRestoreAndExecuteHistory();
    none->onInsertOrReplace();
    none->onRestoreInNewTab();
    none->spaceBar();
    EXPECT_TRUE(recorder.calls.isEmpty()) << "nothing is shown, nothing is handed over";
    // The result is a null string and not just an empty one, which tells "no entry" apart from an
    // entry with empty text.
    EXPECT_TRUE(none->queryForRestore().isNull());
}

TEST_F(QueryHistoryTest, SearchIgnoresCaseAndAccentsAndAlwaysSearchesTheWholeList)
{
    // The list mixes both entry forms. Three of the four contain "cafe" once case and accents are
    // ignored; SELECT 1 is the one that doesn't.
    auto c = make({entry(QStringLiteral("SELECT * FROM caf\u00e9"), sampleDate()),
                   entry(QStringLiteral("SELECT 1"), sampleDate()), QStringLiteral("select name from cafe_menu"),
                   entry(QStringLiteral("DELETE FROM Cafe"), sampleDate())});
    // Setting the field's text runs the search through the field itself; the later steps call
    // onSearch directly.
    c->searchField()->setText(QStringLiteral("CAFE"));
    ASSERT_TRUE(c->filteredSearchEntries().has_value());
    EXPECT_EQ(c->filteredSearchEntries()->size(), 3);
    EXPECT_EQ(c->queryIndexTextField()->text(), QStringLiteral("Query 1 of 3."));
    // The view was never shown, so isVisible() would be false in any case. isVisibleTo() asks
    // whether the indicator would show if the view did.
    EXPECT_TRUE(c->searchProgressIndicator()->isVisibleTo(c->view()));
    // The indicator is still on right after the search and goes off later, so the test has to let
    // events run until then.
    EXPECT_TRUE(TestSupport::pumpUntil([&] { return !c->searchProgressIndicator()->isVisibleTo(c->view()); }));

    // "e" finds "é"; a narrower search starts again from the whole list.
    c->onLastButton();
    // The last button moved the index to 2, but this search has a single match, so the index must
    // go back to 0. Without case and accent the text is "cafe_", which only the plain string
    // "select name from cafe_menu" contains.
    c->onSearch(QStringLiteral("CAF\u00c9_"));
    EXPECT_EQ(c->currentQueryIndex(), 0);
    ASSERT_EQ(c->filteredSearchEntries()->size(), 1);
    EXPECT_EQ(c->queryForRestore(), QStringLiteral("select name from cafe_menu")) << "plain strings match on their text";
    c->onSearch(QStringLiteral("e"));
    // The search before had left one entry. Finding four now is possible only if the search runs
    // over the full list and not over the last result.
    EXPECT_EQ(c->filteredSearchEntries()->size(), 4);

    c->onSearch(QStringLiteral("nothing like it"));
    // A search without matches shows the same label as an empty history, though the list still
    // holds four entries.
    EXPECT_EQ(c->queryIndexTextField()->text(), QStringLiteral("No history for this connection."));
    EXPECT_EQ(buttons(*c), (Buttons{false, false, false, false}));
    c->onRestoreHistory();
    EXPECT_TRUE(recorder.calls.isEmpty());

    c->onSearch(QString());
    // No search is the absence of a filtered list, which differs from a search that found nothing
    // and has an empty one. With it absent, the label counts the whole list again.
    EXPECT_FALSE(c->filteredSearchEntries().has_value());
    EXPECT_EQ(c->queryIndexTextField()->text(), QStringLiteral("Query 1 of 4."));
    EXPECT_EQ(c->queryHistoryArray().size(), 4) << "the list itself never changes";
}

// One delegate setup with the menu expected for it. The name is added to the failure messages,
// since the cases run in one loop.
struct MenuCase
{
    const char* name;
    bool newTab;
    bool insertOrReplace;
    QStringList items; // object names, separators as "-"
};

TEST_F(QueryHistoryTest, TheMenuOffersOnlyWhatTheDelegateTakesAndEndsInNoSeparator)
{
    // The separator belongs to the insert item: without insert or replace both are missing, so the
    // menu doesn't end in a separator.
    const MenuCase cases[] = {
        {"Everything", true, true, {"onRestoreHistory", "onRestoreAndExecuteHistory", "onRestoreInNewTab", "-", "onInsertOrReplace"}},
        {"NoNewTab", false, true, {"onRestoreHistory", "onRestoreAndExecuteHistory", "-", "onInsertOrReplace"}},
        {"NeitherNewTabNorInsert", false, false, {"onRestoreHistory", "onRestoreAndExecuteHistory"}},
    };
    for (const MenuCase& mc : cases) {
        // Declared before the controller, so it is destroyed after it and the pointer held by the
        // controller stays valid.
        RecordingDelegate delegate(mc.newTab, mc.insertOrReplace);
        auto c = make({entry(QStringLiteral("SELECT 1"), sampleDate())}, &delegate);
        QStringList items;
        for (QAction* item : c->queryHistoryMenu()->actions())
            items << (item->isSeparator() ? QStringLiteral("-") : item->objectName());
        EXPECT_EQ(items, mc.items) << mc.name;
        if (mc.insertOrReplace) {
            ASSERT_NE(c->insertOrReplaceMenuItem(), nullptr) << mc.name;
            EXPECT_EQ(c->insertOrReplaceMenuItem()->text(), QStringLiteral("Insert at cursor")) << mc.name;
        } else {
            // With no insert or replace the item is not created at all, so its accessor gives null
            // and has to be checked before use.
            EXPECT_EQ(c->insertOrReplaceMenuItem(), nullptr) << mc.name;
        }
        if (mc.newTab) {
            c->onRestoreInNewTab();
            EXPECT_EQ(delegate.calls, (QStringList{"tab:SELECT 1", "close"})) << mc.name;
        }
    }
}

TEST_F(QueryHistoryTest, ArrowsAndSpaceBrowseAndRestoreOnlyFromTheRootView)
{
    auto c = make(threeEntries());
    VTQueryHistoryView* view = c->view();
    view->show();
    QTest::keyClick(view, Qt::Key_Right);
    QTest::keyClick(view, Qt::Key_Right);
    // Two presses of Right lead from index 0 to index 2, the last entry.
    EXPECT_EQ(c->currentQueryIndex(), 2);
    QTest::keyClick(view, Qt::Key_Left);
    EXPECT_EQ(c->currentQueryIndex(), 1);
    // Keys typed elsewhere in the popover (the text) do not browse.
    QTest::keyClick(c->queryTextView(), Qt::Key_Right);
    EXPECT_EQ(c->currentQueryIndex(), 1);
    QTest::keyClick(view, Qt::Key_Space);
    // Left has gone back to index 1, so Space restores SELECT 2 and then closes, just as
    // onRestoreHistory does.
    EXPECT_EQ(recorder.calls, (QStringList{"restore:SELECT 2", "close"}));

    // Without a delegate the keys are swallowed.
    view->setDelegate(nullptr);
    // The view's own delegate is gone, while the recorder was given to the controller and is a
    // separate one. Right would lead to index 2 if the key still got through; the index stays at
    // 1.
    QTest::keyClick(view, Qt::Key_Right);
    EXPECT_EQ(c->currentQueryIndex(), 1);
}
