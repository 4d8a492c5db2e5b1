/*
 * Checks query loaders, which report a text or an error to a delegate or to a completion callback,
 * and the cache lookups of the autocomplete helper. Small loaders that fail, report late or stay
 * silent drive the callback form. Its completion arrives on another thread, so the tests wait on a
 * condition variable or a semaphore before looking at results. The thread pool is shared by the
 * whole process, so the test that counts threads drains it before taking its baseline.
 */
#include "AutocompleteHelper.h"
#include "EventPump.h"
#include "FoundationTestSupport.h"
#include "QueryLoaderBlockHelper.h"
#include "StaticQueryLoader.h"
#include "TestSupport.h"
#include "VTQueryLoaderDelegate.h"
#include "VTDispatch.h"

#include <QDir>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace {

class RecordingDelegate : public VTQueryLoaderDelegate
{
public:
    QStringList loaded;
    QList<VTError> failures;
    void queryLoader(VTQueryLoader&, const QString& q) override { loaded << q; }
    void queryLoader(VTQueryLoader&, const VTError& e) override { failures << e; }
};

class FailingLoader : public VTQueryLoader
{
public:
    // Reports before returning, so the callback form must already be listening when it starts the
    // load.
    void beginLoadingQuery(const std::shared_ptr<DatabaseConnectionDetails>&) override
    {
        reportFailure(VTError(QStringLiteral("d"), 1, QStringLiteral("no")));
    }
};

// Reports later from a thread of its own.
class LateLoader : public VTQueryLoader
{
public:
    void beginLoadingQuery(const std::shared_ptr<DatabaseConnectionDetails>&) override
    {
        // The thread holds its own reference, because the caller may drop the loader before the 20
        // ms are over. This requires a loader owned by a shared_ptr; for one on the stack,
        // shared_from_this throws.
        auto self = shared_from_this();
        std::thread([self] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            static_cast<LateLoader*>(self.get())->reportLoadedQuery(QStringLiteral("SELECT late"));
        }).detach();
    }
};

// Runs the callback form and blocks until it reports, giving the success flag and the text as a
// pair. If nothing arrives in time, the test fails and the pair (true, "unset") comes back, which
// matches none of the results expected by the callers.
std::pair<bool, QString> runWithBlock(const std::shared_ptr<VTQueryLoader>& loader)
{
    // The completion runs on another thread and may come after this wait gave up:
    // what it writes lives as long as either side needs it.
    struct Report
    {
        std::mutex mutex;
        std::condition_variable arrived;
        std::optional<std::pair<bool, QString>> result;
    };
    auto report = std::make_shared<Report>();
    loader->loadQueryWithCompletionBlock(
        [report](bool ok, const QString& text) {
            std::lock_guard lock(report->mutex);
            report->result.emplace(ok, text);
            report->arrived.notify_all();
        },
        std::make_shared<MinimalDetails>());
    std::unique_lock lock(report->mutex);
    // The predicate also covers a completion that came before the wait began, whose notification
    // would otherwise be missed. The lock is held again afterwards, so the result can be read.
    EXPECT_TRUE(report->arrived.wait_for(lock, std::chrono::milliseconds(TestSupport::HangBoundMs), [&] { return report->result.has_value(); }));
    return report->result.value_or(std::make_pair(true, QStringLiteral("unset")));
}

} // namespace

TEST(QueryLoader, StaticLoaderReportsItsTextEvenWhenEmpty)
{
    auto delegate = std::make_shared<RecordingDelegate>();
    StaticQueryLoader loader;
    loader.setDelegate(delegate);
    // No text has been set yet, so this reports an empty string, which still counts as a loaded
    // query and not as a failure.
    loader.beginLoadingQuery(nullptr);
    loader.setResultQuery(QStringLiteral("DELETE FROM t;"));
    loader.beginLoadingQuery(nullptr);
    EXPECT_EQ(delegate->loaded, (QStringList{QString(), QStringLiteral("DELETE FROM t;")}));
    EXPECT_TRUE(delegate->failures.isEmpty());
}

TEST(QueryLoader, GoneDelegateIsNotTold)
{
    StaticQueryLoader loader(QStringLiteral("x"));
    {
        auto delegate = std::make_shared<RecordingDelegate>();
        loader.setDelegate(delegate);
    }
    // The loader does not own its delegate: the inner scope held the last reference, so the getter
    // gives null and loading goes on without a receiver.
    EXPECT_EQ(loader.delegate(), nullptr);
    EXPECT_NO_THROW(loader.beginLoadingQuery(nullptr));
}

