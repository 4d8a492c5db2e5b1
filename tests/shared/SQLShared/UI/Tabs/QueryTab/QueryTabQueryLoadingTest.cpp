// Filling an editor through a query loader: the busy state, the text, the run that may
// follow it, and the way back to an editable editor when the load fails.
#include "EventPump.h"
#include "LogRecorder.h"
#include "QueryTabEditorText.h"
#include "QueryTabHistory.h"
#include "QueryTabQueryLoading.h"
#include "QueryTabServicesTestSupport.h"
#include "StaticQueryLoader.h"
#include "VTDispatch.h"
#include "VTException.h"
#include "VTTextView.h"
#include "VTUserDefaults.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using TestSupport::pumpUntil;

namespace {

// A loader that answers from a worker thread when the test tells it to: a text, no text,
// or a failure.
class ManualQueryLoader : public VTQueryLoader
{
public:
    // Only counts the call and gives no answer, so the load stays busy until the test calls answer
    // or fail.
    void beginLoadingQuery(const std::shared_ptr<DatabaseConnectionDetails>&) override { ++begun; }
    void answer(const QString& text)
    {
        // shared_from_this needs a loader owned by a shared_ptr, which is why the tests build it
        // with make_shared. The captured pointer keeps the loader alive until the worker has
        // reported.
        auto self = std::static_pointer_cast<ManualQueryLoader>(shared_from_this());
        VTDispatch::global([self, text] { self->reportLoadedQuery(text); });
    }
    void fail(const QString& description)
    {
        auto self = std::static_pointer_cast<ManualQueryLoader>(shared_from_this());
        VTDispatch::global([self, description] {
            self->reportFailure(VTError(QStringLiteral("TestLoader"), 7, description));
        });
    }
    int begun = 0;
};

class QueryTabQueryLoadingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        details->setHost(QStringLiteral("db.example"));
        // Known text to start from, so that a failed load can be shown to leave it alone.
        editor.setPlainText(QStringLiteral("SELECT 'before'"));
        QObject::connect(&loading, &QueryTabQueryLoading::loadingStarted, [this](bool run) {
            events << (run ? QStringLiteral("started+run") : QStringLiteral("started"));
        });
        QObject::connect(&loading, &QueryTabQueryLoading::loadingFinished, [this] {
            events << QStringLiteral("finished");
            // The slot has no context object and so runs directly inside the emitting call. The
            // check therefore sees the editor at the moment of the signal; a check after the load
            // could not tell which came first.
            EXPECT_FALSE(editor.isReadOnly()) << "editable before the tab is told";
        });
        QObject::connect(&loading, &QueryTabQueryLoading::loadingFailed, [this](const VTError& error) {
            events << QStringLiteral("failed:") + error.localizedDescription();
        });
        // The tab runs the text right after a load-and-run; every run is recorded.
        QObject::connect(&loading, &QueryTabQueryLoading::queryLoaded, [this](bool run) {
            events << (run ? QStringLiteral("loaded+run") : QStringLiteral("loaded"));
            // This stands in for the tab's run. During a load-and-run the history's flag is still
            // set here, so this add is refused and uses the flag up.
            if (run)
                history.addQueryToHistory(editor.string());
        });
    }

    QTemporaryDir dir;
    VTUserDefaults defaults{dir.filePath(QStringLiteral("Preferences.ini"))};
    std::shared_ptr<EditorServicesDetails> details = std::make_shared<EditorServicesDetails>();
    QueryTabHistory history{details->description(), &defaults};
    VTTextView editor;
    QueryTabEditorText text{&editor, [this] { return details; }};
    // The service holds pointers to the editor and the history and writes through the text helper.
    // All three are declared before it and so are destroyed after it.
    QueryTabQueryLoading loading{&editor, [this](const QString& query) { text.doSetCurrentQuery(query); }, &history};
    QStringList events;
};

} // namespace

TEST_F(QueryTabQueryLoadingTest, AStaticLoaderFillsTheEditorWhichIsReadOnlyMeanwhile)
{
    // Null connection details are accepted here because the loader is static; any other loader
    // makes the call throw.
    loading.setQueryLoader(std::make_shared<StaticQueryLoader>(QStringLiteral("SELECT * FROM loaded")), false, nullptr);
    // Checked before any events are pumped: even a text known at once is delivered later, so the
    // busy state can be seen.
    EXPECT_TRUE(editor.isReadOnly());
    EXPECT_TRUE(loading.isLoading());
    EXPECT_EQ(events, QStringList{"started"});
    ASSERT_TRUE(pumpUntil([&] { return !loading.isLoading(); }));
    EXPECT_EQ(editor.string(), QStringLiteral("SELECT * FROM loaded"));
    EXPECT_FALSE(editor.isReadOnly());
    // The busy state ends before the text is announced, so a listener that starts a run on
    // "loaded" finds an editable editor.
    EXPECT_EQ(events, (QStringList{"started", "finished", "loaded"}));
    EXPECT_FALSE(editor.document()->isUndoAvailable()) << "a loaded text is no edit of the user's";
}

