#include "StaticQueryLoader.h"
#include "VTDispatch.h"
#include "VTQueryLoader.h"

#include <QSemaphore>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

namespace {

// Builds its text on the shared pool, as the SQLite delete script does.
class PoolLoader : public VTQueryLoader
{
public:
    explicit PoolLoader(QString text) : m_text(std::move(text)) {}
    void beginLoadingQuery(const std::shared_ptr<DatabaseConnectionDetails>&) override
    {
        auto self = std::static_pointer_cast<PoolLoader>(shared_from_this());
        VTDispatch::global([self] { self->reportLoadedQuery(self->m_text); });
    }

private:
    QString m_text;
};

// Restores the shared pool's size however the test ends.
class PoolSize
{
public:
    explicit PoolSize(int threads) : m_saved(VTDispatch::pool().maxThreadCount())
    {
        VTDispatch::pool().setMaxThreadCount(threads);
    }
    ~PoolSize() { VTDispatch::pool().setMaxThreadCount(m_saved); }

private:
    int m_saved;
};

} // namespace

TEST(LoaderCompletionForm, FourAtOnceOnATwoThreadPoolAllFinish)
{
    PoolSize pool(2);
    QSemaphore finished;
    std::atomic<int> successes{0};
    QList<std::shared_ptr<VTQueryLoader>> loaders;
    for (int i = 0; i < 4; ++i) {
        loaders << std::make_shared<PoolLoader>(QStringLiteral("SELECT %1").arg(i));
        loaders.last()->loadQueryWithCompletionBlock(
            [&](bool ok, const QString& text) {
                if (ok && text.startsWith(QLatin1String("SELECT ")))
                    ++successes;
                finished.release();
            },
            nullptr);
    }
    ASSERT_TRUE(finished.tryAcquire(4, 60000)) << "the completion forms waited on the pool they need";
    EXPECT_EQ(successes.load(), 4);
}

TEST(LoaderCompletionForm, StaticLoaderReportsFromTheWaitingThread)
{
    // What the worker reports is handed over under a lock of its own: the semaphore only
    // says when, and a thread sanitizer cannot see inside an uninstrumented Qt.
    QSemaphore finished;
    std::mutex resultMutex;
    QString reported;
    bool onMainThread = true;
    auto loader = std::make_shared<StaticQueryLoader>(QStringLiteral("DELETE FROM t;"));
    loader->loadQueryWithCompletionBlock(
        [&](bool ok, const QString& text) {
            {
                std::lock_guard lock(resultMutex);
                reported = ok ? text : QStringLiteral("failed");
                onMainThread = VTDispatch::isMainThread();
            }
            finished.release();
        },
        nullptr);
    ASSERT_TRUE(finished.tryAcquire(1, 30000));
    std::lock_guard lock(resultMutex);
    EXPECT_EQ(reported, QStringLiteral("DELETE FROM t;"));
    EXPECT_FALSE(onMainThread);
}