TEST(QueryLoader, CompletionFormForSuccessFailureAndLateReports)
{
    EXPECT_EQ(runWithBlock(std::make_shared<StaticQueryLoader>(QStringLiteral("SELECT 1"))),
              std::make_pair(true, QStringLiteral("SELECT 1")));
    const auto failed = runWithBlock(std::make_shared<FailingLoader>());
    EXPECT_FALSE(failed.first);
    EXPECT_TRUE(failed.second.isEmpty());
    // QString tells null from empty. A failure must deliver an empty text that is not null.
    EXPECT_FALSE(failed.second.isNull());
    EXPECT_EQ(runWithBlock(std::make_shared<LateLoader>()), std::make_pair(true, QStringLiteral("SELECT late")));
}

namespace {

// A broken loader that never reports.
// Reports only when told to, long after its load began.
class SilentLoader : public VTQueryLoader
{
public:
    void beginLoadingQuery(const std::shared_ptr<DatabaseConnectionDetails>&) override {}
    void reportAtLast() { reportLoadedQuery(QString()); }
};

// Linux keeps one directory per live thread under /proc/self/task, so the number of entries is the
// number of threads in this process.
qsizetype threadCount()
{
    return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}

} // namespace

// Loads run as jobs of the shared pool: none holds a thread of its own, not even one
// that never reports, so the pool's shutdown leaves nothing running.
TEST(QueryLoader, LoadsRunOnTheSharedPoolAndLeaveNoThreadBehind)
{
    QThreadPool* pool = &VTDispatch::pool();
    // Threads a process starts once, with its first thread (a sanitizer's helper), are
    // there before counting.
    std::thread([] {}).join();
    // Pool threads still busy with earlier work would raise the baseline and could hide a thread
    // left behind by the loads below.
    ASSERT_TRUE(pool->waitForDone(5000));
    // Late reporters of earlier tests finish on threads of their own.
    QThread::msleep(100);
    const qsizetype before = threadCount();

    auto silent = std::make_shared<SilentLoader>();
    // This load stays pending. The pool must still run the next loads and become idle, which it
    // could not do if a pending load held on to a thread.
    silent->loadQueryWithCompletionBlock([](bool, const QString&) {}, std::make_shared<MinimalDetails>());
    std::atomic<bool> onThePool = false;
    EXPECT_EQ(runWithBlock(std::make_shared<StaticQueryLoader>(QStringLiteral("SELECT 1"))),
              std::make_pair(true, QStringLiteral("SELECT 1")));
    auto probe = std::make_shared<StaticQueryLoader>(QStringLiteral("x"));
    QSemaphore done;
    probe->loadQueryWithCompletionBlock(
        [&](bool, const QString&) {
            // Qt gives the threads of its pools this object name, which tells them apart from
            // threads started by a loader. The flag is written before the semaphore is released,
            // so the test reads it only once it is set.
            onThePool = QThread::currentThread()->objectName() == QStringLiteral("Thread (pooled)");
            done.release();
        },
        std::make_shared<MinimalDetails>());
    ASSERT_TRUE(done.tryAcquire(1, 5000));
    EXPECT_TRUE(onThePool);

    ASSERT_TRUE(pool->waitForDone(5000));
    // The pool's threads may take a moment to end after it let them go.
    EXPECT_TRUE(TestSupport::pumpUntil([&] { return threadCount() <= before; }))
        << threadCount() << " threads, " << before << " before";
    // The silent loader is kept for its report; once it reports, it is let go.
    std::weak_ptr<SilentLoader> released = silent;
    silent->reportAtLast();
    // After the report this should be the last reference, so an expired weak pointer shows that
    // the load kept none.
    silent.reset();
    EXPECT_TRUE(released.expired());
}

