// Typing into the tree's filter and the query editor of a window whose database has ten
// thousand tables, while their rows are being counted. Every key must show, the filter
// narrow and widen the tree, and the counts go on. The times are printed: from posting a
// key until the widget shows it, and the longest gap between the ticks of a 5 ms timer, in
// the window thread's own time (on a processor or blocked) and on the wall clock. A key that
// waited behind the counts would show there.
// The aim, 100 ms of the window thread's own time, is a speed aim: a machine whose other
// work shares the processors' cores stretches even that time. It is checked when
// TABULO_TIMING_BUDGETS=1 asks for it, on a quiet machine, as the benchmarks are run.
#include "CoderTheme.h"
#include "DocumentWindowFixture.h"
#include "GeneratedSchemaFiles.h"
#include "SQLiteDocument.h"
#include "SQLiteQueryViewController.h"
#include "TestSupport.h"
#include "ThreadClock.h"
#include "TreeTestSupport.h"
#include "VTOutlineView.h"
#include "VTTextView.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>

using namespace TreeTestSupport;

namespace {

constexpr int Tables = 10000;
constexpr int Views = 1000;
constexpr qint64 KeyBudgetMs = 100;
const bool TimesHold = TestSupport::timingBudgetsHold();

// The longest time the event loop was kept from a 5 ms timer while it lives, in the
// window thread's own time.
class EventLoopProbe
{
public:
    EventLoopProbe()
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_longest = std::max(m_longest, m_sinceTick.ownMs());
            m_longestWall = std::max(m_longestWall, m_sinceTick.wallMs());
            m_sinceTick.restart();
        });
        m_timer.start();
    }
    // The longest wall-clock gap, for the record.
    [[nodiscard]] qint64 longestWallMs() const { return m_longestWall; }
    [[nodiscard]] qint64 longestWaitMs() const { return std::max(m_longest, m_earlier); }
    // The longest wait since the last call, for telling the phases of a test apart.
    qint64 takePhase()
    {
        const qint64 phase = m_longest;
        m_earlier = std::max(m_earlier, m_longest);
        m_longest = 0;
        return phase;
    }

private:
    QTimer m_timer;
    TestSupport::ThreadClock m_sinceTick;
    qint64 m_longest = 0;
    qint64 m_earlier = 0;
    qint64 m_longestWall = 0;
};

class LargeSchemaTypingTest : public DocumentWindowFixture<>
{
protected:
    bool countsDone() const
    {
        for (const auto& table : doc->tables())
            if (doc->isCountingRows(table.get()))
                return false;
        return true;
    }

    // Posts `key` to `target` as the window system would and answers the milliseconds
    // of the window thread's own time until `shown` holds (-1 when it never does).
    qint64 typeKey(QWidget* target, int key, const QString& text, const std::function<bool()>& shown)
    {
        TestSupport::ThreadClock clock;
        QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
        QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, text));
        if (!TestSupport::pumpUntil(shown))
            return -1;
        slowestWallMs = std::max(slowestWallMs, clock.wallMs());
        return clock.ownMs();
    }

    // Types `text` (letters, digits, spaces, punctuation) key by key, a key every 20 ms,
    // and answers the slowest key in milliseconds.
    qint64 typeText(QWidget* target, const QString& text, const std::function<QString()>& shownText)
    {
        qint64 slowest = 0;
        for (const QChar c : text) {
            const QString expected = shownText() + c;
            const int key = c.isLetter() ? Qt::Key_A + (c.toUpper().unicode() - 'A') : c.unicode();
            const qint64 ms = typeKey(target, key, QString(c), [&] { return shownText() == expected; });
            EXPECT_GE(ms, 0) << "the key " << QString(c).toStdString() << " never showed";
            if (TimesHold) {
                EXPECT_LE(ms, KeyBudgetMs) << "the key " << QString(c).toStdString();
            }
            slowest = std::max(slowest, ms);
            TestSupport::pumpEvents(20);
        }
        return slowest;
    }

    TreePreferences preferences;
    QTemporaryDir dir;
    qint64 slowestWallMs = 0;
};

} // namespace