TEST_F(QueryTabQueryLoadingTest, ALoadAndRunIsNotRecordedTheNextRunIs)
{
    auto loader = std::make_shared<ManualQueryLoader>();
    loading.setQueryLoader(loader, true, details);
    // The loader is started within setQueryLoader itself, not from a later event.
    EXPECT_EQ(loader->begun, 1);
    EXPECT_TRUE(loading.executeOnQueryLoaded());
    loader->answer(QStringLiteral("SELECT 'loaded'"));
    ASSERT_TRUE(pumpUntil([&] { return !loading.isLoading(); }));
    EXPECT_EQ(events, (QStringList{"started+run", "finished", "loaded+run"}));
    EXPECT_TRUE(history.history().isEmpty()) << "the run that followed the load";
    // The flag was used up by the run after the load, so this second add is the first to be
    // stored.
    history.addQueryToHistory(QStringLiteral("SELECT 'typed'"));
    EXPECT_EQ(history.history().size(), 1);
}

struct FailureCase
{
    const char* name;
    // The way the load goes wrong: either an error report or an answer without text.
    std::function<void(ManualQueryLoader&)> answer;
    QString event;
    // Must equal one whole recorded message; a part of a message does not count.
    QString logLine;
};

class QueryTabFailedLoadTest : public QueryTabQueryLoadingTest, public ::testing::WithParamInterface<FailureCase>
{
};

// The editor becomes editable again and the tab stops being busy, whichever way the load
// fails; the text before the load stays, and no run is started or skipped.
TEST_P(QueryTabFailedLoadTest, AFailedLoadGivesTheEditorBack)
{
    // Created before the load starts, so that it is in place when the failure is logged.
    LogRecorder log;
    auto loader = std::make_shared<ManualQueryLoader>();
    // The load asks for a run, so the test also covers the skip flag, which a failure has to take
    // back.
    loading.setQueryLoader(loader, true, details);
    EXPECT_TRUE(editor.isReadOnly());
    GetParam().answer(*loader);
    ASSERT_TRUE(pumpUntil([&] { return !loading.isLoading(); }));
    EXPECT_FALSE(editor.isReadOnly());
    EXPECT_EQ(editor.string(), QStringLiteral("SELECT 'before'"));
    EXPECT_EQ(events, (QStringList{"started+run", "finished", GetParam().event}));
    EXPECT_TRUE(log.messages().contains(GetParam().logLine)) << log.messages().join(u'|').toStdString();
    // If the flag were left set, the next add would return false and the user's first own run
    // would be missing from the history.
    EXPECT_FALSE(history.executeOnQueryLoaded());
    EXPECT_TRUE(history.addQueryToHistory(QStringLiteral("SELECT 'typed'"))) << "the next run is the user's";
}

// The second case answers with a null string. That counts as a failure whose error has an empty
// description, so the event is just "failed:", and the log gets a general line instead of the
// error's text.
INSTANTIATE_TEST_SUITE_P(
    Failures, QueryTabFailedLoadTest,
    ::testing::Values(FailureCase{"LoaderError", [](ManualQueryLoader& l) { l.fail(QStringLiteral("No such view.")); },
                                  QStringLiteral("failed:No such view."), QStringLiteral("Error loading query: No such view.")},
                      FailureCase{"NoText", [](ManualQueryLoader& l) { l.answer(QString()); }, QStringLiteral("failed:"),
                                  QStringLiteral("Failed to load query.")}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST_F(QueryTabQueryLoadingTest, TheAnswerOfAReplacedLoaderIsDropped)
{
    auto first = std::make_shared<ManualQueryLoader>();
    auto second = std::make_shared<ManualQueryLoader>();
    loading.setQueryLoader(first, false, details);
    // The second call replaces the first loader while its answer is still due; from here on only
    // the second may end the busy state.
    loading.setQueryLoader(second, false, details);
    first->answer(QStringLiteral("SELECT 'first'"));
    // Gives the late answer time to arrive. Without the wait the checks below would pass simply
    // because nothing had been delivered yet.
    TestSupport::pumpEvents(100);
    EXPECT_TRUE(loading.isLoading());
    EXPECT_TRUE(editor.isReadOnly());
    second->answer(QStringLiteral("SELECT 'second'"));
    ASSERT_TRUE(pumpUntil([&] { return !loading.isLoading(); }));
    EXPECT_EQ(editor.string(), QStringLiteral("SELECT 'second'"));
    // The replaced load has no end of its own: "finished" comes once, from the second loader.
    EXPECT_EQ(events.count(QStringLiteral("finished")), 1);
}

TEST_F(QueryTabQueryLoadingTest, ALoaderThatIsNotStaticNeedsConnectionDetails)
{
    try {
        // The exception has to come before any state changes, which is why the editor is checked
        // afterwards to be editable and the event list to be empty.
        loading.setQueryLoader(std::make_shared<ManualQueryLoader>(), false, nullptr);
        ADD_FAILURE() << "no assertion";
    } catch (const VTException& e) {
        EXPECT_EQ(e.reason(), QStringLiteral("DatabaseConnectionDetails cannot be nil if the specified query loader is not static."));
    }
    EXPECT_FALSE(editor.isReadOnly());
    EXPECT_TRUE(events.isEmpty());
}

TEST_F(QueryTabQueryLoadingTest, AnAnswerAfterTheServiceWentAwayIsIgnored)
{
    auto loader = std::make_shared<ManualQueryLoader>();
    {
        VTTextView other;
        // Declared after the view, so the service is destroyed first at the end of the block. The
        // test still holds the loader, whose answer then finds no service to go to.
        QueryTabQueryLoading shortLived(&other, [&other](const QString& q) { other.setPlainText(q); });
        shortLived.setQueryLoader(loader, false, details);
    }
    loader->answer(QStringLiteral("SELECT 1"));
    TestSupport::pumpEvents(100); // nothing to crash on
    SUCCEED();
}