// The callback form keeps the loader alive until it reports, and not after.
TEST(QueryLoader, TheCallbackFormReleasesTheLoaderOnceItReported)
{
    std::weak_ptr<VTQueryLoader> staticLoader;
    std::weak_ptr<VTQueryLoader> lateLoader;
    {
        auto loader = std::make_shared<StaticQueryLoader>(QStringLiteral("SELECT 1"));
        staticLoader = loader;
        runWithBlock(loader);
    }
    {
        auto loader = std::make_shared<LateLoader>();
        lateLoader = loader;
        QSemaphore done;
        loader->loadQueryWithCompletionBlock([&](bool, const QString&) { done.release(); },
                                             std::make_shared<MinimalDetails>());
        // The caller's reference goes right after the start, so the load itself has to keep the
        // loader alive until the report.
        loader.reset();
        ASSERT_TRUE(done.tryAcquire(1, 5000));
    }
    ASSERT_TRUE(VTDispatch::pool().waitForDone(5000));
    // The completion can fire before the job or the reporting thread has dropped its reference, so
    // expiry is polled and not checked once. The late loader reports from a thread outside the
    // pool, which draining the pool does not wait for.
    EXPECT_TRUE(TestSupport::pumpUntil([&] { return staticLoader.expired() && lateLoader.expired(); }));
}

TEST(QueryLoader, BaseLoaderRaises)
{
    VTQueryLoader loader;
    expectMustOverride([&] { loader.beginLoadingQuery(nullptr); }, QStringLiteral("beginLoadingQuery:"));
}

// Entries are keyed by description text, so two separate objects with host "one" share an entry:
// both describe themselves as "Minimal host: one". Host "two" gives another key and finds nothing.
TEST(AutocompleteHelper, CacheQuestionsByDescription)
{
    AutocompleteHelper helper;
    MinimalDetails a;
    a.setHost(QStringLiteral("one"));
    MinimalDetails sameAsA;
    sameAsA.setHost(QStringLiteral("one"));
    MinimalDetails other;
    other.setHost(QStringLiteral("two"));

    EXPECT_FALSE(helper.tablesForDatabaseConnectionDetails(a).has_value());
    helper.setEntry(a.description(),
                    {{AutocompleteHelper::AllTablesKey, QStringList{QStringLiteral("albums"), QStringLiteral("artists")}},
                     {AutocompleteHelper::AllTablesForSchemaKey,
                      QVariantMap{{QStringLiteral("main"), QStringList{QStringLiteral("albums")}}}},
                     {AutocompleteHelper::AllColumnsForTableKey,
                      QVariantMap{{QStringLiteral("albums"), QStringList{QStringLiteral("AlbumId")}}}}});
    EXPECT_EQ(helper.tablesForDatabaseConnectionDetails(sameAsA), (QStringList{QStringLiteral("albums"), QStringLiteral("artists")}));
    EXPECT_EQ(helper.tablesForDatabaseConnectionDetails(a, QStringLiteral("main")), QStringList{QStringLiteral("albums")});
    // An unknown schema gives no value instead of an empty list, so a caller can tell "not cached"
    // from "has no tables".
    EXPECT_FALSE(helper.tablesForDatabaseConnectionDetails(a, QStringLiteral("temp")).has_value());
    EXPECT_EQ(helper.columnsForDatabaseConnectionDetails(a, QStringLiteral("albums")), QStringList{QStringLiteral("AlbumId")});
    // Asking for columns without naming a table does not fall back on the lists stored per table.
    EXPECT_FALSE(helper.columnsForDatabaseConnectionDetails(a).has_value());
    EXPECT_FALSE(helper.schemasForDatabaseConnectionDetails(other).has_value());
    // Here the entry exists but lacks the key for functions; for the other host above, the whole
    // entry is absent. Both give no value.
    EXPECT_FALSE(helper.userFunctionsForDatabaseConnectionDetails(a).has_value());
    EXPECT_EQ(AutocompleteHelper::AutoCompleteUpdatedNotificationName(),
              QStringLiteral("com.veltrano.tabulostudio.autocompleteupdated"));
    // The base class only answers from the cache; fetching is left to subclasses. Each overload
    // names itself in the exception, so the longer form must not fall through to the shorter one.
    expectMustOverride([&] { helper.requestEntriesForDatabaseConnectionDetails(nullptr); },
                       QStringLiteral("requestEntriesForDatabaseConnectionDetails:"));
    expectMustOverride([&] { helper.requestEntriesForDatabaseConnectionDetails(nullptr, true); },
                       QStringLiteral("requestEntriesForDatabaseConnectionDetails:forceUpdate:"));
}