TEST_F(LargeSchemaTypingTest, KeysShowWhileTenThousandTablesAreCounted)
{
    ApplicationPreferences::sharedInstance().setEnableAutocomplete(true);
    // The first editor loads the themes, and in a new home writes the user's copies of them
    // first: a one-time cost of a new profile that a busy disk can stretch past the budget.
    // It is paid here, before the clock runs.
    ASSERT_FALSE(CoderTheme::allThemes().isEmpty());
    const QString path = dir.filePath(QStringLiteral("large.db"));
    ASSERT_TRUE(GeneratedSchemaFiles::copyOfKeptDatabase(QStringLiteral(TABULO_TEST_KEPT_DIR), path, Tables, Views));
    openInWindow(path, 300000);
    ASSERT_FALSE(HasFatalFailure());
    SQLiteDatabaseTreeViewController* tree = doc->databaseTreeViewController();
    ASSERT_EQ(doc->tables().size(), Tables + Views);

    int counted = 0;
    QObject::connect(doc, &SQLiteDocument::rowCountLoaded, [&counted] { ++counted; });
    QSignalSpy resets(tree->model(), &QAbstractItemModel::modelReset);
    EventLoopProbe probe;

    // The filter: narrowing to ten tables, then back to all of them key by key.
    QLineEdit* filter = tree->tableSearchField();
    filter->setFocus();
    const auto filterText = [filter] { return filter->text(); };
    EXPECT_FALSE(countsDone()) << "the typing starts while the counts run";
    const qint64 slowestFilterKey = typeText(filter, QStringLiteral("t0012"), filterText);
    const QModelIndex section = tree->model()->indexForItem(tree->tablesListItem().get());
    EXPECT_EQ(tree->model()->rowCount(section), 10);
    for (int i = 0; i < 5; ++i) {
        const QString expected = filter->text().chopped(1);
        const qint64 ms = typeKey(filter, Qt::Key_Backspace, QString(), [&] { return filter->text() == expected; });
        EXPECT_GE(ms, 0);
        if (TimesHold) {
            EXPECT_LE(ms, KeyBudgetMs) << "backspace " << i;
        }
        TestSupport::pumpEvents(20);
    }
    EXPECT_EQ(tree->model()->rowCount(section), Tables);
    EXPECT_LE(resets.count(), 10) << "only the filter resets the tree, at most once a key";
    const qint64 filterWait = probe.takePhase();

    // The query editor, with names of the schema in the text.
    doc->onQuery();
    VTTextView* editor = doc->queryViewController()->queryTextView();
    ASSERT_NE(editor, nullptr);
    editor->setFocus();
    const auto editorText = [editor] { return editor->toPlainText(); };
    const qint64 slowestEditorKey = typeText(editor, QStringLiteral("select name from t00042 where id = 3 and na"), editorText);

    const qint64 editorWait = probe.takePhase();
    // Completion offers itself half a second after the last letter; the loop stays free.
    TestSupport::pumpEvents(1500);
    const qint64 completionWait = probe.takePhase();
    EXPECT_GT(counted, 0);
    ASSERT_TRUE(TestSupport::pumpUntil([this] { return countsDone(); }, 120000));
    TestSupport::pumpEvents(50);
    if (TimesHold) {
        EXPECT_LE(probe.longestWaitMs(), KeyBudgetMs);
    }
    EXPECT_LE(resets.count(), 10);
    std::printf("window thread's own time: slowest key: filter %lld ms, editor %lld ms; longest event-loop wait: "
                "filter %lld ms, editor %lld ms, completion %lld ms, rest of the counts %lld ms; wall clock: slowest "
                "key %lld ms, longest event-loop wait %lld ms\n",
                static_cast<long long>(slowestFilterKey), static_cast<long long>(slowestEditorKey),
                static_cast<long long>(filterWait), static_cast<long long>(editorWait),
                static_cast<long long>(completionWait), static_cast<long long>(probe.takePhase()),
                static_cast<long long>(slowestWallMs), static_cast<long long>(probe.longestWallMs()));

    // The last table is the last row of its section.
    const QModelIndex last = tree->model()->index(Tables - 1, 0, section);
    ASSERT_EQ(last.data().toString(), GeneratedSchemaFiles::tableName(Tables - 1));
    EXPECT_EQ(last.data(SQLiteDatabaseTreeModel::RowCountTextRole).value<VTMutableAttributedString>().string(),
              "5 rows");
}
